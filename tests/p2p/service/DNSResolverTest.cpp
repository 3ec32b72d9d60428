// The resolver against the simulated name server on 127.0.0.1: answers, aliases, the cache, resends,
// the hand-over to the system resolver and the answers it must not believe.
#include "LoopClockSupport.h"

#include "p2p/service/DNSResolver.h"
#include "p2p/service/NetEnvironment.h"
#include "p2p/service/ZelkSettings.h"
#include "sim/zelkpeers/DnsPeer.h"

#include <arpa/inet.h>
#include <cstring>
#include <set>
#include <string>

using namespace tarvik;
using svctest::Outcome;
using zelkpeers::DnsPeer;

namespace
{
// Atomic so that the test can set and read them whichever thread the lookup function runs on.
std::atomic<int> g_systemLookups{0};
std::atomic<bool> g_systemFinds{true};

bool fakeSystemLookup(const char*, uint32_t* address)
{
    ++g_systemLookups;
    if (!g_systemFinds)
        return false;
    // No simulated record uses this address, so finding it in a request proves that the system
    // lookup gave the answer.
    inet_pton(AF_INET, "127.0.0.9", address);
    return true;
}

// The completion writes here through a plain pointer, so a Request has to outlive its lookup or
// the stop that ends it.
struct Request
{
    sp<DomainTask> task;
    Outcome outcome;
    std::atomic<bool> onLoopThread{false};
    std::string address;
};

struct DNSResolverTest : svctest::LoopClockFixture
{
    DnsPeer server;
    sp<DNSResolver> resolver;

    void SetUp() override
    {
        LoopClockFixture::SetUp();
        // Port 0 lets the system choose a free port, so the number has to be read back and given
        // to the settings before a lookup is sent.
        ASSERT_TRUE(server.start("127.0.0.1", 0));
        ZelkSettings::setDnsPort(server.port());
        NetEnvironment::setNameserver("127.0.0.1");
        DomainHandler::setLookupFunction(&fakeSystemLookup);
        // The globals outlive each test, so the count and the switch are set afresh here.
        g_systemLookups = 0;
        g_systemFinds = true;
        resolver = new DNSResolver(env, nullptr, 2);
    }
    void TearDown() override
    {
        // The resolver is stopped on its loop thread while the loop still runs; only then are the
        // reference, the loop and the server given up. The lookup function and the settings are
        // shared by the process and are put back for the next test.
        onLoop([&] { resolver->stop(); });
        resolver.clear();
        LoopClockFixture::TearDown();
        server.stop();
        DomainHandler::setLookupFunction(nullptr);
        ZelkSettings::resetToDefaults();
    }

    // Starts a lookup on the loop thread; the request records the completion.
    int resolve(Request& request, const char* name)
    {
        request.task = new DomainTask(DomainTask::TYPE_PLAIN, name);
        int result = 0;
        onLoop(
            [&]
            {
                // Entered before doDNS, because the callback may run before that call returns, for
                // example for a refused name. Entries are not erased; a later task at the same
                // address overwrites the old one here before it starts.
                completions[request.task.get()] = &request;
                request.task->setCallback(
                    [](int r, const sp<DomainTask>& t)
                    {
                        // The callback captures nothing and finds its Request through the static
                        // map, by the address of its task.
                        Request* req = completions[t.get()];
                        req->address = t->getAddress();
                        req->onLoopThread = p2pposix::currentThreadName() == "ZelkScheduler";
                        // Set last, because the test thread waits for the outcome and then reads
                        // the address and the thread flag.
                        req->outcome.set(r);
                    });
                result = resolver->doDNS(request.task);
            });
        return result;
    }
    // The count is asked for on the loop thread, where the resolver works, and is ready once
    // onLoop returns.
    size_t pending()
    {
        size_t n = 0;
        onLoop([&] { n = resolver->pendingCount(); });
        return n;
    }

    static std::map<DomainTask*, Request*> completions; // loop thread only
};
std::map<DomainTask*, Request*> DNSResolverTest::completions;
} // namespace

TEST_F(DNSResolverTest, ResolvesANameAndAnswersTheNextRequestFromTheCache)
{
    server.setAddress("rask.example.test", "127.0.0.7");
    Request first;
    ASSERT_EQ(0, resolve(first, "rask.example.test"));
    ASSERT_TRUE(first.outcome.wait());
    EXPECT_EQ(0, first.outcome.result);
    EXPECT_EQ("127.0.0.7", first.address);
    EXPECT_TRUE(first.onLoopThread);

    Request second;
    ASSERT_EQ(0, resolve(second, "rask.example.test"));
    ASSERT_TRUE(second.outcome.wait());
    EXPECT_EQ(0, second.outcome.result);
    EXPECT_EQ("127.0.0.7", second.address);
    // Two lookups but one question at the server: the second answer can only have come from the
    // resolver's own memory.
    EXPECT_EQ(1u, server.questions().size()) << "the cached name is not asked again";
}

TEST_F(DNSResolverTest, AnAddressOrLocalhostIsAnsweredWithoutAsking)
{
    // Covers the spellings as well: capitals in "LocalHost." and a trailing dot, which is dropped
    // before the address is given out.
    const std::pair<const char*, const char*> cases[] = {
        {"localhost", "127.0.0.1"},
        {"LocalHost.", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"127.0.0.5.", "127.0.0.5"},
    };
    for (const auto& [name, address] : cases)
    {
        Request request;
        ASSERT_EQ(0, resolve(request, name)) << name;
        ASSERT_TRUE(request.outcome.wait()) << name;
        EXPECT_EQ(0, request.outcome.result) << name;
        EXPECT_EQ(address, request.address) << name;
        EXPECT_TRUE(request.onLoopThread) << name;
    }
    EXPECT_EQ(0u, pending());
    EXPECT_TRUE(server.questions().empty()) << "no name server is asked";
    EXPECT_EQ(0, g_systemLookups.load());

    // A name that only looks like one is still asked for.
    server.setAddress("localhost.example.test", "127.0.0.8");
    // Guards against a test by prefix alone: this name begins with "localhost" but must reach the
    // name server.
    Request other;
    ASSERT_EQ(0, resolve(other, "localhost.example.test"));
    ASSERT_TRUE(other.outcome.wait());
    EXPECT_EQ("127.0.0.8", other.address);
    EXPECT_EQ(1u, server.questions().size());
}

TEST_F(DNSResolverTest, TheFirstAnswerForAnIdWinsAndALaterOneChangesNothing)
{
    server.setAddress("twice.example.test", "127.0.0.31");
    server.setMode(DnsPeer::Mode::Twice);
    Request request;
    resolve(request, "twice.example.test");
    ASSERT_TRUE(request.outcome.wait());
    EXPECT_EQ("127.0.0.31", request.address);
    // The first answer completes the request, so the test waits for the second to be sent. The two
    // empty turns of the loop then give the resolver the chance to read it before the cache is
    // inspected.
    ASSERT_TRUE(svctest::waitFor([&] { return server.sent() >= 2; }));
    onLoop([] {});
    onLoop([] {});
    char cached[16] = {};
    onLoop([&] { resolver->localDNS("twice.example.test", cached, sizeof cached); });
    EXPECT_STREQ("127.0.0.31", cached);
    // The completion must not run again for the second answer.
    EXPECT_EQ(1, request.outcome.count);
}

TEST_F(DNSResolverTest, FollowsAnAliasToItsAddress)
{
    // The server answers with an alias and the alias's address; the request must end with the
    // address although it belongs to another name.
    server.setCname("cloud.example.test", "edge.cdn.test", "127.0.0.8");
    Request request;
    resolve(request, "cloud.example.test");
    ASSERT_TRUE(request.outcome.wait());
    EXPECT_EQ(0, request.outcome.result);
    EXPECT_EQ("127.0.0.8", request.address);
}

TEST_F(DNSResolverTest, AnAnswerWithoutRecordsFailsTheRequest)
{
    server.setMode(DnsPeer::Mode::NoRecords);
    Request request;
    // The server did answer, so the request fails at once, without moving the clock and without
    // turning to the system lookup.
    resolve(request, "missing.example.test");
    ASSERT_TRUE(request.outcome.wait());
    EXPECT_EQ(-1, request.outcome.result);
}

TEST_F(DNSResolverTest, RefusesNamesThatCannotBeAsked)
{
    // (Labels over 63 characters cannot reach doDNS through a task, whose name holds 63; the query
    // builder's own refusal is shown below.)
    for (const std::string& name : {std::string(), std::string("a..test"), std::string(".")})
    {
        Request request;
        // A refusal is reported twice: doDNS returns -1 and the callback also gets -1, so an owner
        // that waits only for the callback is not left hanging.
        EXPECT_EQ(-1, resolve(request, name.c_str())) << name;
        ASSERT_TRUE(request.outcome.wait());
        EXPECT_EQ(-1, request.outcome.result);
    }
    EXPECT_TRUE(server.questions().empty());
}

TEST_F(DNSResolverTest, IdsAreRandomNotCounted)
{
    std::set<uint16_t> keys;
    int successors = 0;
    uint16_t previous = 0;
    onLoop(
        [&]
        {
            for (int i = 0; i < 64; ++i)
            {
                const uint16_t key = resolver->obtainKey();
                // The cast makes the successor of 65535 count as 0. Ids from a counter would score
                // about 63 here.
                successors += key == uint16_t(previous + 1);
                previous = key;
                keys.insert(key);
            }
        });
    // 64 random draws from 65536 values seldom repeat, as about 2016 pairs give 0.03 expected
    // repeats; the limits leave room for chance without letting a counter pass.
    EXPECT_GT(keys.size(), 60u);
    EXPECT_LT(successors, 3);
}

// A misleading answer comes first; the resend after two seconds gets the true one.
struct UntrustedAnswer : DNSResolverTest, testing::WithParamInterface<DnsPeer::Mode>
{
};

TEST_P(UntrustedAnswer, IsNotBelievedNorCached)
{
    server.setAddress("lbs.example.test", "127.0.0.66");
    server.setMode(GetParam());
    Request request;
    resolve(request, "lbs.example.test");
    // The misleading answer is out; two turns of the loop later it has been read.
    ASSERT_TRUE(svctest::waitFor([&] { return server.sent() >= 1; }));
    onLoop([] {});
    onLoop([] {});
    // Being still open is the point: a bad answer must neither complete the request nor fail it,
    // so that a true one can still arrive.
    EXPECT_FALSE(request.outcome.isDone());
    char cached[16];
    int inCache = 0;
    onLoop([&] { inCache = resolver->localDNS("lbs.example.test", cached, sizeof cached); });
    EXPECT_EQ(-1, inCache);

    // Address and mode change before the clock moves, so the resent query already meets the server
    // that answers truthfully.
    server.setAddress("lbs.example.test", "127.0.0.44");
    server.setMode(DnsPeer::Mode::Answer);
    advanceMs(4000); // the first check resends
    ASSERT_TRUE(request.outcome.wait());
    EXPECT_EQ(0, request.outcome.result);
    EXPECT_EQ("127.0.0.44", request.address);
}

INSTANTIATE_TEST_SUITE_P(Modes, UntrustedAnswer,
                         testing::Values(DnsPeer::Mode::WrongId, DnsPeer::Mode::WrongQuestion,
                                         DnsPeer::Mode::WrongSource, DnsPeer::Mode::Garbage,
                                         DnsPeer::Mode::BadLength),
                         [](const testing::TestParamInfo<DnsPeer::Mode>& info)
                         {
                             // The names become part of the test names, which may hold only
                             // letters, digits and underscores and must differ from each other.
                             // The default branch serves BadLength, the one mode without its own
                             // case.
                             switch (info.param)
                             {
                             case DnsPeer::Mode::WrongId:
                                 return "WrongId";
                             case DnsPeer::Mode::WrongQuestion:
                                 return "WrongQuestion";
                             case DnsPeer::Mode::WrongSource:
                                 return "WrongSource";
                             case DnsPeer::Mode::Garbage:
                                 return "Garbage";
                             default:
                                 return "BadLength";
                             }
                         });

TEST_F(DNSResolverTest, ResendsWhileTheServerIsSilentThenAsksTheSystem)
{
    server.setMode(DnsPeer::Mode::Silent);
    Request request;
    resolve(request, "quiet.example.test");
    ASSERT_TRUE(server.waitReceived(1));
    // Moves the clock in steps of 2 s so that each periodic check gets its turn. One jump of 14 s
    // could go past several checks at once.
    advanceInSteps(14000, 2000); // checks at 4, 6, ... 14 s resend
    ASSERT_TRUE(server.waitReceived(6));
    EXPECT_FALSE(request.outcome.isDone());
    advanceMs(2000); // past 14 s: the system resolver gets it
    ASSERT_TRUE(request.outcome.wait());
    EXPECT_EQ(0, request.outcome.result);
    EXPECT_EQ("127.0.0.9", request.address);
    bool system = false;
    // The switch belongs to the resolver as a whole, not to this request, which is why the next
    // lookup is affected too.
    onLoop([&] { system = resolver->usesSystemResolver(); });
    EXPECT_TRUE(system);

    // From now on requests go to the system resolver at once.
    const int asked = server.received();
    Request later;
    resolve(later, "later.example.test");
    ASSERT_TRUE(later.outcome.wait());
    EXPECT_EQ(0, later.outcome.result);
    // The number of queries received was noted after the switch, so an unchanged number proves
    // that the later name went straight to the system lookup.
    EXPECT_EQ(asked, server.received());

    // Stopping returns to own queries.
    onLoop([&] { resolver->stop(); });
    onLoop([&] { system = resolver->usesSystemResolver(); });
    EXPECT_FALSE(system);
}

TEST_F(DNSResolverTest, FailsWhenTheSystemFindsNothingEither)
{
    server.setMode(DnsPeer::Mode::Silent);
    g_systemFinds = false;
    Request request;
    resolve(request, "nowhere.example.test");
    // 16 s takes the request past the last resend and into the system lookup, which is set to find
    // nothing; only then does it fail.
    advanceInSteps(16000, 2000);
    ASSERT_TRUE(request.outcome.wait());
    EXPECT_EQ(-1, request.outcome.result);
    EXPECT_EQ(0u, pending());
}

TEST_F(DNSResolverTest, StopDropsPendingRequests)
{
    server.setMode(DnsPeer::Mode::Silent);
    Request request;
    resolve(request, "dropped.example.test");
    // The silent server keeps the request open, so the count of 1 shows there was something for
    // the stop to drop.
    EXPECT_EQ(1u, pending());
    onLoop([&] { resolver->stop(); });
    EXPECT_EQ(0u, pending());
}

// ---- the wire ----------------------------------------------------------------------------------------

namespace
{
// Gives an empty vector when the builder refuses the name, so the tests below check refusal with
// empty(). 300 bytes are enough for the 12-byte header, the longest encoded name of 255 bytes and
// the 4 bytes of type and class.
std::vector<uint8_t> query(const char* name, uint16_t key = 0x1234)
{
    std::vector<uint8_t> q(300);
    const int n = DNSResolver::buildQuery(q.data(), q.size(), key, name);
    q.resize(n > 0 ? size_t(n) : 0);
    return q;
}
} // namespace

TEST(DnsWire, QueryLayout)
{
    const auto q = query("ab.c", 0x1234);
    // 22 bytes in all: 12 for the header, 6 for the encoded name and 4 for type and class.
    ASSERT_EQ(4u + 18u, q.size());
    EXPECT_EQ(0x34, q[0]); // the id in little-endian order
    EXPECT_EQ(0x12, q[1]);
    // The lowest bit of the first flag byte asks the server to resolve recursively.
    EXPECT_EQ(0x01, q[2]);
    EXPECT_EQ(1, q[5]); // one question
    // Each label follows its length, a zero ends the name, and the last two pairs are type 1 (an
    // IPv4 address) and class 1 (internet).
    const uint8_t labels[] = {2, 'a', 'b', 1, 'c', 0, 0, 1, 0, 1};
    EXPECT_EQ(0, std::memcmp(q.data() + 12, labels, sizeof labels));
}

TEST(DnsWire, RefusesOverlongLabelsAndNames)
{
    // A label length has six bits on the wire, so 63 characters is the most a label can hold and
    // 64 must be refused.
    EXPECT_TRUE(query((std::string(64, 'x') + ".test").c_str()).empty());
    EXPECT_FALSE(query((std::string(63, 'x') + ".test").c_str()).empty());
    std::string name;
    while (name.size() < 254)
        name += "abcdefghi.";
    // The labels have at most nine letters, so only the total length can be the reason for
    // refusal: 254 characters take 256 bytes when encoded, one more than the 255 allowed.
    name.resize(254);
    EXPECT_TRUE(query(name.c_str()).empty());
}

TEST(DnsWire, ReadsOnlyWithinTheDatagram)
{
    auto q = query("host.test");
    DnsPeer::Record record{false, "127.0.0.5"};
    auto answer = DnsPeer::buildAnswer(q.data(), q.size(), {{"host.test", record}});
    char address[16] = {};
    ASSERT_EQ(DNS_ANSWER_ADDRESS,
              DNSResolver::parseAnswer(answer.data(), answer.size(), "host.test", address));
    EXPECT_STREQ("127.0.0.5", address);
    // Every cut of the answer is refused or left unusable, never read beyond.
    for (size_t cut = 0; cut < answer.size(); ++cut)
        EXPECT_NE(DNS_ANSWER_ADDRESS, DNSResolver::parseAnswer(answer.data(), cut, "host.test", address))
            << cut;
    // Another question is not ours.
    EXPECT_EQ(DNS_ANSWER_INVALID,
              DNSResolver::parseAnswer(answer.data(), answer.size(), "other.test", address));
}

TEST(DnsWire, RefusesPointerLoopsAndReservedLabels)
{
    auto q = query("host.test");
    auto answer =
        DnsPeer::buildAnswer(q.data(), q.size(), {{"host.test", DnsPeer::Record{false, "127.0.0.5"}}});
    char address[16];
    // The answer's owner name pointer made to point at itself.
    auto looping = answer;
    // The answer repeats the question and its record follows directly, so the record's owner name
    // starts where the query ended: 12 + 11 + 4 = 27 for "host.test".
    const size_t owner = q.size();
    // The top bits 11 mark a compression pointer and the rest is an offset from the start of the
    // message. With offset 27 at position 27, a reader that followed it without a limit would
    // never finish.
    looping[owner] = 0xC0;
    looping[owner + 1] = uint8_t(owner);
    EXPECT_EQ(DNS_ANSWER_INVALID,
              DNSResolver::parseAnswer(looping.data(), looping.size(), "host.test", address));
    // A label length with the reserved top bits 01.
    auto reserved = answer;
    // Byte 12 is the length of the question's first label. 0x44 keeps the true length 4 in the low
    // six bits, so only the reserved top bits can cause the refusal.
    reserved[12] = 0x44;
    EXPECT_EQ(DNS_ANSWER_INVALID,
              DNSResolver::parseAnswer(reserved.data(), reserved.size(), "host.test", address));
}

// A stop (the service's answer to a network change) ends the lookups under way: their owners, which
// wait for the answer before they go on, are told the lookup failed.
TEST_F(DNSResolverTest, StopTellsTheLookupsUnderWay)
{
    server.setMode(DnsPeer::Mode::Silent);
    Request request;
    resolve(request, "stopped.example.test");
    // Makes sure the query has gone out, so the stop meets a lookup that is really waiting for an
    // answer.
    ASSERT_TRUE(server.waitReceived(1));
    EXPECT_FALSE(request.outcome.isDone());
    onLoop([&] { resolver->stop(); });
    // The clock is not moved here, so the failure comes from the stop and not from a resend limit
    // or the system lookup.
    ASSERT_TRUE(request.outcome.wait());
    EXPECT_EQ(-1, request.outcome.result);
    EXPECT_EQ(0u, pending());
}
