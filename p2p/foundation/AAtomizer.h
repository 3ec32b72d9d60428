// Turns texts into unique, permanent text pointers, so that equal names compare by address. Entries
// are never removed; safe from any thread.
#pragma once

#include "p2p/foundation/AString.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/Threads.h"
#include "p2p/foundation/Vector.h"

#include <cstdint>
#include <list>

namespace tarvik
{

class ZELKIO_EXPORT AAtomizer
{
public:
    static const char* Atomize(const char* name);
    // h = 31 * h + c over the bytes taken as signed chars, wrapping at 32 bits.
    static uint32_t Hash(const char* s);

private:
    AAtomizer();
    const char* atomize(const char* name);

    static AAtomizer& instance();

    Mutex mLock; // guards the buckets
    Vector<std::list<AString>*> mAtoms;
};

} // namespace tarvik
