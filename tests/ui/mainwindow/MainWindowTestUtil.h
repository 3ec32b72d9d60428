// Shared set-up of the main-window tests: a temporary installation (bin/ beside User/) with users
// whose passwords are stored as the user files keep them, each on the administrator's user list,
// and a helper that answers the modal boxes the code under test opens.
#pragma once

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/PasswordCipher.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/CUserListXml.h"
#include "tests/common/QuietOptions.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/TipsDlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

class TestInstallation
{
public:
    TestInstallation()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("User"));
        CDataCenter::ReleaseInstance(); // nobody logged in
        CDataCenter::GetInstance()->SetUserRoot(UserRoot());
    }
    ~TestInstallation() { CDataCenter::ReleaseInstance(); }

    QString Root() const { return m_dir.path(); }
    QString UserRoot() const { return m_dir.path() + QStringLiteral("/User"); }
    QString ConfigPath() const { return UserRoot() + QStringLiteral("/Config.ini"); }

    // power: the right bits (bit n = right n).
    void AddUser(const QString& folderName, const QString& password, int power = 0xFF)
    {
        QString enciphered;
        QVERIFY(EncryptPassword(password, enciphered));
        const QString folder = UserRoot() + QLatin1Char('/') + folderName;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/userinfo.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"%1\" "
                                  "PicturePath=\"\" UserPhone=\"\" UserPassword=\"%2\" UserID=\"1\" "
                                  "UserType=\"1\" UserPower=\"%3\" />\n")
                       .arg(folderName, enciphered)
                       .arg(power)
                       .toUtf8());
        // On the administrator's user list, as the user page keeps it.
        const QByteArray list = (UserRoot() + QStringLiteral("/admin/userlist.xml")).toUtf8();
        QDir().mkpath(UserRoot() + QStringLiteral("/admin"));
        CUserListXml users;
        users.LoadFile(list.constData());
        UserListEntry entry;
        CopyTextField(entry.UserName, sizeof entry.UserName, folderName);
        if (!users.IsNameUsed(entry.UserName))
        {
            QVERIFY(users.AddUser(entry) > 0);
            QCOMPARE(users.SaveFile(list.constData()), 0);
        }
    }
    void Configure(const QMap<QString, QVariant>& values)
    {
        QSettings settings(ConfigPath(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }
    // The administrator "admin" with password "pw", logged in; false when either step failed.
    bool LogInAdmin()
    {
        AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
        return !QTest::currentTestFailed() && LogIn(QStringLiteral("admin"), QStringLiteral("pw"));
    }
    // Logs the user in as the login box does after a successful check.
    static bool LogIn(const QString& name, const QString& password)
    {
        CDataCenter* data = CDataCenter::GetInstance();
        if (data->CheckLogin(name, password) != CDataCenter::LoginOk || !data->SetCurrentUser(name))
            return false;
        data->LoadAll();
        return true;
    }

private:
    QTemporaryDir m_dir;
};

// Answers every modal TipsDlg with OK (or Cancel) and records its text, while it lives; other
// modal windows are handed to onOther.
class ModalAnswerer
{
public:
    explicit ModalAnswerer(bool ok = true, std::function<void(QWidget*)> onOther = {})
        : m_ok(ok), m_onOther(std::move(onOther))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    QStringList Texts() const { return m_texts; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* tip = qobject_cast<TipsDlg*>(modal))
        {
            if (!tip->isVisible())
                return;
            m_texts << tip->m_Tips->text();
            (m_ok ? tip->m_OKBtn : tip->m_CancelBtn)->click();
        }
        else if (m_onOther)
        {
            m_onOther(modal);
        }
    }

    bool m_ok;
    std::function<void(QWidget*)> m_onOther;
    QTimer m_timer;
    QStringList m_texts;
};

// A group "Area" in the logged-in user's store, to hold a test's devices; its id as the store gives
// it (not positive when refused).
inline int AddArea()
{
    GroupInfo area;
    CopyTextField(area.Name, QStringLiteral("Area"));
    return CDataCenter::GetInstance()->AddGroup(area);
}

// A four-channel IP device on port 8000 in the group, for the plugin family `fac`, saved; its id as
// the store gives it (not positive when refused).
inline int AddIpDevice(int group, const QString& name, const QString& address, qint32 fac = 0)
{
    DEVICE_INFO dev;
    dev.OrgID = group;
    CopyTextField(dev.DevName, name);
    CopyTextField(dev.Adress, address);
    dev.Port = 8000;
    dev.DevFac = fac;
    dev.TotalChannel = 4;
    return CDataCenter::GetInstance()->AddDevice(&dev, 1);
}

// Loads a small language file so that texts are translated, not shown as their keys; extraLines
// are "key=text" lines of the test's own.
inline void LoadTestLanguage(TestInstallation& installation, const QByteArray& extraLines = QByteArray())
{
    QDir(installation.Root()).mkpath(QStringLiteral("Language"));
    QFile file(installation.Root() + QStringLiteral("/Language/English.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Info]\nLanguage=English\nAuthor=test\n[String]\n"
               "Tip.The password error!=The password is wrong!\n"
               "Tip.Can't find the user!=No such user!\n"
               "System.Prompt=Prompt\nOK=Okay\nCancel=Abort\n");
    file.write(extraLines);
    file.close();
    installation.Configure({{"Basic/Language", "English"}});
    CInitLanguage::ReleaseInstance();
    CInitLanguage::GetInstance()->Init(installation.Root() + QStringLiteral("/bin"));
    QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(installation.ConfigPath()));
}
