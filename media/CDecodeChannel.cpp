/*
 * Keeps one display target per pane in m_targets and passes decoded output on to the player.
 * Attaching a pane creates its target, takes the map's reference and starts the window in
 * NewPlayer; detaching stops and removes the window before giving that reference back. The static
 * callbacks recover the channel from the user pointer and pass to DeliverFrame or DeliverPicture,
 * which walk the map. m_mutex is held across the player calls as well, so a detach waits until a
 * running hand-over is done.
 */
#include "CDecodeChannel.h"

#include "CRenderTarget.h"
#include "NewPlayer.h"

CDecodeChannel::~CDecodeChannel()
{
    // The pool detaches every pane before it deletes a channel; a channel deleted with panes
    // still attached gives its references back here.
    QMutexLocker lock(&m_mutex);
    for (auto& [pane, target] : m_targets)
        target->Release();
    m_targets.clear();
}

void CDecodeChannel::AddRenderTarget(QObject* pane, quintptr)
{
    if (!pane)
        return;
    QMutexLocker lock(&m_mutex);
    // A pane attached twice keeps its first target, so the map never holds more than one reference
    // for it.
    if (m_targets.count(pane))
        return;
    auto* target = new CRenderTarget(pane);
    target->AddRef();
    m_targets.emplace(pane, target);
    NewPlayer::GetInstance()->AddWindow(target);
    NewPlayer::GetInstance()->PlayWindow(target);
}

// Returns how many panes are still attached; for an unknown pane that is simply the current count.
int CDecodeChannel::RemoveRenderTarget(QObject* pane, quintptr)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_targets.find(pane);
    if (it == m_targets.end())
        return int(m_targets.size());
    CRenderTarget* target = it->second;
    m_targets.erase(it);
    // A second reference, on top of the map's, keeps the target alive while the player lets go of
    // it; both are released below.
    target->AddRef();
    NewPlayer::GetInstance()->StopWindow(target);
    NewPlayer::GetInstance()->RemoveWindow(target);
    target->Release();
    target->Release(); // the map's reference
    return int(m_targets.size());
}

void CDecodeChannel::RemoveAllRenderTargets()
{
    QMutexLocker lock(&m_mutex);
    for (auto& [pane, target] : m_targets)
    {
        NewPlayer::GetInstance()->StopWindow(target);
        NewPlayer::GetInstance()->RemoveWindow(target);
        target->Release();
    }
    m_targets.clear();
}

bool CDecodeChannel::HasRenderTarget(QObject* pane)
{
    QMutexLocker lock(&m_mutex);
    return m_targets.count(pane) != 0;
}

int CDecodeChannel::GetRenderTargetCount()
{
    QMutexLocker lock(&m_mutex);
    return int(m_targets.size());
}

void CDecodeChannel::SetDragRect(QObject* pane, int x1, int y1, int x2, int y2)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_targets.find(pane);
    if (it != m_targets.end())
        NewPlayer::GetInstance()->SetDragRect(it->second, QPoint(x1, y1), QPoint(x2, y2));
}

void CDecodeChannel::SetZoomRect(QObject* pane, int x1, int y1, int x2, int y2, bool enable)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_targets.find(pane);
    if (it != m_targets.end())
        NewPlayer::GetInstance()->SetZoomRect(it->second, enable, QPoint(x1, y1), QPoint(x2, y2));
}

// Returns 0 both for a refused frame and when no pane is attached.
int CDecodeChannel::DeliverFrame(const uint8_t* buffer, int size, int width, int height)
{
    if (!buffer || width <= 0 || height <= 0)
        return 0;
    // One and a half bytes per pixel, computed in 64 bits so that large dimensions do not overflow
    // int: 1920 x 1080 gives 3110400 bytes.
    const qint64 frameLength = qint64(width) * height * 3 / 2;
    // The frame length follows from the picture size; a buffer that is shorter than that
    // would be read past its end, so such a frame is not painted at all.
    if (qint64(size) < frameLength)
        return 0;
    // Set before the panes are visited, so it becomes true even when none is attached; a refused
    // frame leaves it alone.
    m_bHasPicture = true;
    QMutexLocker lock(&m_mutex);
    int handed = 0;
    for (auto& [pane, target] : m_targets)
    {
        target->AddRef();
        NewPlayer::GetInstance()->SetFrameSize(target, width, height);
        // Passes the computed length, not size, so bytes after the picture are not handed on.
        NewPlayer::GetInstance()->InputFrame(target, buffer, qsizetype(frameLength));
        target->Release();
        ++handed;
    }
    return handed;
}

// Same path as DeliverFrame, but without a length check, since the picture is passed on as an
// object and not as a counted buffer.
int CDecodeChannel::DeliverPicture(PlayApi_Picture* picture)
{
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return 0;
    m_bHasPicture = true;
    QMutexLocker lock(&m_mutex);
    int handed = 0;
    for (auto& [pane, target] : m_targets)
    {
        target->AddRef();
        NewPlayer::GetInstance()->SetFrameSize(target, picture->width, picture->height);
        NewPlayer::GetInstance()->InputPicture(target, picture);
        target->Release();
        ++handed;
    }
    return handed;
}

void CDecodeChannel::DecodedPictureCallback(int32_t, PlayApi_Picture* picture, void* user)
{
    if (auto* channel = static_cast<CDecodeChannel*>(user))
        channel->DeliverPicture(picture);
}

void CDecodeChannel::DecodedFrameCallback(int32_t, const uint8_t* buffer, int32_t size, int32_t width,
                                          int32_t height, int32_t, int32_t, void* user)
{
    if (auto* channel = static_cast<CDecodeChannel*>(user))
        channel->DeliverFrame(buffer, size, width, height);
}
