#include "CWndInfo.h"

#include "DDrawRander.h"
#include "QImageRender.h"

#include <QTimerEvent>

CWndInfo::CWndInfo(CRenderTarget* target, QObject* parent) : QObject(parent), m_pTarget(target)
{
    connect(this, &CWndInfo::sig_StartTimer, this, &CWndInfo::Slot_StartTimer);
    connect(this, &CWndInfo::sig_StopTimer, this, &CWndInfo::Slot_StopTimer);
}

CWndInfo::~CWndInfo()
{
    QMutexLocker lk(&m_mutex);
    if (m_nTimerId)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
    m_pRender.reset();
    m_picture = CVideoPicture();
}

void CWndInfo::Play()
{
    QMutexLocker lk(&m_mutex);
    if (!m_pRender)
    {
        const auto surface = reinterpret_cast<quintptr>(m_pTarget->Surface());
        if (m_nRenderKind == RenderQImage)
        {
            m_pRender = MakeImageRender(surface);
        }
        else
        {
            auto direct = std::make_unique<DDrawRander>();
            if (direct->Init(surface, m_nWidth, m_nHeight, true) == 0)
                m_pRender = std::move(direct);
            else
            {
                direct.reset();
                m_pRender = MakeImageRender(surface);
                m_nRenderKind = RenderQImage;
            }
        }
    }
    m_nState = StatePlaying;
}

std::unique_ptr<VideoRender> CWndInfo::MakeImageRender(quintptr surface)
{
    auto render = std::make_unique<QImageRender>();
    render->Init(surface, m_nWidth, m_nHeight, true);
    return render;
}

bool CWndInfo::InputFrame(const uchar* data, qsizetype length)
{
    QMutexLocker lk(&m_mutex);
    // A frame shorter than the frame size would be painted from past its end: dropped whole.
    if (!data || length < m_nFrameSize)
        return false;
    return InputPicture(CVideoPicture::CopyOfI420(data, m_nWidth, m_nHeight));
}

bool CWndInfo::InputPicture(const CVideoPicture& picture)
{
    if (picture.IsNull())
        return false;
    QMutexLocker lk(&m_mutex);
    // The one replaced goes back to the decoder here if nobody else holds it.
    m_picture = picture;
    m_bNewPicture = true;
    return true;
}

bool CWndInfo::Present()
{
    CVideoPicture picture;
    QRect zoom;
    {
        QMutexLocker lk(&m_mutex);
        if (!m_bNewPicture)
            return false;
        m_bNewPicture = false;
        picture = m_picture;
        zoom = m_zoom;
    }
    return Paint(picture, zoom);
}

bool CWndInfo::Paint(const CVideoPicture& picture, const QRect& zoom)
{
    if (!m_pRender || m_nState == StateIdle || picture.IsNull())
        return false;
    const bool zoomed = zoom.right() > 0 && zoom.bottom() > 0;
    return m_pRender->Render(picture.Planes(), picture.Strides(), picture.Width(), picture.Height(),
                             zoomed ? &zoom : nullptr) == 0;
}

void CWndInfo::SetFrameSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    QMutexLocker lk(&m_mutex);
    m_nWidth = width;
    m_nHeight = height;
    m_nFrameSize = width * height * 3 / 2;
}

void CWndInfo::SetZoomRect(int x1, int y1, int x2, int y2)
{
    QMutexLocker lk(&m_mutex);
    if (!m_pRender)
        return;
    int refWidth = 0, refHeight = 0;
    m_pRender->GetSize(refWidth, refHeight);
    if (refWidth == 0 || refHeight == 0)
        return;
    const int left = int(qint64(x1) * m_nWidth / refWidth);
    const int right = int(qint64(x2) * m_nWidth / refWidth);
    const int top = int(qint64(y1) * m_nHeight / refHeight);
    const int bottom = int(qint64(y2) * m_nHeight / refHeight);
    m_zoom = QRect(QPoint(left, top), QPoint(right, bottom));
}

void CWndInfo::ClearZoomRect()
{
    QMutexLocker lk(&m_mutex);
    m_zoom = QRect(QPoint(0, 0), QPoint(0, 0));
}

void CWndInfo::SetDrawRect(bool show, const QPoint& p1, const QPoint& p2)
{
    QMutexLocker lk(&m_mutex);
    if (m_pRender)
        m_pRender->SetDrawRect(show, p1.x(), p1.y(), p2.x(), p2.y());
}

int CWndInfo::FrameWidth() const
{
    QMutexLocker lk(&m_mutex);
    return m_nWidth;
}

int CWndInfo::FrameHeight() const
{
    QMutexLocker lk(&m_mutex);
    return m_nHeight;
}

QRect CWndInfo::ZoomRect() const
{
    QMutexLocker lk(&m_mutex);
    return m_zoom;
}

bool CWndInfo::HasRenderer() const
{
    QMutexLocker lk(&m_mutex);
    return m_pRender != nullptr;
}

void CWndInfo::Slot_StartTimer()
{
    QMutexLocker lk(&m_mutex);
    if (m_nTimerId == 0)
        m_nTimerId = startTimer(kRepaintMs);
}

void CWndInfo::Slot_StopTimer()
{
    QMutexLocker lk(&m_mutex);
    if (m_nTimerId != 0)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
}

void CWndInfo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nTimerId)
    {
        CVideoPicture picture;
        QRect zoom;
        {
            QMutexLocker lk(&m_mutex);
            picture = m_picture;
            zoom = m_zoom;
        }
        Paint(picture, zoom);
    }
    QObject::timerEvent(event);
}
