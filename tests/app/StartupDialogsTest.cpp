// The start-up dialogs: the tip box and the login box over a temporary user folder.
#include "app/CAppContext.h"
#include "core/PasswordCipher.h"
#include "data/CUserListXml.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/LoginDialog.h"
#include "ui/mainwindow/TipsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{
// bin/ beside User/, with users whose passwords are enciphered as the user files keep them.
class UserTree
{
public:
    UserTree() { QDir(m_dir.path()).mkpath(QStringLiteral("bin")); }
    QString AppDir() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString ConfigPath() const { return m_dir.path() + QStringLiteral("/User/Config.ini"); }

    void AddUser(const QString& name, const QString& password)
    {
        QString enciphered;
        QVERIFY(EncryptPassword(password, enciphered));
        WriteRaw(name,
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"%1\" "
                                "PicturePath=\"\" UserPhone=\"\" UserPassword=\"%2\" UserID=\"1\" "
                                "UserType=\"1\" UserPower=\"255\" />\n")
                     .arg(name, enciphered)
                     .toUtf8());
    }
    void WriteRaw(const QString& name, const QByteArray& content)
    {
        const QString folder = m_dir.path() + QStringLiteral("/User/") + name;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/userinfo.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void Configure(const QMap<QString, QVariant>& values)
    {
        QSettings settings(ConfigPath(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
        {
            settings.setValue(it.key(), it.value());
        }
    }

private:
    QTemporaryDir m_dir;
};
} // namespace

class StartupDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void tipBox();
    void tryLogin_data();
    void tryLogin();
    void loginDialogReadsSettings();
    void autoLoginRunsWithoutShowing();
    void confirmedLoginWritesSettings();
    void cancelledLoginGivesUp();
    void mainWindowTitle();
    void demoAdministratorLogsIn();
};

void StartupDialogsTest::tipBox()
{
    TipsDlg tip(nullptr);
    tip.Prepare(QStringLiteral("text"), QStringLiteral("title"), true, TipsDlg::IconWarning);
    QCOMPARE(tip.m_textLabel->text(), QStringLiteral("text"));
    QCOMPARE(tip.windowTitle(), QStringLiteral("title"));
    QVERIFY(tip.m_cancelButton->isHidden());
    QCOMPARE(tip.m_okButton->text(), QStringLiteral("Sys.OK")); // no language loaded: the key itself

    TipsDlg confirm(nullptr);
    confirm.setWindowTitle(QStringLiteral("kept"));
    QTimer::singleShot(0, &confirm, [&] { confirm.m_okButton->click(); });
    QCOMPARE(confirm.ShowMessage(QStringLiteral("sure?"), QString(), false, TipsDlg::IconWarning), 1);
    QCOMPARE(confirm.windowTitle(), QStringLiteral("kept"));
    QVERIFY(!confirm.m_cancelButton->isHidden());
    QTimer::singleShot(0, &confirm, [&] { confirm.m_cancelButton->click(); });
    QCOMPARE(confirm.ShowMessage(QStringLiteral("sure?"), QString(), false, TipsDlg::IconWarning), 0);
}

void StartupDialogsTest::tryLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("expected");
    QTest::newRow("right") << "admin"
                           << "admin" << int(LoginDialog::LoginOk);
    QTest::newRow("wrong password") << "admin"
                                    << "Admin" << int(LoginDialog::LoginBadPassword);
    QTest::newRow("empty password") << "admin"
                                    << "" << int(LoginDialog::LoginBadPassword);
    QTest::newRow("unicode") << QString::fromUtf8("ünïcode") << QString::fromUtf8("pässwörd")
                             << int(LoginDialog::LoginOk);
    QTest::newRow("no such user") << "nobody"
                                  << "x" << int(LoginDialog::LoginNoUser);
    QTest::newRow("climbs out") << "../admin"
                                << "admin" << int(LoginDialog::LoginBadName);
    QTest::newRow("empty name") << ""
                                << "" << int(LoginDialog::LoginBadName);
    QTest::newRow("broken file") << "broken"
                                 << "x" << int(LoginDialog::LoginUnreadable);
    QTest::newRow("no password attribute") << "nopw"
                                           << "" << int(LoginDialog::LoginUnreadable);
    QTest::newRow("lower-case cipher text") << "lower"
                                            << "admin" << int(LoginDialog::LoginUnreadable);
}

void StartupDialogsTest::tryLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, expected);
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    tree.AddUser(QString::fromUtf8("ünïcode"), QString::fromUtf8("pässwörd"));
    tree.WriteRaw(QStringLiteral("broken"), "<Userinfo UserPassword=\"00\"");
    tree.WriteRaw(QStringLiteral("nopw"), "<?xml version=\"1.0\" ?><Userinfo UserName=\"nopw\" />");
    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("admin"), enciphered));
    tree.WriteRaw(QStringLiteral("lower"), "<?xml version=\"1.0\" ?><Userinfo UserPassword=\"" +
                                               enciphered.toLower().toUtf8() + "\" />");
    LoginDialog login(nullptr, tree.AppDir());
    QCOMPARE(login.TryLogin(name, password), expected);
}

void StartupDialogsTest::loginDialogReadsSettings()
{
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    tree.AddUser(QStringLiteral("zed"), QStringLiteral("z"));
    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("remembered"), enciphered));
    tree.Configure({{"Basic/Title", "Vistrel Demo"},
                    {"Login/User", "zed"},
                    {"Login/RemeberPW", 1},
                    {"Login/AutoLogin", 0},
                    {"Login/PW", enciphered}});
    LoginDialog login(nullptr, tree.AppDir());
    QCOMPARE(login.windowTitle(), QStringLiteral("Vistrel Demo"));
    QCOMPARE(login.m_userCombo->count(), 2);
    QCOMPARE(login.m_userCombo->itemText(0), QStringLiteral("zed")); // the last user first
    QCOMPARE(login.m_passwordEdit->text(), QStringLiteral("remembered"));
    QVERIFY(login.m_rememberCheck->isChecked());
    QVERIFY(!login.m_autoLoginCheck->isChecked());
}

void StartupDialogsTest::autoLoginRunsWithoutShowing()
{
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("admin"), enciphered));
    tree.Configure(
        {{"Login/User", "admin"}, {"Login/RemeberPW", 1}, {"Login/AutoLogin", 1}, {"Login/PW", enciphered}});
    LoginDialog login(nullptr, tree.AppDir());
    QCOMPARE(login.ExecLogin(), 1);
    QVERIFY(!login.isVisible());
    QCOMPARE(login.LoggedInUser(), QStringLiteral("admin"));
}

void StartupDialogsTest::confirmedLoginWritesSettings()
{
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    tree.Configure({{"Login/PW", "KEPT"}});
    LoginDialog login(nullptr, tree.AppDir());
    login.m_userCombo->setEditText(QStringLiteral("admin"));
    QTimer::singleShot(0, &login,
                       [&]
                       {
                           login.m_passwordEdit->setText(QStringLiteral("wrong"));
                           login.m_loginButton->click(); // refused: the box stays
                           QVERIFY(login.isVisible());
                           QVERIFY(!login.m_errorLabel->text().isEmpty());
                           login.m_passwordEdit->setText(QStringLiteral("admin"));
                           login.m_autoLoginCheck->setChecked(true);
                           login.m_loginButton->click();
                       });
    QCOMPARE(login.ExecLogin(), 1);
    const QSettings settings(tree.ConfigPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("Login/User").toString(), QStringLiteral("admin"));
    QCOMPARE(settings.value("Login/RemeberPW").toInt(), 0);
    QCOMPARE(settings.value("Login/AutoLogin").toInt(), 1);
    // Not remembered: the stored password is left alone, and the typed one is never stored.
    QCOMPARE(settings.value("Login/PW").toString(), QStringLiteral("KEPT"));
}

void StartupDialogsTest::cancelledLoginGivesUp()
{
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    // Automatic login with a wrong remembered password falls back to the box.
    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("old"), enciphered));
    tree.Configure(
        {{"Login/User", "admin"}, {"Login/RemeberPW", 1}, {"Login/AutoLogin", 1}, {"Login/PW", enciphered}});
    LoginDialog login(nullptr, tree.AppDir());
    QTimer::singleShot(0, &login, [&] { login.m_cancelButton->click(); });
    QCOMPARE(login.ExecLogin(), 0);
    QVERIFY(login.LoggedInUser().isEmpty());
}

void StartupDialogsTest::mainWindowTitle()
{
    UserTree tree;
    tree.Configure({{"Basic/Title", "Site A"}});
    CMainWidget main(nullptr, tree.AppDir());
    QCOMPARE(main.windowTitle(), QStringLiteral("Site A"));
    g_mainWidget = &main;
    main.LoadPreview();
    {
        UserTree empty;
        CMainWidget untitled(nullptr, empty.AppDir());
        QCOMPARE(untitled.windowTitle(), QString());
    }
    QCOMPARE(g_mainWidget, &main); // destroying another window leaves the pointer
}

// The demo installation's administrator logs in with the documented password.
void StartupDialogsTest::demoAdministratorLogsIn()
{
    LoginDialog login(nullptr, QStringLiteral(VISTREL_SOURCE_DIR "/demo/bin"));
    QCOMPARE(login.TryLogin(QStringLiteral("admin"), QStringLiteral("admin")), int(LoginDialog::LoginOk));
    QCOMPARE(login.TryLogin(QStringLiteral("admin"), QStringLiteral("Admin")),
             int(LoginDialog::LoginBadPassword));
    CUserListXml users;
    QCOMPARE(users.LoadFile(VISTREL_SOURCE_DIR "/demo/User/admin/userlist.xml"), 0);
    UserListEntry entry;
    QCOMPARE(users.GetUser(1, entry), 0);
    QCOMPARE(QString::fromUtf8(entry.UserName), QStringLiteral("admin"));
}

QTEST_MAIN(StartupDialogsTest)
#include "StartupDialogsTest.moc"
