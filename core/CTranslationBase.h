// Base of frames that re-translate themselves when the language-switch broadcast fires.
#pragma once

#include "LanguageType.h"

#include <QFrame>

class CTranslationBase : public QFrame
{
    Q_OBJECT

public:
    // source: an object with the signal translation(LanguageType), such as CLanguageManage.
    explicit CTranslationBase(QObject* source, QWidget* parent = nullptr);

public slots:
    virtual void translation(LanguageType type) = 0;
};
