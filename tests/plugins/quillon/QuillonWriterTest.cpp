// The download writers and the A-law expansion, on their own.
#include "ALawDecoder.h"
#include "CAVIConver.h"
#include "CFileNoConvert.h"
#include "QuillonLog.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

TEST(QuillonALaw, ExpandsByTheG711Table)
{
    EXPECT_EQ(ALawDecoder::Expand(0xD5), 8);
    EXPECT_EQ(ALawDecoder::Expand(0x55), -8);
    EXPECT_EQ(ALawDecoder::Expand(0xAA), 32256);
    EXPECT_EQ(ALawDecoder::Expand(0x2A), -32256);
    EXPECT_EQ(ALawDecoder::Expand(0x80), 5504);
    const uint8_t in[3] = {0xD5, 0x55, 0xAA};
    int16_t out[3] = {};
    int bytes = 0;
    EXPECT_EQ(ALawDecoder::Decode(in, out, 3, &bytes), 1);
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(out[2], 32256);
}

TEST(QuillonPlainWriter, WritesOnlyWhileOpenAndFlushesEveryFortiethWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("new/folder/clip.h264").toStdString();
    CFileNoConvert writer;
    int written = -5;
    EXPECT_EQ(writer.inputData("abc", 3, &written), -1);
    EXPECT_EQ(written, 0);
    ASSERT_EQ(writer.open(path.c_str(), false), 0);
    const QString file = QString::fromStdString(path);
    for (int i = 1; i < CFileNoConvert::kFlushEvery; ++i)
        ASSERT_EQ(writer.inputData("0123456789", 10, &written), 0);
    EXPECT_EQ(written, 10);
    EXPECT_EQ(QFileInfo(file).size(), 0); // still in the writer's buffer
    ASSERT_EQ(writer.inputData("0123456789", 10, &written), 0);
    EXPECT_EQ(QFileInfo(file).size(), 10 * CFileNoConvert::kFlushEvery);
    STREAM_FRAME frame{};
    frame.data = "xy";
    frame.length = 2;
    EXPECT_EQ(writer.writeFrame("ab", 2, 0, 0, 0, &frame), 0);
    EXPECT_EQ(writer.close(), 0);
    EXPECT_EQ(QFileInfo(file).size(), 10 * CFileNoConvert::kFlushEvery + 4);
    EXPECT_EQ(writer.inputData("abc", 3, &written), -1);
    EXPECT_EQ(QFileInfo(file).size(), 10 * CFileNoConvert::kFlushEvery + 4);
}

TEST(QuillonAviWriter, RefusesToOpenWithoutTheParserLibraryBesideIt)
{
    // This test program's folder holds no stream parser library.
    QTemporaryDir dir;
    CAVIConver writer;
    EXPECT_EQ(writer.open(dir.filePath("a.avi").toUtf8().constData(), true), -2);
    STREAM_FRAME frame{};
    frame.frameKind = STREAM_FRAME_VIDEO;
    EXPECT_EQ(writer.writeFrame("x", 1, 16, 16, 25, &frame), -1);
}

Q_LOGGING_CATEGORY(lcQuillon, "vistrel.plugin.quillon")
