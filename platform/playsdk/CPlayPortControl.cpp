// Play control of a port: pacing by the frames' times, pause, speed steps, single steps, and the
// position and stepping of local files (the decode thread's file step).
#include "CPlayPort.h"

#include <algorithm>
#include <cmath>

namespace playsdk
{
namespace
{
// Bounds the level on both sides, so playback runs between 1/16 and 16 times normal speed.
constexpr int kMaxSpeedLevel = 4;
constexpr int kMaxStepRequests = 1000;
// A frame further ahead than this, or late by more than the second bound, restarts the clock
// instead of stalling or racing (a gap in a recording, a seek, a slow decode).
constexpr auto kMaxAhead = std::chrono::seconds(5);
constexpr auto kMaxLate = std::chrono::seconds(1);
} // namespace

double CPlayPort::Speed() const
{
    return std::ldexp(1.0, m_speedLevel);
}

// Places a frame on the clock relative to an anchor, a pair of media time and steady time. At
// double speed a frame 400 ms after the anchor is due 200 ms after it. When the frame is early the
// method sleeps with `lk` released and returns false even if the time has come, so the caller
// looks at its state again before showing anything.
bool CPlayPort::WaitUntilDue(std::unique_lock<std::mutex>& lk, int64_t mediaMs)
{
    const auto now = Clock::now();
    if (m_anchorValid)
    {
        const auto offset =
            std::chrono::microseconds(int64_t(double(mediaMs - m_anchorMedia) * 1000.0 / Speed()));
        const auto due = m_anchorSteady + offset;
        // Time running backwards, or a due time out of bounds, drops the anchor; the code below
        // then sets a new one at this frame, which counts as due now.
        if (mediaMs < m_anchorMedia || due > now + kMaxAhead || due < now - kMaxLate)
            m_anchorValid = false;
        else if (due > now)
        {
            // Cleared before the wait, so that a change already dealt with does not end this wait
            // at once.
            m_controlChanged = false;
            m_cv.wait_until(lk, due, [&] { return m_stop || m_controlChanged; });
            return false;
        }
        else
            return true;
    }
    m_anchorValid = true;
    m_anchorSteady = now;
    m_anchorMedia = mediaMs;
    return true;
}

void CPlayPort::FileStep(std::unique_lock<std::mutex>& lk)
{
    // A pause holds back normal playback only: a seek, and the decoding towards its target, still
    // get through.
    m_cv.wait(lk,
              [&]
              {
                  return m_stop || m_seekTarget >= 0 || (m_seekDeliver >= 0 && !m_ended) ||
                         (!m_ended && (!m_paused || m_stepRequests > 0));
              });
    if (m_stop)
        return;
    const auto& entries = m_local->Entries();
    const auto& videos = m_local->VideoEntries();
    if (m_seekTarget >= 0)
    {
        // Decoding can only start at a key frame. With target 57 and the nearest earlier key frame
        // at 50, reading resumes at 50 and m_seekDeliver becomes 57.
        const int target = std::min(m_seekTarget, int(videos.size()) - 1);
        int key = target;
        while (key > 0 && !entries[videos[size_t(key)]].keyFrame)
            --key;
        m_nextEntry = videos[size_t(key)];
        m_nextOrdinal = key;
        m_seekDeliver = target;
        m_seekTarget = -1;
        m_ended = false;
        m_anchorValid = false;
        // The decoder belongs to this thread, so the flush needs no lock and does not hold up the
        // control calls.
        lk.unlock();
        m_decoder.Flush();
        lk.lock();
        return;
    }
    if (m_nextEntry >= entries.size())
    {
        lk.unlock();
        m_decoder.Drain(
            [&](const AVFrame* frame, int64_t tag)
            {
                const int ordinal = int(tag);
                if (ordinal < 0 || ordinal >= int(videos.size()))
                    return;
                Deliver(frame, entries[videos[size_t(ordinal)]].timeMs);
            });
        lk.lock();
        // The seek wins over the end of the file: m_ended stays false, no end callback is made,
        // and the next pass carries out the seek.
        if (m_seekTarget >= 0) // a seek came in while draining
            return;
        m_ended = true;
        m_seekDeliver = -1;
        m_stepRequests = 0;
        const auto cb = m_fileEndCb;
        void* user = m_fileEndUser;
        if (cb)
        {
            // Called without the lock, because a callback that calls back into the port would
            // otherwise deadlock on m_mutex.
            lk.unlock();
            cb(m_port, user);
            lk.lock();
        }
        return;
    }
    const CLocalFile::Entry entry = entries[m_nextEntry];
    const bool video = entry.dataType == KAVO_DATA_VIDEO_FRAME;
    const bool stepping = m_paused && m_stepRequests > 0;
    // Only video is paced; audio plays when its entry is reached in file order. When the wait
    // returns false, m_nextEntry has not moved, so the same entry is tried again.
    if (video && !stepping && m_seekDeliver < 0 && !WaitUntilDue(lk, entry.timeMs))
        return;
    // Both counters advance before the read, so an unreadable block is skipped and the ordinals
    // still match VideoEntries().
    const uint32_t index = m_nextEntry++;
    const int ordinal = video ? m_nextOrdinal++ : -1;
    const bool seeking = m_seekDeliver >= 0;
    lk.unlock();
    std::vector<uint8_t> block;
    if (m_local->ReadBlock(index, block))
    {
        const StreamBlock b = ParseBlock(entry.dataType, block.data(), uint32_t(block.size()));
        {
            // Blocks read only to reach a seek target stay out of the recording.
            std::lock_guard<std::mutex> rk(m_recordMutex);
            if (m_recorder.IsRecording() && !seeking)
                m_recorder.Write(entry.dataType, block.data(), uint32_t(block.size()), b);
        }
        if (b.kind == BlockKind::Video)
            DecodeVideo(m_local->Codec(), b.payload, b.payloadLength, ordinal, true);
        else if (b.kind == BlockKind::Audio && !seeking && !stepping)
            PlayAudio(b.codec, b.rate, b.width, b.payload, b.payloadLength);
    }
    lk.lock();
}

bool CPlayPort::Pause(bool pause)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_paused = pause;
    // Steps left over when playback resumes would otherwise run at the next pause.
    if (!pause)
        m_stepRequests = 0;
    ControlChanged();
    return true;
}

bool CPlayPort::Fast()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_speedLevel = std::min(m_speedLevel + 1, kMaxSpeedLevel);
    ControlChanged();
    return true;
}

bool CPlayPort::Slow()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_speedLevel = std::max(m_speedLevel - 1, -kMaxSpeedLevel);
    ControlChanged();
    return true;
}

bool CPlayPort::StepForward()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // FileStep does not wake for a step once the file has ended, so the request is refused here.
    if (m_local && m_ended)
        return false;
    m_paused = true;
    m_stepRequests = std::min(m_stepRequests + 1, kMaxStepRequests);
    ControlChanged();
    return true;
}

bool CPlayPort::StepBack()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    const int shown = m_shownOrdinal;
    if (!m_local || shown <= 0)
        return false;
    m_paused = true;
    m_stepRequests = 0;
    // Going back is a seek: from picture 40 it targets 39, and FileStep decodes up to it from the
    // key frame before. Two calls made before m_shownOrdinal changes ask for the same picture.
    m_seekTarget = shown - 1;
    ControlChanged();
    return true;
}

float CPlayPort::Position() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (!m_local)
        return 0.0f;
    const int n = int(m_local->VideoEntries().size());
    const int shown = m_shownOrdinal;
    if (shown < 0 || n == 0)
        return 0.0f;
    // A single picture would give 0 / 0 below.
    if (n == 1)
        return 1.0f;
    return float(shown) / float(n - 1);
}

bool CPlayPort::SetPosition(float position)
{
    // Written as a negated range so that NaN is refused too.
    if (!(position >= 0.0f && position <= 1.0f))
        return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    if (!m_local)
        return false;
    const int n = int(m_local->VideoEntries().size());
    // The inverse of Position(): with 101 pictures, 0.25 seeks to ordinal 25.
    m_seekTarget = int(std::lround(double(position) * (n - 1)));
    // Cleared here already, so that a StepForward right after is not refused.
    m_ended = false;
    ControlChanged();
    return true;
}

} // namespace playsdk
