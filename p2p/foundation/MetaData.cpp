// Keeps typed values under 32-bit keys, copying the bytes in. The typed setters go through
// MetaData::setData, which finds or adds the entry for the key and lets typed_data store the
// bytes. The fixed-size getters go through findFixed, which checks type and size before copying
// out, while findCString and findData give pointers into the entry. There is no lock here, so
// callers that change an object shared between threads must serialise access themselves.
#define LOG_TAG "MetaData"

#include "MetaData.h"

#include "ADebug.h"
#include "AString.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace tarvik
{

MetaData::MetaData() = default;

MetaData::MetaData(const MetaData& from) : RefBase(), mItems(from.mItems)
{
}

MetaData::~MetaData()
{
    clear();
}

void MetaData::clear()
{
    mItems.clear();
}

bool MetaData::remove(uint32_t key)
{
    const ssize_t i = mItems.indexOfKey(key);
    if (i < 0)
        return false;
    mItems.removeItemsAt(size_t(i));
    return true;
}

// The terminating zero is stored too, so findCString can return a complete C string. "abc" takes 4
// bytes and stays inside the entry, "abcd" takes 5 and goes to the heap. value must not be null,
// since strlen reads it.
bool MetaData::setCString(uint32_t key, const char* value)
{
    return setData(key, TYPE_C_STRING, value, std::strlen(value) + 1);
}

bool MetaData::setInt32(uint32_t key, int32_t value)
{
    return setData(key, TYPE_INT32, &value, sizeof(value));
}

bool MetaData::setInt64(uint32_t key, int64_t value)
{
    return setData(key, TYPE_INT64, &value, sizeof(value));
}

bool MetaData::setFloat(uint32_t key, float value)
{
    return setData(key, TYPE_FLOAT, &value, sizeof(value));
}

// Only the address is stored; the object behind it is neither copied nor owned.
bool MetaData::setPointer(uint32_t key, void* value)
{
    return setData(key, TYPE_POINTER, &value, sizeof(value));
}

bool MetaData::setRect(uint32_t key, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const int32_t r[4] = {left, top, right, bottom};
    return setData(key, TYPE_RECT, r, sizeof(r));
}

namespace
{
// The stored value of a fixed-size type: false when missing, of another type or of another size.
bool findFixed(const MetaData& meta, uint32_t key, uint32_t wanted, size_t wantedSize, void* out)
{
    uint32_t type;
    const void* data;
    size_t size;
    if (!meta.findData(key, &type, &data, &size) || type != wanted)
        return false;
    // Differs when setData stored this type with another size, for example 8 bytes under
    // TYPE_INT32; without the size test the copy would overrun the caller's variable.
    CHECK_EQ(size, wantedSize);
    if (size != wantedSize)
        return false;
    std::memcpy(out, data, size);
    return true;
}
} // namespace

// Hands out the entry's own bytes, so the pointer must not be used after the key is changed or
// removed. A string of up to 4 bytes lies inside the entry itself, so adding or removing other
// keys may move it too.
bool MetaData::findCString(uint32_t key, const char** value) const
{
    uint32_t type;
    const void* data;
    size_t size;
    if (!findData(key, &type, &data, &size) || type != TYPE_C_STRING)
        return false;
    *value = static_cast<const char*>(data);
    return true;
}

bool MetaData::findInt32(uint32_t key, int32_t* value) const
{
    return findFixed(*this, key, TYPE_INT32, sizeof(*value), value);
}

bool MetaData::findInt64(uint32_t key, int64_t* value) const
{
    return findFixed(*this, key, TYPE_INT64, sizeof(*value), value);
}

bool MetaData::findFloat(uint32_t key, float* value) const
{
    return findFixed(*this, key, TYPE_FLOAT, sizeof(*value), value);
}

bool MetaData::findPointer(uint32_t key, void** value) const
{
    return findFixed(*this, key, TYPE_POINTER, sizeof(*value), value);
}

bool MetaData::findRect(uint32_t key, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const
{
    int32_t r[4];
    if (!findFixed(*this, key, TYPE_RECT, sizeof(r), r))
        return false;
    *left = r[0];
    *top = r[1];
    *right = r[2];
    *bottom = r[3];
    return true;
}

// The result tells whether the key existed, not whether the store worked: a new key gives false
// both after success and when the heap refuses the value.
bool MetaData::setData(uint32_t key, uint32_t type, const void* data, size_t size)
{
    const ssize_t i = mItems.indexOfKey(key);
    const bool overwrote = i >= 0;
    if (!overwrote)
    {
        typed_data item;
        if (!item.setData(type, data, size))
            return false;
        mItems.add(key, item);
        return false;
    }
    mItems.editValueAt(size_t(i)).setData(type, data, size);
    return true;
}

bool MetaData::findData(uint32_t key, uint32_t* type, const void** data, size_t* size) const
{
    const ssize_t i = mItems.indexOfKey(key);
    if (i < 0)
        return false;
    mItems.valueAt(size_t(i)).getData(type, data, size);
    return true;
}

bool MetaData::hasData(uint32_t key) const
{
    return mItems.indexOfKey(key) >= 0;
}

namespace
{
// Takes the bytes from the highest down, so 0x72656374 gives "rect".
String8 fourcc(uint32_t x)
{
    const char s[5] = {char(x >> 24), char((x >> 16) & 0xff), char((x >> 8) & 0xff), char(x & 0xff), '\0'};
    return String8(s, 4);
}
} // namespace

void MetaData::dumpToLog() const
{
    // Counts down with i - 1 as the index, since an unsigned i cannot go below 0 to end the loop;
    // entries come out in descending key order.
    for (size_t i = mItems.size(); i > 0; --i)
    {
        const uint32_t key = mItems.keyAt(i - 1);
        __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "%s: %s", fourcc(key).string(),
                            mItems.valueAt(i - 1).asString().string());
    }
}

// ---- typed_data -----------------------------------------------------------------------------------------

MetaData::typed_data::typed_data() : mType(0), mSize(0)
{
    u.ext_data = nullptr;
}

MetaData::typed_data::~typed_data()
{
    clear();
}

MetaData::typed_data::typed_data(const typed_data& from) : mType(0), mSize(0)
{
    // Size 0 and a null pointer give setData a valid empty state to release; with uninitialised
    // fields freeStorage could free a stray pointer.
    u.ext_data = nullptr;
    setData(from.mType, from.storage(), from.mSize);
}

MetaData::typed_data& MetaData::typed_data::operator=(const typed_data& from)
{
    if (this != &from)
        setData(from.mType, from.storage(), from.mSize);
    return *this;
}

void MetaData::typed_data::clear()
{
    freeStorage();
    mType = 0;
}

bool MetaData::typed_data::setData(uint32_t type, const void* data, size_t size)
{
    // A copy first: data may be this entry's own value.
    void* copy = nullptr;
    uint8_t small[4];
    // Up to 4 bytes fit the reservoir, so an int32 stays inline and an 8-byte int64 goes to the
    // heap. A refused allocation returns before anything changes, leaving the old value whole.
    if (size > sizeof(u.reservoir))
    {
        copy = std::malloc(size);
        if (copy == nullptr)
            return false;
        std::memcpy(copy, data, size);
    }
    else if (size)
    {
        std::memcpy(small, data, size);
    }
    // Must run while mSize still describes the old value, because usesReservoir decides from it
    // whether there is a heap block to free.
    freeStorage();
    mType = type;
    mSize = size;
    if (copy)
        u.ext_data = copy;
    else if (size)
        std::memcpy(u.reservoir, small, size);
    return true;
}

void MetaData::typed_data::getData(uint32_t* type, const void** data, size_t* size) const
{
    *type = mType;
    *size = mSize;
    *data = storage();
}

void MetaData::typed_data::freeStorage()
{
    if (!usesReservoir())
        std::free(u.ext_data);
    u.ext_data = nullptr;
    // Size 0 makes usesReservoir true, so a second call frees nothing.
    mSize = 0;
}

String8 MetaData::typed_data::asString() const
{
    String8 out;
    const void* data = storage();
    switch (mType)
    {
    case TYPE_NONE:
        out = String8::format("no type, size %zu)", mSize);
        break;
    case TYPE_C_STRING:
        // Bounded by the stored size, even when the zero is missing.
        out = "(char*) ";
        out.append(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), mSize));
        break;
    case TYPE_INT32:
        // A known type stored with an unexpected size yields an empty string.
        if (mSize == 4)
            out = String8::format("(int32_t) %d", *static_cast<const int32_t*>(data));
        break;
    case TYPE_INT64:
        if (mSize == 8)
        {
            int64_t v;
            std::memcpy(&v, data, 8);
            out = String8::format("(int64_t) %" PRId64, v);
        }
        break;
    case TYPE_FLOAT:
        if (mSize == 4)
            out = String8::format("(float) %f", double(*static_cast<const float*>(data)));
        break;
    case TYPE_POINTER:
        if (mSize == sizeof(void*))
        {
            void* p;
            std::memcpy(&p, data, sizeof p);
            out = String8::format("(void*) %p", p);
        }
        break;
    case TYPE_RECT:
        if (mSize == 16)
        {
            int32_t r[4];
            std::memcpy(r, data, sizeof r);
            out = String8::format("Rect(%d, %d, %d, %d)", r[0], r[1], r[2], r[3]);
        }
        break;
    default:
        out = String8::format("(unknown type %d, size %zu)", int32_t(mType), mSize);
        if (mSize <= 48)
        {
            AString foo;
            hexdump(data, mSize, 0, &foo);
            out.append("\n");
            out.append(foo.c_str());
        }
        break;
    }
    return out;
}

} // namespace tarvik
