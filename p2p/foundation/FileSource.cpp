// Reads and writes files at given offsets through a descriptor that each object owns and closes.
// Both classes can open a path or adopt a descriptor with a base offset that is added to each
// position. A seek and its transfer run under one lock, since they share the descriptor's file
// position.
#define LOG_TAG "FileSource"

#include "FileSource.h"

#include "ADebug.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarvik
{

FileSource::FileSource(const char* filename) : mFd(-1), mUsable(true), mOffset(0), mLength(-1)
{
    mFd = ::open(filename, O_RDONLY | O_CLOEXEC);
    if (mFd >= 0)
    {
        // A descriptor that cannot seek leaves -1 here, and readAt then skips its length limit.
        mLength = ::lseek64(mFd, 0, SEEK_END);
    }
    else
    {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "Failed to open file '%s'. (%s)", filename,
                            std::strerror(errno));
    }
}

// Exposes length bytes starting at offset as if they were a whole file. The descriptor is closed
// by the destructor even when the range is refused, so the caller must not close it.
FileSource::FileSource(int fd, int64_t offset, int64_t length)
    : mFd(fd), mUsable(true), mOffset(offset), mLength(length)
{
    CHECK_GE(offset, 0LL);
    CHECK_GE(length, 0LL);
    if (offset < 0 || length < 0)
        mUsable = false;
}

FileSource::~FileSource()
{
    if (mFd >= 0)
    {
        ::close(mFd);
        mFd = -1;
    }
}

status_t FileSource::initCheck() const
{
    return mFd >= 0 && mUsable ? status_t(NO_ERROR) : status_t(NO_INIT);
}

ssize_t FileSource::readAt(int64_t offset, void* data, size_t size)
{
    if (mFd < 0 || !mUsable)
        return NO_INIT;
    if (offset < 0)
        return UNKNOWN_ERROR;
    Mutex::Autolock autoLock(mLock);
    if (mLength >= 0)
    {
        if (offset >= mLength)
            return 0;
        const int64_t numAvailable = mLength - offset;
        // With a length of 100, a read of 32 bytes at 90 is cut to 10, so bytes behind the window
        // stay out of reach.
        if (int64_t(size) > numAvailable)
            size = size_t(numAvailable);
    }
    const off64_t result = ::lseek64(mFd, offset + mOffset, SEEK_SET);
    if (result == -1)
    {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "seek to %" PRId64 " failed", offset + mOffset);
        return UNKNOWN_ERROR;
    }
    // The result of read is passed on, so it can be shorter than asked, or -1 on error.
    return ::read(mFd, data, size);
}

status_t FileSource::getSize(int64_t* size)
{
    Mutex::Autolock autoLock(mLock);
    if (mFd < 0 || !mUsable)
        return NO_INIT;
    *size = mLength;
    return NO_ERROR;
}

FileWriter::FileWriter(const char* filename) : mFd(-1), mUsable(true), mOffset(0)
{
    // An existing file loses its content; a new one is readable and writable by its owner only.
    mFd = ::open(filename, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (mFd < 0)
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "Failed to open file '%s'. (%s)", filename,
                            std::strerror(errno));
}

FileWriter::FileWriter(int fd, int64_t offset) : mFd(fd), mUsable(true), mOffset(offset)
{
    CHECK_GE(offset, 0LL);
    if (offset < 0)
        mUsable = false;
}

FileWriter::~FileWriter()
{
    if (mFd >= 0)
    {
        ::close(mFd);
        mFd = -1;
    }
}

status_t FileWriter::initCheck() const
{
    return mFd >= 0 && mUsable ? status_t(NO_ERROR) : status_t(NO_INIT);
}

// No upper limit applies, so writing past the end extends the file. The count returned may be less
// than size, and the caller has to write the rest.
ssize_t FileWriter::writeAt(int64_t offset, const void* data, size_t size)
{
    if (mFd < 0 || !mUsable)
        return NO_INIT;
    if (offset < 0)
        return UNKNOWN_ERROR;
    Mutex::Autolock autoLock(mLock);
    const off64_t result = ::lseek64(mFd, offset + mOffset, SEEK_SET);
    if (result == -1)
    {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "seek to %" PRId64 " failed", offset + mOffset);
        return UNKNOWN_ERROR;
    }
    return ::write(mFd, data, size);
}

} // namespace tarvik
