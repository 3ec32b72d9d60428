// Changes the password of the user who is logged in after checking the old one.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

class ChangePW : public CTitleDialog
{
    Q_OBJECT

public:
    // Both new-password fields take the same number of characters.
    static constexpr int kNewPasswordMaxChars = 30;

    explicit ChangePW(QWidget* parent = nullptr);

    QLabel* lab_originPW = nullptr;
    QLabel* lab_newPW = nullptr;
    QLabel* lab_newPW2 = nullptr;
    QLineEdit* m_originPW = nullptr;
    QLineEdit* m_newPW = nullptr;
    QLineEdit* m_newPW2 = nullptr;
    QToolButton* m_OKBtn = nullptr;
    QToolButton* m_CancelBtn = nullptr;

public slots:
    void onOkClicked();
    void onCancelClicked();
};
