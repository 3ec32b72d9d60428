// Broadcasts a language switch to the whole application: sets the application style sheet
// for the language's font, then tells every listening frame to translate itself.
#pragma once

#include "LanguageType.h"

#include <QObject>

class CLanguageManage : public QObject
{
    Q_OBJECT

public:
    explicit CLanguageManage(QObject* parent = nullptr);

    static QString StyleSheetFor(LanguageType type);

public slots:
    void translationUI(LanguageType type);

signals:
    void translation(LanguageType type);
};
