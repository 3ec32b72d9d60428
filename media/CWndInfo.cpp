/*
 * Hands the newest picture from a decode thread to the renderer through a few flags guarded by one
 * recursive mutex. InputPicture replaces the picture, marks it new and may have the renderer
 * convert it; Present takes the marks and either shows the converted picture or paints it with the
 * mutex released. Play has to create the renderer before anything can be painted. The timer
 * repaints the current picture without touching the marks, so a picture waiting for Present stays
 * due.
 */
#include "CWndInfo.h"

#include "DDrawRander.h"
#include "QImageRender.h"

#include <QTimerEvent>

#include <mutex>
#include <utility>

CWndInfo::CWndInfo(CRenderTarget* target, QObject* parent) : QObject(parent), m_pTarget(target)
{
    // A signal emitted on another thread is queued to this object's thread, where Qt requires its
    // timers to be started and killed.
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

// Later calls keep the existing renderer and only set the state back to playing.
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
                // The failed renderer is destroyed before its replacement attaches to the same
                // surface.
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
    // Held across the nested call, which locks again, so that the size checked is the size copied:
    // 152064 bytes for 352 x 288.
    QMutexLocker lk(&m_mutex);
    // A frame shorter than the frame size would be painted from past its end: dropped whole.
    if (!data || length < m_nFrameSize)
        return false;
    return InputPicture(CVideoPicture::CopyOfI420(data, m_nWidth, m_nHeight));
}

// Converts on arrival only while the pane keeps up. If A was converted and B arrives before
// Present, conversion on arrival goes off and B is converted by Present. If C is then presented
// without being superseded, it switches back on and D is converted here.
bool CWndInfo::InputPicture(const CVideoPicture& picture)
{
    if (picture.IsNull())
        return false;
    QMutexLocker lk(&m_mutex);
    const bool behind = m_bNewPicture;
    if (behind)
    {
        // Superseded before its paint: a pane whose converted picture goes unshown converts only
        // when it presents, until it keeps up again.
        m_bSuperseded = true;
        if (m_bPrepared)
            m_bConvertOnArrival = false;
    }
    // The one replaced goes back to the decoder here if nobody else holds it.
    m_picture = picture;
    m_bNewPicture = true;
    m_bPrepared = false;
    // Not while the user-interface thread paints the one before: its paint lets go of a picture
    // prepared meanwhile, and this one would not be shown.
    if (!behind && !m_bPainting && m_bConvertOnArrival && m_pRender && m_nState == StatePlaying)
    {
        // A default QRect has right and bottom at -1 and a cleared one has them at 0, so both mean
        // no zoom.
        const bool zoomed = m_zoom.right() > 0 && m_zoom.bottom() > 0;
        m_bPrepared = m_pRender->Prepare(picture.Planes(), picture.Strides(), picture.Width(),
                                         picture.Height(), zoomed ? &m_zoom : nullptr);
    }
    return true;
}

CWndInfo::PresentResult CWndInfo::Present()
{
    CVideoPicture picture;
    QRect zoom;
    bool prepared = false;
    {
        // Not waited for: a decode thread converting a picture for this pane wakes a present of its
        // own when it is done.
        std::unique_lock<QRecursiveMutex> lk(m_mutex, std::try_to_lock);
        if (!lk.owns_lock())
            return PresentBusy;
        if (!m_bNewPicture)
            return PresentNothing;
        m_bNewPicture = false;
        prepared = std::exchange(m_bPrepared, false);
        // One picture since the last present: the pane keeps up.
        m_bConvertOnArrival = !std::exchange(m_bSuperseded, false);
        // This copy holds a reference, so the picture outlives the lock even if a newer one
        // replaces it during the paint.
        picture = m_picture;
        zoom = m_zoom;
        m_bPainting = !prepared;
    }
    if (prepared)
    {
        if (!m_pRender || m_nState == StateIdle)
            return PresentNothing;
        return m_pRender->ShowPrepared() == 0 ? PresentPainted : PresentNothing;
    }
    // Painted without the mutex, so a decode thread can put the next picture in place meanwhile;
    // that one stays marked new for the next Present.
    const bool painted = Paint(picture, zoom);
    QMutexLocker lk(&m_mutex);
    m_bPainting = false;
    return painted ? PresentPainted : PresentNothing;
}

bool CWndInfo::Paint(const CVideoPicture& picture, const QRect& zoom)
{
    // Only the idle state refuses to paint: a paused pane must still be repainted by the timer.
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

// Scales from the renderer's size to the frame size. With a 1920 x 1080 frame in a 640 x 360 pane,
// (160, 90) to (480, 270) becomes (480, 270) to (1440, 810). Without a renderer or a known pane
// size the previous zoom stays.
void CWndInfo::SetZoomRect(int x1, int y1, int x2, int y2)
{
    QMutexLocker lk(&m_mutex);
    if (!m_pRender)
        return;
    int refWidth = 0, refHeight = 0;
    m_pRender->GetSize(refWidth, refHeight);
    if (refWidth == 0 || refHeight == 0)
        return;
    // The product is formed in 64 bits so that large coordinates cannot overflow before the
    // division.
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
    // Before the first Play the rectangle is dropped, not remembered.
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
    // An id of 0 means no timer, so a repeated start does not leave a second one running.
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
