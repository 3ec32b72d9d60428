/*
 * Supplies the default answers of a source: unsupported size, generic binary type.
 */
#include "DataSource.h"

namespace tarvik
{

status_t DataSource::getSize(int64_t* size)
{
    *size = 0;
    return ERROR_UNSUPPORTED;
}

String8 DataSource::getMIMEType() const
{
    return String8("application/octet-stream");
}

} // namespace tarvik
