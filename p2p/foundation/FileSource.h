// A data source over a file, or over a window (offset, length) of an open descriptor. Reads never
// leave the window.
#pragma once

#include "p2p/foundation/DataSource.h"
#include "p2p/foundation/Threads.h"

namespace tarvik
{

class ZELKIO_EXPORT FileSource : public DataSource
{
public:
    explicit FileSource(const char* filename);
    // Takes over fd (closed with the source). A negative offset or length is reported and the source
    // then refuses every read (-19).
    FileSource(int fd, int64_t offset, int64_t length);

    status_t initCheck() const override;
    // 0 at or beyond the end of the window; a read crossing it is cut there. A negative offset is refused.
    ssize_t readAt(int64_t offset, void* data, size_t size) override;
    status_t getSize(int64_t* size) override;

protected:
    ~FileSource() override;

private:
    int mFd;
    bool mUsable; // false after a refused window
    int64_t mOffset;
    int64_t mLength; // -1 when unknown
    Mutex mLock;
};

class ZELKIO_EXPORT FileWriter : public RefBase
{
public:
    // Creates or truncates the file, readable and writable by its owner only.
    explicit FileWriter(const char* filename);
    // Takes over fd; a negative offset is reported and every write then refused (-19).
    FileWriter(int fd, int64_t offset);

    virtual status_t initCheck() const;
    // Bytes written, or a status. A negative offset is refused.
    virtual ssize_t writeAt(int64_t offset, const void* data, size_t size);

protected:
    ~FileWriter() override;

private:
    int mFd;
    bool mUsable;
    int64_t mOffset;
    Mutex mLock;
};

} // namespace tarvik
