// The renderer interface: paints decoded I420 frames into one pane. Each display object owns one;
// it is called on the user-interface thread, which presents the newest picture of every pane, except
// Prepare, which a renderer that can may run on the thread that decoded the picture.
#pragma once

#include <QPoint>
#include <QRect>
#include <QtGlobal>

class VideoRender
{
public:
    virtual ~VideoRender() = default;
    // `window`: with `attach`, the pane's video surface (a QObject*); without, a native handle.
    // 0 on success, a negative error otherwise.
    virtual int Init(quintptr window, int width, int height, bool attach) = 0;
    virtual int Uninit() = 0;
    // Planes of one 4:2:0 frame (Y width x height, U and V a quarter each), each row `strides` bytes
    // after the one before; `zoom` in frame pixels or null for the whole frame.
    virtual int Render(const uchar* const planes[3], const int strides[3], int width, int height,
                       const QRect* zoom) = 0;
    // Any thread, the display object's lock held: converts the picture for the pane without showing
    // it, so that ShowPrepared only hands it over (one prepared before and not shown is let go).
    // False when this renderer cannot, or not now: Render then paints the picture.
    virtual bool Prepare(const uchar* const /*planes*/[3], const int /*strides*/[3], int /*width*/,
                         int /*height*/, const QRect* /*zoom*/)
    {
        return false;
    }
    // User-interface thread: shows the picture prepared last; -1 when there is none.
    virtual int ShowPrepared() { return -1; }
    virtual int UpdateDestination() = 0;
    // The selection rectangle drawn over the video, in pane coordinates.
    virtual void SetDrawRect(bool show, int x1, int y1, int x2, int y2)
    {
        m_bShowRect = show;
        m_ptStart = QPoint(x1, y1);
        m_ptEnd = QPoint(x2, y2);
    }
    // Size of the area in which pane coordinates (zoom and selection rectangles) are given.
    virtual void GetSize(int& width, int& height) = 0;
    // Paints one packed I420 frame of `length` bytes. A frame shorter than width x height x 3 / 2
    // would be read past its end, so it is dropped (-1).
    static int RenderI420(VideoRender* render, const uchar* data, qsizetype length, int width, int height,
                          const QRect* zoom);

protected:
    bool m_bShowRect = false;
    QPoint m_ptStart;
    QPoint m_ptEnd;
};
