/*
 * Replaces the password of the logged-in user, in the record held in memory and in userinfo.xml
 * together. All the work is in onOkClicked: it checks the old password, compares the two new
 * entries, enciphers the new one, puts it into the record and saves the record. Each failure shows
 * a message and returns with the dialog still open, so the operator can try again. Only a
 * successful save reaches accept().
 */
#include "ui/mainwindow/ChangePW.h"

#include "core/CInitLanguage.h"
#include "core/PasswordCipher.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/XMLUserInfo.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/mainwindow/PasswordCheck.h"
#include "ui/mainwindow/TipsDlg.h"
#include "ui/mainwindow/UnwrittenNotice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <cstring>

Q_LOGGING_CATEGORY(lcChangePw, "vistrel.mainwindow.password")

ChangePW::ChangePW(QWidget* parent) : CTitleDialog(parent)
{
    resize(525, 355);
    setTitle(Tr(QStringLiteral("ChangePassWord"))); // the text of the menu entry that opens it
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("widget"));
    lab_originPW = new QLabel(Tr(QStringLiteral("Chang.originPW:")), widget);
    lab_newPW = new QLabel(Tr(QStringLiteral("Chang.Password:")), widget);
    lab_newPW2 = new QLabel(Tr(QStringLiteral("User.Password Check")), widget);
    m_originPW = new QLineEdit(widget);
    m_originPW->setObjectName(QStringLiteral("m_originPW"));
    // Two more than the new-password fields take, so a current password of 31 or 32 characters can
    // still be entered here.
    m_originPW->setMaxLength(32);
    m_newPW = new QLineEdit(widget);
    m_newPW->setObjectName(QStringLiteral("m_newPW"));
    m_newPW->setMaxLength(kNewPasswordMaxChars);
    m_newPW2 = new QLineEdit(widget);
    m_newPW2->setObjectName(QStringLiteral("m_newPW2"));
    m_newPW2->setMaxLength(kNewPasswordMaxChars);
    for (QLineEdit* edit : {m_originPW, m_newPW, m_newPW2})
    {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumHeight(26);
    }
    m_OKBtn = new QToolButton(widget);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_OKBtn->setText(Tr(QStringLiteral("OK")));
    m_OKBtn->setMinimumSize(81, 31);
    m_CancelBtn = new QToolButton(widget);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    m_CancelBtn->setText(Tr(QStringLiteral("Cancel")));
    m_CancelBtn->setMinimumSize(81, 31);
    m_OKBtn->setStyleSheet(CommonButtonStyle());
    m_CancelBtn->setStyleSheet(CommonButtonStyle());

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(18);
    grid->addWidget(lab_originPW, 0, 0, Qt::AlignRight);
    grid->addWidget(m_originPW, 0, 1);
    grid->addWidget(lab_newPW, 1, 0, Qt::AlignRight);
    grid->addWidget(m_newPW, 1, 1);
    grid->addWidget(lab_newPW2, 2, 0, Qt::AlignRight);
    grid->addWidget(m_newPW2, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(50, 40, 50, 24);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    m_contentLayout->addWidget(widget);

    connect(m_OKBtn, &QToolButton::clicked, this, &ChangePW::onOkClicked);
    connect(m_CancelBtn, &QToolButton::clicked, this, &ChangePW::onCancelClicked);
}

void ChangePW::onOkClicked()
{
    if (!MatchesCurrentUserPassword(m_originPW->text()))
    {
        ShowPromptTip(QStringLiteral("Tip.The password error!"));
        return;
    }
    // The input is masked, so this comparison is what catches a typing slip. It is exact: "Gate1"
    // and "gate1" do not match.
    if (m_newPW->text() != m_newPW2->text())
    {
        ShowPromptTip(QStringLiteral("Tip.Please make sure the input password is right!"));
        return;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    XMLUserInfo* user = data->CurrentUserInfo();
    // The copy into the record below reads sizeof m_password bytes from this buffer, so it must
    // stay at least as large as that field. The zero fill gives the bytes behind the enciphered
    // text a defined value.
    char enciphered[256] = {};
    // The null test must stay first, since the code below dereferences user. The cipher gets
    // UTF-8, where 30 characters of input can take up to 90 bytes.
    if (!user || !EncryptPassword(m_newPW->text().toUtf8().constData(), enciphered, sizeof enciphered))
    {
        ShowPromptTip(QStringLiteral("Tip.Please make sure the input password is right!"));
        return;
    }
    // Keeps the old enciphered bytes for the way back. This sizeof is right only while m_password
    // is an array; for a pointer it would give the pointer's size and save too little.
    char previous[sizeof user->m_password];
    std::memcpy(previous, user->m_password, sizeof previous);
    // The record has to change before Save, which is called on that same record; the failure
    // branch undoes it.
    std::memcpy(user->m_password, enciphered, sizeof user->m_password);
    const QString path = data->UserFolder() + QStringLiteral("/userinfo.xml");
    // Save reports success with 0.
    if (user->Save(path.toUtf8().constData()) != 0)
    {
        // The old password stays valid everywhere: in memory as on disk, and no later write of the
        // file brings the new one.
        std::memcpy(user->m_password, previous, sizeof previous);
        qCWarning(lcChangePw) << "the user file was not written; password unchanged";
        UnwrittenNotice::Warn(QStringLiteral("Tip.Save password failed!"), QStringLiteral("System.Prompt"),
                              path, UnwrittenNotice::Change::GivenUp);
        return;
    }
    qCInfo(lcChangePw) << "password changed";
    accept();
}

void ChangePW::onCancelClicked()
{
    // Nothing in the record changes before OK, so there is nothing to undo here.
    reject();
}
