/*
 * Exercises the message, buffer and looper classes through their public calls and checks both
 * returned values and logged text. The Message fixture routes debug output through captureDebug
 * into a shared list, which tests read through lines(), so a refused operation can be recognised
 * by its logged check. Strong counts on a plain RefBase object show who holds references. The last
 * test runs a real looper thread: a dying buffer posts its farewell to a handler, which counts it
 * and wakes the waiting test.
 */
#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/AHandler.h"
#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Threads.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvik;

namespace
{
// Looper threads log too (their exit line), so the captured lines are taken under a lock.
Mutex& g_linesLock = *new Mutex;
// Never destroyed: a looper thread's last line may come after the tests ended.
std::vector<std::string>& g_lines = *new std::vector<std::string>;
// May run on a looper thread as well as on the test thread. The text is copied into a string, so
// nothing depends on how long the caller keeps the line.
void captureDebug(const char* line)
{
    Mutex::Autolock lock(g_linesLock);
    g_lines.emplace_back(line);
}
// Returns a copy, so the lock is already released when the caller looks at the result. A reference
// would let a looper thread grow the vector while a test reads it.
std::vector<std::string> lines()
{
    Mutex::Autolock lock(g_linesLock);
    return g_lines;
}

class Message : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing before the hook goes in gives each test an empty list, which the checks on
        // lines().empty() and lines()[0] rely on.
        Mutex::Autolock lock(g_linesLock);
        g_lines.clear();
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override { p2pposix::setDebugOutputHook(nullptr); }
};

// Adds nothing to RefBase; it only gives the tests an object whose strong count can be watched.
struct Counted : RefBase
{
};

TEST_F(Message, ItemsKeepTheirTypeAndNameIsReusedForANewType)
{
    sp<AMessage> msg = new AMessage(1668247150, 5);
    msg->setInt32("a", 1);
    msg->setString("a", "text");
    EXPECT_EQ(msg->countEntries(), 1u);
    int32_t i32 = 77;
    // The name now holds a string, so a lookup as int32 fails and must leave the caller's 77
    // untouched.
    EXPECT_FALSE(msg->findInt32("a", &i32));
    EXPECT_EQ(i32, 77);
    AString s;
    EXPECT_TRUE(msg->findString("a", &s));
    EXPECT_STREQ(s.c_str(), "text");
    AMessage::Type type;
    EXPECT_STREQ(msg->getEntryNameAt(0, &type), "a");
    EXPECT_EQ(type, AMessage::kTypeString);
    // Index 1 is past the single entry. The name comes back null, yet the type is still written:
    // it goes from kTypeString, set by the call above, to kTypeInt32.
    EXPECT_EQ(msg->getEntryNameAt(1, &type), nullptr);
    EXPECT_EQ(type, AMessage::kTypeInt32);
    EXPECT_FALSE(msg->contains("A")); // names are case-sensitive
}

TEST_F(Message, EveryTypeRoundTrips)
{
    sp<AMessage> msg = new AMessage;
    sp<Counted> object = new Counted;
    sp<ABuffer> buffer = new ABuffer(4);
    sp<AMessage> inner = new AMessage(3);
    int x = 0;
    msg->setInt64("i64", int64_t(1) << 40);
    msg->setSize("size", 12345);
    msg->setFloat("f", 1.5f);
    msg->setDouble("d", 2.25);
    msg->setPointer("p", &x);
    // The explicit length cuts the text, so "abcdef" with 3 is read back as "abc".
    msg->setString("s", "abcdef", 3);
    msg->setObject("o", object);
    msg->setBuffer("b", buffer);
    msg->setMessage("m", inner);
    msg->setRect("r", 1, 2, 3, 4);
    // One reference is the local variable, the other belongs to the message item.
    EXPECT_EQ(object->getStrongCount(), 2);

    int64_t i64;
    size_t size;
    float f;
    double d;
    void* p;
    AString s;
    sp<RefBase> o;
    sp<ABuffer> b;
    sp<AMessage> m;
    int32_t l, t, r, bottom;
    ASSERT_TRUE(msg->findInt64("i64", &i64));
    EXPECT_EQ(i64, int64_t(1) << 40);
    ASSERT_TRUE(msg->findSize("size", &size));
    EXPECT_EQ(size, 12345u);
    ASSERT_TRUE(msg->findFloat("f", &f));
    EXPECT_EQ(f, 1.5f);
    ASSERT_TRUE(msg->findDouble("d", &d));
    EXPECT_EQ(d, 2.25);
    ASSERT_TRUE(msg->findPointer("p", &p));
    EXPECT_EQ(p, &x);
    ASSERT_TRUE(msg->findString("s", &s));
    EXPECT_STREQ(s.c_str(), "abc");
    ASSERT_TRUE(msg->findObject("o", &o));
    EXPECT_EQ(o.get(), object.get());
    ASSERT_TRUE(msg->findBuffer("b", &b));
    EXPECT_EQ(b, buffer);
    ASSERT_TRUE(msg->findMessage("m", &m));
    EXPECT_EQ(m, inner);
    ASSERT_TRUE(msg->findRect("r", &l, &t, &r, &bottom));
    EXPECT_EQ(l + t + r + bottom, 10);
    EXPECT_FALSE(msg->findObject("b", &o)); // a buffer item is not an object item

    // The earlier successful findObject gave o its own reference. It has to go first, or the count
    // after clear() would be 2 instead of 1.
    o.clear();
    msg->clear();
    EXPECT_EQ(msg->countEntries(), 0u);
    EXPECT_EQ(object->getStrongCount(), 1);
}

TEST_F(Message, SixtyFourNamesFitAndASixtyFifthIsRefused)
{
    sp<AMessage> msg = new AMessage;
    // Fills the message to its limit with item0 to item63, all distinct, since a repeated name
    // would replace an entry instead of adding one.
    for (int i = 0; i < 64; ++i)
        msg->setInt32(("item" + std::to_string(i)).c_str(), i);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(msg->contains(("item" + std::to_string(i)).c_str()));
    sp<Counted> object = new Counted;
    msg->setObject("one too many", object);
    msg->setString("another", "x");
    EXPECT_EQ(msg->countEntries(), 64u);
    EXPECT_FALSE(msg->contains("one too many"));
    // The remaining reference is the local one.
    EXPECT_EQ(object->getStrongCount(), 1); // nothing stored, no reference kept
    ASSERT_FALSE(lines().empty());
    EXPECT_NE(lines()[0].find("CHECK(mNumItems < kMaxNumItems) failed."), std::string::npos);
    msg->setInt32("item3", 33); // an existing name still takes a new value
    int32_t v = 0;
    EXPECT_TRUE(msg->findInt32("item3", &v));
    EXPECT_EQ(v, 33);
}

TEST_F(Message, DupCopiesStringsAndInnerMessagesAndSharesObjects)
{
    sp<AMessage> inner = new AMessage(1);
    inner->setInt32("depth", 1);
    sp<Counted> object = new Counted;
    sp<AMessage> msg = new AMessage(2, 9);
    msg->setString("name", "first");
    msg->setMessage("inner", inner);
    msg->setObject("object", object);
    msg->setDouble("value", 0.5);

    sp<AMessage> copy = msg->dup();
    // The code, the target and the items all have to survive the copy.
    EXPECT_EQ(copy->what(), 2u);
    EXPECT_EQ(copy->target(), 9);
    // Three holders: the local variable, the item in msg and the item in copy. The object itself
    // is shared, not cloned.
    EXPECT_EQ(object->getStrongCount(), 3);
    sp<AMessage> copiedInner;
    ASSERT_TRUE(copy->findMessage("inner", &copiedInner));
    EXPECT_NE(copiedInner, inner);
    // Writing 2 into the copied inner message must leave 1 in the original, which shows that
    // nested messages are duplicated in depth.
    copiedInner->setInt32("depth", 2);
    copy->setString("name", "second");
    int32_t depth = 0;
    inner->findInt32("depth", &depth);
    EXPECT_EQ(depth, 1);
    AString name;
    msg->findString("name", &name);
    EXPECT_STREQ(name.c_str(), "first");
    AMessage::Type type;
    // Entries keep the order in which they were set: name, inner, object, value, so index 3 is the
    // double.
    EXPECT_STREQ(copy->getEntryNameAt(3, &type), "value");
    EXPECT_EQ(type, AMessage::kTypeDouble);
}

TEST_F(Message, DebugStringShowsCodesItemsAndNestedMessages)
{
    sp<AMessage> msg = new AMessage(1668247150, 3); // 'conn'
    msg->setInt32("id", -1);
    msg->setInt64("at", int64_t(1) << 40);
    msg->setString("gid", "ABC");
    sp<AMessage> inner = new AMessage(11);
    inner->setRect("r", 1, 2, 3, 4);
    msg->setMessage("in", inner);
    const uint8_t bytes[] = {'h', 'i'};
    msg->setBuffer("buf", ABuffer::CreateAsCopy(bytes, 2));
    // A code whose four bytes are printable is shown as characters, while 11 is shown as
    // 0x0000000b. The inner message was given no target, so none is printed. Its lines are
    // indented by 16 columns, the width of "  AMessage in = ", to line up beneath it.
    EXPECT_STREQ(msg->debugString().c_str(),
                 "AMessage(what = 'conn', target = 3) = {\n"
                 "  int32_t id = -1\n"
                 "  int64_t at = 1099511627776\n"
                 "  string gid = \"ABC\"\n"
                 "  AMessage in = AMessage(what = 0x0000000b) = {\n"
                 "                  Rect r(1, 2, 3, 4)\n"
                 "                }\n"
                 "  Buffer buf = {\n"
                 "    00000000:  68 69                                             hi\n"
                 "  }\n"
                 "}");
    EXPECT_TRUE(lines().empty());
}

TEST_F(Message, DeepNestingIsCutAtEightyBlanks)
{
    sp<AMessage> msg = new AMessage(1);
    // Wraps the message ten times. By the layout seen in the previous test each level indents by
    // the width of "  AMessage nested = ", 20 columns, so the eighty blanks are used up after
    // about four levels.
    for (int i = 0; i < 10; ++i)
    {
        sp<AMessage> outer = new AMessage(1);
        outer->setMessage("nested", msg);
        msg = outer;
    }
    const AString text = msg->debugString();
    // Going over the limit is logged, but a text is still returned.
    EXPECT_GT(text.size(), 0u);
    ASSERT_FALSE(lines().empty());
    EXPECT_NE(lines()[0].find("CHECK_LT( (size_t)indent,sizeof(kWhitespace)) failed: "), std::string::npos)
        << lines()[0];
}

TEST_F(Message, SenderAwaitsResponseOnlyWithAReplyId)
{
    sp<AMessage> msg = new AMessage;
    uint32_t replyID = 5;
    EXPECT_FALSE(msg->senderAwaitsResponse(&replyID));
    // The reply id is an ordinary int32 item with this name; its presence alone decides the
    // answer, and its value is handed back unsigned.
    msg->setInt32("replyID", 77);
    EXPECT_TRUE(msg->senderAwaitsResponse(&replyID));
    EXPECT_EQ(replyID, 77u);
}

TEST_F(Message, BufferRangeStaysInsideItsStorage)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    sp<ABuffer> copy = ABuffer::CreateAsCopy(bytes, 5);
    EXPECT_EQ(copy->capacity(), 5u);
    EXPECT_EQ(copy->offset(), 0u);
    EXPECT_EQ(copy->size(), 5u);
    EXPECT_NE(copy->data(), bytes);
    EXPECT_EQ(copy->data()[4], 5);
    // An empty range right at the end, offset 5 of 5, is valid and must not log anything.
    copy->setRange(5, 0);
    EXPECT_EQ(copy->offset(), 5u);
    EXPECT_TRUE(lines().empty());
    // Offset 2 leaves 5 - 2 = 3 bytes, so the requested 10 are cut to 3.
    copy->setRange(2, 10);
    EXPECT_EQ(copy->offset(), 2u);
    EXPECT_EQ(copy->size(), 3u);
    // Offset 9 lies beyond the storage and is pulled back to 5, which leaves no room for any size.
    copy->setRange(9, 1);
    EXPECT_EQ(copy->offset(), 5u);
    EXPECT_EQ(copy->size(), 0u);
    EXPECT_GE(lines().size(), 2u);

    uint8_t outside[3] = {7, 8, 9};
    // This constructor wraps the caller's array without copying it, so the array must outlive the
    // buffer.
    sp<ABuffer> wrapped = new ABuffer(outside, 3);
    EXPECT_EQ(wrapped->data(), outside);
    wrapped->setInt32Data(-4);
    EXPECT_EQ(wrapped->int32Data(), -4);
    sp<AMessage> meta = wrapped->meta();
    // Repeated calls have to return the same message, otherwise items set through one call would
    // be lost to the next.
    EXPECT_EQ(wrapped->meta(), meta);
}

// Starts with one reference held by its creator and never deletes itself at zero, so a test can
// keep it on the stack and read the count afterwards.
class CountingMedia : public MediaBufferBase
{
public:
    int refs = 1;
    void release() override { --refs; }
    void add_ref() override { ++refs; }
};

// Counts the farewell messages that reach it.
class FarewellHandler : public AHandler
{
public:
    // Public because the test waits on the condition with this same lock.
    Mutex lock;
    Condition changed;
    int farewells = 0;

protected:
    // Runs on the looper thread. Count and wake-up happen under the lock, so the waiting test
    // cannot miss the change between its check and its wait.
    void onMessageReceived(const sp<AMessage>&) override
    {
        Mutex::Autolock l(lock);
        ++farewells;
        changed.broadcast();
    }
};

TEST_F(Message, BufferPostsItsFarewellOnceAndReleasesItsMediaBuffer)
{
    sp<ALooper> looper = new ALooper;
    sp<FarewellHandler> handler = new FarewellHandler;
    looper->registerHandler(handler);
    ASSERT_EQ(looper->start(), NO_ERROR);
    CountingMedia media;
    {
        sp<ABuffer> buffer = new ABuffer(8);
        // The message is addressed by the handler's id, so the handler is registered before this
        // line.
        buffer->setFarewellMessage(new AMessage(3, handler->id()));
        buffer->setMediaBufferBase(&media);
        EXPECT_EQ(buffer->getMediaBufferBase(), &media);
        // One reference from the creator plus one taken by the buffer. The release below gives up
        // the creator's, leaving the buffer's as the last.
        EXPECT_EQ(media.refs, 2);
        media.release();
        // A second owner of the same buffer: both go at the closing brace, and only the end of the
        // buffer itself may post the farewell.
        sp<ABuffer> second = buffer;
    }
    EXPECT_EQ(media.refs, 0);
    {
        Mutex::Autolock l(handler->lock);
        // The loop copes with a farewell that came before the wait and with spurious wake-ups. The
        // timeout is in nanoseconds, 5 seconds, so a lost message fails the test instead of
        // hanging it.
        while (handler->farewells == 0)
            ASSERT_EQ(handler->changed.waitRelative(handler->lock, 5000000000LL), 0);
    }
    // Delivered once: a later message arrives after it and nothing more came.
    looper->stop();
    EXPECT_EQ(handler->farewells, 1);
    looper->unregisterHandler(handler->id());
}
} // namespace
