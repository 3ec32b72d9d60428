// The modal confirmation and warning box of the main window and of start-up.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TipsDlg : public QDialog
{
    Q_OBJECT

public:
    enum IconKind
    {
        IconWarning = 0, // "Warning_tip" of the icon settings
    };

    explicit TipsDlg(QWidget* parent = nullptr);

    // Shows text (and title when not empty) modally; returns the dialog's result, 1 for OK.
    int ShowMessage(const QString& text, const QString& title, bool hideCancel, int iconKind);

    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

    // Sets up the box as ShowMessage does, without running it.
    void Prepare(const QString& text, const QString& title, bool hideCancel, int iconKind);
};
