// A recording whose file cannot take more data: the process's file-size limit stands for a disk
// that fills or fails. The limit holds for every write of the process, so these tests have a
// program of their own; SIGXFSZ is ignored, so the failed write returns EFBIG instead.
#include "FrameSink.h"
#include "PlayApi.h"
#include "RawStreamFile.h"
#include "RecordInfo.h"
#include "TestStream.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t kLiveBuffer = 7680000;
constexpr int32_t kPort = 5;
constexpr int32_t kPlayPort = 6;

// The recording's write error as the play library reports it; -1 when it answers nothing (no port).
int32_t RecordError(int32_t port)
{
    return RecordInfo<int32_t>(port, PLAYAPI_INFO_RECORD_ERROR);
}

// Where the recording file stops being made of whole frames: empty when it ends at the end of its
// last whole frame (chunk, for AVI), else what is wrong and where.
std::string FirstBrokenFrame(const QString& path, int type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "the file does not open";
    const QByteArray all = file.readAll();
    const auto* bytes = reinterpret_cast<const uint8_t*>(all.constData());
    const size_t size = size_t(all.size());
    if (type == PLAYAPI_RECORD_AVI)
    {
        const qsizetype movi = all.indexOf("movi");
        if (movi < 0)
            return "no movi list";
        size_t at = size_t(movi) + 4;
        while (at + 8 <= size)
        {
            uint32_t length = 0;
            std::memcpy(&length, bytes + at + 4, 4);
            const size_t next = at + 8 + length + (length & 1);
            if (next > size)
                return "the chunk at " + std::to_string(at) + " (" + all.mid(qsizetype(at), 4).toStdString() +
                       ") is cut at " + std::to_string(size) + " of " + std::to_string(next);
            at = next;
        }
        return at == size ? std::string() : "a piece of a chunk head at " + std::to_string(at);
    }
    const std::vector<playsdk::rawfile::SeiUnit> units = playsdk::rawfile::FindSeiUnits(bytes, size);
    if (units.empty() || units.back().dataType != KAVO_DATA_VIDEO_FRAME)
        return "the file does not end with a picture";
    for (size_t i = 0; i < units.size(); ++i)
    {
        const playsdk::rawfile::SeiUnit& u = units[i];
        if (u.dataType != KAVO_DATA_VIDEO_FRAME)
            continue;
        Kavo_Frame_Header h{};
        if (u.data.size() < sizeof h)
            return "a short frame header at " + std::to_string(u.start);
        std::memcpy(&h, u.data.data(), sizeof h);
        const size_t end = i + 1 < units.size() ? units[i + 1].start : size;
        if (end - u.end != h.payloadLength)
            return "the picture at " + std::to_string(u.end) + " holds " + std::to_string(end - u.end) +
                   " of its " + std::to_string(h.payloadLength) + " bytes";
    }
    return std::string();
}

uint32_t Read32(const QByteArray& all, qsizetype at)
{
    uint32_t v = 0;
    if (at >= 0 && at + 4 <= all.size())
        std::memcpy(&v, all.constData() + at, 4);
    return v;
}

// Whether an AVI file is whole: its RIFF and movi sizes match the file, and its idx1 index lists
// every chunk of the movi list, in order, where it lies and with its size. Empty when it is, else
// what is wrong.
std::string AviIndexMismatch(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "the file does not open";
    const QByteArray all = file.readAll();
    if (!all.startsWith("RIFF") || Read32(all, 4) != uint32_t(all.size() - 8))
        return "the RIFF size " + std::to_string(Read32(all, 4)) + " is not the file's " +
               std::to_string(all.size() - 8);
    const qsizetype movi = all.indexOf("movi");
    if (movi < 8 || all.mid(movi - 8, 4) != "LIST")
        return "no movi list";
    const qsizetype moviEnd = movi + qsizetype(Read32(all, movi - 4));
    if (moviEnd + 8 > all.size() || all.mid(moviEnd, 4) != "idx1")
        return "the movi list of " + std::to_string(Read32(all, movi - 4)) + " bytes is not followed by idx1";
    struct Chunk
    {
        QByteArray id;
        uint32_t offset;
        uint32_t size;
    };
    std::vector<Chunk> chunks;
    for (qsizetype at = movi + 4; at + 8 <= moviEnd;)
    {
        const QByteArray id = all.mid(at, 4);
        const uint32_t size = Read32(all, at + 4);
        if (id == "00dc" || id == "01wb")
            chunks.push_back({id, uint32_t(at - movi), size});
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    const uint32_t indexBytes = Read32(all, moviEnd + 4);
    if (moviEnd + 8 + qsizetype(indexBytes) != all.size())
        return "idx1 does not end the file";
    if (indexBytes / 16 != chunks.size())
        return "idx1 lists " + std::to_string(indexBytes / 16) + " chunks, the movi list holds " +
               std::to_string(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        const qsizetype entry = moviEnd + 8 + qsizetype(i) * 16;
        if (all.mid(entry, 4) != chunks[i].id || Read32(all, entry + 8) != chunks[i].offset ||
            Read32(all, entry + 12) != chunks[i].size)
            return "idx1 entry " + std::to_string(i) + " is not the chunk at " +
                   std::to_string(chunks[i].offset);
    }
    return std::string();
}

struct LimitCase
{
    int type;
    const char* name;
};

class PlayApiRecordWriteFail : public ::testing::TestWithParam<LimitCase>
{
protected:
    void SetUp() override
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &m_oldLimit), 0);
        TestStreamSpec spec;
        spec.width = 352;
        spec.height = 288;
        spec.frames = 400;
        spec.gop = 25;
        m_blocks = MakeTestStream(spec);
        ASSERT_FALSE(m_blocks.empty());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(
            PlayApi_OpenStreamEx(kPort, kLiveBuffer, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &m_sink));
        ASSERT_TRUE(PlayApi_StartPlay(kPort, 0));
        Feed(0, 1); // the stream header
    }

    void TearDown() override
    {
        LiftLimit();
        PlayApi_StopDataRecord(kPort);
        PlayApi_StopPlay(kPort);
        PlayApi_CloseStream(kPort);
        PlayApi_StopPlay(kPlayPort);
        PlayApi_CloseFile(kPlayPort);
        std::signal(SIGXFSZ, m_oldHandler);
    }

    void Feed(size_t from, size_t to)
    {
        for (size_t i = from; i < to && i < m_blocks.size(); ++i)
            PlayApi_InputData(kPort, m_blocks[i].bytes.data(), int32_t(m_blocks[i].bytes.size()),
                              m_blocks[i].dataType);
    }

    size_t StreamBytes() const
    {
        size_t n = 0;
        for (const TestBlock& b : m_blocks)
            n += b.bytes.size();
        return n;
    }

    bool SetLimit(rlim_t bytes)
    {
        rlimit l = m_oldLimit;
        l.rlim_cur = bytes;
        return setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    void LiftLimit() { setrlimit(RLIMIT_FSIZE, &m_oldLimit); }

    std::vector<TestBlock> m_blocks;
    QTemporaryDir m_dir;
    FrameSink m_sink;
    rlimit m_oldLimit{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace

// The write that crosses the limit is reported with its error number, nothing more is written,
// the file ends with the last frame that reached it whole, and what it holds still plays.
TEST_P(PlayApiRecordWriteFail, ReportsTheFailedWriteAndKeepsWhatWasWritten)
{
    const LimitCase c = GetParam();
    const std::string path = m_dir.filePath(c.name).toStdString();
    m_sink.keepData = false;

    ASSERT_TRUE(PlayApi_StartDataRecord(kPort, path.c_str(), c.type));
    Feed(1, 20);
    EXPECT_EQ(RecordError(kPort), 0) << "the recording writes";

    // The cut comes some hundred pictures later.
    const rlim_t limit = rlim_t(QFileInfo(QString::fromStdString(path)).size()) + rlim_t(StreamBytes() / 4);
    ASSERT_TRUE(SetLimit(limit));
    Feed(20, m_blocks.size() / 2);
    EXPECT_EQ(RecordError(kPort), EFBIG);
    const qint64 atFailure = QFileInfo(QString::fromStdString(path)).size();
    Feed(m_blocks.size() / 2, m_blocks.size());
    EXPECT_EQ(RecordError(kPort), EFBIG) << "the failure stays until the recording stops";
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), atFailure) << "nothing more is written";

    PlayApi_StopDataRecord(kPort);
    LiftLimit();
    const qint64 size = QFileInfo(QString::fromStdString(path)).size();
    EXPECT_LE(size, qint64(limit));
    EXPECT_GT(size, qint64(limit) / 2);
    EXPECT_EQ(FirstBrokenFrame(QString::fromStdString(path), c.type), "")
        << "the file ends with its last whole frame";
    EXPECT_EQ(RecordInfo<int64_t>(kPort, PLAYAPI_INFO_RECORD_BYTES), size) << "what the file holds";

    FrameSink played;
    played.keepData = false;
    ASSERT_TRUE(PlayApi_OpenFileEx(kPlayPort, path.c_str(), nullptr, &FrameSink::OnFrame, &played));
    ASSERT_TRUE(PlayApi_PlayPause(kPlayPort, 1));
    ASSERT_TRUE(PlayApi_StartPlay(kPlayPort, 0));
    ASSERT_TRUE(PlayApi_PlayOneByOneForhead(kPlayPort));
    EXPECT_TRUE(played.WaitFrames(1)) << "the recorded part plays";
}

// A new recording starts with a clean slate; a port that is not open has no recording to ask about.
TEST_P(PlayApiRecordWriteFail, NextRecordingStartsClean)
{
    const LimitCase c = GetParam();
    m_sink.keepData = false;
    ASSERT_TRUE(PlayApi_StartDataRecord(
        kPort, m_dir.filePath(QStringLiteral("a_") + c.name).toUtf8().constData(), c.type));
    Feed(1, 20);
    ASSERT_TRUE(SetLimit(rlim_t(QFileInfo(m_dir.filePath(QStringLiteral("a_") + c.name)).size()) +
                         rlim_t(StreamBytes() / 4)));
    Feed(20, m_blocks.size());
    ASSERT_EQ(RecordError(kPort), EFBIG);
    PlayApi_StopDataRecord(kPort);
    LiftLimit();

    ASSERT_TRUE(PlayApi_StartDataRecord(
        kPort, m_dir.filePath(QStringLiteral("b_") + c.name).toUtf8().constData(), c.type));
    EXPECT_EQ(RecordError(kPort), 0);
    EXPECT_EQ(RecordError(77), -1);
}

INSTANTIATE_TEST_SUITE_P(Types, PlayApiRecordWriteFail,
                         ::testing::Values(LimitCase{PLAYAPI_RECORD_RAW, "01_Gate_1_20240105_093015.h264"},
                                           LimitCase{PLAYAPI_RECORD_AVI, "01_Gate_1_20240105_093015.avi"}),
                         [](const ::testing::TestParamInfo<LimitCase>& info)
                         { return info.param.type == PLAYAPI_RECORD_AVI ? "Avi" : "Raw"; });

// A recording that met a failed write is closed with the index of what its file holds, once the
// disk takes the index: the file is whole, every chunk listed, and it plays from its index.
using PlayApiAviRecordWriteFail = PlayApiRecordWriteFail;
TEST_P(PlayApiAviRecordWriteFail, IsClosedWithTheIndexOfWhatItHolds)
{
    const LimitCase c = GetParam();
    const QString path = m_dir.filePath(c.name);
    m_sink.keepData = false;
    ASSERT_TRUE(PlayApi_StartDataRecord(kPort, path.toUtf8().constData(), c.type));
    Feed(1, 20);
    ASSERT_TRUE(SetLimit(rlim_t(QFileInfo(path).size()) + rlim_t(StreamBytes() / 4)));
    Feed(20, m_blocks.size());
    ASSERT_EQ(RecordError(kPort), EFBIG);
    const qint64 atFailure = QFileInfo(path).size();
    LiftLimit();

    PlayApi_StopDataRecord(kPort);
    EXPECT_GT(QFileInfo(path).size(), atFailure) << "the index was added";
    EXPECT_EQ(AviIndexMismatch(path), "");
    EXPECT_EQ(FirstBrokenFrame(path, c.type), "");
    EXPECT_EQ(RecordInfo<int64_t>(kPort, PLAYAPI_INFO_RECORD_BYTES), QFileInfo(path).size());

    FrameSink played;
    played.keepData = false;
    ASSERT_TRUE(
        PlayApi_OpenFileEx(kPlayPort, path.toUtf8().constData(), nullptr, &FrameSink::OnFrame, &played));
    ASSERT_TRUE(PlayApi_PlayPause(kPlayPort, 1));
    ASSERT_TRUE(PlayApi_StartPlay(kPlayPort, 0));
    ASSERT_TRUE(PlayApi_PlayOneByOneForhead(kPlayPort));
    EXPECT_TRUE(played.WaitFrames(1)) << "the recorded part plays";
}

INSTANTIATE_TEST_SUITE_P(Types, PlayApiAviRecordWriteFail,
                         ::testing::Values(LimitCase{PLAYAPI_RECORD_AVI, "02_Gate_1_20240105_093015.avi"}),
                         [](const ::testing::TestParamInfo<LimitCase>&) { return "Avi"; });
