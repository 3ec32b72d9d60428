#include "QImageRender.h"

#include "I420ToRgb32.h"

#include <QEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QResizeEvent>

#include <utility>

namespace
{
const QColor kSelectionColour(0, 255, 0);

bool HasSlot(const QObject* o, const char* signature)
{
    return o && o->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}
} // namespace

QImageRender::QImageRender(QObject* parent) : QObject(parent)
{
}

QImageRender::~QImageRender()
{
    Uninit();
}

int QImageRender::Init(quintptr window, int width, int height, bool attach)
{
    if (attach && window)
    {
        QObject* surface = reinterpret_cast<QObject*>(window);
        m_surface = surface;
        if (HasSlot(surface, "slot_SetImage(QImage)"))
            connect(this, SIGNAL(sig_ImageChange(QImage)), surface, SLOT(slot_SetImage(QImage)));
        if (HasSlot(surface, "update()"))
            connect(this, SIGNAL(sig_RefreshWnd()), surface, SLOT(update()));
        // The pane's size is followed through its resize events, read on the thread it lives on.
        const QSize size = surface->property("size").toSize();
        if (size.isValid() && !size.isEmpty())
            SetTargetSize(size);
        if (surface->thread() == thread())
            surface->installEventFilter(this);
    }
    m_nWidth = width;
    m_nHeight = height;
    QImage blank;
    if (width > 0 && height > 0)
    {
        blank = QImage(width, height, QImage::Format_RGB32);
        blank.fill(Qt::white);
    }
    {
        QMutexLocker lk(&m_mutex);
        m_image = blank;
    }
    Hand(blank);
    return 0;
}

int QImageRender::Uninit()
{
    {
        QMutexLocker lk(&m_mutex);
        if (m_image.isNull())
            return 0;
        m_image = QImage();
    }
    Hand(QImage());
    return 0;
}

void QImageRender::Hand(const QImage& image, bool refresh)
{
    // On the pane's thread a direct call; from any other the connections queue it.
    emit sig_ImageChange(image);
    if (refresh)
        emit sig_RefreshWnd();
}

QImage& QImageRender::FreeImage(const QSize& size)
{
    for (QImage& image : m_pool)
        if (image.size() == size && image.isDetached())
            return image;
    for (QImage& image : m_pool)
        if (image.isNull() || (image.isDetached() && image.size() != size))
        {
            image = QImage(size, QImage::Format_RGB32);
            return image;
        }
    // Every image is still held (a pane that keeps its pictures): a fresh one takes a slot, the
    // holders keep theirs.
    QImage& image = m_pool[m_nNextPool];
    m_nNextPool = (m_nNextPool + 1) % kPoolImages;
    image = QImage(size, QImage::Format_RGB32);
    return image;
}

int QImageRender::Render(const uchar* const planes[3], const int strides[3], int width, int height,
                         const QRect* zoom)
{
    if (!planes[0] || !planes[1] || !planes[2] || width <= 0 || height <= 0)
        return 0;
    if (width != m_nWidth || height != m_nHeight)
    {
        Uninit();
        Init(0, width, height, false);
    }
    QMutexLocker lk(&m_mutex);
    m_prepared = QImage(); // older than this one: its image goes back to the pool
    const QImage picture = Convert(planes, strides, width, height, zoom);
    if (picture.isNull())
        return -1;
    m_image = picture;
    lk.unlock();
    Hand(picture, true);
    return 0;
}

bool QImageRender::Prepare(const uchar* const planes[3], const int strides[3], int width, int height,
                           const QRect* zoom)
{
    // A new frame size hands the pane a blank page first, which only the user-interface thread may.
    if (!planes[0] || !planes[1] || !planes[2] || width != m_nWidth || height != m_nHeight)
        return false;
    QMutexLocker lk(&m_mutex);
    m_prepared = QImage(); // superseded: its image goes back to the pool
    m_prepared = Convert(planes, strides, width, height, zoom);
    return !m_prepared.isNull();
}

int QImageRender::ShowPrepared()
{
    QMutexLocker lk(&m_mutex);
    if (m_prepared.isNull())
        return -1;
    m_image = std::exchange(m_prepared, QImage());
    const QImage picture = m_image;
    lk.unlock();
    Hand(picture, true);
    return 0;
}

QImage QImageRender::Convert(const uchar* const planes[3], const int strides[3], int width, int height,
                             const QRect* zoom)
{
    // Source: the zoom rectangle (on even pixels, so the chroma planes line up) or the whole frame
    // (an odd last row or column, which has no chroma of its own, left out). A frame narrower or
    // lower than one chroma sample has no picture.
    if (width < 2 || height < 2)
        return QImage();
    QRect source(0, 0, width & ~1, height & ~1);
    if (zoom && zoom->right() > 0 && zoom->bottom() > 0)
    {
        const QRect z = zoom->normalized().intersected(source);
        const int left = z.left() & ~1;
        const int top = z.top() & ~1;
        const int w = (z.right() + 1 - left) & ~1;
        const int h = (z.bottom() + 1 - top) & ~1;
        if (w >= 2 && h >= 2)
            source = QRect(left, top, w, h);
    }
    QSize target(m_targetWidth, m_targetHeight);
    if (target.isEmpty())
        target = QSize(width, height);

    QImage& image = FreeImage(target);
    if (image.isNull())
        return QImage();
    ++m_conversions;
    const uint8_t* src[3] = {planes[0] + size_t(source.top()) * strides[0] + source.left(),
                             planes[1] + size_t(source.top() / 2) * strides[1] + source.left() / 2,
                             planes[2] + size_t(source.top() / 2) * strides[2] + source.left() / 2};
    const int srcStride[3] = {strides[0], strides[1], strides[2]};
    uint8_t* dst = image.bits();
    const int dstStride = int(image.bytesPerLine());
    if (source.size() != target)
    {
        // Row by row, while each row is in the cache: the luma row (and every second row the two
        // chroma rows) scaled to the pane's width (two-tap bilinear, SIMD steps), then converted.
        const int tw = target.width();
        const int th = target.height();
        const int cw = (tw + 1) / 2;
        m_scaleY.Configure(source.width(), source.height(), tw, th);
        m_scaleChroma.Configure(source.width() / 2, source.height() / 2, cw, (th + 1) / 2);
        m_rowY.resize(size_t(tw));
        m_rowU.resize(size_t(cw));
        m_rowV.resize(size_t(cw));
        for (int row = 0; row < th; ++row)
        {
            m_scaleY.ScaleRow(src[0], srcStride[0], row, m_rowY.data());
            if ((row & 1) == 0)
            {
                m_scaleChroma.ScaleRow(src[1], srcStride[1], row / 2, m_rowU.data());
                m_scaleChroma.ScaleRow(src[2], srcStride[2], row / 2, m_rowV.data());
            }
            I420ToRgb32(m_rowY.data(), tw, m_rowU.data(), m_rowV.data(), cw, dst + size_t(row) * dstStride,
                        dstStride, tw, 1);
        }
    }
    else
    {
        I420ToRgb32(src[0], srcStride[0], src[1], src[2], srcStride[1], dst, dstStride, source.width(),
                    source.height());
    }

    if (m_bShowRect && m_ptStart != m_ptEnd)
    {
        // The rectangle is in pane coordinates; the picture may not be pane-sized yet.
        const QSize reference(m_targetWidth, m_targetHeight);
        const double sx = reference.isEmpty() ? 1.0 : double(target.width()) / reference.width();
        const double sy = reference.isEmpty() ? 1.0 : double(target.height()) / reference.height();
        const QRect rect = QRect(QPoint(int(m_ptStart.x() * sx), int(m_ptStart.y() * sy)),
                                 QPoint(int(m_ptEnd.x() * sx), int(m_ptEnd.y() * sy)))
                               .normalized();
        QPainter painter(&image);
        painter.setPen(QPen(kSelectionColour, 1));
        painter.setBrush(Qt::NoBrush);
        // A stroked QRect grows by the pen width; the outline runs through both corners.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    return image;
}

int QImageRender::UpdateDestination()
{
    return 0;
}

void QImageRender::SetDrawRect(bool show, int x1, int y1, int x2, int y2)
{
    QMutexLocker lk(&m_mutex);
    VideoRender::SetDrawRect(show, x1, y1, x2, y2);
}

void QImageRender::GetSize(int& width, int& height)
{
    const int w = m_targetWidth;
    const int h = m_targetHeight;
    if (w > 0 && h > 0)
    {
        width = w;
        height = h;
        return;
    }
    width = m_nWidth;
    height = m_nHeight;
}

void QImageRender::SetTargetSize(const QSize& size)
{
    m_targetWidth = size.isValid() ? size.width() : 0;
    m_targetHeight = size.isValid() ? size.height() : 0;
}

QImage QImageRender::LastImage() const
{
    QMutexLocker lk(&m_mutex);
    return m_image;
}

bool QImageRender::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_surface && event->type() == QEvent::Resize)
        SetTargetSize(static_cast<QResizeEvent*>(event)->size());
    return QObject::eventFilter(watched, event);
}
