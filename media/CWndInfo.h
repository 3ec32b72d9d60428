// The display object of one pane: frame size, the newest picture (held by reference, not copied), the
// pane's display state and the renderer that paints into it. Lives on the user-interface thread (child
// of NewPlayer). The decode thread puts the newest picture in place; the user-interface thread
// presents it (NewPlayer wakes it at most once per display refresh for all panes). A pane that keeps
// up (one picture between two presents) has each new picture converted at once on the decode thread,
// while the decoded rows are in that core's cache, and the user-interface thread only hands it over.
// A pane that falls behind converts only the picture it presents, so that of pictures superseded
// before their paint none is converted but, at most, the first of a run that starts while it kept
// up. The paused pane's repaint runs on a 1000 ms timer.
#pragma once

#include "CRenderTarget.h"
#include "CVideoPicture.h"
#include "VideoRender.h"

#include <QMutex>
#include <QObject>
#include <QRect>

#include <atomic>
#include <memory>

class CWndInfo : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        StateIdle = 0,
        StatePlaying = 1,
        StatePaused = 2
    };
    enum RenderKind
    {
        RenderDDraw = 0,
        RenderQImage = 1
    };
    static constexpr int kRepaintMs = 1000;

    CWndInfo(CRenderTarget* target, QObject* parent);
    ~CWndInfo() override;

    // Creates the renderer on first play (DirectDraw, or the QImage renderer where it cannot start).
    void Play();
    // Puts a copy of one packed frame of `length` bytes in place; a frame shorter than the frame size
    // is dropped (false).
    bool InputFrame(const uchar* data, qsizetype length);
    // Puts the picture in place of the one not yet presented (any thread).
    bool InputPicture(const CVideoPicture& picture);
    enum PresentResult
    {
        PresentNothing = 0, // no new picture, or nothing could paint it
        PresentPainted = 1,
        PresentBusy = 2 // a decode thread holds the pane: to be presented again shortly
    };
    // User-interface thread: paints the picture put in place since the last call.
    PresentResult Present();
    void SetFrameSize(int width, int height);
    // Pane coordinates; stored in frame pixels.
    void SetZoomRect(int x1, int y1, int x2, int y2);
    void ClearZoomRect();
    void SetDrawRect(bool show, const QPoint& p1, const QPoint& p2);

    int State() const { return m_nState; }
    void SetState(int state) { m_nState = state; }
    int RenderKindUsed() const { return m_nRenderKind; }
    int FrameWidth() const;
    int FrameHeight() const;
    QRect ZoomRect() const;
    bool HasRenderer() const;
    VideoRender* Renderer() const { return m_pRender.get(); }
    bool TimerRunning() const { return m_nTimerId != 0; }

    // Held by NewPlayer from the look-up until its call returns, so that deletion waits for it.
    QRecursiveMutex& Mutex() const { return m_mutex; }

signals:
    void sig_StartTimer();
    void sig_StopTimer();

public slots:
    void Slot_StartTimer();
    void Slot_StopTimer();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::unique_ptr<VideoRender> MakeImageRender(quintptr surface);
    // User-interface thread, m_mutex not held: the renderer is replaced only on this thread.
    bool Paint(const CVideoPicture& picture, const QRect& zoom);

    int m_nWidth = 352;
    int m_nHeight = 288;
    int m_nFrameSize = 352 * 288 * 3 / 2;
    // Guards the picture, the size, the zoom rectangle, the renderer and the timer id against
    // the decode thread, the timer and deletion.
    mutable QRecursiveMutex m_mutex;
    CRenderTarget* m_pTarget; // not owned
    CVideoPicture m_picture;  // the newest picture
    bool m_bNewPicture = false; // m_picture has not been presented yet
    bool m_bPrepared = false;   // the renderer holds m_picture converted, to be shown
    bool m_bSuperseded = false; // a picture was replaced unpresented since the last present
    bool m_bConvertOnArrival = true; // new pictures are converted on the decode thread
    bool m_bPainting = false;        // the user-interface thread converts and paints m_picture
    int m_nRenderKind = RenderDDraw;
    std::atomic<int> m_nState{StateIdle};
    std::unique_ptr<VideoRender> m_pRender;
    QRect m_zoom; // frame pixels; right or bottom 0: no zoom
    int m_nTimerId = 0;
};
