// The version box of the main window: the versions of the program and its companions.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>

class VersionDlg : public CTitleDialog
{
    Q_OBJECT

public:
    explicit VersionDlg(QWidget* parent = nullptr);
    // Shows text modally; 1 after OK, 0 after the title bar's close button.
    int ShowVersion(const QString& text);
    // Where the versions of the "name<tab>version" lines of `text` start: a little past its
    // longest name, in pixels of `metrics`.
    static int VersionColumn(const QString& text, const QFontMetrics& metrics);

    QLabel* m_versionInfo = nullptr;
    QToolButton* m_OKBtn = nullptr;

public slots:
    void onOkClicked();
};
