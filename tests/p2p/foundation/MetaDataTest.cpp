/*
 * Checks a keyed store of typed values, file reading and writing at offsets, and the read options
 * of a media source. The Meta fixture collects debug lines so that tests can compare dumps and
 * look for failed checks. Files builds on it and adds a ten-byte temporary file, in which each
 * digit equals its own offset, so the text read back shows where a read began. The options test
 * needs neither fixture.
 */
#include "p2p/foundation/MetaData.h"
#include "p2p/foundation/FileSource.h"
#include "p2p/foundation/MediaSource.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tarvik;

namespace
{
constexpr uint32_t kKeyWidth = 0x77696474; // 'widt'
constexpr uint32_t kKeyMime = 0x6d696d65;  // 'mime'
constexpr uint32_t kKeyBlob = 0x626c6f62;  // 'blob'
constexpr uint32_t kKeyTiny = 0x74696e79;  // 'tiny'
constexpr uint32_t kKeyCrop = 0x63726f70;  // 'crop'
constexpr uint32_t kTypeRaw = 0x72617720;  // 'raw '

// Has no lock, because the tests here start no threads of their own. A test that logs from another
// thread would need one.
std::vector<std::string> g_lines;
void captureDebug(const char* line)
{
    g_lines.emplace_back(line);
}

class Meta : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines.clear();
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override { p2pposix::setDebugOutputHook(nullptr); }
    // Joins the captured lines, so a search does not depend on which line holds the text or how
    // many came before it.
    std::string all() const
    {
        std::string s;
        for (const std::string& l : g_lines)
            s += l;
        return s;
    }
};

TEST_F(Meta, ValuesReplaceByKeyAndKeepTheirType)
{
    sp<MetaData> meta = new MetaData;
    // The result tells whether the key already had a value: false for the first store, true when
    // 1280 replaces 640.
    EXPECT_FALSE(meta->setInt32(kKeyWidth, 640));
    EXPECT_TRUE(meta->setInt32(kKeyWidth, 1280));
    int32_t width = 0;
    EXPECT_TRUE(meta->findInt32(kKeyWidth, &width));
    EXPECT_EQ(width, 1280);
    int64_t wide = 0;
    // The key exists but holds an int32, and no widening to int64 takes place.
    EXPECT_FALSE(meta->findInt64(kKeyWidth, &wide));
    meta->setCString(kKeyMime, "video/avc");
    const char* mime = nullptr;
    EXPECT_TRUE(meta->findCString(kKeyMime, &mime));
    EXPECT_STREQ(mime, "video/avc");
    meta->setRect(kKeyCrop, 1, 2, 3, 4);
    int32_t l, t, r, b;
    EXPECT_TRUE(meta->findRect(kKeyCrop, &l, &t, &r, &b));
    EXPECT_EQ(l + t + r + b, 10);
    float f;
    meta->setFloat(kKeyTiny, 0.5f);
    EXPECT_TRUE(meta->findFloat(kKeyTiny, &f));
    EXPECT_EQ(f, 0.5f);
    int x;
    void* p = nullptr;
    // Only the address is stored and compared; x is never read, so it needs no value.
    meta->setPointer(kKeyBlob, &x);
    EXPECT_TRUE(meta->findPointer(kKeyBlob, &p));
    EXPECT_EQ(p, &x);
    EXPECT_TRUE(meta->hasData(kKeyBlob));
    EXPECT_TRUE(meta->remove(kKeyBlob));
    // The first call removed the entry, so there is nothing left to remove.
    EXPECT_FALSE(meta->remove(kKeyBlob));
    meta->clear();
    EXPECT_FALSE(meta->hasData(kKeyWidth));
}

TEST_F(Meta, SmallValuesStayInPlaceAndLargeOnesAreCopiedWithTheItem)
{
    sp<MetaData> meta = new MetaData;
    const uint8_t four[] = {1, 2, 3, 4};
    const uint8_t five[] = {1, 2, 3, 4, 5};
    meta->setData(kKeyTiny, kTypeRaw, four, 4);
    meta->setData(kKeyBlob, kTypeRaw, five, 5);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(meta->findData(kKeyBlob, &type, &data, &size));
    EXPECT_EQ(type, kTypeRaw);
    EXPECT_EQ(size, 5u);

    // The copied store must own its values: replacing the four-byte value here with five bytes
    // must leave size 4 and the old bytes in the original.
    sp<MetaData> copy = new MetaData(*meta);
    copy->setData(kKeyTiny, kTypeRaw, five, 5); // the copy changes, the original does not
    const void* copied;
    ASSERT_TRUE(copy->findData(kKeyBlob, &type, &copied, &size));
    // Compares contents and not pointers, because the copy may keep the bytes at another address.
    EXPECT_EQ(std::memcmp(copied, five, 5), 0);
    ASSERT_TRUE(meta->findData(kKeyTiny, &type, &data, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(data, four, 4), 0);
}

TEST_F(Meta, AValueOfTheWrongSizeIsReportedAndNotRead)
{
    sp<MetaData> meta = new MetaData;
    const uint8_t two[] = {9, 9};
    // The type is right but the length is not, so the lookup gets past the type comparison and is
    // stopped by the size check, 2 against 4.
    meta->setData(kKeyWidth, MetaData::TYPE_INT32, two, 2);
    int32_t width = 77;
    EXPECT_FALSE(meta->findInt32(kKeyWidth, &width));
    // The caller's value must survive a failed lookup.
    EXPECT_EQ(width, 77);
    EXPECT_NE(all().find("CHECK_EQ( size,wantedSize) failed: 2 vs. 4"), std::string::npos) << all();
    // Only l is given a value because it is the only one read after the failed call.
    int32_t l = 5, t, r, b;
    meta->setData(kKeyCrop, MetaData::TYPE_RECT, two, 2);
    EXPECT_FALSE(meta->findRect(kKeyCrop, &l, &t, &r, &b));
    EXPECT_EQ(l, 5);
}

TEST_F(Meta, DumpToLogShowsEachValueLastKeyFirst)
{
    sp<MetaData> meta = new MetaData;
    // The keys are deliberately set out of numeric order, so the expected dump shows sorting by
    // key and not by time of insertion.
    meta->setInt32(kKeyWidth, 640);
    meta->setCString(kKeyMime, "video/avc");
    meta->setInt64(kKeyCrop, int64_t(1) << 40);
    const uint8_t raw[] = {0x41, 0x42};
    meta->setData(kKeyBlob, kTypeRaw, raw, 2);
    meta->setData(kKeyTiny, MetaData::TYPE_NONE, raw, 2);
    ::testing::internal::CaptureStdout();
    // Standard output is captured around the call, and its text dropped, to keep the dump out of
    // the test's own output. The checks use the hook's lines.
    meta->dumpToLog();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_lines.size(), 5u);
    // Keys in order: blob, crop, mime, tiny, widt; dumped from the last.
    EXPECT_EQ(g_lines[0], "[MetaData] widt: (int32_t) 640\n");
    EXPECT_EQ(g_lines[1], "[MetaData] tiny: no type, size 2)\n");
    EXPECT_EQ(g_lines[2], "[MetaData] mime: (char*) video/avc\n");
    EXPECT_EQ(g_lines[3], "[MetaData] crop: (int64_t) 1099511627776\n");
    // rfind with position 0 is a prefix test, so the padding and character column after the hex
    // bytes are left open. 1918990112 is kTypeRaw, 0x72617720, in decimal. The hex dump belongs to
    // the same captured line, which keeps the total at five.
    EXPECT_EQ(g_lines[4].rfind("[MetaData] blob: (unknown type 1918990112, size 2)\n00000000:  41 42 ", 0),
              0u)
        << g_lines[4];
}

class Files : public Meta
{
protected:
    void SetUp() override
    {
        Meta::SetUp();
        // mkstemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/p2p-filesource-XXXXXX";
        const int fd = mkstemp(templ);
        ASSERT_GE(fd, 0);
        // Stored before the write is checked: a failed ASSERT leaves SetUp early, and TearDown
        // still needs the name to delete the file.
        path = templ;
        ASSERT_EQ(write(fd, "0123456789", 10), 10);
        close(fd);
    }
    void TearDown() override
    {
        unlink(path.c_str());
        Meta::TearDown();
    }
    std::string path;
};

TEST_F(Files, ReadsStayWithinTheFileAndItsWindow)
{
    sp<FileSource> source = new FileSource(path.c_str());
    ASSERT_EQ(source->initCheck(), NO_ERROR);
    int64_t size = 0;
    EXPECT_EQ(source->getSize(&size), NO_ERROR);
    EXPECT_EQ(size, 10);
    char buf[16] = {};
    // Offset 10 is exactly the end and yields 0 bytes, not an error. Offset 8 has two bytes left,
    // so a request for 4 returns 2.
    EXPECT_EQ(source->readAt(10, buf, 4), 0);
    EXPECT_EQ(source->readAt(8, buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(source->readAt(-1, buf, 4), UNKNOWN_ERROR);

    // A window of 4 bytes from offset 3 covers "3456". Offsets passed to readAt count from the
    // window's start, so 4 is already its end although the file goes on.
    sp<FileSource> window = new FileSource(open(path.c_str(), O_RDONLY), 3, 4);
    EXPECT_EQ(window->readAt(0, buf, 16), 4);
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(window->readAt(4, buf, 1), 0);
    EXPECT_EQ(window->getMIMEType(), String8("application/octet-stream"));
    EXPECT_EQ(window->flags(), 0u);
    EXPECT_EQ(window->reconnectAtOffset(0), ERROR_UNSUPPORTED);

    // A negative start is refused at construction; the object still exists but answers later calls
    // with NO_INIT.
    sp<FileSource> refused = new FileSource(open(path.c_str(), O_RDONLY), -2, 4);
    EXPECT_EQ(refused->initCheck(), NO_INIT);
    EXPECT_EQ(refused->readAt(0, buf, 4), NO_INIT);
    EXPECT_NE(all().find("CHECK_GE( offset,0LL) failed: -2 vs. 0"), std::string::npos) << all();

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The failed open may also print to the console, so both streams are captured and dropped.
    sp<FileSource> missing = new FileSource("/nonexistent/p2p-file");
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing->initCheck(), NO_INIT);
    EXPECT_EQ(missing->getSize(&size), NO_INIT);
    EXPECT_NE(all().find("Failed to open file '/nonexistent/p2p-file'. (No such file or directory)"),
              std::string::npos);
}

TEST_F(Files, WriterCreatesAnOwnerOnlyFileAndWritesAtOffsets)
{
    // A name not used by the fixture, so the writer has to create the file and its mode can be
    // checked. TearDown only deletes path, hence the unlink at the end of the test.
    const std::string out = path + ".out";
    {
        sp<FileWriter> writer = new FileWriter(out.c_str());
        ASSERT_EQ(writer->initCheck(), NO_ERROR);
        // Writes the second half first: the offset given decides the place, not the order of
        // calls, and the result reads "abcd".
        EXPECT_EQ(writer->writeAt(2, "cd", 2), 2);
        EXPECT_EQ(writer->writeAt(0, "ab", 2), 2);
        EXPECT_EQ(writer->writeAt(-1, "x", 1), UNKNOWN_ERROR);
    }
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    sp<FileSource> back = new FileSource(out.c_str());
    char buf[4];
    EXPECT_EQ(back->readAt(0, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    {
        // With a base offset of 4, writing at 0 lands on byte 4, straight after "abcd", and the
        // file grows to 5 bytes.
        sp<FileWriter> appended = new FileWriter(open(out.c_str(), O_RDWR), 4);
        EXPECT_EQ(appended->writeAt(0, "e", 1), 1);
        // The negative base is refused, so "z" is never written and the size checked below stays
        // 5.
        sp<FileWriter> refused = new FileWriter(open(out.c_str(), O_RDWR), -4);
        EXPECT_EQ(refused->writeAt(0, "z", 1), NO_INIT);
    }
    sp<FileSource> again = new FileSource(out.c_str());
    int64_t size = 0;
    again->getSize(&size);
    EXPECT_EQ(size, 5);
    unlink(out.c_str());
}

TEST(MediaSourceOptions, SeekLatenessAndBlocking)
{
    MediaSource::ReadOptions options;
    int64_t time = 5;
    MediaSource::ReadOptions::SeekMode mode;
    EXPECT_FALSE(options.getSeekTo(&time, &mode));
    // Even without a seek request the time is written, turning the initial 5 into 0.
    EXPECT_EQ(time, 0);
    options.setSeekTo(1000, MediaSource::ReadOptions::SEEK_CLOSEST);
    EXPECT_TRUE(options.getSeekTo(&time, &mode));
    EXPECT_EQ(time, 1000);
    EXPECT_EQ(mode, MediaSource::ReadOptions::SEEK_CLOSEST);
    options.clearSeekTo();
    EXPECT_FALSE(options.getSeekTo(&time, &mode));
    // Clearing also puts the mode back to its default, away from the SEEK_CLOSEST set before.
    EXPECT_EQ(mode, MediaSource::ReadOptions::SEEK_CLOSEST_SYNC);
    options.setLateBy(33);
    EXPECT_EQ(options.getLateBy(), 33);
    options.setNonBlocking();
    EXPECT_TRUE(options.getNonBlocking());
    options.reset();
    EXPECT_FALSE(options.getNonBlocking());
    EXPECT_EQ(options.getLateBy(), 0);
}
} // namespace
