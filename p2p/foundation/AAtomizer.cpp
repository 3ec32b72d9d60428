/*
 * Interns texts in 128 hash buckets made once by the constructor; a lookup runs under the lock and
 * copies a text in only when its bucket holds no equal one.
 */
#include "AAtomizer.h"

#include <cstring>

namespace tarvik
{

namespace
{
constexpr size_t kBucketCount = 128;
}

AAtomizer& AAtomizer::instance()
{
    // Lives as long as the process: the pointers it hands out must stay valid.
    static AAtomizer* atomizer = new AAtomizer;
    return *atomizer;
}

AAtomizer::AAtomizer()
{
    for (size_t i = 0; i < kBucketCount; ++i)
        mAtoms.push(new std::list<AString>);
}

const char* AAtomizer::Atomize(const char* name)
{
    return instance().atomize(name);
}

const char* AAtomizer::atomize(const char* name)
{
    Mutex::Autolock autoLock(mLock);
    const size_t index = Hash(name) % kBucketCount;
    std::list<AString>* entry = mAtoms.editItemAt(index);
    const size_t length = std::strlen(name);
    for (const AString& atom : *entry)
        if (atom.size() == length && std::memcmp(atom.c_str(), name, length) == 0)
            return atom.c_str();
    // List nodes stay put as the list grows, so pointers returned earlier remain valid.
    entry->push_back(AString(name));
    return entry->back().c_str();
}

uint32_t AAtomizer::Hash(const char* s)
{
    uint32_t sum = 0;
    // For "ab" this gives 97 * 31 + 98 = 3105, and so bucket 3105 % 128 = 33.
    while (*s != '\0')
        sum = (sum * 31) + uint32_t(int32_t(static_cast<signed char>(*s++)));
    return sum;
}

} // namespace tarvik
