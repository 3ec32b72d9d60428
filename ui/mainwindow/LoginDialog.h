// The login box: the operator picks a user and types the password, which is checked against the
// user's own userinfo.xml before anything of the user is loaded. With automatic login set the
// check runs at once without showing the box.
#pragma once

#include "data/CDataCenter.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    // Results of TryLogin: those of the data store's password check.
    enum LoginResult
    {
        LoginOk = CDataCenter::LoginOk,
        LoginBadName = CDataCenter::LoginBadName,
        LoginNoUser = CDataCenter::LoginNoUser,
        LoginBadPassword = CDataCenter::LoginBadPassword,
        LoginUnreadable = CDataCenter::LoginUnreadable,
    };

    // appDir: the program folder (the application folder when empty); the settings and user
    // folders lie in its "../User".
    explicit LoginDialog(QWidget* parent = nullptr, const QString& appDir = QString());

    // 1 when the operator is logged in; any other value means the operator gave up.
    int ExecLogin();
    // Checks the password of the user against the user's own userinfo.xml, before anything of
    // the user is loaded; one of LoginResult.
    int TryLogin(const QString& name, const QString& password) const;
    QString UserRoot() const { return m_userRoot; }
    QString LoggedInUser() const { return m_loggedInUser; }

    QComboBox* m_userCombo = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QCheckBox* m_rememberCheck = nullptr;
    QCheckBox* m_autoLoginCheck = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_errorLabel = nullptr;

private slots:
    void on_loginButton_clicked();

private:
    bool Attempt();
    void SaveLoginSettings(const QString& name, const QString& password) const;

    QString m_userRoot;     // absolute "../User" of the program folder
    QString m_settingsPath; // the global Config.ini
    QString m_loggedInUser;
};
