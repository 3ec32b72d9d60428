/*
 * Stores the options passed with a read: a seek request guarded by a flag bit, a lateness and a
 * non-blocking flag, all plain fields without locking.
 */
#include "MediaSource.h"

namespace tarvik
{

MediaSource::MediaSource() = default;

MediaSource::~MediaSource() = default;

MediaSource::ReadOptions::ReadOptions()
{
    reset();
}

void MediaSource::ReadOptions::reset()
{
    mOptions = 0;
    mSeekTimeUs = 0;
    mSeekMode = SEEK_CLOSEST_SYNC;
    mLatenessUs = 0;
    mNonBlocking = false;
}

void MediaSource::ReadOptions::setNonBlocking()
{
    mNonBlocking = true;
}

void MediaSource::ReadOptions::clearNonBlocking()
{
    mNonBlocking = false;
}

bool MediaSource::ReadOptions::getNonBlocking() const
{
    return mNonBlocking;
}

// The flag bit, not the time, marks the request, so a seek to time 0 counts; a second call
// replaces the first.
void MediaSource::ReadOptions::setSeekTo(int64_t time_us, SeekMode mode)
{
    mOptions |= kSeekTo_Option;
    mSeekTimeUs = time_us;
    mSeekMode = mode;
}

void MediaSource::ReadOptions::clearSeekTo()
{
    mOptions &= ~kSeekTo_Option;
    mSeekTimeUs = 0;
    mSeekMode = SEEK_CLOSEST_SYNC;
}

// Both outputs are written even when no seek is set; they then hold 0 and SEEK_CLOSEST_SYNC.
bool MediaSource::ReadOptions::getSeekTo(int64_t* time_us, SeekMode* mode) const
{
    *time_us = mSeekTimeUs;
    *mode = mSeekMode;
    return (mOptions & kSeekTo_Option) != 0;
}

void MediaSource::ReadOptions::setLateBy(int64_t lateness_us)
{
    mLatenessUs = lateness_us;
}

int64_t MediaSource::ReadOptions::getLateBy() const
{
    return mLatenessUs;
}

} // namespace tarvik
