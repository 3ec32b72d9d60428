// Decode channels and their pool without a play library: render targets, frame hand-over, the
// pool's ports and the throttled decode-password reports; and the names of recorded files.
#include "CAppContext.h"
#include "CDecodeChannelPool.h"
#include "CDecodeSoftChannel.h"
#include "CRealPlayChannel.h"
#include "CRenderTarget.h"
#include "MediaFileNames.h"
#include "MediaTestEnv.h"
#include "NewPlayer.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> Frame(int width, int height, uint8_t luma)
{
    std::vector<uint8_t> f(size_t(width) * height * 3 / 2, 128);
    std::fill(f.begin(), f.begin() + ptrdiff_t(width) * height, luma);
    return f;
}

void DrainUiQueue()
{
    AppMessage m;
    while (CAppContext::GetInstance()->TakeFirstMessage(m) == 0)
    {
    }
}
} // namespace

TEST(DecodeChannel, RenderTargetsAreCountedOncePerPane)
{
    const int baseline = CRenderTarget::LiveCount();
    {
        CDecodeSoftChannel channel(3);
        PaneSurface a, b;
        channel.AddRenderTarget(&a, 0);
        channel.AddRenderTarget(&a, 0);
        channel.AddRenderTarget(&b, 0);
        EXPECT_EQ(channel.GetRenderTargetCount(), 2) << "a pane attached twice counts once";
        EXPECT_TRUE(channel.HasRenderTarget(&b));
        PaneSurface stranger;
        EXPECT_EQ(channel.RemoveRenderTarget(&stranger, 0), 2) << "an unknown pane leaves the count";
        EXPECT_EQ(channel.RemoveRenderTarget(&a, 0), 1);
        EXPECT_FALSE(channel.HasRenderTarget(&a));
        channel.RemoveAllRenderTargets();
        EXPECT_EQ(channel.GetRenderTargetCount(), 0);
        ASSERT_TRUE(WaitFor([&] { return CRenderTarget::LiveCount() == baseline; }))
            << "every render target goes once the display manager has let it go";
    }
}

// The picture size fixes the frame length: a longer buffer is handed over with that length, a
// shorter one would be read past its end and is dropped.
TEST(DecodeChannel, FramesShorterThanThePictureAreDropped)
{
    CDecodeSoftChannel channel(4);
    PaneSurface pane;
    channel.AddRenderTarget(&pane, 0);
    ASSERT_TRUE(WaitFor([&] { return !pane.images.isEmpty(); })) << "the display object starts";
    const int before = pane.Pictures();

    auto frame = Frame(176, 144, 40);
    const int length = int(frame.size());
    EXPECT_EQ(channel.DeliverFrame(frame.data(), length - 1, 176, 144), 0);
    frame.resize(frame.size() + 4096, 0);
    EXPECT_EQ(channel.DeliverFrame(frame.data(), int(frame.size()), 176, 144), 1);
    CDecodeChannel::DecodedFrameCallback(4, frame.data(), length, 176, 144, PLAYAPI_FRAME_I420, 0, nullptr);
    EXPECT_EQ(channel.DeliverFrame(nullptr, length, 176, 144), 0);
    EXPECT_EQ(channel.DeliverFrame(frame.data(), length, 0, 144), 0);
    ASSERT_TRUE(WaitFor([&] { return pane.Pictures() == before + 1; }));
    channel.RemoveAllRenderTargets();
}

TEST(DecodeChannel, WithoutPlayLibraryEveryCallFails)
{
    CDecodeSoftChannel channel(5);
    EXPECT_FALSE(channel.OpenStream(7, true));
    EXPECT_EQ(channel.DecodeType(), 7) << "the kind is stored even when nothing opens";
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_TRUE(channel.CloseStream()) << "closing a closed stream succeeds without a call";
    EXPECT_FALSE(channel.StartPlay(0));
    EXPECT_FALSE(channel.InputData(reinterpret_cast<const uint8_t*>("x"), 1, 2));
    EXPECT_EQ(channel.GetVolume(), 0);
    EXPECT_EQ(channel.GetPlayPos(), 0.0f);
    EXPECT_FALSE(channel.CloseFile());
    EXPECT_FALSE(channel.IsOpen());
    const QString tooLong =
        QStringLiteral("/tmp/") + QString(300, QLatin1Char('a')) + QStringLiteral(".h264");
    EXPECT_FALSE(channel.OpenFile(0, tooLong)) << "a path that does not fit its buffer is refused";
}

struct FileKeyCase
{
    const char* path;
    int key;
    bool avi;
};

class FileKey : public ::testing::TestWithParam<FileKeyCase>
{
};

TEST_P(FileKey, FirstFieldOfTheNameIsTheDeviceTypeKey)
{
    bool avi = false;
    EXPECT_EQ(CDecodeSoftChannel::FileKeyOfPath(QString::fromUtf8(GetParam().path), &avi), GetParam().key);
    EXPECT_EQ(avi, GetParam().avi);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileKey,
    ::testing::Values(FileKeyCase{"/r/05_Gate_2_20240101_120000.h264", 5, false},
                      FileKeyCase{"/r/12_x.h264", 12, false}, FileKeyCase{"/r/05_Gate_2.avi", 0, true},
                      FileKeyCase{"/r/05_Gate_2.AVI", 5, false}, FileKeyCase{"/r/Gate.h264", 0, false},
                      FileKeyCase{"/r/17", 17, false}, FileKeyCase{"/r_9/abc_1.h264", 0, false},
                      FileKeyCase{".avi", 0, false}));

TEST(DecodeChannel, StreamFilesAreTheRecordingsWithTheirHeader)
{
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& head, int size)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray data = head;
        data.resize(size, '\0');
        f.write(data);
        return f.fileName();
    };
    EXPECT_TRUE(CDecodeSoftChannel::IsStreamFile(write("a.h264", "264DV", 1037)));
    EXPECT_FALSE(CDecodeSoftChannel::IsStreamFile(write("b.h264", "264DV", 1036))) << "header only";
    EXPECT_FALSE(CDecodeSoftChannel::IsStreamFile(write("c.h264", "RIFF0", 5000)));
    EXPECT_FALSE(CDecodeSoftChannel::IsStreamFile(dir.filePath(QStringLiteral("missing"))));
}

TEST(DecodeChannelPool, PortsAndChannels)
{
    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    EXPECT_FALSE(pool->CreateChannels(91));
    EXPECT_EQ(pool->GetChannel(0), nullptr) << "nothing created by a refused count";
    ASSERT_TRUE(pool->CreateChannels(90));
    EXPECT_EQ(pool->GetChannel(90), nullptr);
    EXPECT_EQ(pool->GetChannel(-1), nullptr);
    ASSERT_NE(pool->GetChannel(89), nullptr);
    EXPECT_EQ(pool->GetChannel(77)->Port(), 77);

    int port = -1;
    ASSERT_EQ(pool->FindFreePort(port), 0);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(pool->FindFreePort(port), 0) << "a port is not taken by finding it";
    EXPECT_EQ(port, 0);
    for (int p = 0; p < 64; ++p)
        pool->SetPortState(p, 0);
    EXPECT_EQ(pool->FindFreePort(port), -1) << "never a port above 63";
    pool->SetPortState(40, 1);
    ASSERT_EQ(pool->FindFreePort(port), 0);
    EXPECT_EQ(port, 40);

    // Release with a pane still attached: the channel is detached before it goes.
    PaneSurface pane;
    const int baseline = CRenderTarget::LiveCount();
    pool->GetChannel(2)->AddRenderTarget(&pane, 0);
    CDecodeChannelPool::ReleaseInstance();
    EXPECT_TRUE(WaitFor([&] { return CRenderTarget::LiveCount() == baseline; }));
    EXPECT_TRUE(CDecodeChannelPool::GetInstance()->IsPortFree(0)) << "a new pool starts with every port free";
    CDecodeChannelPool::ReleaseInstance();
}

struct ReportCase
{
    int port;
    int code;
    int atSecond;
    bool posted;
};

// Code 7 on port 3 is reported once within ten seconds, again from the eleventh; another code
// or another port is reported at once.
TEST(DecodeChannelPool, DecodePasswordReportsAreThrottledPerPortAndCode)
{
    const ReportCase cases[] = {
        {3, 7, 0, true},  {3, 7, 5, false}, {3, 7, 10, false}, {3, 7, 11, true},
        {3, 8, 12, true}, {4, 8, 12, true}, {4, 8, 13, false}, {90, 1, 0, false},
    };
    DrainUiQueue();
    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    const qint64 t = 1700000000;
    for (const ReportCase& c : cases)
        EXPECT_EQ(pool->ReportDecodeError(c.port, c.code, t + c.atSecond), c.posted)
            << "port " << c.port << " code " << c.code << " at +" << c.atSecond;
    AppMessage m;
    ASSERT_EQ(CAppContext::GetInstance()->TakeFirstMessage(m), 0);
    EXPECT_EQ(m.nCode, UI_DECODE_ERROR);
    EXPECT_EQ(m.nKind, MSG_KIND_NOTIFY);
    EXPECT_EQ(m.nParam1, 3);
    EXPECT_EQ(m.nDeviceId, 7);
    int more = 0;
    while (CAppContext::GetInstance()->TakeFirstMessage(m) == 0)
        ++more;
    EXPECT_EQ(more, 3);
    CDecodeChannelPool::ReleaseInstance();
}

TEST(MediaFileNames, RecordNamesKeepTheirShapeAndLoseSeparators)
{
    const qint64 when = QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15)).toSecsSinceEpoch();
    EXPECT_EQ(CRealPlayChannel::RecordFileName(3, QStringLiteral("Gate"), 1, when, 0),
              QStringLiteral("03_Gate_2_20240105_093015.h264"));
    EXPECT_EQ(CRealPlayChannel::RecordFileName(12, QStringLiteral("Hof Süd 2"), 0, when, 1),
              QStringLiteral("12_Hof Süd 2_1_20240105_093015.avi"))
        << "spaces and letters of any script stay";
    EXPECT_EQ(CRealPlayChannel::RecordFileName(1, QStringLiteral("../a/b:c*?\"<>|\\"), 0, when, 0),
              QStringLiteral("01_.._a_b_c________1_20240105_093015.h264"));
}

// A recording's name gives back its device key, the device as written, the channel and the start:
// the device part may itself hold "_" and digits.
TEST(MediaFileNames, RecordNamesReadBackWhatMadeThem)
{
    const qint64 when = QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15)).toSecsSinceEpoch();
    struct Case
    {
        int fac;
        const char* device;
        int channel;
        int type;
        const char* inName;
    } cases[] = {
        {3, "Gate", 1, 0, "Gate"},
        {1, "Yard_2", 2, 1, "Yard_2"},
        {0, "Hof Süd 2_1", 0, 0, "Hof Süd 2_1"},
        {9, "a/b:c", 255, 1, "a_b_c"},
        {1, "", 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        const QString name =
            CRealPlayChannel::RecordFileName(c.fac, QString::fromUtf8(c.device), c.channel, when, c.type);
        LiveRecordName parts;
        ASSERT_TRUE(ParseLiveRecordFileName(name, parts)) << name.toStdString();
        EXPECT_EQ(parts.fac, c.fac) << name.toStdString();
        EXPECT_EQ(parts.device, QString::fromUtf8(c.inName)) << name.toStdString();
        EXPECT_EQ(parts.channel, c.channel) << name.toStdString();
        EXPECT_EQ(parts.startSecs, when) << name.toStdString();
        EXPECT_EQ(parts.avi, c.type == 1) << name.toStdString();
    }
    // A recording that began in the second of its channel's last one is numbered apart from it.
    LiveRecordName parts;
    ASSERT_TRUE(ParseLiveRecordFileName(QStringLiteral("03_Gate_2_20240105_093015_2.h264"), parts));
    EXPECT_EQ(parts.device, QStringLiteral("Gate"));
    EXPECT_EQ(parts.channel, 1);
    EXPECT_EQ(parts.startSecs, when);
}

// A stored name as a part of a file name: what no file name may hold, and every character that
// never shows as itself (a line break, a mark that turns "exe.txt" into "txt.exe", one that takes no
// room), become "_"; letters of any script, either direction, stay, each with at most three marks
// stacked on it. A part made so is made so again.
TEST(MediaFileNames, NamePartKeepsOnlyWhatShows)
{
    const struct
    {
        QString name;
        QString part;
    } cases[] = {
        {QStringLiteral("TAB\u202Eexe.txt\u2028LS"), QStringLiteral("TAB_exe.txt_LS")},
        {QStringLiteral("a\u2029b\u0085c\nd\u007fe"), QStringLiteral("a_b_c_d_e")},
        {QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De"), QStringLiteral("a_b_c_d_e")},
        {QStringLiteral("a\u2066b\u2067c\u2068d\u2069e"), QStringLiteral("a_b_c_d_e")},
        {QStringLiteral("a\u200Eb\u200Fc\u061Cd"), QStringLiteral("a_b_c_d")},
        {QStringLiteral("\uFEFFGa\uFEFFte\u200B"), QStringLiteral("_Ga_te_")},
        // A letter keeps at most three marks, whatever stands between them, in either plane.
        {QStringLiteral("e") + QString(29, QChar(0x0301)) + QStringLiteral(" x"),
         QStringLiteral("e") + QString(3, QChar(0x0301)) + QStringLiteral(" x")},
        {QStringLiteral("a\u0301\u200D\u0301\u200C\u0301\u0301b\u0301"),
         QStringLiteral("a\u0301\u200D\u0301\u200C\u0301b\u0301")},
        {QStringLiteral("a\U0001D167\U0001D167\U0001D167\U0001D167"),
         QStringLiteral("a\U0001D167\U0001D167\U0001D167")},
        {QString(5, QChar(0x0301)) + QStringLiteral("\u200Fa\u0301"),
         QString(3, QChar(0x0301)) + QStringLiteral("_a\u0301")},
        // Letters that carry two or three marks keep them all.
        {QStringLiteral("Vie\u0323\u0302t \u05E9\u05BC\u05C1\u05B8"),
         QStringLiteral("Vie\u0323\u0302t \u05E9\u05BC\u05C1\u05B8")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
        {QStringLiteral("Hof S\u00fcd \u05D1\u05D9\u05EA \u0645\u200D\u0631"),
         QStringLiteral("Hof S\u00fcd \u05D1\u05D9\u05EA \u0645\u200D\u0631")},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FileNameSafe(c.name), c.part) << c.name.toStdString();
        EXPECT_EQ(FileNameSafe(c.part), c.part) << c.name.toStdString();
        // A recording's name carries the part as it is made here.
        const QString recording = LiveRecordFileName(3, c.name, 0, 1704443415, 0);
        EXPECT_TRUE(recording.startsWith(QStringLiteral("03_") + c.part + QLatin1Char('_')))
            << recording.toStdString();
    }
}

// Files of other shapes in the same folders are not taken for recordings.
TEST(MediaFileNames, OtherNamesAreNoRecordings)
{
    for (const char* name : {
             "03_Gate_2_20240105_093015.h264.part",
             "03_Gate_2_20240105_093015_1.h264", // numbers start at 2
             "03_Gate_2_20240105_093015_02.h264",
             "03_Gate_2_20240105_093015_1001.h264",
             "3_Gate_2_20240105_093015.h264",    // key of one digit
             "Gate_2_20240105_093015.h264",      // no key
             "03_Gate_0_20240105_093015.h264",   // channel 0
             "03_Gate_257_20240105_093015.h264", // past the channels of a device
             "03_Gate_2_20241305_093015.h264",   // month 13
             "03_Gate_2_20240230_093015.h264",   // 30 February
             "03_Gate_2_20240105_250000.h264",   // hour 25
             "03_Gate_2_20240105_093015.H264",
             "03_Gate_2_20240105_093015.jpg",
             "03_Gate_2_20240105_093015.h264\n",
             "12_Net_Gate_2_0_StartTime_20240105_093015.h264", // a clip of a playback pane
             "1_Local_WndNo_5_StartTime_20240301_080509.avi",
             "[RealCapture][Gate_2]20240105_093015.jpg",
         })
    {
        LiveRecordName parts;
        EXPECT_FALSE(ParseLiveRecordFileName(QString::fromUtf8(name), parts)) << name;
    }
}

TEST(MediaFileNames, PathBuffersRefuseWhatDoesNotFit)
{
    char buffer[kMediaPathBytes];
    EXPECT_TRUE(CopyPathBuffer(QString(255, QLatin1Char('a')), buffer));
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_FALSE(CopyPathBuffer(QString(256, QLatin1Char('a')), buffer));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_FALSE(CopyPathBuffer(QString(128, QChar(0x00fc)), buffer)) << "256 bytes of UTF-8";
    EXPECT_FALSE(CopyPathBuffer(QString(), buffer));
}

// A name already on the disk, a file or a link to nowhere, is never written over: the next number
// before the extension is taken; a folder that cannot hold the file gives no name at all.
TEST(MediaFileNames, FreshFilesNeverReplaceOnesThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("[RealCapture][Gate_1]20240105_093015.jpg"));
    EXPECT_EQ(CreateFreshFile(plain), plain);
    QFile first(plain);
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.write("first");
    first.close();
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")),
                            dir.filePath(QStringLiteral("[RealCapture][Gate_1]20240105_093015_2.jpg"))));
    EXPECT_EQ(CreateFreshFile(plain),
              dir.filePath(QStringLiteral("[RealCapture][Gate_1]20240105_093015_3.jpg")));
    EXPECT_EQ(CreateFreshFile(plain),
              dir.filePath(QStringLiteral("[RealCapture][Gate_1]20240105_093015_4.jpg")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere"))));
    EXPECT_EQ(CreateFreshFile(dir.filePath(QStringLiteral("no.folder/a"))), QString());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
