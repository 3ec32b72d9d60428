// A source of media buffers for applications: start, stop, its output format and reads with options.
// The library defines no source of its own.
#pragma once

#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/DataSource.h"
#include "p2p/foundation/MetaData.h"

namespace tarvik
{

// Defines the contract between a media source and its reader: a subclass implements start, stop,
// getFormat and read, and the reader may pass a ReadOptions with each read. The options argument
// defaults to null, so an implementation must accept a read without options.
class ZELKIO_EXPORT MediaSource : public virtual RefBase
{
public:
    MediaSource();

    struct ZELKIO_EXPORT ReadOptions
    {
        enum SeekMode
        {
            SEEK_PREVIOUS_SYNC,
            SEEK_NEXT_SYNC,
            SEEK_CLOSEST_SYNC,
            SEEK_CLOSEST,
        };

        ReadOptions();

        void reset();
        void setSeekTo(int64_t time_us, SeekMode mode = SEEK_CLOSEST_SYNC);
        void clearSeekTo();
        bool getSeekTo(int64_t* time_us, SeekMode* mode) const;
        void setLateBy(int64_t lateness_us);
        int64_t getLateBy() const;
        void setNonBlocking();
        void clearNonBlocking();
        bool getNonBlocking() const;

    private:
        enum Options
        {
            // A bit in mOptions; while it is clear, the seek fields hold their reset values.
            kSeekTo_Option = 1,
        };

        uint32_t mOptions;
        int64_t mSeekTimeUs;
        SeekMode mSeekMode;
        int64_t mLatenessUs;
        bool mNonBlocking;
    };

    virtual status_t start(MetaData* params = nullptr) = 0;
    virtual status_t stop() = 0;
    virtual sp<MetaData> getFormat() = 0;
    virtual status_t read(MediaBufferBase** buffer, const ReadOptions* options = nullptr) = 0;
    // Optional for a subclass: without an override the caller gets ERROR_UNSUPPORTED.
    virtual status_t pause() { return ERROR_UNSUPPORTED; }

protected:
    // Protected, so a holder of a MediaSource pointer drops its reference instead of deleting the
    // object.
    ~MediaSource() override;

private:
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;
};

} // namespace tarvik
