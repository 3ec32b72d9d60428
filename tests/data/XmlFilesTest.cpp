// The device tree file and the shared XML file handling: formats, ids, codes, the writer thread.
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"
#include "XmlFile.h"
#include "tests/FileSizeLimit.h"
#include "tests/common/RestWakes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace DataTest;

namespace
{
// The result is a QByteArray by value, so a pointer taken from it with constData() is good only
// until the end of the full expression. That covers a call's argument; a pointer kept in a
// variable would dangle.
QByteArray u8(const QString& s)
{
    return s.toUtf8();
}

class XmlFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Called on the class rather than on an object, so what it resets is shared by the tests
        // of this process and has to be cleared before each one.
        XMLDeviceInfo::ResetWriterPasses();
    }
    QString path(const char* name) const { return m_dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // GoogleTest builds a new fixture object for each test, so each gets its own empty directory,
    // removed again when the fixture is destroyed.
    QTemporaryDir m_dir;
};

// An id of 0 leaves the choice to AddDevice, which writes the new id back into the record; a
// non-zero id is kept as given. qstrncpy cuts an address that is too long and still terminates it.
DEVICE_INFO device(qint32 id, const char* address, qint32 port, qint32 org)
{
    DEVICE_INFO d;
    d.ID = id;
    qstrncpy(d.Adress, address, sizeof d.Adress);
    d.Port = port;
    d.OrgID = org;
    return d;
}
} // namespace

TEST_F(XmlFilesTest, AdministratorFileRoundTripsByteForByte)
{
    const QString fixture = Fixture(QStringLiteral("users/admin/data.xml"));
    XMLDeviceInfo file;
    // Full mode has to be set before Load: without it only the ids are read, as
    // IdOnlyModeReadsEveryDeviceIntoGroupZero shows, and the saved copy could not match the
    // fixture.
    file.SetFullMode(true);
    ASSERT_EQ(file.Load(u8(fixture).constData()), 0);
    // Redirects the save, so the fixture itself is not written to and can serve as the expected
    // text.
    ASSERT_TRUE(file.SetFilePath(u8(path("copy.xml")).constData()));
    ASSERT_EQ(file.Save(), 0);
    EXPECT_EQ(ReadFile(path("copy.xml")), ReadFile(fixture));

    DEVICE_INFO d;
    ASSERT_EQ(file.FirstDevice(d), 0);
    EXPECT_EQ(d.ID, 5);
    EXPECT_STREQ(d.DevName, "Gate camera");
    EXPECT_STREQ(d.Adress, "192.168.1.10");
    EXPECT_EQ(d.Port, 8000);
    EXPECT_EQ(d.OrgID, 2);
    EXPECT_EQ(d.TotalChannel, 4);
    EXPECT_EQ(d.AlarmChannel, 2);
    // The stored counter is the next id to hand out, not the last one used: with 20 in this file,
    // the group added in GroupTreeEdits gets id 20.
    int next = 0;
    ASSERT_EQ(file.GetGlobalID(next), 0);
    EXPECT_EQ(next, 20);
    EXPECT_EQ(file.IdCounter(), 20);
}

TEST_F(XmlFilesTest, UnparsableFileIsKeptAsideBeforeItCanBeOverwritten)
{
    // The text ends inside the Device tag, so the parser must fail although the lines before it
    // are well formed.
    const QByteArray broken =
        "<?xml version=\"1.0\" ?>\n<GlobalID ID=\"3\" />\n<DeviceInfo><Device ID=\"1\" \n";
    ASSERT_TRUE(WriteFile(path("data.xml"), broken));
    XMLDeviceInfo file;
    EXPECT_EQ(file.Load(u8(path("data.xml")).constData()), XmlFile::kFileError);
    EXPECT_FALSE(QFile::exists(path("data.xml")));
    // The part of the name after "broken-" varies, so the file is found by pattern; exactly one
    // match shows that a single load sets aside a single copy.
    const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("data.xml.broken-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadFile(m_dir.path() + QLatin1Char('/') + aside.first()), broken);

    // The object stays usable after the failed load and still knows its path, so Save needs no
    // SetFilePath here. The new file must go to data.xml and leave the copy set aside untouched.
    DEVICE_INFO d = device(0, "10.0.0.1", 80, 0);
    ASSERT_TRUE(file.AddDevice(d));
    ASSERT_EQ(file.Save(), 0);
    EXPECT_EQ(ReadFile(m_dir.path() + QLatin1Char('/') + aside.first()), broken);
}

TEST_F(XmlFilesTest, AbandonedSaveLeavesThePreviousFile)
{
    XMLDeviceInfo file;
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    DEVICE_INFO d = device(0, "10.0.0.1", 80, 0);
    file.AddDevice(d);
    ASSERT_EQ(file.Save(), 0);
    const QByteArray before = ReadFile(path("data.xml"));
    // The extra devices make the document longer than the one on disk, so a limit of half the old
    // size is certain to be reached during the save.
    for (int i = 0; i < 50; ++i)
    {
        DEVICE_INFO more = device(0, "10.0.0.2", 81 + i, 0);
        ASSERT_TRUE(file.AddDevice(more));
    }
    {
        // The disk fills up part-way through the save: the write fails after some bytes went out.
        FileSizeLimit limit(before.size() / 2);
        EXPECT_EQ(file.Save(), XmlFile::kFileError);
    }
    EXPECT_EQ(ReadFile(path("data.xml")), before);
    // The directory listing must hold data.xml alone: a failed save may not leave a partly written
    // file under another name either.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.xml")});
}

TEST_F(XmlFilesTest, PathsLongerThanTheirFieldAreRefused)
{
    const QByteArray longPath = u8(m_dir.path()) + '/' + QByteArray(300, 'a') + ".xml";
    XMLDeviceInfo file;
    EXPECT_EQ(file.Load(longPath.constData()), XmlFile::kBadArgument);
    EXPECT_FALSE(file.SetFilePath(longPath.constData()));
    EXPECT_EQ(file.Load(nullptr), XmlFile::kBadArgument);
    // Save fails here because none of the refused calls above left a path behind, not even a
    // shortened one.
    EXPECT_EQ(file.Save(), XmlFile::kBadArgument);
}

TEST_F(XmlFilesTest, UserWithoutFileGetsCounterFirstAndNoDeclaration)
{
    XMLDeviceInfo file;
    file.SetFullMode(true);
    // Loading a file that does not exist reports an error but keeps the path, which the Save below
    // relies on. This start also decides the layout: no XML declaration, unlike a document that
    // only had SetFilePath called.
    EXPECT_EQ(file.Load(u8(path("data.xml")).constData()), XmlFile::kFileError);
    DEVICE_INFO d = device(0, "10.0.0.1", 80, 0);
    ASSERT_TRUE(file.AddDevice(d));
    EXPECT_EQ(d.ID, 1);
    ASSERT_EQ(file.Save(), 0);
    const QByteArray text = ReadFile(path("data.xml"));
    // The device took id 1, so the counter is written as 2.
    EXPECT_TRUE(text.startsWith("<GlobalID ID=\"2\" />\n<DeviceInfo>")) << text.constData();
}

TEST_F(XmlFilesTest, NewDocumentStartsWithDeclarationThenCounter)
{
    XMLDeviceInfo file;
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    DEVICE_INFO d = device(0, "10.0.0.1", 80, 0);
    ASSERT_TRUE(file.AddDevice(d));
    GroupInfo g;
    qstrncpy(g.Name, "G", sizeof g.Name);
    ASSERT_TRUE(file.AddOrg(g));
    // Devices and groups draw from one counter: the device took 1, the group gets 2, and the file
    // then stores 3.
    EXPECT_EQ(g.ID, 2);
    ASSERT_EQ(file.Save(), 0);
    // Full mode is off, so the device is written with its ID alone although address and port were
    // set. The group is written with all its attributes regardless.
    EXPECT_EQ(ReadFile(path("data.xml")),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                         "<GlobalID ID=\"3\" />\n"
                         "<DeviceInfo>\n"
                         "    <Device ID=\"1\" />\n"
                         "</DeviceInfo>\n"
                         "<OrgInfo>\n"
                         "    <Org ID=\"2\" OrgID=\"0\" OrgName=\"G\" OrgType=\"0\" />\n"
                         "</OrgInfo>\n"));
}

TEST_F(XmlFilesTest, IdOnlyModeReadsEveryDeviceIntoGroupZero)
{
    XMLDeviceInfo file;
    ASSERT_EQ(file.Load(u8(Fixture(QStringLiteral("users/admin/data.xml"))).constData()), 0);
    DEVICE_INFO d;
    ASSERT_EQ(file.FirstDevice(d), 0);
    EXPECT_EQ(d.ID, 5);
    // The same device reads as group 2 in full mode; here its group and address are left unread.
    EXPECT_EQ(d.OrgID, 0);
    EXPECT_EQ(d.Adress[0], '\0');
    // Group 0 owns every device in this mode; any other group owns none.
    file.RemoveOrg(4, true);
    ASSERT_EQ(file.FirstDevice(d), 0);
    // Group 0 itself stays because the second argument is false, but its devices go, which in this
    // mode means all of them.
    file.RemoveOrg(0, false);
    EXPECT_EQ(file.FirstDevice(d), -1);
}

TEST_F(XmlFilesTest, GroupTreeEdits)
{
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_EQ(file.Load(u8(Fixture(QStringLiteral("users/admin/data.xml"))).constData()), 0);
    int next = 0;
    file.GetGlobalID(next);

    GroupInfo orphan;
    // No group 77 exists. AddOrg accepts the group all the same and gives it an id.
    orphan.ParentID = 77;
    qstrncpy(orphan.Name, "Orphan", sizeof orphan.Name);
    ASSERT_TRUE(file.AddOrg(orphan));
    EXPECT_EQ(orphan.ID, 20);
    GroupInfo top;
    // This walk visits only the groups directly under OrgInfo. Group 4 is nested in group 2 and is
    // passed over, so the third stop is already the new group.
    ASSERT_EQ(file.FirstOrg(top), 0);
    ASSERT_EQ(file.NextOrg(top), 0);
    ASSERT_EQ(file.NextOrg(top), 0);
    EXPECT_STREQ(top.Name, "Orphan"); // appended directly to OrgInfo

    QList<GroupInfo> subs;
    file.GetSubOrgList(0, subs, true);
    // The orphan is not counted: its parent 77 cannot be reached from group 0, so only groups 2, 4
    // and 3 are listed.
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(subs[0].ID, 2);
    EXPECT_EQ(subs[1].ID, 4); // pre-order
    EXPECT_EQ(subs[2].ID, 3);

    // Without remove-itself the group stays; its sub-groups and the devices of all go.
    file.RemoveOrg(2, false);
    subs.clear();
    file.GetSubOrgList(0, subs, true);
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs[0].ID, 2);
    DEVICE_INFO d;
    // Device 5 belonged to group 2 and went with it, which makes device 7 the first and only one
    // left.
    ASSERT_EQ(file.FirstDevice(d), 0);
    EXPECT_EQ(d.ID, 7);
    EXPECT_EQ(file.NextDevice(d), -1);
}

TEST_F(XmlFilesTest, VideoChannelPlacement)
{
    XMLDeviceInfo file;
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    // An id of -1 marks a neighbour that does not exist, which is different from passing no
    // neighbour at all.
    const Video_Channel a{1, 3, 0}, b{2, 3, 1}, c{3, 3, 2}, none{-1, 0, 0};
    ASSERT_TRUE(file.SetVideoChannel(a, &none, true)); // empty section: appended
    ASSERT_TRUE(file.SetVideoChannel(b, nullptr, false));
    ASSERT_TRUE(file.SetVideoChannel(c, &a, true)); // after its neighbour
    const Video_Channel first{4, 3, 3};
    ASSERT_TRUE(file.SetVideoChannel(first, &none, true)); // neighbour -1: first
    QList<Video_Channel> order;
    Video_Channel v;
    for (int rc = file.FirstVideoChannel(v); rc == 0; rc = file.NextVideoChannel(v))
        order.append(v);
    // The list grows as a, then a b, then a c b, and the last call puts its channel in front.
    EXPECT_EQ(order, (QList<Video_Channel>{first, a, c, b}));
    EXPECT_TRUE(file.FindVideoChannel(3, 3, 2));
    EXPECT_EQ(file.RemoveVideoChannel(3, 3, 2), 0);
    EXPECT_EQ(file.RemoveVideoChannel(3, 3, 2), -1);
}

// A device walk keeps its place by count while the file changes under it: a device removed or
// added mid-walk shifts the walk as it always has, and the device and video walks share one place.
TEST_F(XmlFilesTest, WalksKeepTheirPlaceWhenTheFileChanges)
{
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    for (qint32 id = 1; id <= 5; ++id)
    {
        DEVICE_INFO d = device(id, "10.0.0.1", 8000 + id, 0);
        ASSERT_TRUE(file.AddDevice(d));
    }
    DEVICE_INFO d;
    QList<qint32> seen;
    ASSERT_EQ(file.FirstDevice(d), 0);
    seen.append(d.ID);
    ASSERT_EQ(file.NextDevice(d), 0);
    seen.append(d.ID);
    // Two devices have been handed out, so the walk's place is 2. Removing device 1 leaves 2, 3,
    // 4, 5, and the entry after the first two is now 4.
    ASSERT_EQ(file.RemoveDevice(1), 0); // before the walk's place: device 3 is skipped
    ASSERT_EQ(file.NextDevice(d), 0);
    seen.append(d.ID);
    DEVICE_INFO added = device(6, "10.0.0.2", 9000, 0);
    ASSERT_TRUE(file.AddDevice(added)); // after it: reached
    while (file.NextDevice(d) == 0)
        seen.append(d.ID);
    EXPECT_EQ(seen, (QList<qint32>{1, 2, 4, 5, 6}));
    EXPECT_EQ(file.NextDevice(d), -1) << "a walk at its end stays there";

    const Video_Channel a{1, 3, 0}, b{2, 3, 1};
    ASSERT_TRUE(file.SetVideoChannel(a, nullptr, false));
    ASSERT_TRUE(file.SetVideoChannel(b, nullptr, false));
    // Sets the shared place to 1, so NextVideoChannel returns the second channel, b.
    // FirstVideoChannel then sets it to 1 again, and NextDevice returns the second of devices 2,
    // 3, 4, 5, 6.
    ASSERT_EQ(file.FirstDevice(d), 0);
    Video_Channel v;
    ASSERT_EQ(file.NextVideoChannel(v), 0) << "the video walk goes on from the device walk's place";
    EXPECT_EQ(v, b);
    ASSERT_EQ(file.FirstVideoChannel(v), 0);
    EXPECT_EQ(v, a);
    ASSERT_EQ(file.NextDevice(d), 0);
    EXPECT_EQ(d.ID, 3);
}

TEST_F(XmlFilesTest, MissingRequiredAttributesArePassedOver)
{
    ASSERT_TRUE(WriteFile(path("data.xml"),
                          "<GlobalID />\n<DeviceInfo>\n"
                          "<Device ID=\"3\" bIp=\"0\" Adress=\"1.2.3.4\" />\n"
                          "<Device ID=\"4\" bIp=\"0\" Adress=\"1.2.3.4\" Port=\"80\" "
                          "TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" "
                          "DevType=\"1\" OrgID=\"0\" />\n</DeviceInfo>\n"));
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_EQ(file.Load(u8(path("data.xml")).constData()), 0);
    DEVICE_INFO d;
    ASSERT_EQ(file.FirstDevice(d), 0);
    // A device with missing attributes still counts as a stop of the walk; the record just holds
    // what was read before the gap.
    EXPECT_EQ(d.ID, 3);
    EXPECT_STREQ(d.Adress, "1.2.3.4"); // read before the missing "Port"
    // Device 3 has the address but no Port. The missing attribute must not be taken for port 0.
    EXPECT_FALSE(file.FindDeviceEx("1.2.3.4", 0));
    EXPECT_TRUE(file.FindDeviceEx("1.2.3.4", 80));
    // Removal passes over the incomplete device too, although the walk shows it.
    EXPECT_EQ(file.RemoveDevice(3), -1);
    // 99 is a marker: when the counter has no number, the caller's variable has to stay as it was.
    int next = 99;
    EXPECT_EQ(file.GetGlobalID(next), XmlFile::kMissingNumber);
    EXPECT_EQ(next, 99);
    DEVICE_INFO added = device(0, "5.6.7.8", 1, 0);
    EXPECT_TRUE(file.AddDevice(added)); // the mutex was released on the error path
}

TEST_F(XmlFilesTest, WriterSavesOnceOnTheThirtiethChangedPass)
{
    XMLDeviceInfo file;
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    EXPECT_EQ(file.SaveCheck(), 1); // nothing changed
    DEVICE_INFO d = device(0, "1.1.1.1", 1, 0);
    file.AddDevice(d);
    for (int pass = 1; pass < 10; ++pass)
        EXPECT_EQ(file.SaveCheck(), 1);
    // A second change after nine passes must not restart the count. Nine passes before it and
    // twenty after it make 29 without a write, so the next one is the thirtieth.
    DEVICE_INFO e = device(0, "2.2.2.2", 2, 0);
    file.AddDevice(e);
    for (int pass = 10; pass < 30; ++pass)
        ASSERT_EQ(file.SaveCheck(), 1) << pass;
    EXPECT_FALSE(QFile::exists(path("data.xml")));
    EXPECT_EQ(file.SaveCheck(), 0); // the 30th pass writes
    EXPECT_TRUE(QFile::exists(path("data.xml")));
    EXPECT_FALSE(file.IsChanged());

    // SaveSoon makes the very next pass write, even with no change pending. That pass still
    // returns 1, so the file has to be checked to see that it wrote.
    file.SaveSoon();
    QFile::remove(path("data.xml"));
    EXPECT_EQ(file.SaveCheck(), 1);
    EXPECT_TRUE(QFile::exists(path("data.xml")));
}

TEST_F(XmlFilesTest, ModifyDeviceWritesAtOnce)
{
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    DEVICE_INFO d = device(0, "1.1.1.1", 1, 0);
    file.AddDevice(d);
    EXPECT_TRUE(file.IsChanged());
    qstrncpy(d.DevName, "Renamed", sizeof d.DevName);
    ASSERT_TRUE(file.ModifyDevice(d.ID, d));
    // The flag set by AddDevice is cleared because ModifyDevice saves the whole document before it
    // returns, with no writer pass in between.
    EXPECT_FALSE(file.IsChanged());
    EXPECT_TRUE(ReadFile(path("data.xml")).contains("DevName=\"Renamed\""));
    EXPECT_FALSE(file.ModifyDevice(42, d));
}

TEST_F(XmlFilesTest, SavingWhileAnotherThreadEditsNeverWritesATornFile)
{
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    DEVICE_INFO first = device(0, "10.0.0.0", 1, 0);
    file.AddDevice(first);
    // Puts a complete file in place before the reader starts, so its first read has something to
    // parse.
    ASSERT_EQ(file.Save(), 0);

    // Both values are used from several threads at once, so they have to be atomic.
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread saver(
        [&]
        {
            while (!done)
                file.Save();
        });
    std::thread reader(
        [&]
        {
            while (!done)
            {
                // An emptied document is written as an empty file; anything else must parse whole.
                const QByteArray bytes = ReadFile(path("data.xml"));
                TiXmlDocument doc;
                doc.Parse(bytes.constData(), nullptr, TIXML_ENCODING_UTF8);
                if (!bytes.isEmpty() && doc.Error())
                    ++bad;
            }
        });
    for (int i = 1; i <= 300; ++i)
    {
        DEVICE_INFO d = device(0, "10.0.0.1", i, 0);
        file.AddDevice(d);
        // Every third device is removed right after it was added, so the document shrinks as well
        // as grows while it is being saved.
        if (i % 3 == 0)
            file.RemoveDevice(d.ID);
        // Empties the document halfway through, with the saver still running. The edits go on
        // afterwards, and the path must survive for the final Save.
        if (i == 150)
            file.Close();
    }
    // Has to come before the joins, since both threads loop until they see it.
    done = true;
    saver.join();
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    ASSERT_EQ(file.Save(), 0);
    TiXmlDocument doc;
    EXPECT_EQ(XmlFile::Load(doc, u8(path("data.xml")).constData(), XmlFile::kDeviceTree), 0);
}

// The writer sleeps while the document is unchanged; a change wakes it, and the pass a second later
// writes it.
TEST_F(XmlFilesTest, WriterThreadSleepsUntilAChangeSavesSoonAndStops)
{
    XMLDeviceInfo file;
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    file.StartSaveThread();
    for (const RestVerdict& v : WatchAtRest({{"writer", [&] { return file.WriterWakes(); }}}, kRestWatchMs))
        EXPECT_LE(v.timedWakes, v.allowed) << v.name << " woke with nothing to write";
    // Taken after the rest period, so the comparison below sees only the wakes caused by the
    // change.
    const WakeCount::Counts before = file.WriterWakes();
    DEVICE_INFO d = device(0, "1.1.1.1", 1, 0);
    file.AddDevice(d);
    // Without this the writer would hold the change back for thirty passes, as
    // WriterSavesOnceOnTheThirtiethChangedPass shows, and the ten-second deadline would run out.
    file.SaveSoon();
    QDeadlineTimer deadline(10000);
    while (file.IsChanged() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_FALSE(file.IsChanged());
    EXPECT_TRUE(QFile::exists(path("data.xml")));
    // The change woke it; the second it then waits is the one timed wake of its pass.
    EXPECT_TRUE(WokenByCall(before, file.WriterWakes()));
    EXPECT_EQ(file.StopSaveThread(), 0);
    EXPECT_FALSE(file.isRunning());
}

struct IntCase
{
    const char* text;
    qint32 value;
};
class ReadIntTest : public ::testing::TestWithParam<IntCase>
{
};

TEST_P(ReadIntTest, PlainDecimalConversion)
{
    TiXmlElement e("E");
    e.SetAttribute("v", GetParam().text);
    // A marker that none of the cases expects, so a ReadInt that reports success without storing a
    // value is noticed.
    qint32 out = 12345;
    ASSERT_TRUE(XmlFile::ReadInt(&e, "v", out));
    EXPECT_EQ(out, GetParam().value);
}

// Digits are read up to the first other character, so "12abc" gives 12, and text that starts with
// no number gives 0 but still counts as read. Large values keep their low 32 bits: 4294967295 is
// 2^32 - 1, all ones, which is -1 as a qint32, and 2^64 - 1 ends the same way.
INSTANTIATE_TEST_SUITE_P(Values, ReadIntTest,
                         ::testing::Values(IntCase{"42", 42}, IntCase{"-7", -7}, IntCase{"4294967295", -1},
                                           IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"", 0},
                                           IntCase{"18446744073709551615", -1}));

TEST_F(XmlFilesTest, SkeletonWithoutDevicesStillReadsAsADeviceFile)
{
    XMLDeviceInfo file;
    ASSERT_TRUE(file.SetFilePath(u8(path("data.xml")).constData()));
    DEVICE_INFO d = device(7, "10.0.0.7", 80, 0);
    ASSERT_TRUE(file.AddDevice(d));
    file.ResetToSkeleton();
    ASSERT_EQ(file.Save(), 0);
    const QByteArray text = ReadFile(path("data.xml"));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID="))
        << text.constData();
    EXPECT_TRUE(text.contains("<DeviceInfo")) << text.constData();
    // The trailing space matters: it matches a Device element but not the DeviceInfo section,
    // which must still be there.
    EXPECT_FALSE(text.contains("<Device ")) << text.constData();
    XMLDeviceInfo back;
    // A file without devices loads successfully; only the walk reports that there is nothing to
    // return.
    ASSERT_EQ(back.Load(u8(path("data.xml")).constData()), 0);
    DEVICE_INFO out;
    EXPECT_NE(back.FirstDevice(out), 0);
}

TEST_F(XmlFilesTest, CopiedDocumentIsIndependentOfItsSource)
{
    // Declared outside the block so that it outlives its source: the checks after the block would
    // fail if the copy still used nodes owned by the source.
    XMLDeviceInfo copy;
    {
        XMLDeviceInfo source;
        ASSERT_TRUE(source.SetFilePath(u8(path("data.xml")).constData()));
        DEVICE_INFO a = device(3, "10.0.0.3", 80, 0);
        ASSERT_TRUE(source.AddDevice(a));
        ASSERT_EQ(copy.CopyFrom(source), 0);
        DEVICE_INFO b = device(4, "10.0.0.4", 80, 0);
        ASSERT_TRUE(source.AddDevice(b)); // after the copy: not in it
        EXPECT_EQ(copy.FilePath(), source.FilePath());
    }
    DEVICE_INFO out;
    ASSERT_EQ(copy.FirstDevice(out), 0);
    EXPECT_EQ(out.ID, 3);
    EXPECT_NE(copy.NextDevice(out), 0);
    // The path came over with the copy, so no SetFilePath is needed. The source was not saved, so
    // the file read below can only come from this call.
    EXPECT_EQ(copy.Save(), 0);
    EXPECT_TRUE(ReadFile(path("data.xml")).contains("<Device ID=\"3\""));
}
