// The storage plan page: cameras added by double-clicking the device tree, entries renamed with
// their device, the plan loaded from and saved to backup.xml and backupPeriod.xml, the restart
// question and the operator-log record of a save.
#include "PlanTestEnv.h"

#include "core/CInitLanguage.h"
#include "core/LeftOutEntries.h"
#include "data/CXmlBackUpManager.h"
#include "data/CXmlBackupPeriodTimeManager.h"
#include "tests/common/StoreEdits.h"
#include "tests/common/XmlOutline.h"
#include "ui/plans/CCameraItem.h"
#include "ui/plans/CStorePlanPage.h"
#include "ui/plans/CStorePlanTable.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace PlanTest;
using Entry = CStorePlanPage::CameraEntry;

namespace
{
// Template of a stored plan; Backup() fills in the packet time (%1) and the link packet time (%2).
// The channels cover the cases a load has to tell apart: a camera, a device that is not in the
// store (99), a port (type 3) and a further type (4) that must survive a save.
const QByteArray kBackup = R"(<?xml version="1.0" encoding="UTF-8" ?>
<BackupManager>
    <Maininfo Name="plan" PacketTime="%1" Cover="1" Reservetime="7" Linkpackettime="%2">
        <Disk Diskid="3" />
    </Maininfo>
    <ChannelS>
        <Channel DevID="8" ChannelNo="0" Name="Channel0" channeltype="2" />
        <Channel DevID="99" ChannelNo="0" Name="Channel0" channeltype="2" />
        <Channel DevID="5" ChannelNo="1" Name="Port1" channeltype="3" />
        <Channel DevID="5" ChannelNo="2" Name="Other" channeltype="4" />
    </ChannelS>
</BackupManager>
)";

// arg() replaces the lowest numbered marker first, so the order of the two calls matters.
// Backup(45, 1200) gives a PacketTime of 45 and a Linkpackettime of 1200.
QByteArray Backup(int packetTime, int linkTime)
{
    return QString::fromLatin1(kBackup).arg(packetTime).arg(linkTime).toLatin1();
}

// Times are seconds of the day: 9000 is 2:30 and 86400 is 24:00. Day 3 has eight periods, one of
// them empty (300 to 300). Of the other seven the table takes six, so 11000 to 12000 is in the
// file but not on the page.
const QByteArray kPeriods = R"(<?xml version="1.0" encoding="UTF-8" ?>
<BackupManager>
    <Weeks>
        <Week WeekNo="1">
            <Period Status="2" StartTime="0" EndTime="86400" />
        </Week>
        <Week WeekNo="3">
            <Period Status="1" StartTime="100" EndTime="200" />
            <Period Status="2" StartTime="300" EndTime="300" />
            <Period Status="2" StartTime="1000" EndTime="2000" />
            <Period Status="2" StartTime="3000" EndTime="4000" />
            <Period Status="2" StartTime="5000" EndTime="6000" />
            <Period Status="2" StartTime="7000" EndTime="8000" />
            <Period Status="2" StartTime="9000" EndTime="10000" />
            <Period Status="2" StartTime="11000" EndTime="12000" />
        </Week>
    </Weeks>
</BackupManager>
)";
} // namespace

// Each test has a store of its own: start() plants files in a fresh directory, loads the data
// centre from it and opens a page, and cleanup() takes it all down again, singletons included. The
// tests work through the page's slots, buttons and list and judge a save mostly by reading the
// written files back. Questions and the clock go through hooks, so the answers and the time in a
// log record are fixed.
class tst_CStorePlanPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void doubleClickTakesChannelsAndCameraDevicesOnly_data();
    void doubleClickTakesChannelsAndCameraDevicesOnly();
    void cameraDeviceStandsForItsFirstChannel();
    void closedEntryLeavesTheOthersToBeRenamed();
    void emptyCameraListSaysHowToAddCameras();
    void listShowsNewestFirstAndSavesInOrderAdded();
    void storedPlanLoadsAndSavesAsThePageShowsIt();
    void packetTimeLoadsAndSaves_data();
    void packetTimeLoadsAndSaves();
    void cancelRestoresTheSavedPlan();
    void channelIndexFollowsTheCameraList_data();
    void channelIndexFollowsTheCameraList();
    void restartQuestionAndLogFollowASave_data();
    void restartQuestionAndLogFollowASave();
    void failedWriteIsReportedWithoutRestartOrLog_data();
    void failedWriteIsReportedWithoutRestartOrLog();
    void savesKeepWhatThePlanFilesHeld_data();
    void savesKeepWhatThePlanFilesHeld();
    void anEditedDayKeepsThePeriodsItLeftAsTheyWere();

private:
    // Each pair is a file name and its content. Without any, the page opens on a plan that has no
    // cameras.
    void start(const QList<QPair<QString, QByteArray>>& files = {});
    void doubleClick(int type, int id, int channel = 0);
    QStringList listTexts() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CStorePlanPage> m_page;
    QStringList m_asked;
    // Handed to the question hook in init(): 1 accepts and 0 declines. A test sets it before the
    // question comes up.
    int m_answer = 1;
};

void tst_CStorePlanPage::init()
{
    m_asked.clear();
    m_answer = 1;
    RecordQuestions(m_asked, m_answer);
    // A fixed time, so that the time in the log record of a save can be compared by value.
    UiSeams::SetClockHook([] { return QDateTime::fromSecsSinceEpoch(1700000000); });
}

// The page goes first, before the device list model and the data centre it works with. Messages
// still waiting are taken out so that the next test does not count them, and the directory is
// removed after everything that reads or writes in it.
void tst_CStorePlanPage::cleanup()
{
    m_page.reset();
    CMyDeviceListModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
    TakePosted();
    m_dir.reset();
    UiSeams::ResetHooks();
}

// May be called again within a test to open a page on another plan; the directory, the store and
// the page are then replaced.
void tst_CStorePlanPage::start(const QList<QPair<QString, QByteArray>>& files)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(LoadStore(*m_dir, files));
    m_page = std::make_unique<CStorePlanPage>();
    m_page->m_TreeDevice->expandAll();
    // Drops whatever was posted while the page opened, so that a later TakePosted() returns only
    // what the test itself caused.
    TakePosted();
}

// Calls the slot for a double click with the node's index, so no mouse position is needed. A node
// that is not in the tree fails here instead of passing for a double click that added nothing.
void tst_CStorePlanPage::doubleClick(int type, int id, int channel)
{
    const QModelIndex index = FindNode(m_page->m_TreeDevice->model(), type, id, channel);
    QVERIFY2(index.isValid(), "no such node in the tree");
    m_page->slot_DbClickDeviceTree(index);
}

// Reads the rows from the top down. A row without a CCameraItem gives an empty text instead of
// being left out, so a stray row shows up in a comparison.
QStringList tst_CStorePlanPage::listTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_page->CameraList->count(); ++i)
    {
        auto* entry = qobject_cast<CCameraItem*>(m_page->CameraList->itemWidget(m_page->CameraList->item(i)));
        texts << (entry ? entry->name->text() : QString());
    }
    return texts;
}

// An empty text means that the double click must add nothing. The number after the name is the
// channel plus one, so channel 2 of device 5 reads Hall recorder_3. A device without a name is
// shown by its address.
void tst_CStorePlanPage::doubleClickTakesChannelsAndCameraDevicesOnly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::newRow("group") << int(NODE_GROUP) << 2 << 0 << QString();
    QTest::newRow("DVR device") << int(NODE_DEVICE) << 5 << 0 << QString();
    QTest::newRow("NVR device") << int(NODE_DEVICE) << 6 << 0 << QString();
    QTest::newRow("IPC device") << int(NODE_DEVICE) << 8 << 0 << QStringLiteral("Gate camera_1");
    QTest::newRow("Varda7 device") << int(NODE_DEVICE) << 9 << 0 << QStringLiteral("Dome_1");
    QTest::newRow("DVR channel") << int(NODE_CHANNEL) << 5 << 2 << QStringLiteral("Hall recorder_3");
    QTest::newRow("nameless IPC") << int(NODE_DEVICE) << 7 << 0 << QStringLiteral("10.0.0.7_1");
}

void tst_CStorePlanPage::doubleClickTakesChannelsAndCameraDevicesOnly()
{
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(int, channel);
    QFETCH(QString, text);
    start();
    doubleClick(type, id, channel);
    QCOMPARE(listTexts(), text.isEmpty() ? QStringList() : QStringList{text});
    QCOMPARE(m_page->Cameras().size(), text.isEmpty() ? 0 : 1);
    // Nodes that cannot be added are passed over silently, without a message.
    QVERIFY(m_asked.isEmpty());
}

// Double-clicking device 8 adds its channel 0, so the double click on that channel afterwards is a
// duplicate: it brings up the message and adds no second entry.
void tst_CStorePlanPage::cameraDeviceStandsForItsFirstChannel()
{
    start();
    doubleClick(NODE_DEVICE, 8);
    doubleClick(NODE_CHANNEL, 8, 0);
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.This channel has been added!")});
    QCOMPARE(m_page->Cameras(), (QList<Entry>{{8, 0, CStorePlanPage::kVideoChannel}}));
    QVERIFY(m_page->HasChannel(8, 0));
    QVERIFY(!m_page->HasChannel(8, 1));
}

// While the plan has no camera the page says how to add one; the note goes with the first camera
// and comes back when the last one is closed.
void tst_CStorePlanPage::emptyCameraListSaysHowToAddCameras()
{
    start();
    // Found by its object name, so that name has to stay the same in the page.
    auto* note = m_page->findChild<QLabel*>(QStringLiteral("m_lbNoCamera"));
    QVERIFY(note);
    // The page is not shown in this test, so isVisible() would be false throughout. isVisibleTo()
    // tells whether the note would appear if the page did.
    const auto shown = [&] { return note->isVisibleTo(m_page.get()); };
    QCOMPARE(shown(), m_page->CameraList->count() == 0);
    doubleClick(NODE_CHANNEL, 8, 0);
    QVERIFY(!shown());
    // Closes the top row until none is left. The loop ends only because a click takes its row out
    // of the list at once and not in a later event.
    while (m_page->CameraList->count() > 0)
    {
        auto* entry = qobject_cast<CCameraItem*>(m_page->CameraList->itemWidget(m_page->CameraList->item(0)));
        QVERIFY(entry);
        entry->closeBtn->click();
    }
    QVERIFY(shown());
    QCOMPARE(note->text(), Tr(QStringLiteral("Storage.NoCamera")));
}

// Closing an entry has to take it out of the entries kept per device as well as out of the list.
// The rename that follows goes by device, and must reach the entry that is left without meeting
// the closed one.
void tst_CStorePlanPage::closedEntryLeavesTheOthersToBeRenamed()
{
    start();
    doubleClick(NODE_CHANNEL, 5, 0);
    doubleClick(NODE_CHANNEL, 5, 3);
    doubleClick(NODE_CHANNEL, 8, 0);
    const QList<CCameraItem*> entries = m_page->EntriesOf(5);
    QCOMPARE(entries.size(), 2);
    CCameraItem* first = nullptr;
    // Picked by its text, so the test does not depend on the order in which EntriesOf() returns
    // the entries.
    for (CCameraItem* e : entries)
    {
        if (e->name->text() == QStringLiteral("Hall recorder_1"))
        {
            first = e;
        }
    }
    QVERIFY(first);
    first->closeBtn->click();
    // The order of adding is kept after a removal. The third value, 2, is the type of a channel
    // added from the tree.
    QCOMPARE(m_page->Cameras(), (QList<Entry>{{5, 3, 2}, {8, 0, 2}}));
    QCOMPARE(m_page->EntriesOf(5).size(), 1);
    QCOMPARE(m_page->CameraList->count(), 2);

    // GetDevice() hands out a counted reference, so it is released once the new name is written.
    // The page learns of the change through slot_UpdateDevice().
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(5);
    QVERIFY(dev);
    CopyTextField(dev->DevName, sizeof dev->DevName, QStringLiteral("Lobby recorder"));
    dev->Release();
    m_page->slot_UpdateDevice(5);
    // Channel 3 reads _4 under the new name, while the camera of device 8 keeps its text.
    QVERIFY(listTexts().contains(QStringLiteral("Lobby recorder_4")));
    QVERIFY(listTexts().contains(QStringLiteral("Gate camera_1")));
}

// Two orders are kept apart: the list puts the newest camera on top, while Cameras() and the file
// keep the order of adding. Saving in list order would turn the plan round with each save and
// load.
void tst_CStorePlanPage::listShowsNewestFirstAndSavesInOrderAdded()
{
    start();
    doubleClick(NODE_CHANNEL, 5, 0);
    doubleClick(NODE_CHANNEL, 5, 1);
    doubleClick(NODE_CHANNEL, 5, 2);
    QCOMPARE(listTexts(), (QStringList{QStringLiteral("Hall recorder_3"), QStringLiteral("Hall recorder_2"),
                                       QStringLiteral("Hall recorder_1")}));
    QVERIFY(m_page->slot_SaveStoragePlan());
    const QByteArray saved = ReadFile(UserFile(*m_dir, QStringLiteral("backup.xml")));
    const int a = saved.indexOf("ChannelNo=\"0\"");
    const int b = saved.indexOf("ChannelNo=\"1\"");
    const int c = saved.indexOf("ChannelNo=\"2\"");
    // indexOf() gives -1 for a channel that is not in the file, and any one of the three missing
    // breaks this chain.
    QVERIFY(a > 0 && a < b && b < c);
    m_page->LoadPlan();
    QCOMPARE(m_page->Cameras(), (QList<Entry>{{5, 0, 2}, {5, 1, 2}, {5, 2, 2}}));
    QCOMPARE(listTexts(), (QStringList{QStringLiteral("Hall recorder_3"), QStringLiteral("Hall recorder_2"),
                                       QStringLiteral("Hall recorder_1")}));
}

// Follows one plan all the way round: what the page shows after loading it, what the saved files
// hold when read back by the XML managers, and that a further load and save writes the same
// periods byte for byte.
void tst_CStorePlanPage::storedPlanLoadsAndSavesAsThePageShowsIt()
{
    start({{QStringLiteral("backup.xml"), Backup(45, 1200)}, {QStringLiteral("backupPeriod.xml"), kPeriods}});
    // Channels of deleted devices are dropped; ports and other kinds keep their stored type.
    QCOMPARE(m_page->Cameras(), (QList<Entry>{{8, 0, 2}, {5, 1, 3}, {5, 2, 4}}));
    QCOMPARE(m_page->m_cmbPlanPackettime->currentText(), QStringLiteral("45"));
    QCOMPARE(m_page->m_EditAlarmPacketTime->text(), QStringLiteral("1200"));
    const Week_Schedule* week = m_page->WeekTable()->WeekData(false);
    // After the first field a section holds hour, minute and second of the start and then of the
    // end. 86400 seconds become 24:00:00 and not 0:00:00, which would make the section empty.
    QCOMPARE(week->day[1][0], (Time_Section{0, 0, 0, 0, 24, 0, 0}));
    // The empty period is skipped whatever its status; only the first six of the rest load.
    QCOMPARE(week->day[3][0], (Time_Section{0, 0, 1, 40, 0, 3, 20}));
    QCOMPARE(week->day[3][1], (Time_Section{0, 0, 16, 40, 0, 33, 20}));
    // 9000 to 10000 seconds. It is the seventh period in the file but the sixth shown, as the
    // empty one takes up no place.
    QCOMPARE(week->day[3][5], (Time_Section{0, 2, 30, 0, 2, 46, 40}));

    QVERIFY(m_page->slot_SaveStoragePlan());
    CDataCenter* data = CDataCenter::GetInstance();
    // Loads the written file again, so the checks below see what is on disk and not values left in
    // memory by the save.
    QVERIFY(data->GetBackupManager()->Load(
                UserFile(*m_dir, QStringLiteral("backup.xml")).toUtf8().constData()) == 0);
    CXmlBackUpManager* backup = data->GetBackupManager();
    QCOMPARE(backup->GetPacketTime(), 45);
    QCOMPARE(backup->GetLinkPacketTime(), 1200);
    // Cover, reserve time, name and disk come from the planted file, and the save has to carry
    // them through.
    QCOMPARE(backup->GetCover(), true);
    QCOMPARE(backup->GetReserveTime(), 7);
    QCOMPARE(QByteArray(backup->GetName()), QByteArray("plan"));
    QCOMPARE(backup->DiskCount(), 1);
    QStringList channels;
    for (CXmlBackupChannel* c = backup->FirstChannel(); c; c = backup->NextChannel())
    {
        channels << QStringLiteral("%1:%2:%3:%4")
                        .arg(c->m_devId)
                        .arg(c->m_channelNo)
                        .arg(c->m_name)
                        .arg(c->m_channelType);
    }
    // Every kind goes back as it was read, also one the page would not write itself.
    QCOMPARE(channels, (QStringList{QStringLiteral("8:0:Channel0:2"), QStringLiteral("5:1:Port1:3"),
                                    QStringLiteral("5:2:Other:4")}));

    CXmlBackupPeriodTimeManager* periods = data->GetBackupPeriodManager();
    QVERIFY(periods->Load(UserFile(*m_dir, QStringLiteral("backupPeriod.xml")).toUtf8().constData()) == 0);
    // All seven days are written, in order, although the planted file had only days 1 and 3.
    QCOMPARE(periods->Weeks().size(), 7);
    for (int d = 0; d < kWeekDays; ++d)
    {
        QCOMPARE(periods->Weeks()[d]->GetWeekNo(), d);
        // A day left as loaded keeps every period it held, those the table does not show too.
        const int count = d == 1 ? 1 : d == 3 ? 8 : 0;
        QCOMPARE(periods->Weeks()[d]->Periods().size(), count);
    }
    // Status 1 comes back as 1. The table shows this period like those with status 2, so the save
    // has to take the status from the stored period.
    const CXmlBackupPeriod* p = periods->GetWeek(3)->Periods()[0];
    QCOMPARE(p->m_status, 1);
    QCOMPARE(p->m_startTime, 100);
    QCOMPARE(p->m_endTime, 200);
    // The eighth period, for which the table had no room, is still in its place.
    QCOMPARE(periods->GetWeek(3)->Periods()[7]->m_startTime, 11000);
    QCOMPARE(periods->GetWeek(1)->Periods()[0]->m_endTime, 86400);

    // A second round trip changes nothing more.
    const QByteArray first = ReadFile(UserFile(*m_dir, QStringLiteral("backupPeriod.xml")));
    m_page->LoadPlan();
    QVERIFY(m_page->slot_SaveStoragePlan());
    QCOMPARE(ReadFile(UserFile(*m_dir, QStringLiteral("backupPeriod.xml"))), first);
}

// The first value goes into the file, the second is the text the box must show, and the third is
// what the file must hold after a save without edits. An empty text means that no choice is
// selected. The save must not take its value from the box alone: 20 shows as 30 but is written as
// 20.
void tst_CStorePlanPage::packetTimeLoadsAndSaves_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("link");
    QTest::newRow("15") << 15 << QStringLiteral("15") << 15 << 5;
    QTest::newRow("30") << 30 << QStringLiteral("30") << 30 << 999;
    QTest::newRow("60") << 60 << QStringLiteral("60") << 60 << 1;
    QTest::newRow("20 shows as 30 and is kept") << 20 << QStringLiteral("30") << 20 << 4;
    QTest::newRow("100 is kept") << 100 << QString() << 100 << 2000;
    QTest::newRow("negative is kept") << -20 << QString() << -20 << 0;
}

void tst_CStorePlanPage::packetTimeLoadsAndSaves()
{
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(int, saved);
    QFETCH(int, link);
    start({{QStringLiteral("backup.xml"), Backup(stored, link)}});
    QCOMPARE(m_page->m_cmbPlanPackettime->currentText(), shown);
    QVERIFY(m_page->slot_SaveStoragePlan());
    const QByteArray file = ReadFile(UserFile(*m_dir, QStringLiteral("backup.xml")));
    QVERIFY2(file.contains(QStringLiteral("PacketTime=\"%1\"").arg(saved).toLatin1()), file.constData());
    QVERIFY(file.contains(QStringLiteral("Linkpackettime=\"%1\"").arg(link).toLatin1()));
}

void tst_CStorePlanPage::cancelRestoresTheSavedPlan()
{
    start({{QStringLiteral("backup.xml"), Backup(30, 5)}, {QStringLiteral("backupPeriod.xml"), kPeriods}});
    const QList<Entry> cameras = m_page->Cameras();
    // A copy and not the pointer, as WeekData() points to the table's own data, which is about to
    // change.
    const Week_Schedule week = *m_page->WeekTable()->WeekData(false);
    doubleClick(NODE_CHANNEL, 5, 3);
    // Empties the list widget without going through the entries' close buttons, so Cancel has to
    // build the rows again from the stored plan.
    m_page->CameraList->clear();
    m_page->WeekTable()->WeekData(true)->day[0][0] = Time_Section{0, 1, 0, 0, 2, 0, 0};
    m_page->m_btnCancel->click();
    QCOMPARE(m_page->Cameras(), cameras);
    QCOMPARE(*m_page->WeekTable()->WeekData(false), week);
    QCOMPARE(m_page->CameraList->count(), cameras.size());
}

// The label is also the value that picks the branch in the test, so both spellings must match. The
// first one, loaded, has no branch: it checks the index as opening the page leaves it.
void tst_CStorePlanPage::channelIndexFollowsTheCameraList_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change : {"loaded", "added", "closed", "stored twice, closed once", "cancelled",
                               "renamed", "rebuild (log-out and log-in)"})
    {
        QTest::newRow(change) << QString::fromLatin1(change);
    }
}

// An add asks the page's channel index whether the channel is in the plan: after every change of
// the list the index answers as a walk of the plan's cameras does.
void tst_CStorePlanPage::channelIndexFollowsTheCameraList()
{
    QFETCH(QString, change);
    QByteArray backup = Backup(15, 5);
    // Channel 0 of device 8 stored twice, as a video channel and as a port.
    backup.replace(
        "</ChannelS>",
        "    <Channel DevID=\"8\" ChannelNo=\"0\" Name=\"Port0\" channeltype=\"3\" />\n</ChannelS>");
    start({{QStringLiteral("backup.xml"), backup}});
    // Closes the first entry of the device with that channel and returns at once, since the click
    // changes the page's entries. False means that there was no such entry.
    const auto close = [this](qint32 devId, qint32 channel)
    {
        for (CCameraItem* entry : m_page->EntriesOf(devId))
        {
            // The channel is read from the list row's data, where it counts from 0, and not from
            // the text, which shows it one higher.
            if (entry->ListItem()->data(CStorePlanPage::kChannelRole).toInt() == channel)
            {
                entry->closeBtn->click();
                return true;
            }
        }
        return false;
    };
    if (change == QStringLiteral("added"))
    {
        doubleClick(NODE_CHANNEL, 5, 3);
    }
    else if (change == QStringLiteral("closed"))
    {
        QVERIFY(close(5, 1));
    }
    else if (change == QStringLiteral("stored twice, closed once"))
    {
        // One of the two entries goes and the other still holds the channel. The index therefore
        // has to keep track of how many entries a channel has; dropping it at the first close
        // would allow a duplicate to be added.
        QVERIFY(close(8, 0));
        QVERIFY(m_page->HasChannel(8, 0));
    }
    else if (change == QStringLiteral("cancelled"))
    {
        // One channel added and one entry closed before Cancel, so the index has to lose the first
        // and regain the second.
        doubleClick(NODE_CHANNEL, 5, 3);
        QVERIFY(close(8, 0));
        m_page->m_btnCancel->click();
    }
    else if (change == QStringLiteral("renamed"))
    {
        // Renames the device in the store and then tells the page. The entries get new texts, but
        // the channels in the plan stay the same, and so must the answers.
        QVERIFY(StoreEdits::Rename(5, "Lobby recorder"));
        m_page->slot_UpdateDevice(5);
    }
    else if (change == QStringLiteral("rebuild (log-out and log-in)"))
    {
        // Logs in again on the same directory, after which the page has to load its plan anew.
        QVERIFY(StoreEdits::Relogin(m_dir->path()));
        m_page->LoadPlan();
    }
    // Twelve pairs in all. Device 99 is in the plan file but not in the store, so its channel was
    // dropped on loading and the index must not know it.
    for (qint32 devId : {5, 8, 99})
    {
        for (qint32 channel = 0; channel < 4; ++channel)
        {
            bool walked = false;
            for (const Entry& entry : m_page->Cameras())
            {
                walked = walked || (entry.devId == devId && entry.channel == channel);
            }
            QCOMPARE(m_page->HasChannel(devId, channel), walked);
        }
    }
}

void tst_CStorePlanPage::restartQuestionAndLogFollowASave_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("restart accepted") << 1;
    QTest::newRow("restart declined") << 0;
}

void tst_CStorePlanPage::restartQuestionAndLogFollowASave()
{
    QFETCH(int, answer);
    start();
    m_answer = answer;
    QSignalSpy restart(m_page.get(), &CStorePlanPage::sig_SendBackUpProgressInfo);
    m_page->m_btnSavePlan->click();
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Restart the backup progress to use the configure?")});
    // The answer doubles as the expected number of signals: 1 when the restart is accepted, 0 when
    // it is declined.
    QCOMPARE(restart.size(), answer);
    if (answer)
    {
        QCOMPARE(restart.first().first().toInt(), 4);
    }
    // Exactly one log record is posted whatever the answer, as the plan has been saved by then in
    // both cases.
    const QList<AppMessage> posted = TakePosted();
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted[0].nCode, 5);
    QCOMPARE(posted[0].nKind, 2);
    QCOMPARE(posted[0].nParam1, 0);
    QCOMPARE(posted[0].nParam2, 10);
    QCOMPARE(posted[0].nDeviceId, 0);
    // The time given by the clock hook in init().
    QCOMPARE(posted[0].nParam7, 1700000000);
    QCOMPARE(TextOf(posted[0]), Tr(QStringLiteral("Tip.Edit backup configure!")));
}

// A save writes two files, and a failure of either one has to count as a failure of the whole.
void tst_CStorePlanPage::failedWriteIsReportedWithoutRestartOrLog_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::newRow("backup.xml") << QStringLiteral("backup.xml");
    QTest::newRow("backupPeriod.xml") << QStringLiteral("backupPeriod.xml");
}

void tst_CStorePlanPage::failedWriteIsReportedWithoutRestartOrLog()
{
    QFETCH(QString, blocked);
    start();
    // Blocked only after start(), so that the page opens normally and just the write fails.
    QVERIFY(BlockFile(UserFile(*m_dir, blocked)));
    QSignalSpy restart(m_page.get(), &CStorePlanPage::sig_SendBackUpProgressInfo);
    QVERIFY(!m_page->slot_SaveStoragePlan());
    // The failure message is the single entry, so the restart question did not come up as well.
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Save backup configure failed!")});
    QCOMPARE(restart.size(), 0);
    QVERIFY(TakePosted().isEmpty());
}

// A plan file planted by hand, the page opened on it and the plan saved, as loaded, after a camera
// is added or after a day of the week is set: every element, attribute and value of the file is
// in the file written, as Qt's own reader finds them; what the page does not show is told.
void tst_CStorePlanPage::savesKeepWhatThePlanFilesHeld_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("told");
    // Whether the planted file must turn up among those reported to hold entries that the page
    // leaves out.
    QTest::addColumn<bool>("treeRead");
    const struct
    {
        const char* file;
        bool told;
    } files[] = {
        {"backup-every-element.xml", false},
        {"backup-channel-twice.xml", false},
        {"backup-cover-2.xml", false},
        {"backup-packet-time-not-offered.xml", false},
        {"backup-names-and-kinds-the-page-does-not-write.xml", false},
        {"backupPeriod-every-element.xml", false},
        {"backupPeriod-more-than-the-page-shows.xml", true},
        {"backupPeriod-week-twice-and-outside.xml", true},
        {"backup-what-this-version-does-not-read.xml", false},
        {"backupPeriod-what-this-version-does-not-read.xml", false},
    };
    const char* edits[] = {"as loaded", "a camera added", "a day set"};
    // Ten files with three edits each give thirty rows. The edit number picks both the label from
    // the list above and the branch in the test: 0 changes nothing, 1 adds a camera and 2 sets a
    // day.
    for (const auto& f : files)
    {
        for (int edit = 0; edit < 3; ++edit)
        {
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.file), QLatin1String(edits[edit]))))
                << QString::fromLatin1(f.file) << edit << f.told << true;
        }
    }
    // Without a device tree no channel is shown, and none goes with its device.
    QTest::newRow("backup-every-element.xml, the device tree unread")
        << QStringLiteral("backup-every-element.xml") << 0 << false << false;
}

void tst_CStorePlanPage::savesKeepWhatThePlanFilesHeld()
{
    QFETCH(QString, file);
    QFETCH(int, edit);
    QFETCH(bool, told);
    QFETCH(bool, treeRead);
    const QByteArray original = ReadFile(QStringLiteral(VISTREL_TEST_FIXTURES "/plans/kept/") + file);
    // An empty original has nothing to lose and would pass, so a fixture that cannot be read has
    // to fail here.
    QVERIFY(!original.isEmpty());
    // The longer prefix is the one to test, as the names of the other fixtures begin with backup
    // too.
    const QString target = file.startsWith(QLatin1String("backupPeriod")) ? QStringLiteral("backupPeriod.xml")
                                                                          : QStringLiteral("backup.xml");
    QList<QPair<QString, QByteArray>> files{{target, original}};
    if (!treeRead)
    {
        // The DeviceInfo element is not closed, so the devices cannot be read whole. The plan's
        // channels then have no device to match, and the save must still keep them instead of
        // dropping them as channels of deleted devices.
        files.append({QStringLiteral("data.xml"), QByteArray("<GlobalID ID=\"20\" /><DeviceInfo>")});
    }
    start(files);
    QCOMPARE(CDataCenter::GetInstance()->DevicesReadWhole(), treeRead);
    if (edit == 1)
    {
        doubleClick(NODE_CHANNEL, 9, 0);
        QCOMPARE(m_page->Cameras().last(), (Entry{9, 0, 2}));
    }
    else if (edit == 2)
    {
        // 20:00 to 21:30, which is 72000 to 77400 seconds in the file.
        m_page->WeekTable()->WeekData(false)->day[6][0] = Time_Section{0, 20, 0, 0, 21, 30, 0};
    }
    QVERIFY(m_page->slot_SaveStoragePlan());
    // The restart question alone: the save reported no failure, and the added camera was not taken
    // for a duplicate.
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Restart the backup progress to use the configure?")});
    const QByteArray saved = ReadFile(UserFile(*m_dir, target));
    // Lists what the original holds and the saved file lacks, so additions such as a new camera or
    // further days do not fail the test. On failure the saved file is printed after the losses.
    const QStringList lost = XmlOutline::Lost(original, saved);
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n')) + QLatin1Char('\n') + saved));
    if (edit == 1)
    {
        // Looked for in backup.xml even when the planted file is backupPeriod.xml, as a save
        // writes both.
        QVERIFY(ReadFile(UserFile(*m_dir, QStringLiteral("backup.xml")))
                    .contains(R"(<Channel DevID="9" ChannelNo="0")"));
    }
    if (edit == 2)
    {
        QVERIFY(ReadFile(UserFile(*m_dir, QStringLiteral("backupPeriod.xml")))
                    .contains(R"(StartTime="72000" EndTime="77400")"));
    }
    // Compared in both directions: a file with entries that are not shown must be reported, and a
    // file that is shown in full must not be.
    QStringList toldFiles;
    for (const LeftOutEntries::File& f : LeftOutEntries::TakeUntold())
    {
        toldFiles << f.path;
    }
    QCOMPARE(toldFiles.contains(UserFile(*m_dir, target)), told);
}

// A day the operator edits: a section changed is a new period, the sections left as they were keep
// their periods (status too), and the periods the table did not show stay after them.
void tst_CStorePlanPage::anEditedDayKeepsThePeriodsItLeftAsTheyWere()
{
    start({{QStringLiteral("backupPeriod.xml"),
            ReadFile(QStringLiteral(VISTREL_TEST_FIXTURES
                                    "/plans/kept/backupPeriod-more-than-the-page-shows.xml"))}});
    Week_Schedule* week = m_page->WeekTable()->WeekData(false);
    QCOMPARE(week->day[3][0], (Time_Section{0, 0, 1, 40, 0, 3, 20}));
    // The first section alone changes, from 0:01:40 to 0:03:20 into 20:00 to 21:00, or 72000 to
    // 75600 seconds.
    week->day[3][0] = Time_Section{0, 20, 0, 0, 21, 0, 0};
    QVERIFY(m_page->slot_SaveStoragePlan());
    // A manager of its own reads the file, so nothing held by the one in the data centre can slip
    // into the result.
    CXmlBackupPeriodTimeManager periods;
    QCOMPARE(periods.Load(UserFile(*m_dir, QStringLiteral("backupPeriod.xml")).toUtf8().constData()), 0);
    QStringList day;
    for (const CXmlBackupPeriod* p : periods.GetWeek(3)->Periods())
    {
        day << QStringLiteral("%1-%2:%3").arg(p->m_startTime).arg(p->m_endTime).arg(p->m_status);
    }
    // The new period takes the place of the section it replaces and gets status 2. The five
    // untouched sections follow in their order, and the two the table left out, the empty one and
    // the one beyond the sixth place, come last.
    QCOMPARE(day, (QStringList{QStringLiteral("72000-75600:2"), QStringLiteral("1000-2000:2"),
                               QStringLiteral("3000-4000:2"), QStringLiteral("5000-6000:2"),
                               QStringLiteral("7000-8000:2"), QStringLiteral("9000-10000:2"),
                               QStringLiteral("300-300:2"), QStringLiteral("11000-12000:2")}));
    // Takes the reports about this file and drops them, so that they are not left for a later
    // test.
    LeftOutEntries::TakeUntold();

    // A packet time the operator chooses replaces the stored one the box showed rounded.
    start({{QStringLiteral("backup.xml"), Backup(20, 5)}});
    QCOMPARE(m_page->m_cmbPlanPackettime->currentText(), QStringLiteral("30"));
    // Index 3 is the choice 60. Without this step the save would keep the stored 20, as the 30 in
    // the box is only how the page shows it.
    m_page->m_cmbPlanPackettime->setCurrentIndex(3);
    QVERIFY(m_page->slot_SaveStoragePlan());
    QVERIFY(ReadFile(UserFile(*m_dir, QStringLiteral("backup.xml"))).contains(R"(PacketTime="60")"));
}

// As the class is declared in this .cpp, the output of moc is included below it.
QTEST_MAIN(tst_CStorePlanPage)
#include "tst_CStorePlanPage.moc"
