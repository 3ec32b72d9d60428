// The start-up dialogs: the tip box and the login box over a temporary user folder.
#include "app/CAppContext.h"
#include "app/Startup.h"
#include "core/PasswordCipher.h"
#include "data/CDataCenter.h"
#include "data/CUserListXml.h"
#include "data/IniFile.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/LoginDialog.h"
#include "ui/mainwindow/TipsDlg.h"
#include "ui/mainwindow/UiSeams.h"

#include "tests/common/FifoWatch.h"
#include "tests/common/QuietOptions.h"

#include "widgets/CPictureButton.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace
{
// bin/ beside User/, with users whose passwords are enciphered as the user files keep them.
class UserTree
{
public:
    // The order matters: the old instance of the data centre goes first, with any login left by an
    // earlier test, and only the new one is pointed at this tree. Building a UserTree is therefore
    // enough to start a test logged out.
    UserTree()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("User"));
        CDataCenter::ReleaseInstance(); // nobody logged in yet
        CDataCenter::GetInstance()->SetUserRoot(m_dir.path() + QStringLiteral("/User"));
    }
    QString AppDir() const { return m_dir.path() + QStringLiteral("/bin"); }
    // Paths are relative to "User", so a test can name a user's own file, such as
    // admin/userinfo.xml, as well as the shared Config.ini.
    QString UserPath(const QString& relative) const
    {
        return m_dir.path() + QStringLiteral("/User/") + relative;
    }
    QString ConfigPath() const { return m_dir.path() + QStringLiteral("/User/Config.ini"); }

    // Writes a complete user record with the password enciphered by the program's own function, so
    // the login check has to decipher real data. Both texts go into the attributes as they are, so
    // a name must need no XML escaping.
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
    // The administrator's user list, as the user page writes it.
    void ListUsers(const QStringList& names)
    {
        // The ids start at 2, and GlobalID holds the first number after them: for one name the
        // user gets id 2 and GlobalID is 3.
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo>\n<GlobalID ID=\"" +
                          QByteArray::number(names.size() + 2) + "\" />\n";
        for (int i = 0; i < names.size(); ++i)
            text += "<User UserID=\"" + QByteArray::number(i + 2) + "\" UserName=\"" + names[i].toUtf8() +
                    "\" />\n";
        text += "</Userinfo>\n";
        // The list lives in the administrator's folder. It is made here if needed, so the list can
        // be written before or without an "admin" record.
        const QString folder = m_dir.path() + QStringLiteral("/User/admin");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/userlist.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // Puts the bytes down unchanged, so a test can also store a record that is broken or lacks an
    // attribute.
    void WriteRaw(const QString& name, const QByteArray& content)
    {
        const QString folder = m_dir.path() + QStringLiteral("/User/") + name;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/userinfo.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Adds the keys to those already in the file. The settings object is destroyed at the end of
    // the function, which writes the file out, so a dialog made afterwards reads the new values.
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
// Answers the message box that the next modal step shows with OK.
void AnswerNextTip()
{
    // Call this before the step that opens the box, since that step blocks. The timer fires inside
    // the box's own event loop, once, and does nothing if the active modal window is not a tip
    // box.
    QTimer::singleShot(0,
                       []
                       {
                           if (auto* tip = qobject_cast<TipsDlg*>(QApplication::activeModalWidget()))
                               tip->m_OKBtn->click();
                       });
}
} // namespace

// Most of these tests drive modal boxes. Whatever is to press a button has to be queued before the
// blocking call, because nothing after that call runs until the box closes.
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
    void fifoAtLoginIsRefusedWithoutWaiting_data();
    void fifoAtLoginIsRefusedWithoutWaiting();
    void mainWindowTitle();
    void windowTitlesShowTheSettingInTheLogForm_data();
    void windowTitlesShowTheSettingInTheLogForm();
    void demoAdministratorLogsIn();
};

void StartupDialogsTest::tipBox()
{
    TipsDlg tip(nullptr);
    // Prepare fills the box without showing it, so its parts can be examined with no event loop
    // running. The third argument asks for the OK button alone.
    tip.Prepare(QStringLiteral("text"), QStringLiteral("title"), true, TipsDlg::IconWarning);
    QCOMPARE(tip.m_Tips->text(), QStringLiteral("text"));
    QCOMPARE(tip.title(), QStringLiteral("title"));
    // Visibility would prove nothing here, as no child of an unshown box is visible. isHidden is
    // true only when the button itself was hidden.
    QVERIFY(tip.m_CancelBtn->isHidden());
    QCOMPARE(tip.m_OKBtn->text(), QStringLiteral("OK")); // no language loaded: the key itself

    TipsDlg confirm(nullptr);
    confirm.setTitle(QStringLiteral("kept"));
    QTimer::singleShot(0, &confirm, [&] { confirm.m_OKBtn->click(); });
    // ShowMessage blocks until a button is pressed and returns 1 for OK. The empty title leaves
    // the one set earlier in place.
    QCOMPARE(confirm.ShowMessage(QStringLiteral("sure?"), QString(), false, TipsDlg::IconWarning), 1);
    QCOMPARE(confirm.title(), QStringLiteral("kept"));
    QVERIFY(!confirm.m_CancelBtn->isHidden());
    // The same box is used a second time, so an earlier OK must not linger in the result: Cancel
    // gives 0.
    QTimer::singleShot(0, &confirm, [&] { confirm.m_CancelBtn->click(); });
    QCOMPARE(confirm.ShowMessage(QStringLiteral("sure?"), QString(), false, TipsDlg::IconWarning), 0);
}

void StartupDialogsTest::tryLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("expected");
    QTest::newRow("right") << "admin"
                           << "admin" << int(CDataCenter::LoginOk);
    // Only the first letter differs, so the password is compared case-sensitively.
    QTest::newRow("wrong password") << "admin"
                                    << "Admin" << int(CDataCenter::LoginBadPassword);
    QTest::newRow("empty password") << "admin"
                                    << "" << int(CDataCenter::LoginBadPassword);
    QTest::newRow("unicode") << QString::fromUtf8("ünïcode") << QString::fromUtf8("pässwörd")
                             << int(CDataCenter::LoginOk);
    QTest::newRow("no such user") << "nobody"
                                  << "x" << int(CDataCenter::LoginNoUser);
    // The name becomes a folder below the user root, so one that leads out of it is refused as a
    // bad name before it can reach the real admin record, even with the right password.
    QTest::newRow("climbs out") << "../admin"
                                << "admin" << int(CDataCenter::LoginBadName);
    QTest::newRow("empty name") << ""
                                << "" << int(CDataCenter::LoginBadName);
    QTest::newRow("broken file") << "broken"
                                 << "x" << int(CDataCenter::LoginUnreadable);
    // A record without a password is unreadable. It must not count as a user with an empty
    // password, whom the empty text typed here would let in.
    QTest::newRow("no password attribute") << "nopw"
                                           << "" << int(CDataCenter::LoginUnreadable);
    // The cipher text is accepted only in the letter case the program writes. The same digits in
    // lower case make the record unreadable, although the typed password is right.
    QTest::newRow("lower-case cipher text") << "lower"
                                            << "admin" << int(CDataCenter::LoginUnreadable);
}

void StartupDialogsTest::tryLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, expected);
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    tree.AddUser(QString::fromUtf8("ünïcode"), QString::fromUtf8("pässwörd"));
    // Only one user is listed. The administrator is not, and still logs in, and the three raw
    // records below are unlisted too, yet are reported as unreadable and not as unknown users.
    tree.ListUsers({QString::fromUtf8("ünïcode")});
    // The element is cut off before its end, so the XML parser must fail on it.
    tree.WriteRaw(QStringLiteral("broken"), "<Userinfo UserPassword=\"00\"");
    tree.WriteRaw(QStringLiteral("nopw"), "<?xml version=\"1.0\" ?><Userinfo UserName=\"nopw\" />");
    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("admin"), enciphered));
    tree.WriteRaw(QStringLiteral("lower"), "<?xml version=\"1.0\" ?><Userinfo UserPassword=\"" +
                                               enciphered.toLower().toUtf8() + "\" />");
    // CheckLogin finds the records through the user root that the tree's constructor set, so no
    // path is passed here.
    QCOMPARE(CDataCenter::GetInstance()->CheckLogin(name, password), expected);
}

void StartupDialogsTest::loginDialogReadsSettings()
{
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    tree.AddUser(QStringLiteral("zed"), QStringLiteral("z"));
    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("remembered"), enciphered));
    // The keys must be spelt as the dialog reads them, "RemeberPW" included; a corrected spelling
    // here would leave the box unticked.
    tree.Configure({{"Basic/Title", "Vistrel Demo"},
                    {"Login/User", "zed"},
                    {"Login/RemeberPW", 1},
                    {"Login/AutoLogin", 0},
                    {"Login/PW", enciphered}});
    // The dialog takes its settings while it is constructed, so the file has to be complete by
    // now. It is not shown in this test.
    LoginDialog login(nullptr);
    QCOMPARE(login.windowTitle(), QStringLiteral("Vistrel Demo"));
    // Two user folders exist, but the list offers only the last user from the settings, so the
    // names of others are not given away.
    QCOMPARE(login.m_usrCombo->count(), 1);
    QCOMPARE(login.m_usrCombo->itemText(0), QStringLiteral("zed")); // the last user
    // The edit field holds the deciphered password, ready to be confirmed, and not the text stored
    // in the file.
    QCOMPARE(login.m_PswEdit->text(), QStringLiteral("remembered"));
    QVERIFY(login.m_SaveBtn->isChecked());
    QVERIFY(!login.m_Autobtn->isChecked());
}

void StartupDialogsTest::autoLoginRunsWithoutShowing()
{
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("admin"), enciphered));
    tree.Configure(
        {{"Login/User", "admin"}, {"Login/RemeberPW", 1}, {"Login/AutoLogin", 1}, {"Login/PW", enciphered}});
    LoginDialog login(nullptr);
    // No timer is queued to press a button, so a box that did open would hold this call. Returning
    // 1 shows that the remembered password alone was enough.
    QCOMPARE(login.ExecLogin(), 1);
    QVERIFY(!login.isVisible());
    QCOMPARE(CDataCenter::GetInstance()->CurrentUserName(), QStringLiteral("admin"));
}

void StartupDialogsTest::confirmedLoginWritesSettings()
{
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    // An old stored password, which is there so that the check at the end can show that it is
    // removed.
    tree.Configure({{"Login/PW", "KEPT"}});
    LoginDialog login(nullptr);
    login.m_usrCombo->setEditText(QStringLiteral("admin"));
    // Runs inside the event loop that ExecLogin starts, and plays the operator through both
    // attempts in a single call.
    QTimer::singleShot(0, &login,
                       [&]
                       {
                           login.m_PswEdit->setText(QStringLiteral("wrong"));
                           // Queued before the click, because the refusal opens a modal box and
                           // the click returns only after that box is closed.
                           AnswerNextTip();
                           login.m_OKBtn->click(); // refused: the box stays
                           QVERIFY(login.isVisible());
                           login.m_PswEdit->setText(QStringLiteral("admin"));
                           // Automatic login is ticked but remembering is not. The two are saved
                           // independently, as 1 and 0, and the password must stay out of the file
                           // all the same.
                           login.m_Autobtn->setChecked(true);
                           login.m_OKBtn->click();
                       });
    QCOMPARE(login.ExecLogin(), 1);
    // Opened only after ExecLogin has returned, so it reads what the dialog saved.
    const QSettings settings(tree.ConfigPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("Login/User").toString(), QStringLiteral("admin"));
    QCOMPARE(settings.value("Login/RemeberPW").toInt(), 0);
    QCOMPARE(settings.value("Login/AutoLogin").toInt(), 1);
    // Not remembered: no password stays in the file, neither the old nor the typed one.
    QVERIFY(!settings.contains("Login/PW"));
}

void StartupDialogsTest::cancelledLoginGivesUp()
{
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    // Automatic login with a wrong remembered password falls back to the box.
    QString enciphered;
    // The stored password deciphers well but is not the user's, so the automatic login is refused
    // by the check itself and not by a damaged setting.
    QVERIFY(EncryptPassword(QStringLiteral("old"), enciphered));
    tree.Configure(
        {{"Login/User", "admin"}, {"Login/RemeberPW", 1}, {"Login/AutoLogin", 1}, {"Login/PW", enciphered}});
    LoginDialog login(nullptr);
    // The refused automatic login shows its message, then the box: OK, then Cancel.
    QTimer answer;
    // Two boxes follow each other, so the timer has to repeat; a single shot would serve only the
    // first. It looks at whichever box is active at each tick and so needs no fixed timing. It is
    // declared after the dialog and destroyed before it, so the captured reference stays valid.
    QObject::connect(&answer, &QTimer::timeout,
                     [&]
                     {
                         QWidget* modal = QApplication::activeModalWidget();
                         if (auto* tip = qobject_cast<TipsDlg*>(modal))
                             tip->m_OKBtn->click();
                         else if (modal == &login)
                             login.m_CancelBtn->click();
                     });
    answer.start(10);
    // Cancel gives 0, and the refused attempt must leave nobody logged in.
    QCOMPARE(login.ExecLogin(), 0);
    QVERIFY(CDataCenter::GetInstance()->CurrentUserName().isEmpty());
}

// The first four rows replace files that the login can do without, so it succeeds with no message.
// The last two replace a file that it needs, so the dialog is not accepted and exactly one message
// is expected.
void StartupDialogsTest::fifoAtLoginIsRefusedWithoutWaiting_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // the warning the operator reads; empty: logged in
    const QString noUser = QStringLiteral("Tip.Can't find the user!");
    QTest::newRow("global settings") << "Config.ini"
                                     << "admin"
                                     << "admin" << QString();
    QTest::newRow("user settings") << "admin/Config.ini"
                                   << "admin"
                                   << "admin" << QString();
    QTest::newRow("settings lock") << "Config.ini.lock"
                                   << "admin"
                                   << "admin" << QString();
    QTest::newRow("administrator's user list") << "admin/userlist.xml"
                                               << "admin"
                                               << "admin" << QString();
    // The FIFO is kept aside, and the operator told under which name.
    QTest::newRow("user record") << "admin/userinfo.xml"
                                 << "admin"
                                 << "admin" << QStringLiteral("Tip.The user file was kept aside!");
    // The same file as in the administrator's row, but here it decides: with the list unusable, a
    // user other than the administrator cannot be found, although the record of "zed" is intact.
    QTest::newRow("user list for another user") << "admin/userlist.xml"
                                                << "zed"
                                                << "z" << noUser;
}

// A FIFO in the place of a file of the login: the box and the login go on at once, the FIFO is
// refused (with a warning when it was the user's own record or the list naming the user)
// and never waited on. Were the open to wait, the watch lets it through after its bound and the
// test fails instead of hanging.
void StartupDialogsTest::fifoAtLoginIsRefusedWithoutWaiting()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    UserTree tree;
    // All the ordinary files are written before the FIFO takes the place of one of them, since a
    // later write could land on the FIFO itself.
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    tree.AddUser(QStringLiteral("zed"), QStringLiteral("z"));
    tree.ListUsers({QStringLiteral("zed")});
    tree.Configure({{"Basic/Title", "Site A"}});
    FifoWatch watch(tree.UserPath(file), std::chrono::seconds(20));
    QVERIFY(watch.Made());
    QStringList shown;
    // Takes the place of the message boxes: the text key is recorded and 1, the answer for OK, is
    // returned at once, so no box waits for a click. The hook holds a reference to the local list
    // and must be reset before that list goes.
    UiSeams::SetAskHook(
        [&shown](const UiSeams::Question& question)
        {
            shown << question.textKey;
            return 1;
        });
    {
        LoginDialog login(nullptr);
        login.m_usrCombo->setEditText(name);
        login.m_PswEdit->setText(password);
        // The dialog is not run modally; the click alone carries out the login. Rejected is also
        // the result of a dialog that has not finished, so a refused login that stays open passes
        // as such.
        login.m_OKBtn->click();
        QCOMPARE(login.result(), message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
    UiSeams::ResetHooks();
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
    // The time limit is not measured here. The watch reports whether it had to free a blocked
    // open, so a slow machine alone does not fail the test.
    QVERIFY2(!watch.Released(), "a reader waited on the FIFO");
    // Drops the login that the accepted rows made, so it does not outlive the tree it was read
    // from.
    CDataCenter::ReleaseInstance();
}

void StartupDialogsTest::mainWindowTitle()
{
    UserTree tree;
    tree.Configure({{"Basic/Title", "Site A"}});
    // Plugins, backup, message thread and storage index are all switched off, which leaves the
    // window itself to be tested without background work.
    CMainWidget::Options options;
    options.loadPlugins = false;
    options.startBackup = false;
    options.startMessageThread = false;
    options.storageIndex = false;
    {
        CMainWidget main(nullptr, options);
        QCOMPARE(main.windowTitle(), QStringLiteral("Site A"));
        // The global pointer is set while the window lives and must be null again after the inner
        // block destroys it, so code that tests the pointer cannot reach a dead window.
        QCOMPARE(g_pMainWidget, &main);
        main.LoadPreview();
    }
    QCOMPARE(g_pMainWidget, nullptr);
}

// Basic/Title is text from a file: a mark that turns the direction of the title, an escape sequence
// that a terminal or a window list would take as a command, or a byte-order mark, shows in the log's
// form in every window's title and in the application's name, which the platform shows beside them.
void StartupDialogsTest::windowTitlesShowTheSettingInTheLogForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Site A") << QStringLiteral("Site A");
    // The mark is replaced by its code point in hexadecimal, &#x200F;, and the text around it
    // stays as it was.
    QTest::newRow("right-to-left mark")
        << QStringLiteral("Site\u200F A (exe.txt)") << QStringLiteral("Site&#x200F; A (exe.txt)");
    // Only the control characters are replaced, with capital digits and at least two of them: 1B
    // and 07. The printable remainder, such as "]0;root", stays readable but no longer acts as a
    // command.
    QTest::newRow("escape sequence") << QStringLiteral("\x1b]0;root\x07\x1b[31mSite A")
                                     << QStringLiteral("&#x1B;]0;root&#x07;&#x1B;[31mSite A");
    QTest::newRow("byte-order mark") << QStringLiteral("Site\uFEFF A") << QStringLiteral("Site&#xFEFF; A");
}

void StartupDialogsTest::windowTitlesShowTheSettingInTheLogForm()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    UserTree tree;
    tree.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    tree.Configure({{"Basic/Title", stored}});
    // Makes sure first that the raw text survived the settings file. Otherwise a mark lost while
    // saving would be taken for a fault in how titles are shown.
    QCOMPARE(IniFile::Open(tree.ConfigPath())->value(QStringLiteral("Basic/Title")).toString(), stored);
    // What start-up makes the application's name.
    QCOMPARE(ShownTitle(stored), shown);
    {
        // The login dialog gets its own block so that it is gone before the main window is built,
        // in the order of a real start.
        LoginDialog login(nullptr);
        QCOMPARE(login.windowTitle(), shown);
    }
    CMainWidget main(nullptr, QuietOptions());
    QCOMPARE(main.windowTitle(), shown);
}

// The demo installation's administrator logs in with the documented password.
void StartupDialogsTest::demoAdministratorLogsIn()
{
    // Works on the demo files in the source tree, whose place the build supplies as a string
    // literal, so changing the demo user or password there fails this test. No temporary tree is
    // made, and the user root stays set to the demo folder afterwards.
    CDataCenter::GetInstance()->SetUserRoot(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User"));
    QCOMPARE(CDataCenter::GetInstance()->CheckLogin(QStringLiteral("admin"), QStringLiteral("admin")),
             int(CDataCenter::LoginOk));
    // The wrong spelling is tried as well, to show that the demo record really checks its
    // password.
    QCOMPARE(CDataCenter::GetInstance()->CheckLogin(QStringLiteral("admin"), QStringLiteral("Admin")),
             int(CDataCenter::LoginBadPassword));
    CUserListXml users;
    // Both the load and the lookup return 0 for success. The name in the entry is UTF-8 bytes and
    // is converted before it is compared.
    QCOMPARE(users.LoadFile(VISTREL_SOURCE_DIR "/demo/User/admin/userlist.xml"), 0);
    UserListEntry entry;
    QCOMPARE(users.GetUser(1, entry), 0);
    QCOMPARE(QString::fromUtf8(entry.UserName), QStringLiteral("admin"));
}

// The dialogs are widgets, so the main function made here must create a full QApplication, with
// the event loop that the timers above rely on.
QTEST_MAIN(StartupDialogsTest)
#include "StartupDialogsTest.moc"
