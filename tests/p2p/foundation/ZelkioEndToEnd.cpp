// End to end over the shared library alone: named loopers pass messages, replies, byte buffers and
// reference-counted objects between their threads, a request waits for its reply, and everything shuts
// down cleanly. Exits 0 when every check held.
#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/AHandler.h"
#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Threads.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>

using namespace tarvik;

namespace
{
// A plain int is enough because expect() is called only from run() and main(), on the main thread;
// the handlers report through atomics or replies instead.
int g_failures = 0;

void expect(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++g_failures;
    }
}

// Atomic because tokens are created on two sending threads and the last reference may be dropped
// on yet another one.
std::atomic<int> g_liveTokens{0};

// A shared object handed from thread to thread; counts how many exist.
class Token : public RefBase
{
public:
    explicit Token(int serial) : mSerial(serial) { g_liveTokens.fetch_add(1); }
    ~Token() override { g_liveTokens.fetch_sub(1); }
    // Set once in the constructor and const, so the pinger's looper thread can read it without a
    // lock.
    const int mSerial;
};

enum : uint32_t
{
    kPing = 1,
    kPong = 2,
    kTotal = 3,
};

// The main thread sends serials 0 to 99 and the sender thread 100 to 199, so each serial is used
// once.
constexpr int kRounds = 200;

std::string threadName()
{
    // Linux limits a thread name to 16 bytes including the terminating zero.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Answers every ping with a pong carrying the same token and the buffer's bytes reversed.
class Ponger : public AHandler
{
public:
    std::atomic<int> pings{0};
    std::atomic<bool> rightThread{true};

protected:
    void onMessageReceived(const sp<AMessage>& msg) override
    {
        // A looper's thread is expected to bear the looper's name, so the name tells whether the
        // message arrived on the right thread.
        if (threadName() != "Ponger")
            rightThread.store(false);
        if (msg->what() != kPing)
            return;
        // Counted before the contents are checked, so a ping that lacks an item still counts as
        // delivered but gets no pong.
        ++pings;
        int32_t replyTo = 0;
        sp<ABuffer> buffer;
        sp<RefBase> token;
        if (!msg->findInt32("replyTo", &replyTo) || !msg->findBuffer("payload", &buffer) ||
            !msg->findObject("token", &token))
            return;
        // The reversal shows that the bytes really passed through this handler: an untouched
        // buffer sent back would not match for serials other than 0.
        sp<ABuffer> reversed = new ABuffer(buffer->size());
        for (size_t i = 0; i < buffer->size(); ++i)
            reversed->data()[i] = buffer->data()[buffer->size() - 1 - i];
        // The ping carries its sender's handler id, and that id is the pong's target; the ponger
        // needs no pointer to the pinger.
        sp<AMessage> pong = new AMessage(kPong, replyTo);
        pong->setBuffer("payload", reversed);
        pong->setObject("token", token);
        pong->post();
    }
};

// Sends the pings, checks the pongs, and answers the total on request.
class Pinger : public AHandler
{
public:
    explicit Pinger(ALooper::handler_id ponger) : mPonger(ponger) {}
    std::atomic<bool> rightThread{true};

    // Runs on two threads at the same time, so it works on locals, the constant target id and the
    // handler's own id, and leaves the counters alone.
    void sendPing(int serial)
    {
        sp<ABuffer> buffer = new ABuffer(4);
        std::memcpy(buffer->data(), &serial, 4);
        sp<AMessage> ping = new AMessage(kPing, mPonger);
        ping->setInt32("replyTo", id());
        ping->setBuffer("payload", buffer);
        ping->setObject("token", new Token(serial));
        // Every third serial, starting with 0, is delayed by 1000 microseconds. Pings therefore
        // overtake each other, and a pong has to be judged by its own token, not by its turn.
        ping->post(serial % 3 == 0 ? 1000 : 0);
    }

protected:
    void onMessageReceived(const sp<AMessage>& msg) override
    {
        if (threadName() != "Pinger")
            rightThread.store(false);
        if (msg->what() == kPong)
        {
            sp<ABuffer> buffer;
            sp<RefBase> object;
            if (msg->findBuffer("payload", &buffer) && msg->findObject("token", &object) &&
                buffer->size() == 4)
            {
                // The cast relies on "token" holding nothing but a Token, which sendPing puts in
                // and the ponger passes on unchanged.
                const Token* token = static_cast<Token*>(object.get());
                int back = 0;
                uint8_t bytes[4];
                // Undoes the ponger's reversal. On a little-endian machine serial 5 leaves as 5,
                // 0, 0, 0, comes back as 0, 0, 0, 5 and is turned round again here.
                for (int i = 0; i < 4; ++i)
                    bytes[i] = buffer->data()[3 - i];
                std::memcpy(&back, bytes, 4);
                if (back == token->mSerial)
                    ++mMatched;
            }
            // Counts a pong even when its contents were wrong, so the final checks can tell a lost
            // pong from a damaged one.
            ++mPongs;
            return;
        }
        uint32_t replyID;
        // Only a message sent with postAndAwaitResponse has a waiting sender; the id obtained here
        // ties the reply to that sender.
        if (msg->what() == kTotal && msg->senderAwaitsResponse(&replyID))
        {
            sp<AMessage> reply = new AMessage;
            reply->setInt32("pongs", mPongs);
            reply->setInt32("matched", mMatched);
            reply->postReply(replyID);
        }
    }

private:
    const ALooper::handler_id mPonger;
    int32_t mPongs = 0; // touched only on the pinger's looper thread
    int32_t mMatched = 0;
};

int run()
{
    sp<ALooper> pingLooper = new ALooper;
    sp<ALooper> pongLooper = new ALooper;
    pingLooper->setName("Pinger");
    pongLooper->setName("Ponger");

    // The ponger is registered first because the pinger takes its id as the constructor argument.
    // Both are registered before the loopers start.
    sp<Ponger> ponger = new Ponger;
    const ALooper::handler_id pongerId = pongLooper->registerHandler(ponger);
    sp<Pinger> pinger = new Pinger(pongerId);
    pingLooper->registerHandler(pinger);
    expect(pongerId > 0 && pinger->id() > 0, "handlers registered");
    expect(pingLooper->start() == 0 && pongLooper->start() == 0, "loopers started");

    // Pings come from two threads at once: this one and a third looper's helper thread.
    struct Sender : Thread
    {
        Sender(Pinger* p) : Thread(false), mPinger(p) {}
        bool threadLoop() override
        {
            for (int i = kRounds / 2; i < kRounds; ++i)
                mPinger->sendPing(i);
            // Returning false ends the thread after this single pass.
            return false;
        }
        // A plain pointer suffices because run() holds a strong reference to the pinger and joins
        // this thread before letting go of it.
        Pinger* mPinger;
    };
    sp<Sender> sender = new Sender(pinger.get());
    expect(sender->run("Sender") == 0, "sender started");
    for (int i = 0; i < kRounds / 2; ++i)
        pinger->sendPing(i);
    // After the join all pings have been posted, but delayed ones may still be on their way, hence
    // the polling below.
    expect(sender->join() == 0, "sender joined");

    // Asks the pinger for its totals until every pong arrived (bounded).
    int32_t pongs = 0, matched = 0;
    // With 10 ms between questions, 500 attempts give the pongs about five seconds, plus the time
    // the replies take.
    for (int attempt = 0; attempt < 500 && pongs < kRounds; ++attempt)
    {
        sp<AMessage> response;
        // The timeout is in microseconds, so a request waits at most 5 seconds for its reply.
        const status_t err = (new AMessage(kTotal, pinger->id()))->postAndAwaitResponse(&response, 5000000);
        expect(err == 0, "request answered");
        if (err != 0 || response == nullptr)
            break;
        response->findInt32("pongs", &pongs);
        response->findInt32("matched", &matched);
        if (pongs < kRounds)
        {
            // Nobody signals this local condition, so the wait serves as a pause until its time
            // runs out.
            Mutex wait;
            Condition never;
            Mutex::Autolock lock(wait);
            never.waitRelative(wait, 10000000); // 10 ms between questions
        }
    }
    expect(pongs == kRounds, "every ping answered");
    expect(matched == kRounds, "every pong carried its own token and bytes");
    expect(ponger->pings.load() == kRounds, "every ping delivered once");
    expect(pinger->rightThread.load() && ponger->rightThread.load(), "handlers ran on their named loopers");

    expect(pingLooper->stop() == 0 && pongLooper->stop() == 0, "loopers stopped");
    pingLooper->unregisterHandler(pinger->id());
    pongLooper->unregisterHandler(ponger->id());
    // The weak pointer does not keep the looper alive, so a failed promotion after the clear shows
    // that no strong reference was left elsewhere.
    wp<ALooper> weakLooper = pingLooper;
    pingLooper.clear();
    pongLooper.clear();
    expect(weakLooper.promote() == nullptr, "loopers destroyed with their last reference");
    return 0;
}
} // namespace

int main()
{
    // The work sits in its own function so that its handlers, messages and pointers are gone
    // before the tokens are counted.
    run();
    expect(g_liveTokens.load() == 0, "every token released");
    if (g_failures == 0)
        std::printf("zelkio end to end: all checks held\n");
    return g_failures == 0 ? 0 : 1;
}
