/*
 * Drives CProcessBase through its queue, its request numbering and its saved requests. A module is
 * built over a hub as its peer, records are posted or sent, and ProcessOne is called by hand so
 * that one record moves at a time. What the module sends only reaches the hub's queue, so the hub
 * has to be pumped as well before its collected records can be checked. The last test starts a
 * real worker instead and waits for its results.
 */
#include "BusTestUtil.h"

#include <gtest/gtest.h>

namespace
{
// A peer that only collects what is posted to it, driven by hand.
class CSink : public CProcessBase
{
public:
    // The null peer leaves a sink with nowhere to send, which the failing-send test relies on.
    CSink() : CProcessBase(nullptr, true) {}
    int HandleMessage(const ModuleMessage& msg) override
    {
        got.push_back(msg);
        return 0;
    }
    std::vector<ModuleMessage> got;
};

class CNoHandlerMdl : public CProcessBase
{
public:
    explicit CNoHandlerMdl(CProcessBase* peer) : CProcessBase(peer, false) {}
    // Answering -1 here is what makes the base class reply to the sender with nResult -1.
    int HandleRequest(const ModuleMessage&) override { return -1; }
};
} // namespace

TEST(ProcessBase, UnhandledRequestAnswersMinusOneToItsSender)
{
    CSink hub;
    CNoHandlerMdl module(&hub);
    AppMessage req = MakeMsg(299, MSG_KIND_REQUEST, 7);
    req.nSeq = 42;
    req.nSaveKey = 9;
    // The request travels from MODULE_UI to MODULE_CONFIGURE, so the answer must carry the two
    // swapped, while sequence 42, save key 9 and device 7 come back unchanged.
    module.PostToQueue(ModuleMessage(req, MODULE_UI, MODULE_CONFIGURE));
    ASSERT_TRUE(module.ProcessOne());
    // The answer is only queued at the hub so far; this call hands it to HandleMessage and so into
    // got.
    hub.ProcessOne();
    ASSERT_EQ(hub.got.size(), 1u);
    const ModuleMessage& r = hub.got[0];
    EXPECT_EQ(r.msg.nKind, MSG_KIND_RESPONSE);
    EXPECT_EQ(r.msg.nResult, -1);
    EXPECT_EQ(r.msg.nSeq, 42);
    EXPECT_EQ(r.msg.nSaveKey, 9);
    EXPECT_EQ(r.msg.nDeviceId, 7);
    EXPECT_EQ(r.nSrcModule, MODULE_CONFIGURE);
    EXPECT_EQ(r.nDstModule, MODULE_UI);
    EXPECT_FALSE(module.ProcessOne());
}

TEST(ProcessBase, FirstSequenceAndFirstSavedKeyAreOne)
{
    CSink hub;
    CRecordingMdl module(&hub);
    ModuleMessage req(MakeMsg(202, MSG_KIND_REQUEST), MODULE_CONFIGURE, MODULE_LOGIN);
    ASSERT_EQ(module.SendMessage(req), 0);
    // SendMessage writes the number into the caller's own record, which is how the caller can
    // later recognise the answer.
    EXPECT_EQ(req.msg.nSeq, 1);
    EXPECT_EQ(module.SaveRequest(req), 1);
    // Saving the same record again hands out a new key. Saved requests are counted apart from
    // pending ones, so PendingCount stays at the 1 that SendMessage made.
    EXPECT_EQ(module.SaveRequest(req), 2);
    EXPECT_EQ(module.PendingCount(), 1u);
    // A notification is sent without a number and is not kept.
    ModuleMessage note(MakeMsg(203, MSG_KIND_NOTIFY), MODULE_CONFIGURE, MODULE_LOGIN);
    module.SendMessage(note);
    EXPECT_EQ(note.msg.nSeq, 0);
    EXPECT_EQ(module.PendingCount(), 1u);
    hub.ProcessOne();
    hub.ProcessOne();
    EXPECT_EQ(hub.got.size(), 2u);
}

TEST(ProcessBase, SendWithoutTargetOrPeerFails)
{
    CSink lonely;
    ModuleMessage req(MakeMsg(202, MSG_KIND_REQUEST), MODULE_LOGIC, MODULE_LOGIN);
    EXPECT_EQ(lonely.SendMessage(req), -1);
    // A failed send must not leave a pending entry behind, since no answer would come to remove
    // it.
    EXPECT_EQ(lonely.PendingCount(), 0u);
}

TEST(ProcessBase, ResponseIsMatchedOnceAndThenDropped)
{
    CSink hub;
    CRecordingMdl module(&hub);
    ModuleMessage req(MakeMsg(202, MSG_KIND_REQUEST, 5), MODULE_CONFIGURE, MODULE_LOGIN);
    module.SendMessage(req);
    ModuleMessage resp;
    // This has to follow SendMessage: the answer is matched by the sequence number that the send
    // wrote into req.
    CProcessBase::MakeResponse(req, resp, 0);
    module.PostToQueue(resp);
    module.PostToQueue(resp); // the same answer twice
    ModuleMessage stranger = resp;
    stranger.msg.nSeq = 77; // nobody asked for this one
    module.PostToQueue(stranger);
    while (module.ProcessOne())
    {
    }
    // Of three records posted, the first uses up the pending entry, the repeat finds none left,
    // and number 77 never had one.
    ASSERT_EQ(module.Answered().size(), 1u);
    EXPECT_EQ(module.Answered()[0].msg.nDeviceId, 5);
    EXPECT_EQ(module.PendingCount(), 0u);
}

TEST(ProcessBase, TakeSavedRequestFindsEachKeyOnce)
{
    CProcessBase module(nullptr, false);
    ModuleMessage a(MakeMsg(261, MSG_KIND_REQUEST, 1), MODULE_UI, MODULE_CONFIGURE);
    const int key = module.SaveRequest(a);
    ModuleMessage out;
    // A miss must leave the saved request in place, as the next line still takes it.
    EXPECT_EQ(module.TakeSavedRequest(key + 1, out), -1);
    ASSERT_EQ(module.TakeSavedRequest(key, out), 0);
    EXPECT_EQ(out.msg.nCode, 261);
    EXPECT_EQ(module.TakeSavedRequest(key, out), -1);
}

TEST(ProcessBase, StopDiscardsQueuedRecordsAndRefusesLaterPosts)
{
    CSink hub;
    CRecordingMdl module(&hub);
    for (int i = 0; i < 5; ++i)
        module.PostToQueue(ModuleMessage(MakeMsg(203, MSG_KIND_NOTIFY, i), MODULE_UI, MODULE_LOGIN));
    EXPECT_EQ(module.QueuedCount(), 5u);
    // The module was never started, so the five records are still queued and Stop has to empty the
    // queue itself without handing them to the handler.
    EXPECT_TRUE(module.Stop(1000));
    EXPECT_EQ(module.QueuedCount(), 0u);
    EXPECT_EQ(module.PostToQueue(ModuleMessage(MakeMsg(203, MSG_KIND_NOTIFY), MODULE_UI, MODULE_LOGIN)), -1);
    EXPECT_EQ(module.QueuedCount(), 0u);
    EXPECT_TRUE(module.Received().empty());
}

TEST(ProcessBase, RunningModuleServesRecordsInOrderAndStopsPromptly)
{
    CProcessBase hub(nullptr, true);
    CRecordingMdl module(&hub);
    module.Start();
    for (int i = 1; i <= 200; ++i)
        module.PostToQueue(ModuleMessage(MakeMsg(203, MSG_KIND_NOTIFY, i), MODULE_UI, MODULE_LOGIN));
    // The worker handles the records on its own thread, so all 200 must have arrived before the
    // order is compared.
    ASSERT_TRUE(WaitFor([&] { return module.Received().size() == 200; }));
    const auto got = module.Received();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(got[i].msg.nDeviceId, i + 1);
    EXPECT_TRUE(module.Stop(5000));
    EXPECT_FALSE(module.isRunning());
}
