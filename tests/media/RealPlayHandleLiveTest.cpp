// The live handle on the real live module and the simulated device: a channel that is closed and
// opened again at once, as the device tree's open-all items and a reopen in another pane do,
// ends up in its new pane with one stream, whatever the handle's open record said of the stream
// that was going away.
#include "CAppContext.h"
#include "CPlayWndInfo.h"
#include "CRealPlayHandle.h"
#include "IRealPlayUi.h"
#include "MediaSdkFixture.h"

#include <QMutex>

#include <array>
#include <map>
#include <memory>
#include <ostream>

namespace
{
constexpr int kChannel = 1;
constexpr int kPanes = 6;

struct ReopenCase
{
    const char* name;
    int firstStream;
    int reopenStream;
    bool firstAnswered; // the first open's answer reached the handle before the reopen
    int oldPane;
    int newPane;
};

const ReopenCase kReopenCases[] = {
    {"SameStreamInAnotherPane", 2, 2, true, 1, 2},
    {"OtherStreamInAnotherPane", 2, 1, true, 1, 2},
    {"SameStreamWhileTheFirstOpenIsUnanswered", 2, 2, false, 1, 2},
    {"OtherStreamWhileTheFirstOpenIsUnanswered", 1, 2, false, 1, 2},
    {"SameStreamInTheSamePane", 2, 2, true, 4, 4},
};

void PrintTo(const ReopenCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleLive : public LiveModule, public ::testing::WithParamInterface<ReopenCase>
{
protected:
    void SetUp() override
    {
        LiveModule::SetUp();
        handle = std::make_unique<CRealPlayHandle>();
        handle->SetUi(&m_noUi);
        // Requests keep their record until answered, as the application context keeps them for
        // the main window's message thread.
        handle->SetPoster(
            [this](AppMessage& m)
            {
                QMutexLocker lock(&m_postMutex);
                if (m.nKind == MSG_KIND_REQUEST)
                {
                    m.nSeq = ++m_lastSeq;
                    m_unanswered[m.nSeq] = m;
                }
                else if (m.nCode == MSG_OPEN_VIDEO)
                {
                    ++m_opensPosted;
                }
                hub->PostCommand(m);
            });
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < kPanes; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            pane->Reset();
            // The handle only passes the pane's address on; the live module paints into any
            // object that takes pictures.
            pane->Bind(reinterpret_cast<QWidget*>(&m_surfaces[i]), 0);
        }
    }
    void TearDown() override
    {
        hub.reset();
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            for (int i = 0; i < kPanes; ++i)
            {
                context->LivePane(i)->Reset();
                context->LivePane(i)->Bind(nullptr, 0);
            }
        }
        handle.reset();
        LiveModule::TearDown();
    }

    // Hands what came back to the handle in its order, one record at a time, as the main
    // window's message thread does; true once every request and open posted so far is answered.
    bool Settled()
    {
        const std::vector<AppMessage> all = ui.All();
        for (; m_handed < all.size(); ++m_handed)
        {
            const AppMessage& m = all[m_handed];
            if (m.nKind == MSG_KIND_RESPONSE)
            {
                AppMessage request;
                {
                    QMutexLocker lock(&m_postMutex);
                    auto it = m_unanswered.find(m.nSeq);
                    if (it == m_unanswered.end())
                        continue;
                    request = it->second;
                    m_unanswered.erase(it);
                }
                handle->OnResponse(request, m);
            }
            else
            {
                m_openAnswers += m.nCode == UI_OPEN_VIDEO_RESULT;
                handle->OnDeviceMessage(m);
            }
        }
        QMutexLocker lock(&m_postMutex);
        return m_unanswered.empty() && m_openAnswers == m_opensPosted;
    }

    std::unique_ptr<CRealPlayHandle> handle;
    std::array<PaneSurface, kPanes> m_surfaces;

private:
    IRealPlayUi m_noUi;
    QMutex m_postMutex; // guards m_lastSeq, m_unanswered and m_opensPosted
    int m_lastSeq = 0;
    std::map<int, AppMessage> m_unanswered;
    int m_opensPosted = 0;
    int m_openAnswers = 0;
    size_t m_handed = 0;
};

TEST_P(RealPlayHandleLive, ChannelClosedAndOpenedAgainPlaysInItsNewPane)
{
    const ReopenCase& c = GetParam();
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, c.firstStream, c.oldPane, 1, 1);
    if (c.firstAnswered)
    {
        ASSERT_TRUE(WaitFor([&] { return Settled(); }));
        ASSERT_TRUE(WaitFor([&] { return m_surfaces[c.oldPane].Pictures() > 0; }));
        ASSERT_EQ(RecordOf(kGate, kChannel), OpenChannelRecord(1, c.firstStream, 1, 1, 1, 1));
    }

    handle->CloseVideoByChannel(kGate, kChannel);
    handle->OpenVideo(kGate, kChannel, c.reopenStream, c.newPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));

    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* now = context->LivePane(c.newPane);
        EXPECT_EQ(now->nPlayType, 1);
        EXPECT_TRUE(now->Shows(kGate, kChannel));
        EXPECT_EQ(now->nRealPlayType, c.reopenStream);
        if (c.oldPane != c.newPane)
            EXPECT_EQ(context->LivePane(c.oldPane)->nPlayType, 0) << "the old pane is empty";
    }
    ASSERT_TRUE(live->HasChannel(kGate, kChannel));
    CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(live->PortOf(kGate, kChannel));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetRenderTargetCount(), 1);
    EXPECT_TRUE(decoder->HasRenderTarget(&m_surfaces[c.newPane]));
    EXPECT_EQ(RecordOf(kGate, kChannel), OpenChannelRecord(1, c.reopenStream, 1, 1, 1, 1))
        << "open on the stream asked for, shown by the live view alone";
    EXPECT_EQ(simdev::SimHub::Instance().ActiveStreams(), 1) << "one stream of the channel";
    int busy = 0;
    for (int port = 0; port < CDecodeChannelPool::kLivePorts; ++port)
        busy += !CDecodeChannelPool::GetInstance()->IsPortFree(port);
    EXPECT_EQ(busy, 1);
    const int seen = m_surfaces[c.newPane].Pictures();
    EXPECT_TRUE(WaitFor([&] { return m_surfaces[c.newPane].Pictures() > seen; })) << "pictures reach it";
}

INSTANTIATE_TEST_SUITE_P(Reopen, RealPlayHandleLive, ::testing::ValuesIn(kReopenCases),
                         [](const ::testing::TestParamInfo<ReopenCase>& info) { return info.param.name; });
