#include "NewPlayer.h"
#include "CWndInfo.h"
#include "QImageRender.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QSize>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Runs the user-interface thread's events until `done` holds or the bound passes.
bool WaitFor(const std::function<bool()>& done, int boundMs = 5000)
{
    QDeadlineTimer deadline(boundMs);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::vector<uchar> GreyFrame(int width, int height, uchar luma)
{
    std::vector<uchar> f(size_t(width) * height * 3 / 2, 128);
    std::fill(f.begin(), f.begin() + qsizetype(width) * height, luma);
    return f;
}

// Delivers one frame the way a decode channel does, from a thread of its own.
int DeliverFromDecodeThread(CRenderTarget* target, const std::vector<uchar>& frame, int width, int height)
{
    int result = -1;
    std::thread t(
        [&]
        {
            NewPlayer::GetInstance()->SetFrameSize(target, width, height);
            result = NewPlayer::GetInstance()->InputFrame(target, frame.data(), qsizetype(frame.size()));
        });
    t.join();
    return result;
}
} // namespace

class VideoSurface : public QObject
{
    Q_OBJECT
public:
    QList<QImage> images;
    // Decoded pictures, not counting the white page a renderer shows before its first frame.
    int Pictures() const
    {
        int n = 0;
        for (const QImage& i : images)
            n += !i.isNull() && i.pixel(0, 0) != qRgb(255, 255, 255);
        return n;
    }
public slots:
    void slot_SetImage(const QImage& image) { images.append(image); }
};

class NewPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_baseline = CRenderTarget::LiveCount();
        m_surface.setProperty("size", QSize(176, 144));
        m_target = new CRenderTarget(&m_surface);
        m_target->AddRef(); // the decode channel's reference
    }
    void TearDown() override
    {
        NewPlayer::GetInstance()->StopWindow(m_target);
        NewPlayer::GetInstance()->RemoveWindow(m_target);
        m_target->Release();
        EXPECT_TRUE(WaitFor([&] { return CRenderTarget::LiveCount() == m_baseline; }))
            << "every request released its reference";
    }
    // Attaches and starts the pane as a decode channel does, from another thread.
    void AttachAndPlay()
    {
        std::thread t(
            [&]
            {
                NewPlayer::GetInstance()->AddWindow(m_target);
                NewPlayer::GetInstance()->PlayWindow(m_target);
            });
        t.join();
        ASSERT_TRUE(WaitFor(
            [&]
            {
                CWndInfo* w = NewPlayer::GetInstance()->FindWnd(m_target);
                return w && w->State() == CWndInfo::StatePlaying;
            }));
    }
    CWndInfo* Wnd() { return NewPlayer::GetInstance()->FindWnd(m_target); }

    int m_baseline = 0;
    VideoSurface m_surface;
    CRenderTarget* m_target = nullptr;
};

// A frame that comes before the queued creation of the display object is dropped; the next one
// after it is painted, by the QImage renderer since DirectDraw cannot start.
TEST_F(NewPlayerTest, FrameBeforeDisplayObjectIsDroppedThenShown)
{
    const auto frame = GreyFrame(352, 288, 180);
    std::thread early(
        [&]
        {
            NewPlayer::GetInstance()->AddWindow(m_target);
            NewPlayer::GetInstance()->PlayWindow(m_target);
            EXPECT_EQ(NewPlayer::GetInstance()->InputFrame(m_target, frame.data(), qsizetype(frame.size())),
                      1);
        });
    early.join();
    ASSERT_TRUE(WaitFor([&] { return Wnd() && Wnd()->State() == CWndInfo::StatePlaying; }));
    EXPECT_EQ(Wnd()->RenderKindUsed(), CWndInfo::RenderQImage);
    EXPECT_EQ(DeliverFromDecodeThread(m_target, frame, 352, 288), 0);
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 1; }));
    const QImage picture = m_surface.images.last();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(176, 144)) << "scaled to the pane";
    EXPECT_GT(qGreen(picture.pixel(100, 100)), 180);
}

// Pause requests toggle; a paused pane repaints its last frame from its timer; a play request for a
// paused pane resumes it and leaves the timer running.
TEST_F(NewPlayerTest, PauseTogglesAndRepaintsLastFrame)
{
    AttachAndPlay();
    ASSERT_EQ(DeliverFromDecodeThread(m_target, GreyFrame(352, 288, 90), 352, 288), 0);
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 1; }));
    const QRgb shown = m_surface.images.last().pixel(10, 10);

    NewPlayer::GetInstance()->PauseWindow(m_target, true);
    ASSERT_TRUE(WaitFor([&] { return Wnd()->State() == CWndInfo::StatePaused && Wnd()->TimerRunning(); }));
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() >= 2; }, 5 * CWndInfo::kRepaintMs))
        << "the repaint timer shows the last frame again";
    EXPECT_EQ(m_surface.images.last().pixel(10, 10), shown);

    NewPlayer::GetInstance()->PauseWindow(m_target, true);
    ASSERT_TRUE(WaitFor([&] { return Wnd()->State() == CWndInfo::StatePlaying && !Wnd()->TimerRunning(); }));

    NewPlayer::GetInstance()->PauseWindow(m_target, false); // decoders that draw themselves
    QCoreApplication::processEvents();
    EXPECT_EQ(Wnd()->State(), CWndInfo::StatePlaying);

    NewPlayer::GetInstance()->PauseWindow(m_target, true);
    ASSERT_TRUE(WaitFor([&] { return Wnd()->State() == CWndInfo::StatePaused; }));
    NewPlayer::GetInstance()->PlayWindow(m_target);
    ASSERT_TRUE(WaitFor([&] { return Wnd()->State() == CWndInfo::StatePlaying; }));
    EXPECT_TRUE(Wnd()->TimerRunning());
}

// A new frame size reaches a playing pane; a paused one keeps its old size. A frame shorter than
// the frame size is never painted.
TEST_F(NewPlayerTest, FrameSizeChangesAndShortFrames)
{
    AttachAndPlay();
    ASSERT_EQ(DeliverFromDecodeThread(m_target, GreyFrame(704, 576, 60), 704, 576), 0);
    EXPECT_EQ(Wnd()->FrameWidth(), 704);
    EXPECT_EQ(Wnd()->FrameHeight(), 576);
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 1; }));

    auto shortFrame = GreyFrame(704, 576, 200);
    shortFrame.resize(shortFrame.size() / 2);
    DeliverFromDecodeThread(m_target, shortFrame, 704, 576);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_surface.Pictures(), 1);

    NewPlayer::GetInstance()->PauseWindow(m_target, true);
    ASSERT_TRUE(WaitFor([&] { return Wnd()->State() == CWndInfo::StatePaused; }));
    NewPlayer::GetInstance()->SetFrameSize(m_target, 352, 288);
    EXPECT_EQ(Wnd()->FrameWidth(), 704);
}

// Zoom and selection rectangles come in pane coordinates; the zoom is kept in frame pixels.
TEST_F(NewPlayerTest, ZoomRectangleInFramePixels)
{
    EXPECT_EQ(NewPlayer::GetInstance()->SetZoomRect(m_target, true, QPoint(1, 1), QPoint(2, 2)), -1)
        << "no display object yet";
    AttachAndPlay();
    ASSERT_EQ(DeliverFromDecodeThread(m_target, GreyFrame(352, 288, 60), 352, 288), 0);
    // The pane is 176 x 144, half the frame.
    ASSERT_EQ(NewPlayer::GetInstance()->SetZoomRect(m_target, true, QPoint(10, 20), QPoint(88, 72)), 0);
    EXPECT_EQ(Wnd()->ZoomRect(), QRect(QPoint(20, 40), QPoint(176, 144)));
    ASSERT_EQ(NewPlayer::GetInstance()->SetZoomRect(m_target, true, QPoint(10, 20), QPoint(-5, 72)), 0);
    EXPECT_EQ(Wnd()->ZoomRect().right(), 0) << "a negative corner is raised to 0, which means no zoom";
    ASSERT_EQ(NewPlayer::GetInstance()->SetZoomRect(m_target, false, QPoint(), QPoint()), 0);
    EXPECT_EQ(Wnd()->ZoomRect().bottom(), 0);
    EXPECT_EQ(NewPlayer::GetInstance()->SetDragRect(m_target, QPoint(5, 5), QPoint(50, 50)), 0);
}

// Frames that come before the user-interface thread has presented the one before them only replace
// it: the newest is painted. A pane that keeps up has each frame converted on arrival, on the decode
// thread; of a run that supersedes each other, only the first, converted while the pane kept up, is
// converted for nothing. Until a present finds a single new frame again the pane converts only what it
// presents.
TEST_F(NewPlayerTest, FrameSupersededBeforeItsPaintIsNeverConverted)
{
    AttachAndPlay();
    auto* render = dynamic_cast<QImageRender*>(Wnd()->Renderer());
    ASSERT_NE(render, nullptr);
    auto deliver = [&](std::initializer_list<uchar> lumas)
    {
        std::thread decode(
            [&]
            {
                NewPlayer::GetInstance()->SetFrameSize(m_target, 352, 288);
                for (uchar luma : lumas)
                {
                    const auto frame = GreyFrame(352, 288, luma);
                    NewPlayer::GetInstance()->InputFrame(m_target, frame.data(), qsizetype(frame.size()));
                }
            });
        decode.join(); // the user-interface thread runs no event meanwhile
    };
    auto settle = []
    {
        QDeadlineTimer settled(3 * NewPlayer::kPresentIntervalMs);
        while (!settled.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    deliver({60, 120, 200});
    EXPECT_EQ(render->Conversions(), 1) << "the first, on arrival";
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 1; }));
    settle();
    EXPECT_EQ(m_surface.Pictures(), 1);
    EXPECT_GT(qGreen(m_surface.images.last().pixel(10, 10)), 200) << "the newest frame";
    EXPECT_EQ(render->Conversions(), 2) << "the newest, when presented";

    deliver({90});
    EXPECT_EQ(render->Conversions(), 2) << "behind: converted when presented";
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 2; }));
    EXPECT_EQ(render->Conversions(), 3);
    settle();
    deliver({150});
    EXPECT_EQ(render->Conversions(), 4) << "keeping up again: converted on arrival";
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 3; }));
    settle();
    EXPECT_EQ(render->Conversions(), 4);
    EXPECT_GT(qGreen(m_surface.images.last().pixel(10, 10)), 140);
}

namespace
{
// A picture of the play library's kind: handed over by reference, counting its references.
struct CountedPicture : PlayApi_Picture
{
    std::vector<uchar> data;
    std::atomic<int> refs{1};

    CountedPicture(int w, int h, uchar luma, int padding)
    {
        // Rows longer than the picture, as a decoder's are.
        const int stride = w + padding;
        const int chromaStride = w / 2 + padding;
        data.assign(size_t(stride) * h + size_t(chromaStride) * h, 128);
        for (int r = 0; r < h; ++r)
            std::fill_n(data.begin() + qsizetype(r) * stride, w, luma);
        planes[0] = data.data();
        planes[1] = data.data() + size_t(stride) * h;
        planes[2] = planes[1] + size_t(chromaStride) * (h / 2);
        strides[0] = stride;
        strides[1] = strides[2] = chromaStride;
        width = w;
        height = h;
        timeMs = 0;
        addRef = [](PlayApi_Picture* p) { ++static_cast<CountedPicture*>(p)->refs; };
        release = [](PlayApi_Picture* p) { --static_cast<CountedPicture*>(p)->refs; };
    }
};
} // namespace

// A decoded picture reaches the pane by reference: the display object holds it, without a copy, until
// a newer one takes its place; what the pane is shown comes from its rows, whatever their stride.
TEST_F(NewPlayerTest, PictureTravelsByReferenceUntilANewerOneReplacesIt)
{
    AttachAndPlay();
    CountedPicture first(352, 288, 200, 32);
    CountedPicture second(352, 288, 60, 32);
    std::thread decode(
        [&]
        {
            NewPlayer::GetInstance()->SetFrameSize(m_target, 352, 288);
            EXPECT_EQ(NewPlayer::GetInstance()->InputPicture(m_target, &first), 0);
        });
    decode.join();
    EXPECT_EQ(first.refs.load(), 2) << "the display object holds the picture itself";
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 1; }));
    EXPECT_GT(qGreen(m_surface.images.last().pixel(100, 100)), 200);
    std::thread next([&] { NewPlayer::GetInstance()->InputPicture(m_target, &second); });
    next.join();
    EXPECT_EQ(first.refs.load(), 1) << "the replaced picture is given back";
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 2; }));
    EXPECT_LT(qGreen(m_surface.images.last().pixel(100, 100)), 70);
    NewPlayer::GetInstance()->StopWindow(m_target);
    NewPlayer::GetInstance()->RemoveWindow(m_target);
    ASSERT_TRUE(WaitFor([&] { return Wnd() == nullptr; }));
    EXPECT_EQ(second.refs.load(), 1) << "a removed pane holds no picture";
}

// Pictures for several panes put in place before the user-interface thread runs are presented by one
// wake of that thread, not one per picture.
TEST_F(NewPlayerTest, OneWakePresentsEveryPaneWithANewPicture)
{
    AttachAndPlay();
    VideoSurface otherSurface;
    otherSurface.setProperty("size", QSize(176, 144));
    auto* other = new CRenderTarget(&otherSurface);
    other->AddRef();
    std::thread attach(
        [&]
        {
            NewPlayer::GetInstance()->AddWindow(other);
            NewPlayer::GetInstance()->PlayWindow(other);
        });
    attach.join();
    ASSERT_TRUE(WaitFor(
        [&]
        {
            CWndInfo* w = NewPlayer::GetInstance()->FindWnd(other);
            return w && w->State() == CWndInfo::StatePlaying;
        }));
    const int presentsBefore = NewPlayer::GetInstance()->PresentCount();
    std::thread decode(
        [&]
        {
            for (CRenderTarget* t : {m_target, other})
                for (uchar luma : {90, 150})
                {
                    const auto frame = GreyFrame(352, 288, luma);
                    NewPlayer::GetInstance()->SetFrameSize(t, 352, 288);
                    NewPlayer::GetInstance()->InputFrame(t, frame.data(), qsizetype(frame.size()));
                }
        });
    decode.join();
    ASSERT_TRUE(WaitFor([&] { return m_surface.Pictures() == 1 && otherSurface.Pictures() == 1; }));
    EXPECT_EQ(NewPlayer::GetInstance()->PresentCount(), presentsBefore + 1);
    NewPlayer::GetInstance()->StopWindow(other);
    NewPlayer::GetInstance()->RemoveWindow(other);
    ASSERT_TRUE(WaitFor([&] { return NewPlayer::GetInstance()->FindWnd(other) == nullptr; }));
    other->Release();
}

// Stopping a pane idles it at once on the caller's thread; removing it deletes the display object,
// and the target goes when the last reference does.
TEST_F(NewPlayerTest, StopAndRemove)
{
    CRenderTarget* other = new CRenderTarget(&m_surface);
    other->AddRef();
    EXPECT_EQ(NewPlayer::GetInstance()->StopWindow(other), -1);
    other->Release();

    AttachAndPlay();
    std::thread t([&] { EXPECT_EQ(NewPlayer::GetInstance()->StopWindow(m_target), 0); });
    t.join();
    EXPECT_EQ(Wnd()->State(), CWndInfo::StateIdle);
    const auto frame = GreyFrame(352, 288, 60);
    DeliverFromDecodeThread(m_target, frame, 352, 288);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_surface.Pictures(), 0) << "an idle pane paints nothing";
    NewPlayer::GetInstance()->RemoveWindow(m_target);
    ASSERT_TRUE(WaitFor([&] { return Wnd() == nullptr; }));
    EXPECT_EQ(m_target->RefCount(), 1) << "only the channel's reference is left";
}

// A pane that goes while the request to play it is still queued: the display object starts without a
// surface instead of attaching to the pane that is gone.
TEST_F(NewPlayerTest, PaneGoneBeforeItsQueuedPlayAttachesNothing)
{
    auto* pane = new VideoSurface;
    CRenderTarget* target = new CRenderTarget(pane);
    target->AddRef();
    std::thread t(
        [&]
        {
            NewPlayer::GetInstance()->AddWindow(target);
            NewPlayer::GetInstance()->PlayWindow(target);
        });
    t.join();
    delete pane;
    EXPECT_EQ(target->Surface(), nullptr);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            CWndInfo* w = NewPlayer::GetInstance()->FindWnd(target);
            return w && w->State() == CWndInfo::StatePlaying;
        }));
    NewPlayer::GetInstance()->StopWindow(target);
    NewPlayer::GetInstance()->RemoveWindow(target);
    ASSERT_TRUE(WaitFor([&] { return NewPlayer::GetInstance()->FindWnd(target) == nullptr; }));
    target->Release();
}

#include "NewPlayerTest.moc"
