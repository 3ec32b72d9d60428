#include "ui/mainwindow/LoginDialog.h"

#include "app/AppLog.h"
#include "core/CInitLanguage.h"
#include "core/PasswordCipher.h"
#include "data/CDataCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget* parent, const QString& appDir) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    const QString base = appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir;
    m_userRoot = QDir::cleanPath(base + QStringLiteral("/../User"));
    m_settingsPath = m_userRoot + QStringLiteral("/Config.ini");
    CDataCenter::GetInstance()->SetUserRoot(m_userRoot);

    m_userCombo = new QComboBox(this);
    m_userCombo->setEditable(true);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_rememberCheck = new QCheckBox(Tr(QStringLiteral("Login.Save")), this);
    m_autoLoginCheck = new QCheckBox(Tr(QStringLiteral("Login.Auto")), this);
    m_loginButton = new QPushButton(Tr(QStringLiteral("Login.OK")), this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true);
    m_cancelButton = new QPushButton(Tr(QStringLiteral("Login.Cancel")), this);
    m_errorLabel = new QLabel(this);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);

    auto* form = new QFormLayout;
    form->addRow(Tr(QStringLiteral("Login.Username:")), m_userCombo);
    form->addRow(Tr(QStringLiteral("Login.Password:")), m_passwordEdit);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_rememberCheck);
    checks->addWidget(m_autoLoginCheck);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(checks);
    layout->addWidget(m_errorLabel);
    layout->addLayout(buttons);

    const QSettings settings(m_settingsPath, QSettings::IniFormat);
    setWindowTitle(settings.value(QStringLiteral("Basic/Title")).toString());
    const QString lastUser = settings.value(QStringLiteral("Login/User")).toString();
    if (!lastUser.isEmpty())
    {
        m_userCombo->addItem(lastUser);
    }
    const QDir users(m_userRoot);
    for (const QString& name : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    {
        if (name != lastUser && QFileInfo::exists(users.filePath(name + QStringLiteral("/userinfo.xml"))))
        {
            m_userCombo->addItem(name);
        }
    }
    m_rememberCheck->setChecked(settings.value(QStringLiteral("Login/RemeberPW")).toInt() != 0);
    m_autoLoginCheck->setChecked(settings.value(QStringLiteral("Login/AutoLogin")).toInt() != 0);
    if (m_rememberCheck->isChecked())
    {
        QString password;
        if (DecryptPassword(settings.value(QStringLiteral("Login/PW")).toString(), password))
        {
            m_passwordEdit->setText(password);
        }
    }
}

int LoginDialog::TryLogin(const QString& name, const QString& password) const
{
    return CDataCenter::GetInstance()->CheckLogin(name, password);
}

bool LoginDialog::Attempt()
{
    const QString name = m_userCombo->currentText().trimmed();
    const int result = TryLogin(name, m_passwordEdit->text());
    if (result == LoginOk)
    {
        // Only a checked password lets anything of the user be loaded.
        CDataCenter* data = CDataCenter::GetInstance();
        data->SetCurrentUser(name);
        const int loaded = data->LoadAll();
        if (loaded == CDataCenter::LoadLogDatabaseFailed)
        {
            qCWarning(lcApp) << "the log database did not open";
        }
        SaveLoginSettings(name, m_passwordEdit->text());
        m_loggedInUser = name;
        qCInfo(lcApp) << "logged in as" << name;
        return true;
    }
    const char* key = result == LoginBadPassword ? "Tip.The password error!" : "Tip.Can't find the user!";
    m_errorLabel->setText(Tr(QLatin1String(key)));
    qCInfo(lcApp) << "login refused for" << name << "code" << result;
    return false;
}

void LoginDialog::on_loginButton_clicked()
{
    if (Attempt())
    {
        accept();
    }
}

int LoginDialog::ExecLogin()
{
    if (m_autoLoginCheck->isChecked() && Attempt())
    {
        return 1;
    }
    return exec() == QDialog::Accepted ? 1 : 0;
}

void LoginDialog::SaveLoginSettings(const QString& name, const QString& password) const
{
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Login/User"), name);
    settings.setValue(QStringLiteral("Login/RemeberPW"), m_rememberCheck->isChecked() ? 1 : 0);
    settings.setValue(QStringLiteral("Login/AutoLogin"), m_autoLoginCheck->isChecked() ? 1 : 0);
    if (m_rememberCheck->isChecked())
    {
        QString enciphered;
        if (EncryptPassword(password, enciphered))
        {
            settings.setValue(QStringLiteral("Login/PW"), enciphered);
        }
    }
    settings.sync();
}
