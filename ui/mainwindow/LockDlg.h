// The lock screen: stays up until the user who is logged in types his own password again.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

class LockDlg : public CTitleDialog
{
    Q_OBJECT

public:
    explicit LockDlg(QWidget* parent = nullptr);

    QLabel* Text_Tips = nullptr;
    QLineEdit* Edit_Input = nullptr;
    QToolButton* m_OKBtn = nullptr;
    QToolButton* m_CancelBtn = nullptr;

public slots:
    void onOkClicked();
    void onCancelClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Closing by the window system does not pass the lock either, unless the client is ending.
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_unlocked = false;
};
