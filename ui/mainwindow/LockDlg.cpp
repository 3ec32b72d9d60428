/*
 * Holds a password prompt on the screen by closing off the usual ways out of a dialog: the close
 * button is hidden, Cancel does nothing, Escape is swallowed and close events are refused. The
 * right password sets m_unlocked and accepts the dialog. closeEvent reads that flag, and also
 * gives way while the client itself is ending.
 */
#include "ui/mainwindow/LockDlg.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/mainwindow/PasswordCheck.h"
#include "ui/mainwindow/TipsDlg.h"
#include "ui/mainwindow/UiSeams.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

LockDlg::LockDlg(QWidget* parent) : CTitleDialog(parent)
{
    // Equal minimum and maximum heights fix the height at 171 pixels, while the width can vary
    // from 425 to 525.
    setMinimumSize(425, 148 + 23);
    setMaximumSize(525, 148 + 23);
    resize(430, 148 + 23);
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("widget"));
    // The two values are joined with nothing between them, so one of them must bring the semicolon
    // that separates the border from what follows.
    widget->setStyleSheet(
        QStringLiteral("QWidget#widget{border:1px;border-top:1px solid %1%2}")
            .arg(CAppContext::GetInstance()->m_borderColorText,
                 CAppContext::GetInstance()->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                       QStringLiteral("/MultiView/POP_BKGround"))));
    Text_Tips = new QLabel(widget);
    Text_Tips->setObjectName(QStringLiteral("Text_Tips"));
    Text_Tips->setText(Tr(QStringLiteral("LockScreen")));
    Edit_Input = new QLineEdit(widget);
    Edit_Input->setObjectName(QStringLiteral("Edit_Input"));
    // Must not be less than ChangePW::kNewPasswordMaxChars, also 30, or a password set there could
    // not be typed in full here.
    Edit_Input->setMaxLength(30);
    Edit_Input->setEchoMode(QLineEdit::Password);
    Edit_Input->setMinimumHeight(26);
    m_OKBtn = new QToolButton(widget);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_OKBtn->setText(Tr(QStringLiteral("OK")));
    m_OKBtn->setMinimumSize(81, 31);
    m_CancelBtn = new QToolButton(widget);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    m_CancelBtn->setText(Tr(QStringLiteral("Cancel")));
    m_CancelBtn->setMinimumSize(81, 31);
    const QString style = CommonButtonStyle();
    m_OKBtn->setStyleSheet(style);
    m_CancelBtn->setStyleSheet(style);

    auto* row = new QHBoxLayout;
    row->addWidget(Text_Tips);
    row->addWidget(Edit_Input, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(30, 24, 30, 16);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);
    m_contentLayout->addWidget(widget);

    setCloseVisible(false);
    connect(m_OKBtn, &QToolButton::clicked, this, &LockDlg::onOkClicked);
    connect(m_CancelBtn, &QToolButton::clicked, this, &LockDlg::onCancelClicked);
    // Tool buttons cannot be a dialog's default button, so Enter in the field needs its own
    // connection.
    connect(Edit_Input, &QLineEdit::returnPressed, this, &LockDlg::onOkClicked);
    Edit_Input->setFocus();
}

void LockDlg::onOkClicked()
{
    if (!MatchesCurrentUserPassword(Edit_Input->text()))
    {
        ShowPromptTip(QStringLiteral("Tip.The password error!"));
        return;
    }
    // Set before accept(), so that a close event arriving while the dialog ends is already let
    // through.
    m_unlocked = true;
    accept();
}

void LockDlg::onCancelClicked()
{
    // Cancel does not pass the lock: only the right password does.
}

void LockDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer Escape with reject(), which ends the dialog without a password, so the
    // key must not reach the base class.
    if (event->key() == Qt::Key_Escape)
    {
        event->accept();
        return;
    }
    CTitleDialog::keyPressEvent(event);
}

void LockDlg::closeEvent(QCloseEvent* event)
{
    // The client ends with every window: the lock goes with them, or nothing could end it.
    if (m_unlocked || UiSeams::Closing())
    {
        CTitleDialog::closeEvent(event);
        return;
    }
    // An ignored close event leaves the window open.
    event->ignore();
}
