/*
 * Drives the Vector family through growth, shrinking, shared copies, sorting, merging and keyed
 * lookup, and checks return codes and contents after each step. The tests run on one fixture,
 * which clears a global list of log lines, hooks the library's debug output into it and unhooks it
 * afterwards. Bad indexes are therefore checked twice: by the returned error or default item, and
 * by the line that was logged. The last test drives the untyped engine directly through a small
 * subclass, to see what its destructor reports when items are left behind.
 */
#include "p2p/foundation/Vector.h"
#include "p2p/foundation/AString.h"
#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/SortedVector.h"
#include "p2p/foundation/String8.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvik;

namespace
{
// Global because the hook is a plain function with no place for a fixture pointer. There is no
// lock, so the logging under test has to stay on the test's own thread.
std::vector<std::string> g_debugLines;
void captureDebug(const char* line)
{
    g_debugLines.emplace_back(line);
}

// Captures the library's log lines (through the debugger hook) for the test's duration.
class LogCapture : public ::testing::Test
{
protected:
    // The list is cleared before the hook goes in, so lines from an earlier test cannot satisfy a
    // check in this one.
    void SetUp() override
    {
        g_debugLines.clear();
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override { p2pposix::setDebugOutputHook(nullptr); }
    // Matches any part of a line, so the expectations can leave out whatever prefix the logger
    // adds.
    bool logged(const std::string& part) const
    {
        for (const std::string& line : g_debugLines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

using VectorEngine = LogCapture;

TEST_F(VectorEngine, CapacityGrowsByHalfAgainAndShrinksBelowAThird)
{
    Vector<int> v;
    std::vector<size_t> capacities;
    for (int i = 0; i < 15; ++i)
    {
        v.add(i);
        capacities.push_back(v.capacity());
    }
    // The expected capacities follow (3 * n + 1) / 2 for the size n that no longer fits, with 4 as
    // the least: n = 5 gives 8, n = 9 gives 14 and n = 15 gives 23.
    EXPECT_EQ(capacities[0], 4u);
    EXPECT_EQ(capacities[4], 8u);
    EXPECT_EQ(capacities[8], 14u);
    EXPECT_EQ(capacities[14], 23u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(v[i], i);

    // 15 items in 23 places: removing down to 7 (3 * 7 < 23) shrinks to 14.
    while (v.size() > 8)
        v.pop();
    // At 8 items 3 * 8 = 24 is not below 23, so the storage stays as it is; the next pop crosses
    // the limit.
    EXPECT_EQ(v.capacity(), 23u);
    v.pop();
    EXPECT_EQ(v.capacity(), 14u);
    // Leaves 2 of the items 0 to 6. As 3 * 2 < 14 the storage shrinks again, and twice the size
    // would be 4, which is also the smallest capacity seen above.
    v.removeItemsAt(0, 5);
    EXPECT_EQ(v.capacity(), 4u);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 6);
}

TEST_F(VectorEngine, OutOfRangeInsertionAndRemovalChangeNothing)
{
    Vector<int> v;
    v.add(1);
    // The item comes first and the index second: this puts 9 at index 5 of a one-item vector.
    // replaceAt below takes its arguments in the same order, as its log line with index=3 shows.
    EXPECT_EQ(v.insertAt(9, 5), BAD_INDEX);
    EXPECT_EQ(v.removeItemsAt(0, 2), BAD_VALUE);
    EXPECT_TRUE(logged("remove: index=0, count=2, size=1"));
    // The sum size_t(-1) + 2 wraps to 1, which equals the size, so a bounds check that only
    // compared index + count would let this range through.
    EXPECT_EQ(v.removeItemsAt(size_t(-1), 2), BAD_VALUE); // a range that wraps around
    EXPECT_EQ(v.replaceAt(7, 3), BAD_INDEX);
    EXPECT_TRUE(logged("replace: index=3, size=1"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], 1);
    // Reading beyond the items gives a default item after the check line, never foreign memory.
    g_debugLines.clear();
    EXPECT_EQ(v.itemAt(100), 0);
    EXPECT_TRUE(logged("index=100 out of range (1)"));
    // The write has to land somewhere outside the vector's items, so neither the size nor item 0
    // may change.
    v.editItemAt(50) = 9;
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], 1);
}

TEST_F(VectorEngine, CopiesShareStorageUntilOneWrites)
{
    Vector<String8> a;
    a.add(String8("one"));
    a.add(String8("two"));
    Vector<String8> b(a);
    // Equal array pointers prove that the copy took no storage of its own yet.
    EXPECT_EQ(a.array(), b.array());
    // The first write through b has to give b its own storage. The insertion then moves "uno" to
    // index 1, while a keeps both old texts.
    b.editItemAt(0) = String8("uno");
    b.insertAt(String8("zero"), 0);
    EXPECT_NE(a.array(), b.array());
    EXPECT_STREQ(a[0].string(), "one");
    EXPECT_STREQ(a[1].string(), "two");
    EXPECT_STREQ(b[0].string(), "zero");
    EXPECT_STREQ(b[1].string(), "uno");
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 3u);
}

TEST_F(VectorEngine, ItemsWithOwnedTextMoveAndSortKeepingEqualOrder)
{
    Vector<AString> v;
    for (const char* s : {"d", "b", "a", "c", "b"})
        v.add(AString(s));
    v.insertAt(AString("first"), 0);
    // Takes out "d", which the insertion at the front had moved to index 1. What remains to be
    // sorted is first, b, a, c, b.
    v.removeItemsAt(1, 1);
    EXPECT_STREQ(v[0].c_str(), "first");
    EXPECT_STREQ(v[1].c_str(), "b");
    struct Order
    {
        static int byText(const AString* l, const AString* r) { return l->compare(*r); }
    };
    EXPECT_EQ(v.sort(Order::byText), NO_ERROR);
    std::string joined;
    for (size_t i = 0; i < v.size(); ++i)
        joined += v[i].c_str() + std::string(",");
    EXPECT_EQ(joined, "a,b,b,c,first,");
}

TEST_F(VectorEngine, PushingAnItemOfTheVectorItselfCopiesItSafely)
{
    Vector<String8> v;
    v.add(String8("x"));
    for (int i = 0; i < 20; ++i)
        v.add(v[0]); // the storage is reallocated while the item is copied
    // Source and destination are the same vector: its 21 items go in at index 1 and make 42.
    v.insertVectorAt(v, 1);
    ASSERT_EQ(v.size(), 42u);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_STREQ(v[i].string(), "x");
    // The replacement is a reference into the storage being changed, so it must still be readable
    // when item 0 is overwritten.
    v.replaceAt(v[5], 0);
    EXPECT_STREQ(v[0].string(), "x");
}

TEST_F(VectorEngine, StrongPointersAreCountedByTheVector)
{
    struct Item : RefBase
    {
    };
    sp<Item> item = new Item;
    {
        Vector<sp<Item>> v;
        v.add(item);
        v.add(item);
        // One count belongs to the local pointer and one to each of the two stored copies.
        // Removing an item gives one back, and the vector's destructor gives back the last.
        EXPECT_EQ(item->getStrongCount(), 3);
        v.removeItemsAt(0);
        EXPECT_EQ(item->getStrongCount(), 2);
    }
    EXPECT_EQ(item->getStrongCount(), 1);
}

TEST_F(VectorEngine, ResizeAndSetCapacity)
{
    Vector<int> v;
    EXPECT_EQ(v.resize(3), 3);
    EXPECT_EQ(v.size(), 3u);
    // A capacity below the present size of 3 is not applied; the call answers with the capacity
    // that stays in force.
    EXPECT_EQ(v.setCapacity(2), ssize_t(v.capacity()));
    EXPECT_EQ(v.setCapacity(40), 40);
    EXPECT_EQ(v.capacity(), 40u);
    EXPECT_EQ(v.resize(1), 1);
}

TEST_F(VectorEngine, SortedVectorReplacesEqualItemsAndFindsByHalving)
{
    SortedVector<int> s;
    for (int x : {5, 1, 9, 3})
        s.add(x);
    EXPECT_EQ(s.indexOf(9), 3);
    EXPECT_EQ(s.indexOf(4), NAME_NOT_FOUND);
    // orderOf gives the place where a missing item would go: among 1, 3, 5, 9 the value 4 belongs
    // at index 2.
    EXPECT_EQ(s.orderOf(4), 2u);
    // An equal item is replaced in place, so the index of the old 5 comes back and the size stays
    // 4.
    EXPECT_EQ(s.add(5), 2);
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(s.remove(1), 0);
    EXPECT_EQ(s.remove(1), NAME_NOT_FOUND);

    SortedVector<int> low, high, mixed;
    low.add(-2);
    low.add(-1);
    high.add(100);
    mixed.add(4);
    mixed.add(20);
    // The three merges cover different positions: low lies wholly before the items 3, 5, 9, high
    // wholly after them, and mixed has to be interleaved.
    EXPECT_EQ(s.merge(low), NO_ERROR);
    EXPECT_EQ(s.merge(high), NO_ERROR);
    EXPECT_EQ(s.merge(mixed), NO_ERROR);
    std::vector<int> all(s.array(), s.array() + s.size());
    EXPECT_EQ(all, (std::vector<int>{-2, -1, 3, 4, 5, 9, 20, 100}));
    SortedVector<int> empty;
    EXPECT_EQ(empty.merge(s), NO_ERROR);
    EXPECT_EQ(empty.size(), s.size());
    Vector<int> unsorted;
    unsorted.add(7);
    unsorted.add(-5);
    // The argument is a plain Vector in no order, so its items must be sorted in on arrival; -5
    // ends up in front.
    EXPECT_EQ(empty.merge(unsorted), NO_ERROR);
    EXPECT_EQ(empty[0], -5);

    g_debugLines.clear();
    EXPECT_EQ(s[100], 0);
    EXPECT_TRUE(logged("index=100 out of range (8)"));
}

TEST_F(VectorEngine, KeyedVectorsByStringAndDefaultValue)
{
    KeyedVector<String8, int> map;
    EXPECT_EQ(map.indexOfKey(String8("a")), NAME_NOT_FOUND);
    map.add(String8("gid-2"), 2);
    map.add(String8("gid-1"), 1);
    // "gid-1" sorts before "gid-2", so the second key sits at index 1 although it was added first.
    // Adding it again overwrites the value.
    EXPECT_EQ(map.add(String8("gid-2"), 22), 1);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.valueFor(String8("gid-2")), 22);
    EXPECT_STREQ(map.keyAt(0).string(), "gid-1");
    map.editValueAt(0) = 11;
    EXPECT_EQ(map.valueAt(0), 11);
    EXPECT_EQ(map.replaceValueAt(5, 1), BAD_INDEX);
    EXPECT_EQ(map.removeItem(String8("gid-1")), 0);
    EXPECT_EQ(map.removeItem(String8("gid-1")), NAME_NOT_FOUND);

    DefaultKeyedVector<int, String8> names(String8("none"));
    names.add(7, String8("seven"));
    EXPECT_STREQ(names.valueFor(7).string(), "seven");
    EXPECT_STREQ(names.valueFor(8).string(), "none");
}

// The engine without a typed destructor: the leak line.
class RawInts : public VectorImpl
{
public:
    // The flags tell the engine that ints need no construction, destruction or copy calls. The
    // class has no destructor that calls finish_vector(), which is what the test below relies on.
    RawInts() : VectorImpl(sizeof(int), HAS_TRIVIAL_CTOR | HAS_TRIVIAL_DTOR | HAS_TRIVIAL_COPY) {}

protected:
    void do_construct(void*, size_t) const override {}
    void do_destroy(void*, size_t) const override {}
    void do_copy(void* d, const void* s, size_t n) const override { std::memcpy(d, s, n * sizeof(int)); }
    void do_splat(void* d, const void* item, size_t n) const override
    {
        for (size_t i = 0; i < n; ++i)
            std::memcpy(static_cast<int*>(d) + i, item, sizeof(int));
    }
    // Both move directions can use memmove, because it copes with overlapping ranges whichever way
    // the items shift.
    void do_move_forward(void* d, const void* s, size_t n) const override
    {
        std::memmove(d, s, n * sizeof(int));
    }
    void do_move_backward(void* d, const void* s, size_t n) const override
    {
        std::memmove(d, s, n * sizeof(int));
    }
};

TEST_F(VectorEngine, EngineDestroyedWithItemsWritesTheLeakLine)
{
    int value = 3;
    const void* storage = nullptr;
    {
        RawInts raw;
        raw.add(&value);
        raw.add(&value);
        // The address is saved while the engine still exists, because afterwards nothing else
        // leads to the leaked storage. The 8 bytes reported are two ints of 4 bytes.
        storage = raw.arrayImpl();
        g_debugLines.clear();
    }
    EXPECT_TRUE(
        logged("subclasses of VectorImpl must call finish_vector() in their destructor. Leaking 8 bytes."));
    // What the subclass leaked is freed here, so that the leak checker stays quiet.
    SharedBuffer::bufferFromData(storage)->release();
}
} // namespace
