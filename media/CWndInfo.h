// The display object of one pane: frame size, a copy of the last frame, the pane's display state
// and the renderer that paints into it. Lives on the user-interface thread (child of NewPlayer);
// new frames are painted on the decode thread that delivers them, the paused pane's repaint on a
// 1000 ms timer of the user-interface thread. A frame that comes while the pane has not yet taken
// the picture before it only replaces the kept frame; the newest kept frame is painted once the pane
// takes that picture, so a frame superseded before it could be shown is never converted.
#pragma once

#include "CRenderTarget.h"
#include "VideoRender.h"

#include <QMutex>
#include <QObject>
#include <QRect>

#include <atomic>
#include <memory>
#include <vector>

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
    // Copies and paints one frame of `length` bytes; a frame shorter than the frame size is dropped.
    bool InputFrame(const uchar* data, qsizetype length);
    bool DrawFrame(const uchar* data, qsizetype length);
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

private slots:
    void slot_PictureTaken();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The QImage renderer, its taken pictures wired to slot_PictureTaken.
    std::unique_ptr<VideoRender> MakeImageRender(quintptr surface);

    int m_nWidth = 352;
    int m_nHeight = 288;
    int m_nFrameSize = 352 * 288 * 3 / 2;
    // Guards the frame buffer, the size, the zoom rectangle, the renderer and the timer id against
    // the decode thread, the timer and deletion.
    mutable QRecursiveMutex m_mutex;
    CRenderTarget* m_pTarget; // not owned
    std::vector<uchar> m_frame;
    bool m_bFrameWaiting = false; // m_frame holds a frame not painted yet
    int m_nRenderKind = RenderDDraw;
    std::atomic<int> m_nState{StateIdle};
    std::unique_ptr<VideoRender> m_pRender;
    QRect m_zoom; // frame pixels; right or bottom 0: no zoom
    int m_nTimerId = 0;
};
