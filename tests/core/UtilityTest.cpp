/*
 * Checks helpers that parse colon-separated settings, map codes to texts and to other codes,
 * convert times and UTF-8 text, and measure disk room. Many of them answer through reference
 * arguments, so the tests load these with values no answer gives and can then tell an untouched
 * argument from a written one. The disk tests replace the reading of the disk or of the quota
 * through SetDiskSpaceHook and SetQuotaQuery. Both settings outlive the test that makes them, so
 * each such test ends by setting nullptr; otherwise later tests would get its answers.
 */
#include "Utility.h"
#include "tests/common/DiskRoom.h"

#include "device/bus/AppMessage.h"

#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
// The first colon splits and later ones stay in the second part. Without a colon, or with nothing
// before it, the result is -1 and both outputs keep what they held.
TEST(SplitAtColon, Cases)
{
    QString a = QStringLiteral("keep"), b = QStringLiteral("keep");
    EXPECT_EQ(SplitAtColon(QStringLiteral(":only"), a, b), -1);
    EXPECT_EQ(SplitAtColon(QString(), a, b), -1);
    EXPECT_EQ(SplitAtColon(QStringLiteral("none"), a, b), -1);
    EXPECT_EQ(a, QStringLiteral("keep"));
    EXPECT_EQ(b, QStringLiteral("keep"));
    EXPECT_EQ(SplitAtColon(QStringLiteral("one:two:three"), a, b), 0);
    EXPECT_EQ(a, QStringLiteral("one"));
    EXPECT_EQ(b, QStringLiteral("two:three"));
}

// The colour is compared as 0xAARRGGBB, with alpha full in each row, and as the text for a style
// sheet.
struct ColorCase
{
    const char* text;
    QRgb rgb;
    const char* css;
};

class ColorTriple : public ::testing::TestWithParam<ColorCase>
{
};

TEST_P(ColorTriple, ParsesWithDefaults)
{
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(ParseColorTriple(text), GetParam().rgb) << GetParam().text;
    EXPECT_EQ(RgbText(text), QString::fromUtf8(GetParam().css)) << GetParam().text;
}

// Text with no first field or no colon gives the default 10,10,10. A missing third value repeats
// the second, so "5:7" is 5,7,7. A field that is no number counts as 0. A value past 255 keeps its
// low byte: 300 is 256 + 44, hence 0x2C.
INSTANTIATE_TEST_SUITE_P(Cases, ColorTriple,
                         ::testing::Values(ColorCase{"", 0xFF0A0A0A, "rgb(10,10,10);"},
                                           ColorCase{":1:2", 0xFF0A0A0A, "rgb(10,10,10);"},
                                           ColorCase{"255", 0xFF0A0A0A, "rgb(10,10,10);"},
                                           ColorCase{"255:0:0", 0xFFFF0000, "rgb(255,0,0);"},
                                           ColorCase{"300:0:0", 0xFF2C0000, "rgb(44,0,0);"},
                                           ColorCase{"1:2:3", 0xFF010203, "rgb(1,2,3);"},
                                           ColorCase{"5:7", 0xFF050707, "rgb(5,7,7);"},
                                           ColorCase{"x:2:3", 0xFF000203, "rgb(0,2,3);"}));

TEST(ParseBorderSpec, FillsFourOrNothing)
{
    int a = -1, b = -1, c = -1, d = -1;
    // An empty first field leaves all four arguments alone, as in SplitAtColon, so a caller's own
    // defaults survive.
    ParseBorderSpec(QStringLiteral(":1:2:3"), a, b, c, d);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(d, -1);
    ParseBorderSpec(QStringLiteral("1:2:3:4"), a, b, c, d);
    EXPECT_EQ((std::array<int, 4>{a, b, c, d}), (std::array<int, 4>{1, 2, 3, 4}));
    // The last value given fills the sides that are missing: 9 replaces the 3 and 4 left by the
    // call before.
    ParseBorderSpec(QStringLiteral("8:9"), a, b, c, d);
    EXPECT_EQ((std::array<int, 4>{a, b, c, d}), (std::array<int, 4>{8, 9, 9, 9}));
}

struct ResultCase
{
    int code;
    int result;
    int word;
    const char* text;
};

class ResultTextTest : public ::testing::TestWithParam<ResultCase>
{
};

// Without a language file the lookup gives the key itself.
TEST_P(ResultTextTest, PicksKeyByCodeAndWord)
{
    // The word of a case travels in nParam2, apart from the result in nResult.
    AppMessage msg;
    msg.nCode = GetParam().code;
    msg.nResult = GetParam().result;
    msg.nParam2 = GetParam().word;
    EXPECT_EQ(ResultText(msg), QString::fromUtf8(GetParam().text));
}

// For code 3 with result 0 the word decides: 0 is success, -14 an opened camera, and an unlisted
// word such as -4 the unknown error. The rows of codes 14 and 403 differ by the result alone. Code
// 9 gives an empty text, not the unknown error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultTextTest,
    ::testing::Values(ResultCase{3, 0, 0, "Tip.Success!"}, ResultCase{3, 0, -14, "Tip.Camera Is Opened"},
                      ResultCase{3, -1, -3, "Tip.The device is not online!"},
                      ResultCase{3, 0, -4, "Tip.Unknown error!"}, ResultCase{6, 0, -1, "Tip.Rtsp error!"},
                      ResultCase{6, 0, 2, "Tip.Unknown error!"},
                      ResultCase{7, 5, 5, "Tip.Playback or download error!"},
                      ResultCase{14, -2, 0, "Tip.Capture error:Disk full!"},
                      ResultCase{14, -3, 0, "Tip.Capture error:Unknown error!"},
                      ResultCase{403, -9, 0, "Tip.Open file failed!"},
                      ResultCase{403, -1, 0, "Tip.Unknown error!"}, ResultCase{9, -2, -2, ""}));

TEST(CodeMaps, SdkErrorsAlarmKindsAndBackupWords)
{
    // Listed codes have their own value and the rest fall to -1. -11201 lies between two listed
    // codes, so a mapping by range instead of by exact code would fail here.
    const std::pair<int, int> sdk[] = {{0, 0},       {-11204, -13}, {-11202, -12}, {-11200, -11},
                                       {-10005, -5}, {-11201, -1},  {7, -1}};
    for (const auto& [code, expected] : sdk)
    {
        int r = 99;
        MapSdkError(code, r);
        EXPECT_EQ(r, expected) << code;
    }
    // The loop goes one step past each end of the range 1 to 6, where the answer changes from -1
    // to -2.
    for (int code = 0; code <= 7; ++code)
    {
        int r = 99;
        MapSdkError2(code, r);
        EXPECT_EQ(r, (code >= 1 && code <= 6) ? -1 : -2) << code;
    }

    // Indexed by kind. The codes do not rise in step with the kinds (kind 2 is 16, kind 3 is 15),
    // so neither direction can be worked out by adding an offset.
    const int alarmCodes[] = {11, 12, 16, 15};
    for (int kind = 0; kind < 4; ++kind)
    {
        int code = -1;
        StreamTypeToCode(kind, code, true);
        EXPECT_EQ(code, alarmCodes[kind]);
        // The way back takes no flag: the code alone must give the kind it came from.
        int back = -1;
        CodeToStreamType(code, back);
        EXPECT_EQ(back, kind);
    }
    int code = -1;
    StreamTypeToCode(2, code, false);
    EXPECT_EQ(code, -1); // only kinds 0 and 1 without the flag
    // The same kind has another code without the flag: kind 1 is 2 here and 12 with it.
    StreamTypeToCode(1, code, false);
    EXPECT_EQ(code, 2);
    // A code that stands for no kind leaves the argument as it was, so a caller must set it
    // beforehand.
    int kind = 9;
    CodeToStreamType(3, kind);
    EXPECT_EQ(kind, 9);

    // The writer and the parser must agree on each of the five commands. The line feed ends a
    // command, and the parser ignores text that lacks it.
    for (int i = 0; i <= 4; ++i)
    {
        QString text;
        BackupCommandText(i, text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("qprocess::")) && text.endsWith(QLatin1Char('\n')));
        int parsed = -1;
        ParseBackupCommand(text, parsed);
        EXPECT_EQ(parsed, i);
    }
    // 5 is the first number past the commands and must not touch the text.
    QString unchanged = QStringLiteral("x");
    BackupCommandText(5, unchanged);
    EXPECT_EQ(unchanged, QStringLiteral("x"));
    int parsed = 7;
    ParseBackupCommand(QStringLiteral("qprocess::start"), parsed); // no line feed
    EXPECT_EQ(parsed, 7);
}

TEST(TimeFields, RoundTripLocalTime)
{
    // The moment is 6 May 2013, 14:03:20 UTC. It is far enough from the ends of the month that the
    // year and month checked below hold in any time zone.
    const time_t t = 1367849000; // May 2013
    DateFields f;
    TimeToFields(f, t);
    EXPECT_EQ(f.year, 2013);
    EXPECT_EQ(f.month, 5);
    EXPECT_EQ(FieldsToTime(f), static_cast<qint64>(t));
    // The seconds go from 20 to 21, so no other field has to change.
    f.second += 1;
    EXPECT_EQ(FieldsToTime(f), static_cast<qint64>(t) + 1);
}

TEST(DiskQueries, HookAnswersInsteadOfTheFileSystem)
{
    QString asked;
    // The hook keeps a reference to a local of this test, so it must be taken out before the test
    // returns.
    SetDiskSpaceHook(
        [&asked](const QString& path, DiskSpace& space)
        {
            asked = path;
            // The hook fills the sizes even for the path it refuses. The zeros expected further
            // down therefore show that a failed reading is cleared, not just passed on.
            space = DiskRoom::WithRoom(0, 42 * DiskRoom::kGiB);
            return path != QStringLiteral("/gone");
        });
    quint64 amount = 0;
    // The last argument chooses the figure: 0 asks for the whole size in GiB, 1 for the room in
    // MiB.
    EXPECT_TRUE(DiskFree(amount, QStringLiteral("/srv/Überwachung"), 0));
    EXPECT_EQ(amount, 42u);
    EXPECT_EQ(asked, QStringLiteral("/srv/Überwachung"));
    EXPECT_FALSE(DiskFree(amount, QStringLiteral("/gone"), 0));
    EXPECT_EQ(DiskFreeOfPath(QStringLiteral("/gone"), 0), -1);
    // Starts with sizes that are not zero, so that the check after the call proves they were
    // cleared.
    DiskSpace space = DiskRoom::WithRoom(5);
    EXPECT_FALSE(DiskSpaceOf(QStringLiteral("/gone"), space));
    EXPECT_EQ(space.totalBytes + space.freeBytes + space.availableBytes, 0u) << "nothing measured";
    SetDiskSpaceHook(nullptr);
    // With the hook gone the empty path goes to the real reading, which has no folder to measure.
    EXPECT_FALSE(DiskFree(amount, QString(), 0));
}

// The room is what the client's user may write: a disk whose free blocks are mostly the root's
// reserve is short of room for the user, whatever it has free.
TEST(DiskQueries, RoomIsWhatTheUserMayWriteNotTheFreeBlocks)
{
    struct Row
    {
        const char* name;
        quint64 availableBytes;
        quint64 minFreeMb;
        int judged; // DiskFreeOfPath
    };
    // The room must be more than the minimum, both in whole MiB. In the second row 8.5 MiB becomes
    // 8, which is not above 8, so the answer is -2 although the bytes exceed the minimum.
    const Row rows[] = {
        {"more than the minimum", 10 * DiskRoom::kMiB, 8, 0},
        {"the minimum", 8 * DiskRoom::kMiB + DiskRoom::kMiB / 2, 8, -2},
        {"nothing for the user", 0, 1, -2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const DiskSpace disk = DiskRoom::WithRoom(row.availableBytes);
        // The row proves nothing unless the two sizes differ: with equal ones, a reading of the
        // free blocks would pass as well.
        ASSERT_GT(disk.freeBytes, disk.availableBytes);
        SetDiskSpaceHook(
            [disk](const QString&, DiskSpace& space)
            {
                space = disk;
                return true;
            });
        quint64 roomMb = 99;
        ASSERT_TRUE(DiskFree(roomMb, QStringLiteral("/srv/rec"), 1));
        // The shift by 20 divides by the bytes of one MiB and drops the rest.
        EXPECT_EQ(roomMb, row.availableBytes >> 20);
        EXPECT_EQ(DiskFreeOfPath(QStringLiteral("/srv/rec"), row.minFreeMb), row.judged);
    }
    SetDiskSpaceHook(nullptr);
}

TEST(DiskQueries, MeasureTheFileSystemOfThePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    quint64 totalGb = 0, freeMb = 0, other = 7;
    ASSERT_TRUE(DiskFree(totalGb, dir.path(), 0));
    // Nothing on this path exists below the temporary folder. A recording's room must be known
    // before its file is made, so the reading has to come from a folder above that does exist.
    ASSERT_TRUE(DiskFree(freeMb, dir.path() + QStringLiteral("/not/yet/made.h264"), 1));
    // A choice that is neither 0 nor 1 counts as answered, with an amount of 0.
    EXPECT_TRUE(DiskFree(other, dir.path(), 2));
    EXPECT_EQ(other, 0u);
    quint64 none = 5;
    // A failure is told by the return value and also sets the amount to 0, so an old figure is not
    // left behind.
    EXPECT_FALSE(DiskFree(none, QString(), 1));
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(DiskFreeOfPath(QString(), 0), -1);
    // No disk has more room than the largest number, so this gives "too little room" (-2) and not
    // "cannot be measured" (-1).
    EXPECT_EQ(DiskFreeOfPath(dir.path(), std::numeric_limits<quint64>::max()), -2);
    // On a nearly full disk the room may be 0 MiB by the time of the next call, which is not above
    // a minimum of 0. The check is left out there.
    if (freeMb > 1)
    {
        EXPECT_EQ(DiskFreeOfPath(dir.path(), 0), 0);
    }
}

// The real reading is statvfs's of the folder: the blocks available to this user (f_bavail), not
// the free ones (f_bfree), which on an ext4 disk include the root's reserve. The disk may change
// while it is read (other programs write to it): a reading counts once statvfs gives the same
// answer before and after it and the reading agrees with it. A block taken and given back while the
// reading ran leaves the answers around it the same and the reading one block off, so a steady
// reading that disagrees is taken again; one that never agrees is the fault.
TEST(DiskQueries, RealReadingIsWhatStatvfsGivesTheUser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    // The reading is asked for a path not yet made while statvfs is asked for the folder itself,
    // so agreement also shows that the right file system was found.
    const QString inside = dir.filePath(QStringLiteral("not/yet/made.h264"));
    bool steady = false;
    bool agreed = false;
    std::string disagreement;
    for (int attempt = 0; attempt < 1000 && !agreed; ++attempt)
    {
        struct statvfs before = {}, after = {};
        DiskSpace space;
        quint64 roomMb = 0;
        ASSERT_EQ(::statvfs(folder.constData(), &before), 0);
        ASSERT_TRUE(DiskSpaceOf(inside, space));
        ASSERT_TRUE(DiskFree(roomMb, inside, 1));
        ASSERT_EQ(::statvfs(folder.constData(), &after), 0);
        // The disk changed in the meantime, so this attempt says nothing about the reading and
        // does not count as steady.
        if (before.f_bavail != after.f_bavail || before.f_bfree != after.f_bfree)
            continue;
        steady = true;
        // statvfs counts its blocks in units of f_frsize. f_bsize is the preferred transfer size
        // and may differ.
        const quint64 block = before.f_frsize;
        // The count is widened before the multiplication, so that a large disk cannot overflow a
        // narrower type.
        const quint64 available = quint64(before.f_bavail) * block;
        const quint64 free = quint64(before.f_bfree) * block;
        const quint64 total = quint64(before.f_blocks) * block;
        agreed = space.availableBytes == available && space.freeBytes == free && space.totalBytes == total &&
                 roomMb == available >> 20;
        if (!agreed)
            disagreement = "read available " + std::to_string(space.availableBytes) + ", free " +
                           std::to_string(space.freeBytes) + ", total " + std::to_string(space.totalBytes) +
                           ", room " + std::to_string(roomMb) + " MB; statvfs " + std::to_string(available) +
                           ", " + std::to_string(free) + ", " + std::to_string(total) + ", " +
                           std::to_string(available >> 20) + " MB";
    }
    // Kept apart from the check below it, so that a disk too busy to judge is not reported as a
    // wrong reading.
    ASSERT_TRUE(steady) << "the disk never held still for a reading";
    EXPECT_TRUE(agreed) << disagreement;
}

// With a quota on the folder's file system, the room is the least of what the disk and the user's
// quota leave: the lower of the hard and soft limits less what the user holds, nothing once past it.
// The quota is asked for the user the process writes as, on the device its mount names, for the
// real reading as for a disk a test answers.
TEST(DiskQueries, RoomIsTheLeastOfTheDiskAndTheUsersQuota)
{
    struct Row
    {
        const char* name;
        bool hooked; // the disk is a test's (40 MiB available) rather than the real one
        bool quota;  // the user has a quota there
        quint64 hardBytes;
        quint64 softBytes;
        quint64 usedBytes;
        quint64 roomBytes; // 0: the disk's own
    };
    constexpr quint64 kMiB = DiskRoom::kMiB;
    // A limit of 0 means none is set. In the second row the lower limit is 60, less 50 used, which
    // leaves 10. In the fourth, 95 used is past the soft limit of 90, so nothing is left although
    // the hard limit is 100. In the sixth the quota leaves 992, more than the disk's 40, so the
    // disk decides. The rows on the real disk expect 10 MiB or less, so that the quota and not the
    // disk sets the answer.
    const Row rows[] = {
        {"hard limit", false, true, 100 * kMiB, 0, 95 * kMiB, 5 * kMiB},
        {"soft limit below the hard one", false, true, 100 * kMiB, 60 * kMiB, 50 * kMiB, 10 * kMiB},
        {"hard limit below the soft one", false, true, 30 * kMiB, 60 * kMiB, 29 * kMiB, 1 * kMiB},
        {"past the limit", false, true, 100 * kMiB, 90 * kMiB, 95 * kMiB, 0},
        {"test disk under a quota", true, true, 0, 20 * kMiB, 8 * kMiB, 12 * kMiB},
        {"quota beyond the test disk", true, true, 0, 1000 * kMiB, 8 * kMiB, 0},
        {"no limit set", true, true, 0, 0, 8 * kMiB, 0},
        {"no quota", true, false, 0, 0, 0, 0},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The device is looked up independently of the code under test and compared with the one the
    // quota query receives.
    const QByteArray device = QStorageInfo(dir.path()).device();
    ASSERT_FALSE(device.isEmpty());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QByteArray askedDevice;
        quint32 askedUser = 0;
        // The query refers to locals of this pass, so each row sets its own.
        SetQuotaQuery(
            [&](const QByteArray& dev, quint32 uid, QuotaUse& use)
            {
                askedDevice = dev;
                askedUser = uid;
                use.hardLimitBytes = row.hardBytes;
                use.softLimitBytes = row.softBytes;
                use.usedBytes = row.usedBytes;
                return row.quota;
            });
        constexpr quint64 kDiskBytes = 40 * kMiB;
        if (row.hooked)
            SetDiskSpaceHook(
                [](const QString&, DiskSpace& space)
                {
                    space = DiskRoom::WithRoom(kDiskBytes);
                    return true;
                });
        DiskSpace space;
        ASSERT_TRUE(DiskSpaceOf(dir.filePath(QStringLiteral("not/yet/made.h264")), space));
        // Taken out within the pass, so that a row meant for the real disk never meets the test's
        // disk.
        SetDiskSpaceHook(nullptr);
        EXPECT_EQ(askedDevice, device);
        EXPECT_EQ(askedUser, quint32(geteuid()));
        // A room of 0 has two meanings in the table. On the real disk it is the expected result,
        // nothing left; on the test disk it stands for the disk's own 40 MiB.
        if (row.roomBytes > 0 || !row.hooked)
        {
            EXPECT_EQ(space.availableBytes, row.roomBytes);
            EXPECT_GT(space.freeBytes, row.roomBytes) << "the disk's own sizes stay";
        }
        else
            EXPECT_EQ(space.availableBytes, kDiskBytes);
    }
    SetQuotaQuery(nullptr);
}

TEST(DriveOfPath, LetterOrMountPoint)
{
    // A path that begins with a letter and a colon gives that letter in lower case, with either
    // kind of slash after it.
    EXPECT_EQ(DriveOfPath(QStringLiteral("D:\\Record\\a.h264")), QStringLiteral("d"));
    EXPECT_EQ(DriveOfPath(QStringLiteral("c:/x")), QStringLiteral("c"));
    EXPECT_EQ(DriveOfPath(QString()), QString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file and its folder do not exist yet. The mount point found must still be one that the
    // temporary folder lies under.
    const QString drive = DriveOfPath(dir.filePath(QStringLiteral("later/file.h264")));
    EXPECT_FALSE(drive.isEmpty());
    EXPECT_TRUE(dir.path().startsWith(drive)) << drive.toStdString();
}

// The size is what the function is told. The buffer behind it is larger, so that a write past the
// size can be seen.
struct AnsiCase
{
    const char* in;
    size_t size;
    const char* out;
};

class Utf8ToAnsiTest : public ::testing::TestWithParam<AnsiCase>
{
};

TEST_P(Utf8ToAnsiTest, BoundedWholeCharacters)
{
    char buf[16];
    std::memset(buf, 0x7F, sizeof(buf));
    const size_t n = Utf8ToAnsi(GetParam().in, buf, GetParam().size);
    EXPECT_STREQ(buf, GetParam().out);
    EXPECT_EQ(n, std::strlen(GetParam().out));
    // The sizes in the table go up to 8 and the buffer has 16 bytes, so this index is always
    // within it.
    EXPECT_EQ(buf[GetParam().size], 0x7F); // nothing written past the buffer
}

// The size includes the terminator. "a" with a two-byte letter needs 4 bytes, so a size of 3 keeps
// just "a". Bytes that form no character are dropped and the text goes on after them. A character
// past 16 bits loses its upper bits: U+1F600 becomes U+F600, written as ef 98 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToAnsiTest,
    ::testing::Values(AnsiCase{"D:/Rec", 8, "D:/Rec"}, AnsiCase{"caf\xc3\xa9", 8, "caf\xc3\xa9"},
                      AnsiCase{"a\x80"
                               "b",
                               8, "ab"}, // lone continuation byte dropped
                      AnsiCase{"a\xfe\xff"
                               "b",
                               8, "ab"},                               //
                      AnsiCase{"ab\xe2\x82", 8, "ab"},                 // cut short by the terminator
                      AnsiCase{"a\xc3\xa9", 3, "a"},                   // full: no half character
                      AnsiCase{"abcdef", 4, "abc"},                    //
                      AnsiCase{"\xf0\x9f\x98\x80", 8, "\xef\x98\x80"}, // kept to 16 bits as before
                      AnsiCase{"x", 1, ""}));

TEST(Utf8ToAnsi, NullInputGivesEmptyText)
{
    char buf[4] = {'q', 'q', 'q', 'q'};
    // Null input still writes the terminator over the old content, so the buffer can be read as an
    // empty text.
    EXPECT_EQ(Utf8ToAnsi(nullptr, buf, sizeof(buf)), 0u);
    EXPECT_EQ(buf[0], '\0');
    // A size of 0 has no room even for the terminator, so the answer is 0 for text that is not
    // empty.
    EXPECT_EQ(Utf8ToAnsi("abc", buf, 0), 0u);
}
} // namespace
