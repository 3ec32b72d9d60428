// The software renderer: scales each 4:2:0 frame to the pane's size and converts it to RGB in one
// pass over the rows it reads (a pane smaller than the frame never converts the full frame), draws the
// pane's selection rectangle on it and hands the picture to the pane widget as an implicitly shared
// QImage, so the widget keeps painting a picture for as long as it holds it, whatever the renderer
// does next. The hand-over runs on the user-interface thread, where the pane lives, so it is a direct
// call; the conversion may run before it on the decode thread (Prepare), while the decoded rows are
// still in that core's cache. Pictures are written into a few images reused in turn: an image is
// written again only once nobody but the renderer holds it, so a steady stream allocates no image per
// frame.
#pragma once

#include "CPlaneScaler.h"
#include "VideoRender.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <vector>

class QImageRender : public QObject, public VideoRender
{
    Q_OBJECT
public:
    explicit QImageRender(QObject* parent = nullptr);
    ~QImageRender() override;

    // `window` (with `attach`): the pane's video surface. Its slot "slot_SetImage(QImage)" receives
    // every picture (a null image: no picture) and its update() each refresh; its size, followed on
    // resize, is the size the pictures are scaled to.
    int Init(quintptr window, int width, int height, bool attach) override;
    int Uninit() override;
    int Render(const uchar* const planes[3], const int strides[3], int width, int height,
               const QRect* zoom) override;
    bool Prepare(const uchar* const planes[3], const int strides[3], int width, int height,
                 const QRect* zoom) override;
    int ShowPrepared() override;
    int UpdateDestination() override;
    void SetDrawRect(bool show, int x1, int y1, int x2, int y2) override;
    void GetSize(int& width, int& height) override;

    // The size pictures are scaled to when the pane has not told its own (also for tests).
    void SetTargetSize(const QSize& size);
    // The picture handed out last.
    QImage LastImage() const;
    // For tests and diagnostics: pictures converted so far, shown or not.
    int Conversions() const { return m_conversions.load(); }

signals:
    void sig_ImageChange(const QImage& image);
    void sig_RefreshWnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A pooled image of `size` that nobody else holds (the last picture is held by m_image), to
    // be written.
    QImage& FreeImage(const QSize& size);
    // Hands `image` to the pane; with `refresh`, the pane is asked to repaint once it holds it.
    void Hand(const QImage& image, bool refresh = false);
    // m_mutex held: the picture scaled to the pane and converted into a free pooled image (with the
    // selection rectangle); null when there is no picture.
    QImage Convert(const uchar* const planes[3], const int strides[3], int width, int height,
                   const QRect* zoom);

    static constexpr int kPoolImages = 3;
    std::atomic<int> m_nWidth{0}; // the frame size; changed on the user-interface thread
    std::atomic<int> m_nHeight{0};
    QPointer<QObject> m_surface;
    std::atomic<int> m_targetWidth{0};
    std::atomic<int> m_targetHeight{0};
    // Guards the scalers, the last picture and the selection rectangle: frames come from the decode
    // thread, the paused-pane repaint and rectangle changes from the user-interface thread.
    mutable QMutex m_mutex;
    CPlaneScaler m_scaleY;       // the frame's luma plane to the pane's size
    CPlaneScaler m_scaleChroma;  // both chroma planes: one size, so one set of tables
    std::vector<uint8_t> m_rowY; // one scaled row of each plane, converted at once
    std::vector<uint8_t> m_rowU;
    std::vector<uint8_t> m_rowV;
    QImage m_pool[kPoolImages];
    int m_nNextPool = 0; // the pool slot replaced when every image is still held elsewhere
    QImage m_image;      // the picture handed out last
    QImage m_prepared;   // converted and not handed out yet
    std::atomic<int> m_conversions{0};
};
