// The login box over a temporary installation: refused passwords, the remembered password,
// automatic login and the user name rules.
#include "MainWindowTestUtil.h"

#include "core/KeptAsideFiles.h"
#include "ui/mainwindow/LoginDialog.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>

namespace
{
// The looks of a check box besides the one its check state gives it.
enum Look
{
    Plain,
    Hover,
    Pressed,
    Disabled,
};

// A difference of this much in one colour channel is plain to see on the dark skin.
constexpr int kVisible = 48;

int Contrast(const QColor& a, const QColor& b)
{
    return qMax(qMax(qAbs(a.red() - b.red()), qAbs(a.green() - b.green())), qAbs(a.blue() - b.blue()));
}

QSettings Settings(const TestInstallation& installation)
{
    return QSettings(installation.ConfigPath(), QSettings::IniFormat);
}
} // namespace

class LoginTest : public QObject
{
    Q_OBJECT

private slots:
    void wrongPasswordRefusedAndNothingLoaded();
    void rightPasswordLoadsLowerCaseUser();
    void enterInThePasswordFieldLogsIn();
    void rememberedPassword_data();
    void rememberedPassword();
    void checkBoxesFollowEachOther_data();
    void checkBoxesFollowEachOther();
    void checkBoxesStandOutFromTheBackground_data();
    void checkBoxesStandOutFromTheBackground();
    void backgroundCoversTheDialog();
    void automaticLogin();
    void failedAutomaticLoginShowsTheBox();
    void brokenUserFileIsToldByTheNameItWasKeptAs();
    void userNameRules_data();
    void userNameRules();
};

void LoginTest::wrongPasswordRefusedAndNothingLoaded()
{
    TestInstallation installation;
    LoadTestLanguage(installation);
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    LoginDialog login(nullptr);
    login.m_usrCombo->setEditText(QStringLiteral("admin"));
    login.m_PswEdit->setText(QStringLiteral("Admin"));
    ModalAnswerer answerer;
    login.show();
    login.m_OKBtn->click();
    QCOMPARE(answerer.Texts(), QStringList{QStringLiteral("The password is wrong!")});
    QVERIFY(login.result() != QDialog::Accepted);
    QVERIFY(login.isVisible());
    // Nothing of the user was loaded by the refused attempt.
    QVERIFY(CDataCenter::GetInstance()->CurrentUserName().isEmpty());
    // An unknown user gets its own message.
    login.m_usrCombo->setEditText(QStringLiteral("nobody"));
    login.m_OKBtn->click();
    QCOMPARE(answerer.Texts().last(), QStringLiteral("No such user!"));
    CInitLanguage::ReleaseInstance();
}

void LoginTest::rightPasswordLoadsLowerCaseUser()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoginDialog login(nullptr);
    // Typed with capitals: the data store keeps the lower-case name and folder, the settings the
    // typed form.
    login.m_usrCombo->setEditText(QStringLiteral("Admin"));
    login.m_PswEdit->setText(QStringLiteral("pw"));
    login.m_OKBtn->click();
    QCOMPARE(login.result(), int(QDialog::Accepted));
    CDataCenter* data = CDataCenter::GetInstance();
    QCOMPARE(data->CurrentUserName(), QStringLiteral("admin"));
    QCOMPARE(data->UserFolder(), installation.UserRoot() + QStringLiteral("/admin"));
    QCOMPARE(Settings(installation).value("Login/User").toString(), QStringLiteral("Admin"));
}

void LoginTest::enterInThePasswordFieldLogsIn()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoginDialog login(nullptr);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    login.m_usrCombo->setEditText(QStringLiteral("admin"));
    login.m_PswEdit->setText(QStringLiteral("pw"));
    login.m_PswEdit->setFocus();
    QTest::keyClick(login.m_PswEdit, Qt::Key_Return);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(CDataCenter::GetInstance()->CurrentUserName(), QStringLiteral("admin"));
}

void LoginTest::rememberedPassword_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remember on") << true;
    QTest::newRow("remember turned off") << false;
}

void LoginTest::rememberedPassword()
{
    QFETCH(bool, remember);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("s3cret"));
    QString oldCipher;
    QVERIFY(EncryptPassword(QStringLiteral("s3cret"), oldCipher));
    installation.Configure({{"Login/User", "admin"}, {"Login/RemeberPW", true}, {"Login/PW", oldCipher}});
    const QFile::Permissions permissions = QFileInfo(installation.ConfigPath()).permissions();
    {
        LoginDialog login(nullptr);
        QCOMPARE(login.m_PswEdit->text(), QStringLiteral("s3cret"));
        login.m_SaveBtn->click(); // the operator switches remembering off ...
        if (remember)
            login.m_SaveBtn->click(); // ... or on again
        QCOMPARE(login.m_SaveBtn->isChecked(), remember);
        login.m_OKBtn->click();
        QCOMPARE(login.result(), int(QDialog::Accepted));
    }
    const QSettings settings = Settings(installation);
    QCOMPARE(settings.value("Login/RemeberPW").toBool(), remember);
    // Switches are stored as the numbers 0 and 1, never as "true" or "false".
    QCOMPARE(settings.value("Login/RemeberPW").toString(),
             remember ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(settings.value("Login/AutoLogin").toString(), QStringLiteral("0"));
    if (remember)
    {
        // Kept only in the cipher's form.
        const QString stored = settings.value("Login/PW").toString();
        QVERIFY(!stored.contains(QStringLiteral("s3cret")));
        QString back;
        QVERIFY(DecryptPassword(stored, back));
        QCOMPARE(back, QStringLiteral("s3cret"));
    }
    else
    {
        QVERIFY(!settings.contains("Login/PW")); // no copy stays behind
    }
    // The file that may hold it keeps the permissions it had (a new one is its owner's alone).
    QCOMPARE(QFileInfo(installation.ConfigPath()).permissions(), permissions);
    // The next start reads it back only when it was remembered.
    CDataCenter::ReleaseInstance();
    CDataCenter::GetInstance()->SetUserRoot(installation.UserRoot());
    LoginDialog next(nullptr);
    QCOMPARE(next.m_PswEdit->text(), remember ? QStringLiteral("s3cret") : QString());
}

void LoginTest::checkBoxesFollowEachOther_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("keyboard") << true;
}

void LoginTest::checkBoxesFollowEachOther()
{
    QFETCH(bool, byKeyboard);
    TestInstallation installation;
    LoginDialog login(nullptr);
    const auto toggle = [&](QAbstractButton* box)
    {
        if (byKeyboard)
        {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        else
        {
            QTest::mouseClick(box, Qt::LeftButton);
        }
    };
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    toggle(login.m_Autobtn);
    QVERIFY(login.m_Autobtn->isChecked());
    QVERIFY(login.m_SaveBtn->isChecked()); // automatic login needs the password
    toggle(login.m_SaveBtn);
    QVERIFY(!login.m_SaveBtn->isChecked());
    QVERIFY(!login.m_Autobtn->isChecked());
}

void LoginTest::checkBoxesStandOutFromTheBackground_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("look");
    // Each look the skin has a picture for; "plain" is what the check state alone leaves.
    const char* const looks[] = {"plain", "hover", "pressed", "disabled"};
    for (bool checked : {false, true})
    {
        for (int look = Plain; look <= Disabled; ++look)
        {
            QTest::addRow("%s, %s", checked ? "checked" : "unchecked", looks[look]) << checked << look;
        }
    }
}

// With the program's style sheet, skin pictures and login background, each box shows a frame that
// differs clearly from the background beside it, and a tick exactly when it is checked, in every
// look its skin gives it.
void LoginTest::checkBoxesStandOutFromTheBackground()
{
    QFETCH(bool, checked);
    QFETCH(int, look);
    const QString resources = QStringLiteral(VISTREL_SOURCE_DIR "/resources");
    QFile file(resources + QStringLiteral("/Style.conf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()).replace(QStringLiteral("../Resources"), resources));
    CAppContext* context = CAppContext::GetInstance();
    const QString buttons = context->m_buttonsDir;
    context->m_buttonsDir = resources + QStringLiteral("/buttons");
    const auto restore = qScopeGuard(
        [&]
        {
            qApp->setStyleSheet(QString());
            context->m_buttonsDir = buttons;
        });
    TestInstallation installation;
    LoginDialog login(nullptr);
    login.setStyleSheet(
        QStringLiteral("QDialog#LoginDialog{background-image:url(%1/loginDlg_back.png);}").arg(resources));
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    for (const char* name : {"m_SaveBtn", "m_Autobtn"})
    {
        // Looked up by name: the boxes must be the skin's picture buttons.
        auto* box = login.findChild<CPictureButton*>(QLatin1String(name));
        QVERIFY2(box, name);
        box->setChecked(checked);
        if (look == Hover || look == Pressed)
        {
            box->setPictureIndex((checked ? 4 : 0) + look);
        }
        else if (look == Disabled)
        {
            box->setEnabledState(false);
        }
        QCoreApplication::processEvents();
        const QImage shot = login.grab().toImage();
        const QRect rect(box->mapTo(&login, QPoint(0, 0)), box->size());
        const int y = rect.center().y();
        const QColor background = shot.pixelColor(rect.left() - 3, y);
        const QColor frame = shot.pixelColor(rect.left(), y);
        QVERIFY2(Contrast(frame, background) >= kVisible,
                 qPrintable(QStringLiteral("%1: frame %2 on background %3")
                                .arg(box->objectName(), frame.name(), background.name())));
        // The tick runs through the middle of the box; its top-left corner keeps the bare fill.
        const QColor fill = shot.pixelColor(rect.topLeft() + QPoint(3, 3));
        int tick = 0;
        for (int x = rect.left() + 3; x <= rect.right() - 3; ++x)
        {
            for (int yy = rect.top() + 3; yy <= rect.bottom() - 3; ++yy)
            {
                tick += Contrast(shot.pixelColor(x, yy), fill) >= kVisible ? 1 : 0;
            }
        }
        QVERIFY2(checked ? tick >= 12 : tick == 0, qPrintable(QStringLiteral("%1: %2 tick pixels on fill %3")
                                                                  .arg(box->objectName())
                                                                  .arg(tick)
                                                                  .arg(fill.name())));
    }
}

// The style sheet repeats a background picture that is smaller than the box, which shows as a
// seam along the edge.
void LoginTest::backgroundCoversTheDialog()
{
    TestInstallation installation;
    LoginDialog login(nullptr);
    const QImage back(QStringLiteral(VISTREL_SOURCE_DIR "/resources/loginDlg_back.png"));
    QVERIFY(!back.isNull());
    QVERIFY2(back.width() >= login.width() && back.height() >= login.height(),
             qPrintable(QStringLiteral("%1 x %2 picture for a %3 x %4 box")
                            .arg(back.width())
                            .arg(back.height())
                            .arg(login.width())
                            .arg(login.height())));
}

void LoginTest::automaticLogin()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QString cipher;
    QVERIFY(EncryptPassword(QStringLiteral("pw"), cipher));
    installation.Configure({{"Login/User", "admin"},
                            {"Login/RemeberPW", true},
                            {"Login/AutoLogin", true},
                            {"Login/PW", cipher}});
    LoginDialog login(nullptr);
    QCOMPARE(login.ExecLogin(), 1);
    QVERIFY(!login.isVisible()); // never shown
    QCOMPARE(CDataCenter::GetInstance()->CurrentUserName(), QStringLiteral("admin"));
}

void LoginTest::failedAutomaticLoginShowsTheBox()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("new"));
    QString cipher;
    QVERIFY(EncryptPassword(QStringLiteral("old"), cipher));
    installation.Configure({{"Login/User", "admin"},
                            {"Login/RemeberPW", true},
                            {"Login/AutoLogin", true},
                            {"Login/PW", cipher}});
    LoginDialog login(nullptr);
    // The stale password is refused with its message; then the box is up and the operator types
    // the right one.
    bool boxShown = false;
    ModalAnswerer answerer(true,
                           [&](QWidget* modal)
                           {
                               if (modal != &login || boxShown)
                                   return;
                               boxShown = true;
                               login.m_PswEdit->setText(QStringLiteral("new"));
                               login.m_OKBtn->click();
                           });
    QCOMPARE(login.ExecLogin(), 1);
    QVERIFY(boxShown);
    QCOMPARE(answerer.Texts().size(), 1);
    QCOMPARE(CDataCenter::GetInstance()->CurrentUserName(), QStringLiteral("admin"));
}

// A user file that does not read is kept aside: the login names it and the name it was kept as, not
// a missing user folder, and the main window does not tell it again.
void LoginTest::brokenUserFileIsToldByTheNameItWasKeptAs()
{
    TestInstallation installation;
    LoadTestLanguage(installation, "Tip.The user file was kept aside!=user %1 kept as %2\n");
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("admin"));
    const QString path = installation.UserRoot() + QStringLiteral("/admin/userinfo.xml");
    {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("<Userinfo UserName=\"admin\"");
    }
    KeptAsideFiles::TakeUntold(); // what earlier tests of this program kept aside
    QStringList told;
    UiSeams::SetAskHook(
        [&told](const UiSeams::Question& question)
        {
            told << question.text;
            return 1;
        });
    const auto hooks = qScopeGuard([] { UiSeams::ResetHooks(); });
    LoginDialog login(nullptr);
    login.m_usrCombo->setEditText(QStringLiteral("Admin"));
    login.m_PswEdit->setText(QStringLiteral("admin"));
    login.m_OKBtn->click();
    const QStringList keptAs = QDir(installation.UserRoot() + QStringLiteral("/admin"))
                                   .entryList({QStringLiteral("userinfo.xml.broken-*")});
    QCOMPARE(keptAs.size(), 1);
    QCOMPARE(told.size(), 1);
    QCOMPARE(QString(told.first()).remove(QChar(0x200B)),
             QStringLiteral("user admin/userinfo.xml kept as ") + keptAs.first());
    QVERIFY(login.result() != QDialog::Accepted);
    QVERIFY(KeptAsideFiles::TakeUntold().isEmpty());
    // Once kept aside, the file is gone: the user is unknown.
    login.m_OKBtn->click();
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.last(), QStringLiteral("No such user!"));
    CInitLanguage::ReleaseInstance();
}

void LoginTest::userNameRules_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("offered");
    QTest::newRow("letters and digits") << "Bob7" << true;
    QTest::newRow("climbs out of the folder") << "../admin" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("space") << "bob smith" << false;
}

void LoginTest::userNameRules()
{
    QFETCH(QString, remembered);
    QFETCH(bool, offered);
    TestInstallation installation;
    installation.Configure({{"Login/User", remembered}});
    LoginDialog login(nullptr);
    QCOMPARE(login.m_usrCombo->count(), offered ? 1 : 0);
    // What can be typed follows the same rule.
    login.m_usrCombo->setEditText(QString());
    QTest::keyClicks(login.m_usrCombo, remembered);
    QCOMPARE(login.m_usrCombo->currentText() == remembered, offered);
}

QTEST_MAIN(LoginTest)
#include "tst_Login.moc"
