#include "NewPlayer.h"

#include "CWndInfo.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

Q_LOGGING_CATEGORY(lcMedia, "vistrel.media")

namespace
{
// Holds a reference on a render target for the length of a call.
class TargetRef
{
public:
    explicit TargetRef(CRenderTarget* t) : m_t(t)
    {
        if (m_t)
            m_t->AddRef();
    }
    ~TargetRef()
    {
        if (m_t)
            m_t->Release();
    }
    TargetRef(const TargetRef&) = delete;
    TargetRef& operator=(const TargetRef&) = delete;

private:
    CRenderTarget* m_t;
};
} // namespace

NewPlayer* NewPlayer::GetInstance()
{
    static NewPlayer* instance = new NewPlayer; // never deleted: decode threads may outlive main
    return instance;
}

NewPlayer::NewPlayer()
{
    connect(this, &NewPlayer::sig_addWindow, this, &NewPlayer::slot_AddWindow);
    connect(this, &NewPlayer::sig_RemovWindow, this, &NewPlayer::slot_RemWindow);
    connect(this, &NewPlayer::sig_PlayWnd, this, &NewPlayer::slot_PlayWnd);
    connect(this, &NewPlayer::sig_PauseWnd, this, &NewPlayer::slot_PauseWnd);
    m_sinceStart.start();
    m_presentTimer.setParent(this);
    m_presentTimer.setSingleShot(true);
    m_presentTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_presentTimer, &QTimer::timeout, this, &NewPlayer::slot_Present);
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        qCWarning(lcMedia) << "no event descriptor for the picture wake-up; pictures are presented per frame";
    // Display objects belong to the user-interface thread, whichever thread asked first.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
    // The notifier watches on that thread's event loop, so it is made there; a wake written before it
    // exists is seen as soon as it does.
    if (m_wakeFd >= 0)
    {
        if (thread() == QThread::currentThread())
        {
            slot_WatchWake();
        }
        else
        {
            // A queued signal rather than a queued functor: the signal's hand-over is what carries
            // this thread's writes (the descriptor above) to the user-interface thread.
            connect(this, &NewPlayer::sig_WatchWake, this, &NewPlayer::slot_WatchWake, Qt::QueuedConnection);
            emit sig_WatchWake();
        }
    }
}

void NewPlayer::slot_WatchWake()
{
    m_wakeNotifier = new QSocketNotifier(qintptr(m_wakeFd), QSocketNotifier::Read, this);
    connect(m_wakeNotifier, &QSocketNotifier::activated, this, &NewPlayer::slot_Wake);
}

int NewPlayer::AddWindow(CRenderTarget* target)
{
    if (!target)
        return -1;
    target->AddRef();
    Queued(target);
    emit sig_addWindow(target);
    return 0;
}

int NewPlayer::RemoveWindow(CRenderTarget* target)
{
    if (!target)
        return -1;
    target->AddRef();
    Queued(target);
    emit sig_RemovWindow(target);
    return 0;
}

int NewPlayer::PlayWindow(CRenderTarget* target)
{
    if (!target)
        return -1;
    target->AddRef();
    Queued(target);
    emit sig_PlayWnd(target);
    return 0;
}

int NewPlayer::PauseWindow(CRenderTarget* target, bool notify)
{
    // The request holds a reference like the others: a queued pause must not name a target that
    // was freed and whose address came back for another pane.
    if (!target || !notify)
        return 0;
    target->AddRef();
    Queued(target);
    emit sig_PauseWnd(target);
    return 0;
}

void NewPlayer::Queued(CRenderTarget* target)
{
    QMutexLocker lk(&m_mutex);
    m_queued.insert(target);
}

void NewPlayer::Handled(CRenderTarget* target)
{
    {
        QMutexLocker lk(&m_mutex);
        auto it = m_queued.find(target);
        if (it != m_queued.end())
            m_queued.erase(it);
    }
    target->Release();
}

int NewPlayer::StopWindow(CRenderTarget* target)
{
    TargetRef ref(target);
    QMutexLocker lk(&m_mutex);
    CWndInfo* wnd = m_windows.value(target);
    if (!wnd)
        return -1;
    emit wnd->sig_StopTimer();
    wnd->SetState(CWndInfo::StateIdle);
    return 0;
}

int NewPlayer::SetFrameSize(CRenderTarget* target, int width, int height)
{
    TargetRef ref(target);
    QMutexLocker lk(&m_mutex);
    CWndInfo* wnd = m_windows.value(target);
    if (!wnd)
        return 0;
    QMutexLocker wl(&wnd->Mutex());
    lk.unlock();
    if (wnd->State() == CWndInfo::StatePlaying &&
        (wnd->FrameWidth() != width || wnd->FrameHeight() != height))
        wnd->SetFrameSize(width, height);
    return 0;
}

template <typename PutFn> int NewPlayer::PutInPlace(CRenderTarget* target, bool hasData, PutFn put)
{
    TargetRef ref(target);
    QMutexLocker lk(&m_mutex);
    CWndInfo* wnd = m_windows.value(target);
    if (!wnd || !hasData)
        return 1;
    // Taken before the map is let go: deleting the display object waits for this call.
    QMutexLocker wl(&wnd->Mutex());
    lk.unlock();
    if (!wnd->HasRenderer())
        return 1;
    if (put(wnd))
        PictureArrived();
    return 0;
}

int NewPlayer::InputFrame(CRenderTarget* target, const uchar* data, qsizetype length)
{
    return PutInPlace(target, data != nullptr, [&](CWndInfo* wnd) { return wnd->InputFrame(data, length); });
}

int NewPlayer::InputPicture(CRenderTarget* target, PlayApi_Picture* picture)
{
    return PutInPlace(target, picture != nullptr,
                      [&](CWndInfo* wnd) { return wnd->InputPicture(CVideoPicture(picture)); });
}

void NewPlayer::PictureArrived()
{
    if (m_presentPending.exchange(true))
        return;
    if (m_wakeFd >= 0)
    {
        const uint64_t one = 1;
        // Cannot fail short of a counter at its maximum, which the reader empties on every wake.
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
    else
        QMetaObject::invokeMethod(this, &NewPlayer::slot_Present, Qt::QueuedConnection);
}

void NewPlayer::slot_Wake()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
    // Within a refresh of the last present the next waits for the refresh to end; pictures that come
    // meanwhile join it.
    const qint64 since = m_sinceStart.elapsed() - m_lastPresentMs;
    if (m_lastPresentMs >= 0 && since < kPresentIntervalMs)
    {
        if (!m_presentTimer.isActive())
            m_presentTimer.start(int(kPresentIntervalMs - since));
        return;
    }
    slot_Present();
}

void NewPlayer::slot_Present()
{
    m_presentTimer.stop();
    // Cleared first: a picture put in place from here on wakes this thread again.
    m_presentPending.store(false);
    m_lastPresentMs = m_sinceStart.elapsed();
    {
        QMutexLocker lk(&m_mutex);
        m_presentList.assign(m_windows.cbegin(), m_windows.cend());
    }
    // Display objects are deleted only on this thread, so the list stays valid while it paints.
    bool painted = false;
    bool busy = false;
    for (CWndInfo* wnd : m_presentList)
    {
        const CWndInfo::PresentResult result = wnd->Present();
        painted = painted || result == CWndInfo::PresentPainted;
        busy = busy || result == CWndInfo::PresentBusy;
    }
    if (painted)
        ++m_presents;
    // A pane a decode thread held is presented with the next refresh, whether or not that thread
    // wakes this one again.
    if (busy && !m_presentTimer.isActive())
        m_presentTimer.start(kPresentIntervalMs);
}

int NewPlayer::SetDragRect(CRenderTarget* target, const QPoint& p1, const QPoint& p2)
{
    TargetRef ref(target);
    QMutexLocker lk(&m_mutex);
    CWndInfo* wnd = m_windows.value(target);
    if (!wnd || wnd->State() == CWndInfo::StateIdle)
        return -1;
    QMutexLocker wl(&wnd->Mutex());
    lk.unlock();
    wnd->SetDrawRect(p1 != p2, p1, p2);
    return 0;
}

int NewPlayer::SetZoomRect(CRenderTarget* target, bool enable, const QPoint& topLeft,
                           const QPoint& bottomRight)
{
    TargetRef ref(target);
    QMutexLocker lk(&m_mutex);
    CWndInfo* wnd = m_windows.value(target);
    if (!wnd || wnd->State() == CWndInfo::StateIdle)
        return -1;
    QMutexLocker wl(&wnd->Mutex());
    lk.unlock();
    if (enable)
        wnd->SetZoomRect(topLeft.x(), topLeft.y(), qMax(0, bottomRight.x()), qMax(0, bottomRight.y()));
    else
        wnd->ClearZoomRect();
    return 0;
}

CWndInfo* NewPlayer::FindWnd(CRenderTarget* target)
{
    QMutexLocker lk(&m_mutex);
    return m_windows.value(target);
}

void NewPlayer::slot_AddWindow(void* p)
{
    auto* target = static_cast<CRenderTarget*>(p);
    {
        QMutexLocker lk(&m_mutex);
        if (!m_windows.contains(target))
            m_windows.insert(target, new CWndInfo(target, this));
    }
    Handled(target);
}

void NewPlayer::slot_RemWindow(void* p)
{
    auto* target = static_cast<CRenderTarget*>(p);
    CWndInfo* wnd = nullptr;
    {
        QMutexLocker lk(&m_mutex);
        wnd = m_windows.take(target);
    }
    if (wnd)
    {
        // A decode thread that found it before it left the map finishes its paint first.
        wnd->Mutex().lock();
        wnd->Mutex().unlock();
        delete wnd;
    }
    Handled(target);
}

void NewPlayer::slot_PlayWnd(void* p)
{
    auto* target = static_cast<CRenderTarget*>(p);
    CWndInfo* wnd = FindWnd(target);
    if (wnd && wnd->State() != CWndInfo::StatePlaying)
        wnd->Play();
    Handled(target);
}

void NewPlayer::slot_PauseWnd(void* p)
{
    auto* target = static_cast<CRenderTarget*>(p);
    if (CWndInfo* wnd = FindWnd(target))
    {
        qCDebug(lcMedia) << "slot_PauseWnd last state" << wnd->State();
        if (wnd->State() == CWndInfo::StatePlaying)
        {
            wnd->SetState(CWndInfo::StatePaused);
            emit wnd->sig_StartTimer();
        }
        else if (wnd->State() == CWndInfo::StatePaused)
        {
            wnd->SetState(CWndInfo::StatePlaying);
            emit wnd->sig_StopTimer();
        }
    }
    Handled(target);
}
