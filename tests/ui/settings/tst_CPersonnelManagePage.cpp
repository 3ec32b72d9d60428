// The user page: the users it lists, the rules of adding and editing (passwords, names, rights,
// devices from the tree), deleting a user's folder, tables and list entry, refusals that write
// nothing, and failed writes that are reported instead of logged; users' files read when their
// cards come into view, and a device tree whose groups are opened later giving the same checks.
#include "SettingsTestEnv.h"
#include "core/LeftOutEntries.h"
#include "core/PasswordCipher.h"
#include "data/CUserListXml.h"
#include "data/UnwrittenFiles.h"
#include "tests/common/XmlOutline.h"
#include "ui/settings/CPersonnelManagePage.h"
#include "ui/settings/CUserDeviceModel.h"
#include "ui/settings/CUserInfoWidget.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CPictureButton.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace SettingsTest;

class tst_CPersonnelManagePage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsUsersAndDropsOnlyThoseWhoseFolderIsGone();
    void addRefusalsWriteNothing_data();
    void addRefusalsWriteNothing();
    void addedUserGetsFilesListEntryAndLogLine();
    void checkingAGroupAddsItsDevicesAndKeyboardActsLikeAClick();
    void editShowsNoPasswordAndKeepsItUnlessRetyped();
    void deleteRemovesFolderTablesAndEntryOnly();
    void removalRefusesFoldersOutsideTheRule_data();
    void removalRefusesFoldersOutsideTheRule();
    void linkedUserFolderLosesOnlyTheLink();
    void cardWhoseFileNamesAnotherUserActsOnItsOwnFolder_data();
    void cardWhoseFileNamesAnotherUserActsOnItsOwnFolder();
    void failedWriteStaysInEditLookWithoutLogLine();
    void anEditWhoseDeviceListIsRefusedLeavesTheUserAsItWas();
    void addCutShortBeforeTheListLeavesNoUnseenLogin();
    void aRefusedAddIsGivenUpWithItsFolder_data();
    void aRefusedAddIsGivenUpWithItsFolder();
    void selectionToggles();
    void manyUsersAreListedWithoutACardOfWidgetsEach();
    void cardsReadTheUsersFilesWhenTheyComeIntoView();
    void savesOfFilesReadLaterAreTheSame();
    void treeOpenedLaterGivesTheChecksOfATreeOpenedAtOnce_data();
    void treeOpenedLaterGivesTheChecksOfATreeOpenedAtOnce();
    void treeNamesShowWholeUnderTheStyleSheet();
    void savesKeepWhatTheUserListHeld_data();
    void savesKeepWhatTheUserListHeld();
    void savesKeepWhatTheUserFileHeld_data();
    void savesKeepWhatTheUserFileHeld();

private:
    QString Root() const { return m_dir->filePath(QStringLiteral("User")); }
    void start();
    // The page closed and the store loaded again from the fixture.
    void freshStore();
    CUserInfoWidget* Card(const QString& name) const;
    void select(const QString& name);
    // Checks channel 6 of device 8 in the device tree of the card, as a click on it does.
    void checkCamera();
    void fillNew(const QString& name, const QString& password, const QString& check);
    QStringList ListNames() const;
    // Users "many0" to "many<count - 1>", each with device 7, listed after those of the fixture.
    void addUsers(int count);
    CUserInfoWidget* CardOfFolder(const QString& name) const;

    QScopedPointer<QTemporaryDir> m_dir;
    std::unique_ptr<CPersonnelManagePage> m_page;
    Questions m_questions;
    QStringList m_dropped;
};

void tst_CPersonnelManagePage::init()
{
    m_questions = Questions();
    m_questions.Install();
    m_dropped.clear();
    UiSeams::SetClockHook([] { return QDateTime::fromSecsSinceEpoch(1700000000); });
    m_dir.reset(new QTemporaryDir);
    QVERIFY(LoadStore(*m_dir));
    LogDatabaseHooks hooks;
    hooks.DropUserTables = [this](const QString& name) { m_dropped << name; };
    CDataCenter::GetInstance()->SetLogDatabaseHooks(hooks);
}

void tst_CPersonnelManagePage::cleanup()
{
    m_page.reset();
    CUserDeviceModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
    TakePosted();
    if (m_dir)
        QFile::setPermissions(Root(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_dir.reset();
    UiSeams::ResetHooks();
    LeftOutEntries::TakeUntold();
}

void tst_CPersonnelManagePage::freshStore()
{
    m_page.reset();
    CUserDeviceModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(LoadStore(*m_dir));
}

void tst_CPersonnelManagePage::start()
{
    m_page = std::make_unique<CPersonnelManagePage>();
    TakePosted();
}

CUserInfoWidget* tst_CPersonnelManagePage::Card(const QString& name) const
{
    for (CUserInfoWidget* card : m_page->UserCards())
        if (QByteArray(card->UserInfo().m_userName) == name.toUtf8())
            return card;
    return nullptr;
}

void tst_CPersonnelManagePage::select(const QString& name)
{
    CUserInfoWidget* card = Card(name);
    QVERIFY(card);
    card->slot_activeWidget();
    QCOMPARE(m_page->SelectedCard(), card);
}

void tst_CPersonnelManagePage::checkCamera()
{
    m_page->m_deviceTree->expandAll();
    QStandardItem* camera = CUserDeviceModel::GetInstance()->FindDeviceItem(8, 6);
    QVERIFY(camera);
    camera->setCheckState(Qt::Checked);
    m_page->slot_OnClickTree(camera->index());
}

void tst_CPersonnelManagePage::fillNew(const QString& name, const QString& password, const QString& check)
{
    m_page->slot_OnBtnAdd();
    m_page->m_editUserName->setText(name);
    m_page->m_edPassword->setText(password);
    m_page->m_edPasswordCheck->setText(check);
}

QStringList tst_CPersonnelManagePage::ListNames() const
{
    QStringList names;
    CUserListXml list;
    list.LoadFile((Root() + QStringLiteral("/admin/userlist.xml")).toUtf8().constData());
    UserListEntry entry;
    for (int rc = list.GetFirstUser(entry); rc == 0; rc = list.GetNextUser(entry))
        names << QString::fromUtf8(entry.UserName);
    return names;
}

void tst_CPersonnelManagePage::addUsers(int count)
{
    CDataCenter* data = CDataCenter::GetInstance();
    for (int i = 0; i < count; ++i)
    {
        const QString name = QStringLiteral("many%1").arg(i);
        XMLUserInfo user;
        CopyTextField(user.m_userName, sizeof user.m_userName, name);
        CopyTextField(user.m_phone, sizeof user.m_phone, QStringLiteral("555-%1").arg(i));
        user.m_userPower = 3;
        UserListEntry entry;
        CopyTextField(entry.UserName, sizeof entry.UserName, name);
        user.m_userId = data->UserBlock()->AddUser(entry);
        QVERIFY(user.m_userId > 0);
        const QString folder = Root() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(user.Save((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData()), 0);
        QFile devices(folder + QStringLiteral("/data.xml"));
        QVERIFY(devices.open(QIODevice::WriteOnly));
        devices.write(
            "<?xml version=\"1.0\" ?><GlobalID ID=\"1\" /><DeviceInfo><Device ID=\"7\" /></DeviceInfo>");
    }
    QCOMPARE(data->SaveUserList(), 0);
}

// The card of a user's folder, found without reading the user's files.
CUserInfoWidget* tst_CPersonnelManagePage::CardOfFolder(const QString& name) const
{
    for (CUserInfoWidget* card : m_page->UserCards())
        if (card->FolderUser() == name)
            return card;
    return nullptr;
}

void tst_CPersonnelManagePage::listsUsersAndDropsOnlyThoseWhoseFolderIsGone()
{
    start();
    QStringList shown;
    for (CUserInfoWidget* card : m_page->UserCards())
        shown << QString::fromUtf8(card->UserInfo().m_userName);
    shown.sort();
    // "broken" has a folder whose userinfo.xml does not read: listed under its name.
    QCOMPARE(shown, (QStringList{QStringLiteral("admin"), QStringLiteral("bob"), QStringLiteral("broken")}));
    QCOMPARE(Card(QStringLiteral("bob"))->DeviceIds(), QList<qint32>{5});
    QCOMPARE(ListNames(),
             (QStringList{QStringLiteral("admin"), QStringLiteral("bob"), QStringLiteral("broken")}));
    QVERIFY(m_questions.keys.isEmpty());
    QVERIFY(!m_page->m_deviceTree->isEnabled());
    QCOMPARE(m_page->PageMode(), 0);
}

void tst_CPersonnelManagePage::addRefusalsWriteNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("warning");
    const QString mismatch = QStringLiteral("Tip.Please make sure the input password is right!");
    const QString noName = QStringLiteral("Tip.Please input the user name!");
    const QString exists = QStringLiteral("Tip.The user exists,please change another name!");
    const QString none;
    QTest::newRow("passwords differ before an empty name")
        << none << QStringLiteral("a") << QStringLiteral("b") << mismatch;
    QTest::newRow("empty name") << none << none << none << noName;
    QTest::newRow("name of another case") << QStringLiteral("BOB") << none << none << exists;
    QTest::newRow("administrator in any case") << QStringLiteral("Admin") << none << none << exists;
}

void tst_CPersonnelManagePage::addRefusalsWriteNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, check);
    QFETCH(QString, warning);
    start();
    const QByteArray before = ReadFile(Root() + QStringLiteral("/admin/userlist.xml"));
    fillNew(name, password, check);
    m_page->slot_OnBtnOK();
    QCOMPARE(m_questions.keys, QStringList{warning});
    QCOMPARE(ReadFile(Root() + QStringLiteral("/admin/userlist.xml")), before);
    QVERIFY(m_page->m_editWidget->isVisibleTo(m_page.get()));
    QVERIFY(PostedLogLines().isEmpty());
    QCOMPARE(m_page->UserCards().size(), 3);
}

void tst_CPersonnelManagePage::addedUserGetsFilesListEntryAndLogLine()
{
    start();
    fillNew(QStringLiteral("Carol"), QString(), QString());
    m_page->m_editPhone->setText(QStringLiteral("555-0100"));
    m_page->m_btnPlayback->setChecked(true);
    m_page->m_btnDeviceMag->setChecked(true); // hidden: a new user never gets it
    m_page->m_btnDecod->setChecked(true);
    checkCamera();
    QVERIFY(!QTest::currentTestFailed());
    m_page->slot_OnBtnOK();

    QVERIFY(m_questions.keys.isEmpty());
    const QString folder = Root() + QStringLiteral("/carol");
    XMLUserInfo user;
    QCOMPARE(user.Load((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData()), 0);
    QCOMPARE(QByteArray(user.m_userName), QByteArray("Carol"));
    QCOMPARE(QByteArray(user.m_phone), QByteArray("555-0100"));
    QCOMPARE(user.m_userType, 0);
    QCOMPARE(user.m_userPower, 1 << RightPlayback);
    QCOMPARE(user.m_userId, 5);
    QString password = QStringLiteral("x");
    QVERIFY(DecryptPassword(QString::fromUtf8(user.m_password), password));
    QVERIFY(password.isEmpty()); // an empty password is stored enciphered like any other
    QVERIFY(ReadFile(folder + QStringLiteral("/data.xml")).contains("<Device ID=\"8\""));
    QCOMPARE(ListNames().last(), QStringLiteral("Carol"));
    QCOMPARE(PostedLogLines(), QStringList{QStringLiteral("User.Add userCarol")});
    QVERIFY(Card(QStringLiteral("Carol")));
    QCOMPARE(m_page->UserCards().first(), Card(QStringLiteral("Carol")));
    QVERIFY(!m_page->m_editWidget->isVisibleTo(m_page.get()));
    QVERIFY(!m_page->m_deviceTree->isEnabled());
}

void tst_CPersonnelManagePage::checkingAGroupAddsItsDevicesAndKeyboardActsLikeAClick()
{
    start();
    fillNew(QStringLiteral("dave"), QString(), QString());
    m_page->m_deviceTree->expandAll();
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    QStandardItem* area = model->FindGroupItem(model->Root(), 2);
    // A check change that is no click (the keyboard's space) reaches the page as well.
    area->setCheckState(Qt::Checked);
    QList<qint32> ids = m_page->EditCard()->DeviceIds();
    QCOMPARE(ids, (QList<qint32>{5, 7, 8}));
    QCOMPARE(model->FindDeviceItem(8, 6)->checkState(), Qt::Checked);
    model->FindDeviceItem(7, 2)->setCheckState(Qt::Unchecked);
    QCOMPARE(m_page->EditCard()->DeviceIds(), (QList<qint32>{5, 8}));
    area->setCheckState(Qt::Unchecked);
    QVERIFY(m_page->EditCard()->DeviceIds().isEmpty());
    m_page->slot_OnBtnCancel();
    QVERIFY(!QFile::exists(Root() + QStringLiteral("/dave")));
}

void tst_CPersonnelManagePage::editShowsNoPasswordAndKeepsItUnlessRetyped()
{
    start();
    select(QStringLiteral("bob"));
    QByteArray stored(Card(QStringLiteral("bob"))->UserInfo().m_password);
    m_page->slot_OnBtnEdit();
    QCOMPARE(m_page->PageMode(), 3);
    QVERIFY(m_page->m_edPassword->text().isEmpty());
    QVERIFY(m_page->m_edPasswordCheck->text().isEmpty());
    QVERIFY(!m_page->m_editUserName->isEnabled());
    QVERIFY(m_page->m_deviceTree->isEnabled());
    // The user's devices are checked as their group is opened.
    m_page->m_deviceTree->expandAll();
    QCOMPARE(CUserDeviceModel::GetInstance()->FindDeviceItem(5, 2)->checkState(), Qt::Checked);
    m_page->m_btnEmap->setChecked(true);
    m_page->slot_OnBtnOK();
    XMLUserInfo user;
    QCOMPARE(user.Load((Root() + QStringLiteral("/bob/userinfo.xml")).toUtf8().constData()), 0);
    QCOMPARE(QByteArray(user.m_password), stored);
    QCOMPARE(user.m_userPower, 3 | (1 << RightEmap));
    QCOMPARE(PostedLogLines(), QStringList{QStringLiteral("User.Edit userbob")});

    m_page->slot_OnBtnEdit();
    m_page->m_edPassword->setText(QStringLiteral("s3cret"));
    m_page->m_edPasswordCheck->setText(QStringLiteral("s3cret"));
    m_page->slot_OnBtnOK();
    QCOMPARE(user.Load((Root() + QStringLiteral("/bob/userinfo.xml")).toUtf8().constData()), 0);
    QString password;
    QVERIFY(DecryptPassword(QString::fromUtf8(user.m_password), password));
    QCOMPARE(password, QStringLiteral("s3cret"));
}

void tst_CPersonnelManagePage::deleteRemovesFolderTablesAndEntryOnly()
{
    start();
    QDir().mkpath(Root() + QStringLiteral("/bob/Picture/sub"));
    QFile file(Root() + QStringLiteral("/bob/Picture/sub/shot.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner);
    QFile::setPermissions(Root() + QStringLiteral("/bob/Picture/sub"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    select(QStringLiteral("bob"));
    m_page->slot_OnBtdDel();
    QCOMPARE(m_questions.keys, QStringList{QStringLiteral("Tip.Are you sure to delete the user :")});
    QCOMPARE(m_questions.texts.first(), QStringLiteral("Tip.Are you sure to delete the user :bob"));
    QVERIFY(!QFile::exists(Root() + QStringLiteral("/bob")));
    QCOMPARE(m_dropped, QStringList{QStringLiteral("bob")});
    QCOMPARE(ListNames(), (QStringList{QStringLiteral("admin"), QStringLiteral("broken")}));
    QCOMPARE(QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("admin"), QStringLiteral("broken")}));
    QVERIFY(!Card(QStringLiteral("bob")));
    QVERIFY(!m_page->SelectedCard());
    QCOMPARE(PostedLogLines(), QStringList{QStringLiteral("User.Del userbob")});

    // The system manager stays.
    m_questions.keys.clear();
    select(QStringLiteral("admin"));
    m_page->slot_OnBtdDel();
    QCOMPARE(m_questions.keys, QStringList{QStringLiteral("Tip.Administrator can't be deleted!")});
    QVERIFY(QFile::exists(Root() + QStringLiteral("/admin/userinfo.xml")));
}

void tst_CPersonnelManagePage::removalRefusesFoldersOutsideTheRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("..");
    QTest::newRow("path") << QStringLiteral("../User");
    QTest::newRow("administrator") << QStringLiteral("ADMIN");
    QTest::newRow("empty") << QString();
    QTest::newRow("separator") << QStringLiteral("bob/..");
}

void tst_CPersonnelManagePage::removalRefusesFoldersOutsideTheRule()
{
    QFETCH(QString, name);
    QVERIFY(!CPersonnelManagePage::RemoveDirectory(name));
    QCOMPARE(QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    QVERIFY(QFile::exists(Root() + QStringLiteral("/admin/userinfo.xml")));
    QVERIFY(QFile::exists(Root() + QStringLiteral("/bob/userinfo.xml")));
}

void tst_CPersonnelManagePage::linkedUserFolderLosesOnlyTheLink()
{
    // A user folder that is a link to another user's folder, and a link inside a folder.
    QVERIFY(QFile::link(Root() + QStringLiteral("/admin"), Root() + QStringLiteral("/mallory")));
    QVERIFY(QFile::link(Root() + QStringLiteral("/admin"), Root() + QStringLiteral("/bob/escape")));
    QVERIFY(CPersonnelManagePage::RemoveDirectory(QStringLiteral("Mallory")));
    QVERIFY(!QFileInfo(Root() + QStringLiteral("/mallory")).isSymLink());
    QVERIFY(CPersonnelManagePage::RemoveDirectory(QStringLiteral("bob")));
    QVERIFY(!QFile::exists(Root() + QStringLiteral("/bob")));
    QVERIFY(QFile::exists(Root() + QStringLiteral("/admin/userinfo.xml")));
    QVERIFY(QFile::exists(Root() + QStringLiteral("/admin/data.xml")));
}

void tst_CPersonnelManagePage::cardWhoseFileNamesAnotherUserActsOnItsOwnFolder_data()
{
    // What bob's folder holds; carol (id 5) is a real user with a folder of her own.
    QTest::addColumn<QByteArray>("bobFile");
    const QByteArray head =
        "<?xml version=\"1.0\" ?><Userinfo PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" "
        "UserType=\"0\" UserPower=\"3\" ";
    QTest::newRow("another user's name") << head + "UserName=\"carol\" UserID=\"2\" />";
    QTest::newRow("another user's id") << head + "UserName=\"bob\" UserID=\"5\" />";
    QTest::newRow("another user's name and id") << head + "UserName=\"Carol\" UserID=\"5\" />";
}

void tst_CPersonnelManagePage::cardWhoseFileNamesAnotherUserActsOnItsOwnFolder()
{
    QFETCH(QByteArray, bobFile);
    CDataCenter* data = CDataCenter::GetInstance();
    UserListEntry carol;
    qstrncpy(carol.UserName, "carol", sizeof carol.UserName);
    QCOMPARE(data->UserBlock()->AddUser(carol), 5);
    QCOMPARE(data->SaveUserList(), 0);
    QVERIFY(QDir().mkpath(Root() + QStringLiteral("/carol")));
    const QByteArray carolFile =
        "<?xml version=\"1.0\" ?><Userinfo UserName=\"carol\" PicturePath=\"\" "
        "UserPhone=\"\" UserPassword=\"\" UserID=\"5\" UserType=\"0\" UserPower=\"1\" />";
    for (const auto& [path, text] : {std::pair{QStringLiteral("/carol/userinfo.xml"), carolFile},
                                     std::pair{QStringLiteral("/bob/userinfo.xml"), bobFile}})
    {
        QFile file(Root() + path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("folder of \"bob\" names user")));
    start();
    CUserInfoWidget* bob = nullptr;
    for (CUserInfoWidget* card : m_page->UserCards())
        if (card->FolderUser() == QStringLiteral("bob"))
            bob = card;
    QVERIFY(bob);
    QVERIFY(bob->NamesAnotherUser());
    QVERIFY(bob->m_lbUserName->text().startsWith(QStringLiteral("bob (User.Its file names another user:")));

    // Neither the page nor the card writes the foreign record anywhere.
    bob->slot_activeWidget();
    m_page->slot_OnBtnEdit();
    QCOMPARE(m_questions.keys, QStringList{QStringLiteral("Tip.The user's file names another user!")});
    QCOMPARE(m_page->PageMode(), 0);
    QCOMPARE(bob->SaveUserInfo(), CUserInfoWidget::kNamesAnotherUser);
    QCOMPARE(bob->SaveUserDevices(false), CUserInfoWidget::kNamesAnotherUser);

    // Deleting removes bob's folder, tables and list entry; carol keeps hers.
    m_questions.keys.clear();
    m_page->slot_OnBtdDel();
    QVERIFY(!QFile::exists(Root() + QStringLiteral("/bob")));
    QCOMPARE(m_dropped, QStringList{QStringLiteral("bob")});
    QCOMPARE(ListNames(),
             (QStringList{QStringLiteral("admin"), QStringLiteral("broken"), QStringLiteral("carol")}));
    QFile kept(Root() + QStringLiteral("/carol/userinfo.xml"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), carolFile);
    QCOMPARE(PostedLogLines(), QStringList{QStringLiteral("User.Del userbob")});
}

void tst_CPersonnelManagePage::failedWriteStaysInEditLookWithoutLogLine()
{
    start();
    QFile blocker(Root() + QStringLiteral("/frank"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fillNew(QStringLiteral("frank"), QString(), QString());
    m_page->slot_OnBtnOK();
    QCOMPARE(m_questions.keys, QStringList{QStringLiteral("Tip.The user could not be saved!")});
    QVERIFY(m_page->m_editWidget->isVisibleTo(m_page.get()));
    QVERIFY(PostedLogLines().isEmpty());
    QVERIFY(!CDataCenter::GetInstance()->UserBlock()->IsNameUsed("frank"));
    QVERIFY(!ListNames().contains(QStringLiteral("frank")));

    // A picture path too long for the record is refused before anything is written.
    QFile::remove(blocker.fileName());
    m_questions.keys.clear();
    UiSeams::SetChooserHook(
        [](UiSeams::ChooserKind, const QString&, const QString&, const QString&)
        { return QStringLiteral("/pictures/") + QString(250, QLatin1Char('p')) + ".jpg"; });
    m_page->slot_OnBtnEdit2();
    m_page->slot_OnBtnOK();
    QCOMPARE(m_questions.keys, QStringList{QStringLiteral("Tip.The picture path is too long!")});
    QVERIFY(!QFile::exists(Root() + QStringLiteral("/frank")));
}

// The user's file takes the edit, the device list refuses it: the operator is told that the user
// was not saved, and neither file is left holding the edit, now or by a later write.
void tst_CPersonnelManagePage::anEditWhoseDeviceListIsRefusedLeavesTheUserAsItWas()
{
    start();
    const QByteArray info = (Root() + QStringLiteral("/bob/userinfo.xml")).toUtf8();
    XMLUserInfo before;
    QCOMPARE(before.Load(info.constData()), 0);
    // The disk takes the user file, refuses the device list written next, and takes what follows.
    int writes = 0;
    UnwrittenFiles::SetWriteSeam([&writes](const UnwrittenFiles::WriteStep& write)
                                 { return writes++ != 1 && write(); });
    const auto takesAll = qScopeGuard([] { UnwrittenFiles::SetWriteSeam({}); });
    select(QStringLiteral("bob"));
    m_page->slot_OnBtnEdit();
    m_page->m_btnEmap->setChecked(true);
    m_page->slot_OnBtnOK();
    QCOMPARE(m_questions.keys, QStringList{QStringLiteral("Tip.The user could not be saved!")});
    XMLUserInfo after;
    QCOMPARE(after.Load(info.constData()), 0);
    QCOMPARE(after.m_userPower, before.m_userPower);
    QCOMPARE(QByteArray(after.m_password), QByteArray(before.m_password));
    QCOMPARE(writes, 3);
    QVERIFY(!UnwrittenFiles::Any());
    QVERIFY(PostedLogLines().isEmpty());
}

void tst_CPersonnelManagePage::addCutShortBeforeTheListLeavesNoUnseenLogin()
{
    // An addition stopped after the user's files and before the list: a complete folder.
    QString cipher;
    QVERIFY(EncryptPassword(QStringLiteral("pw"), cipher));
    XMLUserInfo dave;
    CopyTextField(dave.m_userName, sizeof dave.m_userName, QStringLiteral("dave"));
    CopyTextField(dave.m_password, sizeof dave.m_password, cipher);
    dave.m_userId = 9;
    QVERIFY(QDir().mkpath(Root() + QStringLiteral("/dave")));
    QCOMPARE(dave.Save((Root() + QStringLiteral("/dave/userinfo.xml")).toUtf8().constData()), 0);
    start();
    QVERIFY(!Card(QStringLiteral("dave")));
    // Every folder that logs in has its card.
    CDataCenter* data = CDataCenter::GetInstance();
    const QStringList folders = QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : folders)
    {
        if (Card(name))
            continue;
        for (const QString& password : {QStringLiteral("pw"), QStringLiteral("admin"), QString()})
            QVERIFY2(data->CheckLogin(name, password) != CDataCenter::LoginOk, qPrintable(name));
    }

    // The name is free: adding the user again finishes the job, and the user logs in.
    fillNew(QStringLiteral("dave"), QStringLiteral("new"), QStringLiteral("new"));
    m_page->slot_OnBtnOK();
    QVERIFY(m_questions.keys.isEmpty());
    QVERIFY(Card(QStringLiteral("dave")));
    QVERIFY(ListNames().contains(QStringLiteral("dave")));
    QCOMPARE(data->CheckLogin(QStringLiteral("dave"), QStringLiteral("new")), CDataCenter::LoginOk);
}

void tst_CPersonnelManagePage::aRefusedAddIsGivenUpWithItsFolder_data()
{
    QTest::addColumn<int>("refused"); // the write the disk refuses, counted from 0
    QTest::addColumn<QString>("file");
    QTest::newRow("the user's file") << 0 << QStringLiteral("frank/userinfo.xml");
    QTest::newRow("the user's device list") << 1 << QStringLiteral("frank/data.xml");
    QTest::newRow("the user list") << 2 << QStringLiteral("admin/userlist.xml");
}

namespace
{
// The warnings of the data store while it lives.
class StoreWarnings
{
public:
    StoreWarnings()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&Keep);
    }
    ~StoreWarnings() { qInstallMessageHandler(s_previous); }
    QStringList Lines() const { return s_lines; }

private:
    static void Keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg && QByteArray(context.category) == "vistrel.data")
            s_lines << text;
        s_previous(type, context, text);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
} // namespace

// An addition one of whose files the disk refuses is given up, as its box says: the log says so too,
// nothing of it is kept to be written later, and no folder of the user is left behind.
void tst_CPersonnelManagePage::aRefusedAddIsGivenUpWithItsFolder()
{
    QFETCH(int, refused);
    QFETCH(QString, file);
    start();
    const QByteArray listBefore = ReadFile(Root() + QStringLiteral("/admin/userlist.xml"));
    int writes = 0;
    UnwrittenFiles::SetWriteSeam([&writes, refused](const UnwrittenFiles::WriteStep& write)
                                 { return writes++ != refused && write(); });
    const auto takesAll = qScopeGuard([] { UnwrittenFiles::SetWriteSeam({}); });
    const StoreWarnings warnings;
    fillNew(QStringLiteral("frank"), QStringLiteral("pw"), QStringLiteral("pw"));
    m_page->slot_OnBtnOK();
    QCOMPARE(m_questions.keys, QStringList{QStringLiteral("Tip.The user could not be saved!")});
    QVERIFY(!UnwrittenFiles::Any());
    QVERIFY(UnwrittenFiles::WriteAgain());
    QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("/frank")));
    QCOMPARE(ReadFile(Root() + QStringLiteral("/admin/userlist.xml")), listBefore);
    QVERIFY(!CDataCenter::GetInstance()->UserBlock()->IsNameUsed("frank"));
    const QString logged = warnings.Lines().join(QLatin1Char('\n'));
    QVERIFY2(logged.contains(file) && logged.contains(QStringLiteral("given up")), qPrintable(logged));
    QVERIFY2(!logged.contains(QStringLiteral("kept in use")), qPrintable(logged));
    QVERIFY(PostedLogLines().isEmpty());
}

void tst_CPersonnelManagePage::selectionToggles()
{
    start();
    select(QStringLiteral("bob"));
    Card(QStringLiteral("bob"))->slot_activeWidget();
    QVERIFY(!m_page->SelectedCard());
    m_page->slot_OnBtnEdit();
    m_page->slot_OnBtdDel();
    QCOMPARE(m_questions.keys, (QStringList{QStringLiteral("Tip.Please select one user!"),
                                            QStringLiteral("Tip.Please select one user!")}));
    QCOMPARE(m_page->PageMode(), 0);
}

// Hundreds of users: every one is listed and reachable by scrolling, with its name and devices,
// and can be selected, edited and deleted as in a short list; the page does not hold a card's
// worth of widgets for every user it lists, and cards made later lie where they would have lain.
void tst_CPersonnelManagePage::manyUsersAreListedWithoutACardOfWidgetsEach()
{
    constexpr int kUsers = 300;
    addUsers(kUsers);
    start();
    m_page->resize(1000, 700);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    auto* scroll = m_page->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QWidget* column = scroll->widget();
    const int columnHeight = column->height();
    QCOMPARE(m_page->UserCount(), kUsers + 3);

    // Cards made later take the places held for them: the column keeps its length, and the
    // cards follow each other at one distance.
    const QList<CUserInfoWidget*> cards = m_page->UserCards();
    QCOMPARE(cards.size(), kUsers + 3);
    QCoreApplication::processEvents();
    QCOMPARE(column->height(), columnHeight);
    const auto top = [column](const QWidget* card) { return card->mapTo(column, QPoint(0, 0)).y(); };
    const int step = top(cards.at(1)) - top(cards.at(0));
    QVERIFY(step > 0);
    for (int i = 1; i < cards.size(); ++i)
        QCOMPARE(top(cards.at(i)) - top(cards.at(i - 1)), step);
    QSet<QString> listed;
    for (CUserInfoWidget* card : cards)
        listed << QString::fromUtf8(card->UserInfo().m_userName);
    for (int i = 0; i < kUsers; ++i)
        QVERIFY(listed.contains(QStringLiteral("many%1").arg(i)));
    QCOMPARE(Card(QStringLiteral("many0"))->DeviceIds(), QList<qint32>{7});
    const int widgets = int(m_page->findChildren<QWidget*>().size());
    QVERIFY2(widgets < 4 * kUsers, qPrintable(QStringLiteral("%1 widgets").arg(widgets)));

    // The last card, scrolled into view, shows its user.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    CUserInfoWidget* last = cards.last();
    QTRY_VERIFY(last->m_lbUserName && last->m_lbUserName->isVisible());
    QCOMPARE(last->m_lbUserName->text(), QString::fromUtf8(last->UserInfo().m_userName));
    QVERIFY(last->visibleRegion().boundingRect().height() > 0);

    // A user deep in the list is selected, edited and deleted.
    select(QStringLiteral("many150"));
    m_page->slot_OnBtnEdit();
    QCOMPARE(m_page->m_editUserName->text(), QStringLiteral("many150"));
    m_page->m_editPhone->setText(QStringLiteral("555-0150"));
    m_page->slot_OnBtnOK();
    XMLUserInfo stored;
    QCOMPARE(stored.Load((Root() + QStringLiteral("/many150/userinfo.xml")).toUtf8().constData()), 0);
    QCOMPARE(QByteArray(stored.m_phone), QByteArray("555-0150"));
    QCOMPARE(QByteArray(Card(QStringLiteral("many150"))->UserInfo().m_phone), QByteArray("555-0150"));
    m_page->slot_OnBtdDel();
    QVERIFY(!QFile::exists(Root() + QStringLiteral("/many150")));
    QVERIFY(!ListNames().contains(QStringLiteral("many150")));
    QVERIFY(!Card(QStringLiteral("many150")));
    QCOMPARE(m_page->UserCards().size(), kUsers + 2);
    QVERIFY(m_questions.keys.size() == 1); // the question before deleting, nothing else
}

// Under the program's style sheet a name in the device tree, checked or not, is drawn as it is
// with all the room it could want: whole, not cut to "R...".
void tst_CPersonnelManagePage::treeNamesShowWholeUnderTheStyleSheet()
{
    QFile file(QStringLiteral(VISTREL_SOURCE_DIR "/resources/Style.conf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString style = QString::fromUtf8(file.readAll());
    style.replace(QStringLiteral("../Resources"), QStringLiteral(VISTREL_SOURCE_DIR "/resources"));
    qApp->setStyleSheet(style);
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    start();
    m_page->resize(1200, 700);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->slot_OnBtnAdd();
    QTreeView* tree = m_page->m_deviceTree;
    const QModelIndex root = CUserDeviceModel::GetInstance()->index(0, 0);
    QVERIFY(root.isValid());
    for (Qt::CheckState state : {Qt::Unchecked, Qt::Checked})
    {
        // The column as the page sizes it for the unchecked tree, then the operator's check.
        tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        QTRY_VERIFY(tree->visualRect(root).width() > 0);
        CUserDeviceModel::GetInstance()->itemFromIndex(root)->setCheckState(state);
        m_page->slot_OnClickTree(root);
        QCoreApplication::processEvents();
        const QRect cell = tree->visualRect(root);
        const QImage asSized = tree->viewport()->grab(cell).toImage();
        tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
        tree->setColumnWidth(0, cell.right() + 200);
        const QImage roomy = tree->viewport()->grab(cell).toImage();
        QVERIFY2(asSized == roomy, state == Qt::Checked ? "checked" : "unchecked");
    }
}

// A user's files are read when the card comes into view, not when the page opens: an unreadable
// userinfo.xml deep in the list is told when its card is scrolled to. data.xml is read when the
// card's table is first opened.
void tst_CPersonnelManagePage::cardsReadTheUsersFilesWhenTheyComeIntoView()
{
    addUsers(60);
    static QStringList warnings;
    warnings.clear();
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text)
        {
            if (type == QtWarningMsg)
                warnings << text;
            previous(type, context, text);
        });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
    start();
    m_page->resize(1000, 700);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QCoreApplication::processEvents();
    QVERIFY(warnings.filter(QStringLiteral("unreadable userinfo.xml")).isEmpty());
    const QList<CUserInfoWidget*> cards = m_page->UserCards();
    QCOMPARE(cards.size(), 63);
    int read = 0;
    for (CUserInfoWidget* card : cards)
    {
        read += card->HasReadUserInfo() ? 1 : 0;
        QVERIFY(!card->HasReadDevices());
    }
    QVERIFY2(read < 40, qPrintable(QStringLiteral("%1 cards read").arg(read)));
    CUserInfoWidget* broken = CardOfFolder(QStringLiteral("broken"));
    QVERIFY(broken);
    QVERIFY(!broken->HasReadUserInfo());

    auto* scroll = m_page->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTRY_VERIFY(broken->HasReadUserInfo());
    QCOMPARE(warnings.filter(QStringLiteral("unreadable userinfo.xml")).size(), 1);
    QCOMPARE(broken->m_lbUserName->text(), QStringLiteral("broken"));

    // Bob's table, made when a press on the card's title opens it, lists the devices of his
    // data.xml.
    CUserInfoWidget* bob = CardOfFolder(QStringLiteral("bob"));
    QTRY_VERIFY(bob->m_baseInfoWidget && bob->m_baseInfoWidget->isVisible());
    QVERIFY(!bob->HasReadDevices());
    QVERIFY(!bob->m_tableDevice);
    QTest::mouseClick(bob->m_baseInfoWidget, Qt::LeftButton);
    QVERIFY(bob->isExpanded());
    QVERIFY(bob->HasReadDevices());
    QCOMPARE(bob->m_tableDevice->rowCount(), 1);
    QCOMPARE(bob->m_tableDevice->item(0, 0)->text(), QStringLiteral("5"));
}

// Editing a user whose card has not been shown reads the user's files for the edit: what OK
// writes is what it writes for a user whose card was shown and opened first.
void tst_CPersonnelManagePage::savesOfFilesReadLaterAreTheSame()
{
    QByteArray files[2];
    for (const bool shownFirst : {true, false})
    {
        freshStore();
        addUsers(40);
        start();
        m_page->resize(1000, 700);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        CUserInfoWidget* bob = CardOfFolder(QStringLiteral("bob"));
        QVERIFY(bob);
        if (shownFirst)
        {
            m_page->findChild<QScrollArea*>()->ensureWidgetVisible(bob);
            QTRY_VERIFY(bob->HasReadUserInfo());
            bob->setExpanded(true);
            QVERIFY(bob->HasReadDevices());
        }
        else
        {
            QVERIFY(!bob->HasReadUserInfo());
            QVERIFY(!bob->HasReadDevices());
        }
        bob->slot_activeWidget();
        QCOMPARE(m_page->SelectedCard(), bob);
        m_page->slot_OnBtnEdit();
        QCOMPARE(m_page->m_editUserName->text(), QStringLiteral("bob"));
        QCOMPARE(m_page->EditCard()->DeviceIds(), QList<qint32>{5});
        m_page->slot_OnBtnOK();
        QVERIFY(m_questions.keys.isEmpty());
        files[shownFirst ? 0 : 1] = ReadFile(Root() + QStringLiteral("/bob/userinfo.xml")) + "\n--\n" +
                                    ReadFile(Root() + QStringLiteral("/bob/data.xml"));
        QCOMPARE(bob->DeviceIds(), QList<qint32>{5});
    }
    QVERIFY(files[0].contains("<Device ID=\"5\""));
    QCOMPARE(files[1], files[0]);
}

void tst_CPersonnelManagePage::treeOpenedLaterGivesTheChecksOfATreeOpenedAtOnce_data()
{
    // "edit bob": bob's list shown; "add": a new user; "+n"/"-n": ticks or unticks the item of
    // group n, "d+n"/"d-n" of device n; "new": a device added to Gate C; "open": every group
    // opened.
    QTest::addColumn<QString>("steps");
    QTest::newRow("a user's list") << QStringLiteral("edit bob");
    QTest::newRow("a user's list, then the group of his device ticked") << QStringLiteral("edit bob +2");
    QTest::newRow("a group ticked") << QStringLiteral("add +2");
    QTest::newRow("the root ticked, a sub-group unticked") << QStringLiteral("add +0 -4");
    QTest::newRow("a group ticked and unticked") << QStringLiteral("add +2 -2 +4");
    QTest::newRow("a device added after a tick") << QStringLiteral("add +0 new");
    QTest::newRow("a user's list after another's ticks") << QStringLiteral("add +0 cancel edit bob");
    QTest::newRow("a user's list, opened, his device unticked") << QStringLiteral("edit bob open d-5");
    QTest::newRow("a group ticked, opened, a device unticked") << QStringLiteral("add +4 open d-8 -4");
}

// The tree's check states and the devices the page gives the edit card are the same whether the
// groups were opened before the page worked on them or after.
void tst_CPersonnelManagePage::treeOpenedLaterGivesTheChecksOfATreeOpenedAtOnce()
{
    QFETCH(QString, steps);
    QStringList outcomes[2];
    for (const bool atOnce : {true, false})
    {
        freshStore();
        start();
        CUserDeviceModel* model = CUserDeviceModel::GetInstance();
        if (atOnce)
            m_page->m_deviceTree->expandAll();
        QCOMPARE(bool(model->FindAnyDeviceItem(8)), atOnce);
        for (const QString& step : steps.split(QLatin1Char(' ')))
        {
            if (step == QLatin1String("edit"))
                continue;
            if (step == QLatin1String("bob"))
            {
                select(QStringLiteral("bob"));
                m_page->slot_OnBtnEdit();
            }
            else if (step == QLatin1String("add"))
            {
                m_page->slot_OnBtnAdd();
            }
            else if (step == QLatin1String("open"))
            {
                m_page->m_deviceTree->expandAll();
            }
            else if (step.startsWith(QLatin1Char('d')))
            {
                QStandardItem* device = model->FindAnyDeviceItem(step.mid(2).toLong());
                QVERIFY(device);
                device->setCheckState(step.at(1) == QLatin1Char('+') ? Qt::Checked : Qt::Unchecked);
                m_page->slot_OnClickTree(device->index());
            }
            else if (step == QLatin1String("cancel"))
            {
                m_page->slot_OnBtnCancel();
            }
            else if (step == QLatin1String("new"))
            {
                DEVICE_INFO dev;
                CopyTextField(dev.DevName, sizeof dev.DevName, QStringLiteral("Side camera"));
                dev.OrgID = 6;
                dev.DevFac = 1;
                const int id = CDataCenter::GetInstance()->AddDevice(&dev);
                QVERIFY(id > 0);
                model->slot_AddDevice(id);
            }
            else
            {
                QStandardItem* group = model->FindGroupItem(model->Root(), step.mid(1).toLong());
                QVERIFY(group);
                group->setCheckState(step.startsWith(QLatin1Char('+')) ? Qt::Checked : Qt::Unchecked);
                m_page->slot_OnClickTree(group->index());
            }
        }
        m_page->m_deviceTree->expandAll();
        QStringList& outcome = outcomes[atOnce ? 0 : 1];
        outcome = ItemDump(model->invisibleRootItem());
        const QTableWidget* table = m_page->EditCard()->m_tableDevice;
        for (int row = 0; row < table->rowCount(); ++row)
            outcome << QStringLiteral("row ") + table->item(row, 0)->text();
    }
    QCOMPARE(outcomes[1], outcomes[0]);
}

namespace
{
QString KeptFixture(const QString& name)
{
    return QStringLiteral(VISTREL_TEST_FIXTURES "/settings/kept/") + name;
}

// The files' paths the operator was told of entries left out of use.
QStringList ToldFiles()
{
    QStringList paths;
    for (const LeftOutEntries::File& f : LeftOutEntries::TakeUntold())
        paths << f.path;
    return paths;
}
} // namespace

// A user list planted by hand (each user with a folder of its own), the page opened and a user
// added: every element, attribute and value of the list is in the list written but the counter the
// new user's id came from, as Qt's own reader finds them; what is left out of use is told, and
// its name stays taken.
void tst_CPersonnelManagePage::savesKeepWhatTheUserListHeld_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("folders"); // "name:id" of each user whose folder is made
    QTest::addColumn<QString>("counter");     // the counter's entry, which the new id moves on
    QTest::addColumn<QString>("leftOut");     // a name left out of use, empty for none
    QTest::newRow("every element") << QStringLiteral("userlist-every-element.xml")
                                   << QStringList{QStringLiteral("dora:7")}
                                   << QStringLiteral(R"(Userinfo/GlobalID ID="9")") << QString();
    QTest::newRow("a user id twice") << QStringLiteral("userlist-id-twice.xml")
                                     << QStringList{QStringLiteral("erin:2")}
                                     << QStringLiteral(R"(Userinfo/GlobalID ID="5")")
                                     << QStringLiteral("Bob");
    QTest::newRow("attributes and elements this version does not read")
        << QStringLiteral("userlist-what-this-version-does-not-read.xml")
        << QStringList{QStringLiteral("dora:7")}
        << QStringLiteral(R"(Userinfo/GlobalID ID="9" addedLater="1")") << QString();
}

void tst_CPersonnelManagePage::savesKeepWhatTheUserListHeld()
{
    QFETCH(QString, file);
    QFETCH(QStringList, folders);
    QFETCH(QString, counter);
    QFETCH(QString, leftOut);
    const QByteArray original = ReadFile(KeptFixture(file));
    QVERIFY(!original.isEmpty());
    const QString list = Root() + QStringLiteral("/admin/userlist.xml");
    QVERIFY(FixtureTree::WriteFile(list, original));
    for (const QString& folder : folders)
    {
        const QString name = folder.section(QLatin1Char(':'), 0, 0);
        QVERIFY(QDir().mkpath(Root() + QLatin1Char('/') + name));
        QVERIFY(FixtureTree::WriteFile(Root() + QLatin1Char('/') + name + QStringLiteral("/userinfo.xml"),
                                       QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" ?>
<Userinfo UserName="%1" PicturePath="" UserPhone="" UserPassword="" UserID="%2" UserType="0" UserPower="0" />
)")
                                           .arg(name, folder.section(QLatin1Char(':'), 1))
                                           .toUtf8()));
    }
    CUserDeviceModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
    QVERIFY(StoreFixture::LogIn(Root()));
    start();
    QVERIFY(ToldFiles().contains(list) == !leftOut.isEmpty());
    if (!leftOut.isEmpty())
    {
        // Its folder is still there: no new user may take its name.
        fillNew(leftOut, QString(), QString());
        m_page->slot_OnBtnOK();
        QCOMPARE(m_questions.keys,
                 QStringList{QStringLiteral("Tip.The user exists,please change another name!")});
        m_questions.keys.clear();
        m_page->slot_OnBtnCancel();
    }
    fillNew(QStringLiteral("carol"), QString(), QString());
    m_page->slot_OnBtnOK();
    QVERIFY2(m_questions.keys.isEmpty(), qPrintable(m_questions.keys.join(QLatin1Char('\n'))));
    const QByteArray saved = ReadFile(list);
    QVERIFY(saved.contains(R"(UserName="carol")"));
    QCOMPARE(XmlOutline::Lost(original, saved), QStringList{counter});
}

// A user's file planted by hand, the page opened and the user edited: saved as shown, or after a
// device is checked in the tree, every element, attribute and value of userinfo.xml is in the file
// written, and every device of the user's data.xml in the one written, as Qt's own reader finds them.
void tst_CPersonnelManagePage::savesKeepWhatTheUserFileHeld_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("checked");
    for (const char* file :
         {"userinfo-every-element.xml", "userinfo-rights-past-the-boxes.xml",
          "userinfo-phone-longer-than-typed.xml", "userinfo-what-this-version-does-not-read.xml"})
    {
        for (const bool checked : {false, true})
        {
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(file), checked ? QStringLiteral("a device checked")
                                                                          : QStringLiteral("as shown"))))
                << QString::fromLatin1(file) << checked;
        }
    }
}

void tst_CPersonnelManagePage::savesKeepWhatTheUserFileHeld()
{
    QFETCH(QString, file);
    QFETCH(bool, checked);
    const QByteArray original = ReadFile(KeptFixture(file));
    QVERIFY(!original.isEmpty());
    const QString info = Root() + QStringLiteral("/bob/userinfo.xml");
    const QString devices = Root() + QStringLiteral("/bob/data.xml");
    QVERIFY(FixtureTree::WriteFile(info, original));
    const QByteArray devicesBefore = ReadFile(devices);
    QVERIFY(devicesBefore.contains(R"(<Device ID="99" />)")); // a device the store does not know
    start();
    select(QStringLiteral("bob"));
    m_page->slot_OnBtnEdit();
    QCOMPARE(m_page->PageMode(), 3);
    if (checked)
    {
        checkCamera();
        QVERIFY(!QTest::currentTestFailed());
    }
    m_page->slot_OnBtnOK();
    QVERIFY2(m_questions.keys.isEmpty(), qPrintable(m_questions.keys.join(QLatin1Char('\n'))));
    QCOMPARE(PostedLogLines(), QStringList{QStringLiteral("User.Edit userbob")});
    const QByteArray saved = ReadFile(info);
    const QStringList lost = XmlOutline::Lost(original, saved);
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n')) + QLatin1Char('\n') + saved));
    // The device list's counter follows the ids it holds; every device stays.
    QStringList devicesLost =
        XmlOutline::Lost(devicesBefore, ReadFile(devices), XmlOutline::Top::SeveralElements);
    devicesLost.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("GlobalID ")); });
    QVERIFY2(devicesLost.isEmpty(), qPrintable(devicesLost.join(QLatin1Char('\n'))));
    QCOMPARE(ReadFile(devices).contains(R"(<Device ID="8" />)"), checked);
}

QTEST_MAIN(tst_CPersonnelManagePage)
#include "tst_CPersonnelManagePage.moc"
