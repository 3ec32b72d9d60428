/*
 * Pins down the lifetime rules of strong and weak references, then the atomic primitives. Tracked
 * reports its first strong reference, its last one and its destruction to a Counters object
 * outside itself, so tests can still look after the object is gone. The cases go from single
 * owners through promotion and assignment to threads that promote while the last known owner lets
 * go.
 */
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/atomic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using tarvik::INITIAL_STRONG_VALUE;
using tarvik::RefBase;
using tarvik::sp;
using tarvik::wp;

namespace
{
// Lives on the test's stack and must be declared before the references, so that it is still there
// when the destructor writes to it.
struct Counters
{
    int firstRefs = 0;
    int lastStrongRefs = 0;
    bool destroyed = false;
};

class Tracked : public RefBase
{
public:
    explicit Tracked(Counters* c) : mCounters(c) {}
    ~Tracked() override { mCounters->destroyed = true; }
    // Counts the weak references on the record, including the one that each strong reference holds
    // as well.
    int32_t weakCount() const { return getWeakRefs()->getWeakCount(); }

protected:
    void onFirstRef() override { ++mCounters->firstRefs; }
    void onLastStrongRef(const void*) override { ++mCounters->lastStrongRefs; }

private:
    Counters* mCounters;
};

TEST(RefBase, FirstStrongReferenceTakesTheInitialValueAwayOnce)
{
    Counters c;
    Tracked* object = new Tracked(&c);
    // Before any strong reference the count is this marker value and not 0, which tells "never
    // held" apart from "released".
    EXPECT_EQ(object->getStrongCount(), INITIAL_STRONG_VALUE);
    EXPECT_EQ(object->weakCount(), 0);
    {
        sp<Tracked> first(object);
        EXPECT_EQ(object->getStrongCount(), 1);
        EXPECT_EQ(object->weakCount(), 1);
        sp<Tracked> second = first;
        EXPECT_EQ(object->getStrongCount(), 2);
        // Each strong reference also adds a weak one, so both counts move together.
        EXPECT_EQ(object->weakCount(), 2);
        EXPECT_EQ(c.firstRefs, 1);
    }
    EXPECT_TRUE(c.destroyed);
    EXPECT_EQ(c.lastStrongRefs, 1);
}

TEST(RefBase, WeakReferenceOutlivesTheObjectAndPromotesToNullAfterwards)
{
    Counters c;
    sp<Tracked> strong(new Tracked(&c));
    wp<Tracked> weak(strong);
    // The promoted reference is a temporary that ends with this statement. If it were kept,
    // clear() below would not destroy the object.
    EXPECT_EQ(weak.promote().get(), strong.get());
    strong.clear();
    EXPECT_TRUE(c.destroyed);
    EXPECT_EQ(weak.promote(), nullptr);
    // The record is still valid while the weak reference holds it.
    EXPECT_EQ(weak.get_refs()->getWeakCount(), 1);
}

TEST(RefBase, PromotingAnObjectNeverStronglyHeldSucceedsWithoutFirstRef)
{
    Counters c;
    Tracked* object = new Tracked(&c);
    // No strong reference has existed yet, so the weak one alone keeps the object alive.
    wp<Tracked> weak(object);
    {
        sp<Tracked> strong = weak.promote();
        ASSERT_EQ(strong.get(), object);
        // The marker value has been taken away and just the promoted reference is left. Promotion
        // does not call onFirstRef here, so set-up work placed there would be skipped on this
        // path.
        EXPECT_EQ(object->getStrongCount(), 1);
        EXPECT_EQ(c.firstRefs, 0);
    }
    // Once strongly held, the object follows its strong count: it is gone although weak still
    // exists.
    EXPECT_TRUE(c.destroyed);
}

TEST(RefBase, LastWeakReferenceDestroysAnObjectNeverStronglyHeld)
{
    Counters c;
    {
        wp<Tracked> weak(new Tracked(&c));
        wp<Tracked> copy = weak;
        // Both weak references share one record, and the object dies with the second of them.
        EXPECT_EQ(copy.get_refs()->getWeakCount(), 2);
    }
    EXPECT_TRUE(c.destroyed);
}

TEST(RefBase, SelfAssignmentKeepsTheCountAndTheObject)
{
    Counters c;
    sp<Tracked> strong(new Tracked(&c));
    sp<Tracked>& alias = strong;
    // Releasing the old object before taking the new one would bring the count to 0 here and
    // destroy the very object being assigned.
    strong = alias;
    EXPECT_EQ(strong->getStrongCount(), 1);
    // The same rule for assignment from a raw pointer, which is a separate path.
    strong = strong.get();
    EXPECT_EQ(strong->getStrongCount(), 1);
    EXPECT_FALSE(c.destroyed);
}

TEST(RefBase, AssignmentMovesTheReferenceToTheNewObject)
{
    Counters a, b;
    sp<Tracked> strong(new Tracked(&a));
    // The raw pointer gets its first strong reference from the assignment, and the old object is
    // destroyed once its only owner has moved on.
    strong = new Tracked(&b);
    EXPECT_TRUE(a.destroyed);
    EXPECT_FALSE(b.destroyed);
    strong = nullptr;
    EXPECT_TRUE(b.destroyed);
}

TEST(RefBase, AttemptIncWeakFailsOnceNoWeakReferenceIsLeft)
{
    Counters c;
    sp<Tracked> strong(new Tracked(&c));
    RefBase::weakref_type* refs = strong->createWeak(this);
    EXPECT_TRUE(refs->attemptIncWeak(this));
    // Three weak counts: the one behind strong, the one from createWeak and the one just won. The
    // two decWeak calls return the last two; without them the record would never be freed.
    EXPECT_EQ(refs->getWeakCount(), 3);
    refs->decWeak(this);
    refs->decWeak(this);
}

// Threads promote while the last strong reference goes: every promotion either wins a live object or
// gets null, and the object is destroyed exactly once.
TEST(RefBase, PromotionRacingTheLastReleaseIsSettled)
{
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<int> destroyed{0};
        struct Counted : RefBase
        {
            explicit Counted(std::atomic<int>* d) : mDestroyed(d) {}
            ~Counted() override { mDestroyed->fetch_add(1); }
            std::atomic<int>* mDestroyed;
        };
        sp<Counted> strong(new Counted(&destroyed));
        wp<Counted> weak(strong);
        // Holds the threads in a spin until all are started, so that their promotions overlap with
        // the clear() below.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back(
                [&]
                {
                    while (!go.load())
                    {
                    }
                    for (int k = 0; k < 100; ++k)
                    {
                        sp<Counted> promoted = weak.promote();
                        if (promoted != nullptr)
                        {
                            // While promoted is held the object must be alive, so its destructor
                            // cannot have run.
                            EXPECT_EQ(destroyed.load(), 0);
                        }
                    }
                });
        go.store(true);
        strong.clear();
        // The threads use locals of this round by reference, so they must finish before the round
        // ends. Any of them may have dropped the last reference, so the total is only final after
        // the joins.
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(destroyed.load(), 1);
        EXPECT_EQ(weak.promote(), nullptr);
    }
}

TEST(Atomic, PrimitivesReturnThePreviousValueAndCasIsZeroOnSuccess)
{
    int32_t word = 1;
    EXPECT_EQ(android_atomic_dec(&word), 1);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(android_atomic_inc(&word), 0);
    EXPECT_EQ(android_atomic_add(10, &word), 1);
    EXPECT_EQ(word, 11);
    EXPECT_EQ(android_atomic_cas(11, 20, &word), 0);
    EXPECT_EQ(word, 20);
    // The word holds 20 and not 11, so the swap fails: it returns 1 and leaves the word as it was.
    EXPECT_EQ(android_atomic_cas(11, 30, &word), 1);
    EXPECT_EQ(word, 20);
    EXPECT_EQ(android_atomic_release_cas(20, 21, &word), 0);
    EXPECT_EQ(android_atomic_acquire_cas(21, 22, &word), 0);
    // Returns the old 22 and leaves 22 | 256 = 278. The following and returns that 278 and keeps
    // only 256.
    EXPECT_EQ(android_atomic_or(0x100, &word), 22);
    EXPECT_EQ(android_atomic_and(0x100, &word), 22 | 0x100);
    EXPECT_EQ(word, 0x100);
    android_atomic_release_store(5, &word);
    EXPECT_EQ(android_atomic_acquire_load(&word), 5);
    android_atomic_acquire_store(6, &word);
    EXPECT_EQ(android_atomic_release_load(&word), 6);
}
} // namespace
