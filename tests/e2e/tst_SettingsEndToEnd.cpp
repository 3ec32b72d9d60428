// The settings and user pages end to end, in one process under a real X display: the demo
// administrator adds a user with rights and devices through the user page, the user's files and
// the user list land on disk, a login as that user loads only those devices and offers only the
// pages of those rights, and deleting the user takes its folder and log tables and nothing else;
// on the settings page folders, formats, alarm switches, the language and the autostart entry are
// changed and confirmed, and both Config.ini files and the session's autostart folder follow.
#include "E2eClient.h"

#include "AutoStart.h"
#include "core/CInitLanguage.h"
#include "core/PasswordCipher.h"
#include "data/CDataCenter.h"
#include "data/XMLUserInfo.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/settings/CPersonnelManagePage.h"
#include "ui/settings/CSystemManagePage.h"
#include "ui/settings/CUserDeviceModel.h"
#include "ui/settings/CUserInfoWidget.h"
#include "ui/settings/SettingsPages.h"
#include "widgets/CPictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace
{
constexpr int kRecorder = 10; // "Front Recorder"
constexpr int kCamera = 11;   // "Gate Camera"

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

QStringList UserTables()
{
    QStringList tables;
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("ProcessInfo"), false));
    if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
        while (q.next())
            tables << q.value(0).toString().toLower();
    return tables;
}
} // namespace

class tst_SettingsEndToEnd : public QObject
{
    Q_OBJECT

private:
    bool start(const QString& user, const QString& password, const QStringList& userFiles = {});
    template <class Page> Page* open(QToolButton* tab, CMainWidget::PageKind kind)
    {
        QTest::mouseClick(tab, Qt::LeftButton);
        auto* page = qobject_cast<Page*>(m_client->Main()->Page(kind));
        return page && QTest::qWaitForWindowExposed(page) ? page : nullptr;
    }

    std::unique_ptr<E2eClient> m_client;
    QTemporaryDir m_keep; // the added user's files between the two logins; the session's config
    QStringList m_asked;
    int m_answer = 1;

private slots:
    void initTestCase();
    void cleanup();
    void addedUserSeesOnlyItsDevicesAndPagesAndGoesWithoutTrace();
    void settingsReachBothFilesAndTheAutostartEntry();
};

void tst_SettingsEndToEnd::initTestCase()
{
    QVERIFY(m_keep.isValid());
    qputenv("XDG_CONFIG_HOME", m_keep.filePath(QStringLiteral("xdg")).toUtf8());
}

void tst_SettingsEndToEnd::cleanup()
{
    m_client.reset();
}

bool tst_SettingsEndToEnd::start(const QString& user, const QString& password, const QStringList& userFiles)
{
    m_client = std::make_unique<E2eClient>();
    // The user's folder is there before the login, as the administrator made it.
    QDir().mkpath(m_client->UsersDir() + QLatin1Char('/') + user.toLower());
    E2eClient::Options options;
    options.user = user;
    options.password = password;
    options.userFiles = userFiles;
    options.loginAllDevices = false;
    options.beforeWindow = [] { SettingsPages::Register(); };
    options.afterWindow = [](CMainWidget* main) { SettingsPages::Attach(main); };
    if (!m_client->Start(options))
    {
        qWarning() << m_client->Error();
        return false;
    }
    m_asked.clear();
    UiSeams::SetAskHook(
        [this](const UiSeams::Question& q)
        {
            m_asked << q.textKey;
            return m_answer;
        });
    return true;
}

void tst_SettingsEndToEnd::addedUserSeesOnlyItsDevicesAndPagesAndGoesWithoutTrace()
{
    QVERIFY(start(QStringLiteral("admin"), QStringLiteral("admin")));
    const QString users = m_client->UsersDir();
    const QStringList before = Entries(users);
    auto* page =
        open<CPersonnelManagePage>(m_client->Main()->tabpage_PersonnelManage, CMainWidget::PagePersonnel);
    QVERIFY(page);

    QTest::mouseClick(page->m_btnAdd, Qt::LeftButton);
    QVERIFY(page->m_deviceTree->isEnabled());
    QTest::keyClicks(page->m_editUserName, QStringLiteral("carol"));
    QTest::keyClicks(page->m_edPassword, QStringLiteral("pw1"));
    QTest::keyClicks(page->m_edPasswordCheck, QStringLiteral("pw1"));
    QTest::mouseClick(page->m_btnPlayback, Qt::LeftButton);
    // The devices are made as their groups are opened.
    page->m_deviceTree->expandAll();
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    for (int id : {kRecorder, kCamera})
    {
        QStandardItem* item = model->FindDeviceItem(id, 0);
        QVERIFY(item);
        item->setCheckState(Qt::Checked);
    }
    QCOMPARE(page->EditCard()->DeviceIds(), (QList<qint32>{kRecorder, kCamera}));
    QTest::mouseClick(page->m_btnOk, Qt::LeftButton);
    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char(','))));

    // The user's files and the list, as the login reads them.
    const QString folder = users + QStringLiteral("/carol");
    XMLUserInfo user;
    QCOMPARE(user.Load((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData()), 0);
    QCOMPARE(user.m_userPower, 1 << RightPlayback);
    QCOMPARE(user.m_userType, 0);
    QString password;
    QVERIFY(DecryptPassword(QString::fromUtf8(user.m_password), password));
    QCOMPARE(password, QStringLiteral("pw1"));
    const QByteArray devices = ReadFile(folder + QStringLiteral("/data.xml"));
    QVERIFY(devices.contains("<Device ID=\"10\"") && devices.contains("<Device ID=\"11\""));
    QVERIFY(!devices.contains("<Device ID=\"12\""));
    QVERIFY(ReadFile(users + QStringLiteral("/admin/userlist.xml")).contains("UserName=\"carol\""));
    const QString kept = m_keep.filePath(QStringLiteral("carol"));
    QDir().mkpath(kept);
    QVERIFY(QFile::copy(folder + QStringLiteral("/userinfo.xml"), kept + QStringLiteral("/userinfo.xml")));
    QVERIFY(QFile::copy(folder + QStringLiteral("/data.xml"), kept + QStringLiteral("/data.xml")));

    // Deleting: the folder and the log tables go, nothing else under User/.
    CDataCenter::GetInstance()->LogDatabase()->CreateTables(QStringLiteral("carol"));
    const QStringList tablesWith = UserTables();
    QVERIFY(std::any_of(tablesWith.begin(), tablesWith.end(),
                        [](const QString& t) { return t.contains(QStringLiteral("carol")); }));
    CUserInfoWidget* card = nullptr;
    for (CUserInfoWidget* c : page->UserCards())
        if (QByteArray(c->UserInfo().m_userName) == "carol")
            card = c;
    QVERIFY(card);
    QTest::mouseClick(card->m_baseInfoWidget, Qt::LeftButton);
    QCOMPARE(page->SelectedCard(), card);
    m_answer = 1;
    QTest::mouseClick(page->m_btnDelete, Qt::LeftButton);
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Are you sure to delete the user :")});
    QVERIFY(!QFile::exists(folder));
    for (const QString& t : UserTables())
        QVERIFY2(!t.contains(QStringLiteral("carol")), qPrintable(t));
    QCOMPARE(Entries(users), before);
    QVERIFY(!ReadFile(users + QStringLiteral("/admin/userlist.xml")).contains("carol"));
    m_client.reset();

    // Logging in as the user (with the files the administrator wrote).
    QVERIFY(start(QStringLiteral("carol"), QStringLiteral("pw1"),
                  {kept + QStringLiteral("/userinfo.xml"), kept + QStringLiteral("/data.xml")}));
    QList<qint32> ids = CDataCenter::GetInstance()->DeviceIds();
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<qint32>{kRecorder, kCamera}));
    CMainWidget* main = m_client->Main();
    QVERIFY(main->tabpage_PlayBack->isVisible());
    QVERIFY(!main->tabpage_PersonnelManage->isVisible());
    QVERIFY(!main->tabpage_DevManage->isVisible());
    QVERIFY(!main->tabpage_BusinessManage->isVisible());
    QVERIFY(main->tabpage_SystemManage->isVisible());
}

void tst_SettingsEndToEnd::settingsReachBothFilesAndTheAutostartEntry()
{
    // A second language beside the shipped one, so that the language can change.
    const QString french = m_keep.filePath(QStringLiteral("FRANCAIS.ini"));
    {
        QSettings ini(french, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Info/Language"), QStringLiteral("FRANCAIS"));
    }
    QVERIFY(start(QStringLiteral("admin"), QStringLiteral("admin")));
    CInitLanguage::GetInstance()->AddLanguageFile(
        QDir(QStringLiteral(VISTREL_RUN_DIR "/Language")).relativeFilePath(french));
    const QString pictures = m_keep.filePath(QStringLiteral("shots"));
    UiSeams::SetChooserHook([pictures](UiSeams::ChooserKind, const QString&, const QString&, const QString&)
                            { return pictures; });

    auto* page = open<CSystemManagePage>(m_client->Main()->tabpage_SystemManage, CMainWidget::PageSystem);
    QVERIFY(page);
    QVERIFY(page->m_cmblanguage->findData(QStringLiteral("FRANCAIS")) >= 0);
    QTest::mouseClick(page->m_btnPicturePreview, Qt::LeftButton);
    QCOMPARE(page->m_lePicturePath->text(), pictures);
    // Rows below the visible part of the scrolling panel are clicked through their buttons.
    page->m_radioavi->click();
    QVERIFY(!page->m_ckEmap->isChecked());
    page->m_ckEmap->click();
    page->m_ckbAutoStart->click();
    QVERIFY(page->m_ckbAutoStart->isChecked());
    page->m_cmblanguage->setCurrentIndex(page->m_cmblanguage->findData(QStringLiteral("FRANCAIS")));
    m_answer = 0; // neither restart the client nor the backup program
    QTest::mouseClick(page->m_btnOK, Qt::LeftButton);
    QCOMPARE(m_asked, (QStringList{QStringLiteral("Tip.Do you want to restart the application?"),
                                   QStringLiteral("Tip.If you change the time backup configure,you need to "
                                                  "restart the backup progress?")}));

    const QString users = m_client->UsersDir();
    QSettings global(users + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    QCOMPARE(global.value(QStringLiteral("Basic/Language")).toString(), QStringLiteral("FRANCAIS"));
    QCOMPARE(global.value(QStringLiteral("Login/AutoStart")).toInt(), 1);
    QCOMPARE(global.value(QStringLiteral("Storyage/RecordType")).toInt(), 1);
    QSettings own(users + QStringLiteral("/admin/Config.ini"), QSettings::IniFormat);
    QCOMPARE(own.value(QStringLiteral("Storage/PicturePath")).toString(), pictures);
    QVERIFY(own.value(QStringLiteral("Alarm/PopEmap")).toBool());
    QCOMPARE(AutoStart::Value(QStringLiteral("QorvanClient")), QCoreApplication::applicationFilePath());
    QVERIFY(m_client->Main()->isVisible()); // declined: no restart

    m_asked.clear();
    page->m_ckbAutoStart->click();
    QTest::mouseClick(page->m_btnOK, Qt::LeftButton);
    QVERIFY(m_asked.isEmpty());
    QVERIFY(!QFile::exists(AutoStart::EntryPath(QStringLiteral("QorvanClient"))));
    QSettings again(users + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    QCOMPARE(again.value(QStringLiteral("Login/AutoStart")).toInt(), 0);
}

QTEST_MAIN(tst_SettingsEndToEnd)
#include "tst_SettingsEndToEnd.moc"
