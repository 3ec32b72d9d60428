// Alarm linkage, monitoring plans, storage plans and the drive list: formats, codes, ownership.
#include "CAlarmLinkManager.h"
#include "CUserListXml.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "DataTestUtil.h"
#include "XMLDrivesInfo.h"
#include "XMLMonitorScheme.h"
#include "XMLUserInfo.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace DataTest;

namespace
{
// Gives each test its own temporary folder, which goes away with the fixture object, so that
// nothing a test writes reaches another test or the samples. Input text goes in through write(),
// output names come from path(), and fixture() names the sample files, which the tests only read.
class PlanFilesTest : public ::testing::Test
{
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs without a
    // folder to write to.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The bytes are returned by value. A constData() pointer taken straight from the call lasts
    // only to the end of that full expression, which is enough for one Load or Save; a name used
    // again has to be kept in a variable.
    QByteArray path(const char* name) const
    {
        return (m_dir.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8();
    }
    QByteArray write(const char* name, const QByteArray& text) const
    {
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so do
        // not compile in a function that returns one. A failed write is reported and the test goes
        // on.
        EXPECT_TRUE(WriteFile(QString::fromUtf8(path(name)), text));
        return path(name);
    }
    // Classes whose Save takes no path write back to the file they loaded, so a test that saves
    // must first call SetFilePath or load a copy of the sample.
    static QByteArray fixture(const char* name)
    {
        return Fixture(QStringLiteral("users/admin/") + QLatin1String(name)).toUtf8();
    }
    QTemporaryDir m_dir;
};
} // namespace

TEST_F(PlanFilesTest, AlarmLinkRoundTripsAndOrdersKeysAsText)
{
    CAlarmLinkManager m;
    ASSERT_EQ(m.Load(fixture("alarmlink.xml").constData()), 0);
    CAlarmLinkSource* src = m.GetSource(5, 0, 0);
    ASSERT_NE(src, nullptr);
    CAlarmLinkRecord* rec = src->GetRecord(AlarmKindMotion);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->m_timeBefore, 5);
    CAlarmLinkItem item;
    // Items are looked up by device and channel, here 6 and 2, and the result comes back through
    // the last argument, with 0 for found.
    ASSERT_EQ(rec->GetItem(6, 2, item), 0);
    EXPECT_EQ(item.Window, 1);
    EXPECT_EQ(item.Preset, 3);
    ASSERT_EQ(m.Save(path("copy.xml").constData()), 0);
    // Compares bytes, not meaning: attribute order, indentation and line ends must all come back
    // as the sample has them.
    EXPECT_EQ(ReadFile(QString::fromUtf8(path("copy.xml"))),
              ReadFile(QString::fromUtf8(fixture("alarmlink.xml"))));

    CAlarmLinkManager fresh;
    // Device 2 is added before device 10, yet 10 is written first: the keys sort as text, where
    // "10" comes before "2". Neither insertion order nor numeric order would give the expected
    // file.
    fresh.AddSource(2, 0, 0);
    fresh.AddSource(10, 0, 0)->AddRecord(AlarmKindLost);
    ASSERT_EQ(fresh.Save(path("order.xml").constData()), 0);
    // Also pins the defaults of a new record (10 before, 60 after, the rest 0) and the short
    // closed form of a source that has no records.
    EXPECT_EQ(ReadFile(QString::fromUtf8(path("order.xml"))),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                         "<AlarmLink>\n"
                         "    <AlarmDevice DevID=\"10\" Channel=\"0\" ChannelType=\"0\">\n"
                         "        <VideoLost AlarmRecord=\"0\" TimeBefore=\"10\" TimeAfter=\"60\" Emap=\"0\" "
                         "Capture=\"0\" Sound=\"0\" />\n"
                         "    </AlarmDevice>\n"
                         "    <AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\" />\n"
                         "</AlarmLink>\n"));
}

// One input for Load. A null xml means the file is not created at all, which differs from a file
// with no usable content; sources is the number of sources held after the call, also when it
// failed.
struct LinkCase
{
    const char* name;
    const char* xml;
    int expected;
    int sources;
};

class AlarmLinkLoadTest : public PlanFilesTest, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P(AlarmLinkLoadTest, ResultCodesAndWhatStays)
{
    CAlarmLinkManager m;
    // This source is there before the load so that the count tells what became of it. A missing
    // file leaves it, giving 1; a file without the right root has already cleared it, giving 0.
    m.AddSource(99, 0, 0);
    const QByteArray file = GetParam().xml ? write("a.xml", GetParam().xml) : path("none.xml");
    EXPECT_EQ(m.Load(file.constData()), GetParam().expected);
    EXPECT_EQ(m.SourceCount(), GetParam().sources);
}

// A failure part way keeps what was read so far. With the second AlarmDevice lacking ChannelType,
// device 1 stays and source 99 is gone, so the count is 1, not 2. In the last case the error lies
// inside a Policy, and the source around it still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmLinkLoadTest,
    ::testing::Values(LinkCase{"MissingFileKeepsConfiguration", nullptr, XmlFile::kFileError, 1},
                      LinkCase{"EmptyConfiguration", "<AlarmLink />", 0, 0},
                      LinkCase{"NoRoot", "<Other />", XmlFile::kNoRoot, 0},
                      LinkCase{"MissingChannelTypeKeepsEarlierSources",
                               "<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\" />"
                               "<AlarmDevice DevID=\"2\" Channel=\"0\" /></AlarmLink>",
                               XmlFile::kMissingNumber, 1},
                      LinkCase{
                          "MissingPolicyAttribute",
                          "<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\"><VideoLost "
                          "AlarmRecord=\"0\" TimeBefore=\"0\" TimeAfter=\"0\" Emap=\"0\" Capture=\"0\" "
                          "Sound=\"0\"><Policy DevID=\"1\" /></VideoLost></AlarmDevice></AlarmLink>",
                          XmlFile::kMissingNumber, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanFilesTest, OnlyTheFirstElementOfAKindCounts)
{
    CAlarmLinkManager m;
    // The two elements differ in TimeBefore, 1 and 2, so the value read below shows which one was
    // taken. The repeat is no error: Load still returns 0.
    const QByteArray file = write(
        "a.xml", "<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\">"
                 "<MotionDetecet AlarmRecord=\"1\" TimeBefore=\"1\" TimeAfter=\"1\" Emap=\"0\" Capture=\"0\" "
                 "Sound=\"0\" /><MotionDetecet AlarmRecord=\"0\" TimeBefore=\"2\" TimeAfter=\"2\" Emap=\"0\" "
                 "Capture=\"0\" Sound=\"0\" /></AlarmDevice></AlarmLink>");
    ASSERT_EQ(m.Load(file.constData()), 0);
    EXPECT_EQ(m.GetSource(1, 0, 0)->GetRecord(AlarmKindMotion)->m_timeBefore, 1);
}

TEST_F(PlanFilesTest, ItemsMatchOnOtherDeviceOrChannelOnly)
{
    CAlarmLinkRecord rec(AlarmKindMotion);
    rec.AddItem({5, 1, 0, 2, 0, 30, 1});
    // The only item belongs to device 5, channel 1, so asking on behalf of that same pair finds no
    // other user. Changing just the channel to 2 is enough to make it somebody else's.
    EXPECT_FALSE(rec.IsUsedByOther(5, 1, 2));
    EXPECT_TRUE(rec.IsUsedByOther(5, 2, 2));
    // The same rule for the target 30, 1: the item's own device and channel do not count as a
    // clash, while device 6 asking for that target does.
    EXPECT_FALSE(rec.FindItemByTarget(5, 1, 30, 1));
    EXPECT_TRUE(rec.FindItemByTarget(6, 1, 30, 1));
    // Device and channel are the key of an update. The pair 5, 1 exists and takes the new third
    // value 7; 5, 9 does not exist and gives -1 instead of being added.
    EXPECT_EQ(rec.UpdateItem({5, 1, 7, 2, 0, 30, 1}), 0);
    EXPECT_EQ(rec.UpdateItem({5, 9, 7, 2, 0, 30, 1}), -1);
    EXPECT_EQ(rec.RemoveItem(5, 1), 0);
    EXPECT_TRUE(rec.IsEmpty());

    // The copy takes device, channel and records from b, but a keeps its own channel type: it
    // stays 1 although b has 0.
    CAlarmLinkSource a(1, 2, 1), b(3, 4, 0);
    b.AddRecord(AlarmKindLost);
    ASSERT_EQ(a.CopyFrom(&b), 0);
    EXPECT_EQ(a.GetDevice(), 3);
    EXPECT_EQ(a.GetChannel(), 4);
    EXPECT_EQ(a.GetChannelType(), 1);
    EXPECT_TRUE(a.HasRecord(AlarmKindLost));
    // Replacing stored objects frees the old ones (ASan reports any leak).
    a.AddRecord(AlarmKindLost);
    CAlarmLinkManager m;
    m.AddSource(1, 0, 0);
    // The manager takes over the object passed in and frees the one it held under the same device,
    // channel and type.
    m.SetSource(new CAlarmLinkSource(1, 0, 0));
    CAlarmLinkSource* same = m.GetSource(1, 0, 0);
    // Setting the object that is already stored must leave it alive. Freeing the old one first, as
    // for a real replacement, would leave the manager with a dangling pointer.
    m.SetSource(same);
    EXPECT_EQ(m.GetSource(1, 0, 0), same);
    // Clone hands its result to the caller, who must delete it. The sources inside are copied too,
    // hence the different pointer below; sharing them would free each one twice.
    std::unique_ptr<CAlarmLinkManager> copy(m.Clone());
    EXPECT_EQ(copy->SourceCount(), 1);
    EXPECT_NE(copy->GetSource(1, 0, 0), same);
}

TEST_F(PlanFilesTest, MonitorSchemeRoundTripsAndKeepsIdsAbove)
{
    XMLMonitorScheme s;
    ASSERT_EQ(s.Load(fixture("MonitorScheme.xml").constData()), 0);
    XMLTask* task = s.GetTaskByName("Night tour");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetWindowCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(task->GetWindow(i), nullptr) << i;
    // GetWindow counts from 0 while wndNO in the file counts from 1, so index 1 is the window
    // written as wndNO 2.
    EXPECT_EQ(task->GetWindow(1)->ChannelCount(), 0);
    EXPECT_EQ(task->GetWindow(0)->ChannelCount(), 2);
    // Save takes no path here and would write over the sample it was loaded from, so the target is
    // moved first.
    ASSERT_TRUE(s.SetFilePath(path("copy.xml").constData()));
    ASSERT_EQ(s.Save(), 0);
    const QByteArray copy = ReadFile(QString::fromUtf8(path("copy.xml")));
    // Window 2 and 4 exist (created for the count) and are written too.
    EXPECT_TRUE(copy.contains("<Window wndNO=\"2\" />"));
    EXPECT_TRUE(copy.contains("<ITask id=\"7\" beginTime=\"1200\" endTime=\"1380\" />"));

    // A task that comes with id 0 is given the next free one. With task 7 stored, that is 8.
    EXPECT_EQ(s.AddTask(new XMLTask(0, "Day", 1)), 0);
    EXPECT_EQ(s.GetTaskByName("Day")->GetID(), 8);
    // Removing a task also removes the project entries that refer to it, so the project that
    // listed task 7 ends up with no items.
    EXPECT_EQ(s.RemoveTask(7), 0);
    EXPECT_EQ(s.FirstProject()->ItemCount(), 0);

    // A counter below the stored ids never hands one out again.
    XMLMonitorScheme low;
    const QByteArray file =
        write("low.xml", "<MonitorScheme><Tasks idCreator=\"2\"><Task id=\"9\" name=\"x\" "
                         "windows=\"1\" /></Tasks></MonitorScheme>");
    ASSERT_EQ(low.Load(file.constData()), 0);
    // The file's counter says 2 but a stored task has id 9, so the next id is 9 + 1 = 10. Trusting
    // the counter would in time give two tasks the same id.
    EXPECT_EQ(low.NextTaskId(), 10);
}

// Task and project names longer than their records hold: a record keeps what fits and reads cut
// after its last whole letter, lookups take what it holds, and a save writes the whole names back, as
// the file gave them, until a name is given anew.
TEST_F(PlanFilesTest, SchemeNamesLongerThanTheirRecordsReadCutAndSaveWhole)
{
    const QString ellipsis(QChar(0x2026));
    // 63 bytes: what a record holds of the task's name.
    const QString part = QStringLiteral("Night tour of the loading bays, the north gate and the car park");
    // 68 bytes, five more than the record holds, so the cut falls exactly between "park" and "
    // east".
    const QString task = part + QStringLiteral(" east");
    // Each combining mark takes two bytes in UTF-8, so the limit falls inside one. The first ten
    // letters take 10 bytes and 26 marks take 52, which makes 62; a 27th would need 64, one more
    // than fits.
    const QString project =
        QStringLiteral("Weekdays e") + QString(29, QChar(0x0301)) + QStringLiteral(" west");
    const QByteArray file =
        write("names.xml", "<MonitorScheme><Tasks idCreator=\"3\"><Task id=\"3\" name=\"" + task.toUtf8() +
                               "\" windows=\"1\" /></Tasks><Projects><Project name=\"" + project.toUtf8() +
                               "\" /></Projects></MonitorScheme>");
    XMLMonitorScheme s;
    ASSERT_EQ(s.Load(file.constData()), 0);
    // The lookup uses the cut name, since that is what the record compares with. The ellipsis
    // belongs to the shown name only and is no part of the key.
    XMLTask* stored = s.GetTaskByName(part.toUtf8().constData());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->ShownName(), part + ellipsis);
    EXPECT_EQ(QString::fromUtf8(stored->StoredName()), task);
    // A clone must carry over that the name was cut, or its shown name would lose the ellipsis and
    // pass for the full one.
    std::unique_ptr<XMLTask> copy(stored->Clone());
    EXPECT_EQ(copy->ShownName(), part + ellipsis);
    ASSERT_NE(s.FirstProject(), nullptr);
    // The record holds 26 of the e's marks.
    EXPECT_EQ(QByteArray(s.FirstProject()->GetName()), CutUtf8(project.toUtf8(), 63));
    // Writes back to the loaded file. The second scheme then reads that same path, which shows
    // that the whole names reached the disk and not just the cut records.
    ASSERT_EQ(s.Save(), 0);
    XMLMonitorScheme again;
    ASSERT_EQ(again.Load(file.constData()), 0);
    ASSERT_NE(again.GetTask(3), nullptr);
    EXPECT_EQ(QString::fromUtf8(again.GetTask(3)->StoredName()), task);
    ASSERT_NE(again.FirstProject(), nullptr);
    EXPECT_EQ(QString::fromUtf8(again.FirstProject()->StoredName()), project);

    // Named anew: the name given, whole.
    again.GetTask(3)->SetName(part.toUtf8().constData());
    EXPECT_EQ(again.GetTask(3)->ShownName(), part);
    ASSERT_EQ(again.Save(), 0);
    // The closing quote and the next attribute are part of the search text, because the name alone
    // would also match the old, longer one.
    EXPECT_TRUE(ReadFile(QString::fromUtf8(file)).contains("name=\"" + part.toUtf8() + "\" windows"));
}

// One input for XMLMonitorScheme::Load. A null xml stands for a missing file, and a null error
// means the error text is not checked.
struct SchemeCase
{
    const char* name;
    const char* xml;
    int expected;
    const char* error;
};

class MonitorSchemeLoadTest : public PlanFilesTest, public ::testing::WithParamInterface<SchemeCase>
{
};

TEST_P(MonitorSchemeLoadTest, ResultCodesAndErrorText)
{
    XMLMonitorScheme s;
    const QByteArray file = GetParam().xml ? write("m.xml", GetParam().xml) : path("none.xml");
    EXPECT_EQ(s.Load(file.constData()), GetParam().expected);
    if (GetParam().error)
    {
        EXPECT_STREQ(s.ErrorText(), GetParam().error);
    }
}

// Missing attributes fail the load and are named in the error text, whereas a window number
// outside 1 to the task's window count is passed over and the load still succeeds: with
// windows="2", both 0 and 9 are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorSchemeLoadTest,
    ::testing::Values(
        SchemeCase{"Missing", nullptr, XmlFile::kFileError, "Load File Failed"},
        SchemeCase{"NoRoot", "<Other />", XmlFile::kNoRoot, "Not Found Root Node"},
        SchemeCase{"Empty", "<MonitorScheme />", 0, nullptr},
        SchemeCase{"NoPreset",
                   "<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"t\" windows=\"1\">"
                   "<Window wndNO=\"1\"><Channel id=\"1\" no=\"0\" subStream=\"0\" timeSpan=\"5\" />"
                   "</Window></Task></Tasks></MonitorScheme>",
                   XmlFile::kMissingAttribute, "Not Found Attribute=[presetPos]"},
        SchemeCase{"WindowOutsideCountSkipped",
                   "<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"t\" windows=\"2\">"
                   "<Window wndNO=\"0\" /><Window wndNO=\"9\" /></Task></Tasks></MonitorScheme>",
                   0, nullptr},
        SchemeCase{"NoEndTime",
                   "<MonitorScheme><Projects><Project name=\"p\"><ITask id=\"1\" beginTime=\"0\" />"
                   "</Project></Projects></MonitorScheme>",
                   XmlFile::kMissingAttribute, "Not Found Attribute=[endTime]"}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry left out for a number outside what it may be stays out of use, and goes back into the
// file as it was read through the copies the pages edit, beside what they changed.
TEST_F(PlanFilesTest, EntriesLeftOutSurviveThePagesCopiesAndASave)
{
    // Stands in for the device list: device 5 has two channels of type 1 and four of any other
    // type, and an unknown device gives -1. For type 0 the valid channel numbers are therefore 0
    // to 3.
    auto channels = [](qint32 devId, int type) { return devId == 5 ? (type == 1 ? 2 : 4) : -1; };
    // Channel 9 is beyond the four channels of device 5, so this entry is left out on load.
    const QByteArray policy = "<Policy DevID=\"5\" Channel=\"9\" window=\"0\" Prepoint=\"0\" stayTime=\"20\" "
                              "Decoder=\"0\" DecoderChanner=\"-1\" />";
    // The second AlarmDevice is left out for its type alone: the counter would answer 4 for type
    // 7, and channel 2 is below that.
    const QByteArray links =
        write("links.xml", "<AlarmLink><AlarmDevice DevID=\"5\" Channel=\"1\" ChannelType=\"0\">"
                           "<MotionDetecet AlarmRecord=\"1\" TimeBefore=\"10\" TimeAfter=\"60\" "
                           "Emap=\"0\" Capture=\"0\" Sound=\"0\">" +
                               policy +
                               "</MotionDetecet></AlarmDevice>"
                               "<AlarmDevice DevID=\"5\" Channel=\"2\" ChannelType=\"7\" />"
                               "</AlarmLink>");
    CAlarmLinkManager manager;
    // Set before Load, so that the channel counts are at hand when the numbers in the file are
    // judged.
    manager.SetChannelCounter(channels);
    ASSERT_EQ(manager.Load(links.constData()), 0);
    ASSERT_EQ(manager.SourceCount(), 1);
    EXPECT_TRUE(manager.GetSource(5, 1, 0)->GetRecord(AlarmKindMotion)->IsEmpty());
    // The path an edit takes: clone, change the clone, copy it back, save. The entry left out has
    // to pass through both copies, or a change to the sound setting would silently delete it from
    // the file.
    std::unique_ptr<CAlarmLinkManager> page(manager.Clone());
    page->GetSource(5, 1, 0)->GetRecord(AlarmKindMotion)->m_sound = 1;
    ASSERT_EQ(manager.CopyFrom(page.get()), 0);
    ASSERT_EQ(manager.Save(links.constData()), 0);
    const QByteArray saved = ReadFile(QString::fromUtf8(links));
    EXPECT_TRUE(saved.contains("Sound=\"1\""));
    EXPECT_TRUE(saved.contains("Channel=\"9\""));
    EXPECT_TRUE(saved.contains("ChannelType=\"7\""));

    // Three kinds of entry are left out here: channel 4 of a device whose last channel is 3,
    // window 3 of a task with one window, and a task with id 0.
    const QByteArray plans =
        write("plans.xml", "<MonitorScheme><Tasks idCreator=\"2\"><Task id=\"1\" name=\"t\" windows=\"1\">"
                           "<Window wndNO=\"1\"><Channel id=\"5\" no=\"4\" subStream=\"1\" "
                           "timeSpan=\"20\" presetPos=\"-1\" /></Window><Window wndNO=\"3\" />"
                           "</Task><Task id=\"0\" name=\"zero\" windows=\"1\" /></Tasks></MonitorScheme>");
    XMLMonitorScheme scheme;
    // Narrows the two-argument counter to the one-argument form by fixing type 0. It captures
    // channels by reference, which holds because scheme is destroyed before it.
    scheme.SetChannelCounter([&channels](qint32 devId) { return channels(devId, 0); });
    ASSERT_EQ(scheme.Load(plans.constData()), 0);
    ASSERT_EQ(scheme.TaskCount(), 1);
    XMLTask* task = scheme.GetTask(1);
    EXPECT_EQ(task->GetWindow(0)->ChannelCount(), 0);
    std::unique_ptr<XMLTask> edited(task->Clone());
    // Channel 3 is the last valid one. After the save it must stand beside the unused channel 4,
    // not in place of it.
    edited->GetWindow(0)->AddChannel(5, 3, 1, 30, -1);
    ASSERT_EQ(task->CopyFrom(edited.get()), 0);
    ASSERT_EQ(scheme.Save(), 0);
    const QByteArray written = ReadFile(QString::fromUtf8(plans));
    EXPECT_TRUE(written.contains("no=\"3\""));
    EXPECT_TRUE(written.contains("no=\"4\""));
    EXPECT_TRUE(written.contains("wndNO=\"3\""));
    EXPECT_TRUE(written.contains("name=\"zero\""));
    // Reads the saved file without a channel counter. The task with id 0 is still left out, so
    // that check does not depend on the device list.
    XMLMonitorScheme again;
    ASSERT_EQ(again.Load(plans.constData()), 0);
    EXPECT_EQ(again.TaskCount(), 1);
}

TEST_F(PlanFilesTest, TaskWindowsStayWithinSixtyFour)
{
    XMLMonitorScheme s;
    const QByteArray file =
        write("m.xml", "<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"big\" "
                       "windows=\"100\" /></Tasks></MonitorScheme>");
    ASSERT_EQ(s.Load(file.constData()), 0);
    XMLTask* task = s.GetTask(1);
    // The count of 100 is brought down to the limit, but no window objects are made for it.
    // Callers must therefore expect null from GetWindow even for an index below GetWindowCount.
    EXPECT_EQ(task->GetWindowCount(), kMaxTaskWindows);
    EXPECT_EQ(task->GetWindow(0), nullptr);
    EXPECT_EQ(task->GetWindow(64), nullptr);
    EXPECT_EQ(task->CreateWindows(65), -1);

    // Shrinking from 4 to 2 removes the upper windows, so index 2 gives null; growing again makes
    // new ones.
    XMLTask t(1, "t", 0);
    ASSERT_EQ(t.SetWindowCount(4), 0);
    ASSERT_EQ(t.SetWindowCount(2), 0);
    EXPECT_EQ(t.GetWindow(2), nullptr);
    ASSERT_EQ(t.SetWindowCount(4), 0);
    EXPECT_NE(t.GetWindow(3), nullptr);

    XMLWindow w(0);
    XMLChannel* a = w.AddChannel(1, 0, 0, 5, -1);
    XMLChannel* b = w.AddChannel(2, 0, 0, 5, -1);
    // With false the current channel is returned and the tour stays put; with true it first moves
    // on. From a it therefore goes to b and then wraps round to a.
    EXPECT_EQ(w.GetNextTourChannel(false), a);
    EXPECT_EQ(w.GetNextTourChannel(true), b);
    EXPECT_EQ(w.GetNextTourChannel(true), a);
    w.RemoveChannel(2, 0);
    // With b gone, a follows itself. Moving on must neither return the removed channel nor null
    // while one is left.
    EXPECT_EQ(w.GetNextTourChannel(true), a);
}

TEST_F(PlanFilesTest, BackupFilesReadWithTheirDefaults)
{
    CXmlBackUpManager fresh;
    // This object has loaded nothing and so has no file of its own; Save needs the path set first.
    ASSERT_TRUE(fresh.SetFilePath(path("fresh.xml").constData()));
    ASSERT_EQ(fresh.Save(), 0);
    EXPECT_EQ(ReadFile(QString::fromUtf8(path("fresh.xml"))),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                         "<BackupManager>\n"
                         "    <Maininfo Name=\"\" PacketTime=\"15\" Cover=\"0\" Reservetime=\"5\" "
                         "Linkpackettime=\"1\" />\n"
                         "</BackupManager>\n"));

    // Save writes back to where Load read: work on a copy of the sample.
    CXmlBackUpManager m;
    const QByteArray copied = write("b.xml", ReadFile(QString::fromUtf8(fixture("backup.xml"))));
    ASSERT_EQ(m.Load(copied.constData()), 0);
    // The sample's text is "2", not "1", and still reads as true. That makes it possible to see
    // below whether Save keeps the text or writes the value anew.
    EXPECT_TRUE(m.GetCover());
    EXPECT_EQ(m.GetPacketTime(), 30);
    EXPECT_TRUE(m.HasDisk(1));
    EXPECT_TRUE(m.HasChannel(5, 0));
    ASSERT_EQ(m.Save(), 0);
    // A setting that still holds what its text read as is written back as that text; one changed
    // is written anew.
    EXPECT_TRUE(ReadFile(QString::fromUtf8(copied)).contains("Cover=\"2\""));
    m.SetCover(false);
    ASSERT_EQ(m.Save(), 0);
    EXPECT_TRUE(ReadFile(QString::fromUtf8(copied)).contains("Cover=\"0\""));

    const QByteArray noPacket = write("np.xml", "<BackupManager><Maininfo Name=\"x\" /></BackupManager>");
    // A missing PacketTime reads as 0. It is neither the 15 of a new object nor the 30 left from
    // the previous load.
    ASSERT_EQ(m.Load(noPacket.constData()), 0);
    EXPECT_EQ(m.GetPacketTime(), 0);
    EXPECT_STREQ(m.GetName(), "x");
    const QByteArray noName =
        write("nn.xml", "<BackupManager><ChannelS><Channel DevID=\"1\" /></ChannelS></BackupManager>");
    EXPECT_EQ(m.Load(noName.constData()), XmlFile::kMissingAttribute);
    EXPECT_EQ(m.Load(path("none.xml").constData()), XmlFile::kFileError);
    EXPECT_EQ(m.Load(nullptr), XmlFile::kBadArgument);
    m.AddChannel(1, 2, "ChannelNameThatIsFarLongerThanThirtyFiveBytes", 2);
    // The name given has 45 bytes and is cut to the 35 that m_name holds before its terminator.
    EXPECT_EQ(qstrlen(m.FirstChannel()->m_name), 35u);
}

TEST_F(PlanFilesTest, PeriodsAreNumberedByTheirPlace)
{
    CXmlBackupPeriodTimeManager m;
    // A copy again, because Save below writes to the path that was loaded; the sample stays as the
    // reference for the byte comparison.
    const QByteArray copy = write("p.xml", ReadFile(QString::fromUtf8(fixture("backupPeriod.xml"))));
    ASSERT_EQ(m.Load(copy.constData()), 0);
    CXmlBackupWeek* monday = m.GetWeek(1);
    ASSERT_NE(monday, nullptr);
    ASSERT_NE(monday->GetPeriod(2), nullptr);
    // The index is the period's position within its week, counted from 0, so 2 is the third
    // period.
    EXPECT_EQ(monday->GetPeriod(2)->m_startTime, 80000);
    EXPECT_EQ(monday->GetPeriod(0)->m_startTime, 3600);
    ASSERT_EQ(m.Save(), 0);
    EXPECT_EQ(ReadFile(QString::fromUtf8(copy)), ReadFile(QString::fromUtf8(fixture("backupPeriod.xml"))));
    EXPECT_EQ(m.Load(write("r.xml", "<Other />").constData()), XmlFile::kNoRoot);
}

TEST_F(PlanFilesTest, DriveListKeepsEachPathOnce)
{
    const QByteArray file = write("d.xml", "<DrivesInfo><Drive FilePath=\"/a\" /><Drive FilePath=\"/b\" />"
                                           "<Drive FilePath=\"/a\" /></DrivesInfo>");
    XMLDrivesInfo d;
    ASSERT_EQ(d.Load(file.constData()), 0);
    // The second "/a" is dropped without an error, unlike a Drive that has no FilePath, which
    // fails the load further down.
    EXPECT_EQ(d.Count(), 2);
    EXPECT_FALSE(d.AddDrive(QStringLiteral("/b")));
    EXPECT_EQ(d.Load(write("bad.xml", "<DrivesInfo><Drive /></DrivesInfo>").constData()),
              XmlFile::kMissingAttribute);
    EXPECT_EQ(d.Load(path("none.xml").constData()), XmlFile::kFileError);
    // Empties whatever the two failed loads left, so that the saved file holds "/x" and nothing
    // else.
    d.Clear();
    d.AddDrive(QStringLiteral("/x"));
    ASSERT_EQ(d.Save(path("out.xml").constData()), 0);
    XMLDrivesInfo back;
    ASSERT_EQ(back.Load(path("out.xml").constData()), 0);
    QString p;
    ASSERT_EQ(back.FirstDrive(p), 0);
    EXPECT_EQ(p, QStringLiteral("/x"));
    // Any walk over the list ends this way: FirstDrive and NextDrive fill p and return 0 for an
    // entry, and -1 says there are no more.
    EXPECT_EQ(back.NextDrive(p), -1);
}

namespace
{
// One file class seen through its load and save calls.
struct FileKind
{
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::function<int(const char*)> load;
    std::function<int(const char*)> save; // saves to the given path
};

// Each call works on a new object, so no state passes from one check to the next. Classes whose
// Save takes no path get it through SetFilePath, and a refused path is reported as kBadArgument.
// SetFilePath must therefore accept a path in a folder that does not exist, since the test expects
// the file error for it.
std::vector<FileKind> fileKinds()
{
    return {
        {"AlarmLink", [](const char* p) { return CAlarmLinkManager().Load(p); },
         [](const char* p) { return CAlarmLinkManager().Save(p); }},
        {"MonitorScheme", [](const char* p) { return XMLMonitorScheme().Load(p); },
         [](const char* p)
         {
             XMLMonitorScheme s;
             return s.SetFilePath(p) ? s.Save() : XmlFile::kBadArgument;
         }},
        {"Backup", [](const char* p) { return CXmlBackUpManager().Load(p); },
         [](const char* p)
         {
             CXmlBackUpManager m;
             return m.SetFilePath(p) ? m.Save() : XmlFile::kBadArgument;
         }},
        {"BackupPeriod", [](const char* p) { return CXmlBackupPeriodTimeManager().Load(p); },
         [](const char* p)
         {
             CXmlBackupPeriodTimeManager m;
             return m.SetFilePath(p) ? m.Save() : XmlFile::kBadArgument;
         }},
        {"Drives", [](const char* p) { return XMLDrivesInfo().Load(p); },
         [](const char* p) { return XMLDrivesInfo().Save(p); }},
        {"UserList", [](const char* p) { return CUserListXml().LoadFile(p); },
         [](const char* p) { return CUserListXml().SaveFile(p); }},
        {"UserInfo", [](const char* p) { return XMLUserInfo().Load(p); },
         [](const char* p) { return XMLUserInfo().Save(p); }},
    };
}

class CommonCodesTest : public PlanFilesTest, public ::testing::WithParamInterface<FileKind>
{
};
} // namespace

TEST_P(CommonCodesTest, NullMissingRootlessAndUnwritable)
{
    const FileKind& k = GetParam();
    EXPECT_EQ(k.load(nullptr), XmlFile::kBadArgument);
    EXPECT_EQ(k.load(path("missing.xml").constData()), XmlFile::kFileError);
    // An empty file is no XML document and counts as a file error. kNoRoot is for a file that
    // parses but has a different root element.
    EXPECT_EQ(k.load(write("empty.xml", "").constData()), XmlFile::kFileError);
    EXPECT_EQ(k.load(write("rootless.xml", "<Unknown />").constData()), XmlFile::kNoRoot);
    // The folder is not there and Save must not create it.
    EXPECT_EQ(k.save(path("no-such-folder/out.xml").constData()), XmlFile::kFileError);
    // An object with nothing in it still has to write its root element, or loading the result
    // would give kNoRoot.
    ASSERT_EQ(k.save(path("out.xml").constData()), 0);
    EXPECT_EQ(k.load(path("out.xml").constData()), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, CommonCodesTest, ::testing::ValuesIn(fileKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanFilesTest, UserListMissingValues)
{
    CUserListXml list;
    EXPECT_EQ(list.LoadFile(write("a.xml", "<Userinfo><GlobalID /></Userinfo>").constData()),
              XmlFile::kMissingNumber);
    // The first user is complete and stays in the list when the second one fails for lack of a
    // name, so the count is 1 after the error.
    EXPECT_EQ(
        list.LoadFile(write("b.xml", "<Userinfo><User UserID=\"1\" UserName=\"a\" /><User UserID=\"2\" />"
                                     "</Userinfo>")
                          .constData()),
        XmlFile::kMissingText);
    EXPECT_EQ(list.Count(), 1);
    // The code depends on what is missing: a UserID is a number and gives kMissingNumber, a
    // UserName is text and gives kMissingText.
    EXPECT_EQ(list.LoadFile(write("c.xml", "<Userinfo><User UserName=\"a\" /></Userinfo>").constData()),
              XmlFile::kMissingNumber);
}
