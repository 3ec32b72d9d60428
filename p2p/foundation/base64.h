// Base64 (RFC 4648: standard alphabet, "=" padding, no line breaks) to and from AString and ABuffer.
#pragma once

#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/AString.h"
#include "p2p/foundation/Export.h"

namespace tarvik
{
// The decoded bytes, or null when the text is not valid base64.
ZELKIO_EXPORT sp<ABuffer> decodeBase64(const AString& s);
// out is cleared and receives the text.
ZELKIO_EXPORT void encodeBase64(const void* data, size_t size, AString* out);
} // namespace tarvik
