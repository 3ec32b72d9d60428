// Sources of bytes read at offsets, and the media sources built on them. The library defines the file
// source only; the rest is for applications.
#pragma once

#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/String8.h"

#include <cstdint>
#include <sys/types.h>

namespace tarvik
{

class ZELKIO_EXPORT DataSource : public RefBase
{
public:
    DataSource() = default;

    virtual status_t initCheck() const = 0;
    // Bytes read, or a status.
    virtual ssize_t readAt(int64_t offset, void* data, size_t size) = 0;
    // The base knows no size: 0 and -1010.
    virtual status_t getSize(int64_t* size);
    virtual uint32_t flags() { return 0; }
    virtual status_t reconnectAtOffset(int64_t) { return ERROR_UNSUPPORTED; }
    virtual String8 getUri() { return String8(); }
    virtual String8 getMIMEType() const;

protected:
    ~DataSource() override = default;

private:
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;
};

} // namespace tarvik
