// A typed metadata store keyed by four-character codes, in which media formats are described. Values
// of up to 4 bytes sit inside their entry, larger ones in a heap block the entry owns.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/String8.h"

#include <cstddef>
#include <cstdint>

namespace tarvik
{

class ZELKIO_EXPORT MetaData : public RefBase
{
public:
    enum Type : uint32_t
    {
        TYPE_NONE = 0x6e6f6e65,     // 'none'
        TYPE_C_STRING = 0x63737472, // 'cstr'
        TYPE_INT32 = 0x696e3332,    // 'in32'
        TYPE_INT64 = 0x696e3634,    // 'in64'
        TYPE_FLOAT = 0x666c6f61,    // 'floa'
        TYPE_POINTER = 0x70747220,  // 'ptr '
        TYPE_RECT = 0x72656374,     // 'rect'
    };

    MetaData();
    MetaData(const MetaData& from);

    void clear();
    // True when the key was already there (its value replaced).
    bool remove(uint32_t key);

    bool setCString(uint32_t key, const char* value);
    bool setInt32(uint32_t key, int32_t value);
    bool setInt64(uint32_t key, int64_t value);
    bool setFloat(uint32_t key, float value);
    bool setPointer(uint32_t key, void* value);
    bool setRect(uint32_t key, int32_t left, int32_t top, int32_t right, int32_t bottom);

    // False when the key is missing, holds another type, or (after the check line) a value of another
    // size than the type's.
    bool findCString(uint32_t key, const char** value) const;
    bool findInt32(uint32_t key, int32_t* value) const;
    bool findInt64(uint32_t key, int64_t* value) const;
    bool findFloat(uint32_t key, float* value) const;
    bool findPointer(uint32_t key, void** value) const;
    bool findRect(uint32_t key, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;

    // Stores a copy; true when the key existed.
    bool setData(uint32_t key, uint32_t type, const void* data, size_t size);
    // The stored value in place (no copy).
    bool findData(uint32_t key, uint32_t* type, const void** data, size_t* size) const;
    bool hasData(uint32_t key) const;

    void dumpToLog() const;

    struct ZELKIO_EXPORT typed_data
    {
        typed_data();
        ~typed_data();
        typed_data(const typed_data& from);
        typed_data& operator=(const typed_data& from);

        void clear();
        // False (nothing stored) when the heap refuses a large value.
        bool setData(uint32_t type, const void* data, size_t size);
        void getData(uint32_t* type, const void** data, size_t* size) const;
        String8 asString() const;

    private:
        uint32_t mType;
        size_t mSize;
        union
        {
            void* ext_data;
            uint8_t reservoir[4];
        } u;

        bool usesReservoir() const { return mSize <= sizeof(u.reservoir); }
        bool allocateStorage(size_t size);
        void freeStorage();
        void* storage() { return usesReservoir() ? static_cast<void*>(u.reservoir) : u.ext_data; }
        const void* storage() const
        {
            return usesReservoir() ? static_cast<const void*>(u.reservoir)
                                   : static_cast<const void*>(u.ext_data);
        }
    };

protected:
    ~MetaData() override;

private:
    KeyedVector<uint32_t, typed_data> mItems;

    MetaData& operator=(const MetaData&) = delete;
};

} // namespace tarvik
