// The unit of work passed to loopers: a code, a target handler and up to 64 named, typed items. One
// thread fills a message before posting it; the receiver reads it on the looper's thread.
#pragma once

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/AString.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"

namespace tarvik
{

class ABuffer;

class ZELKIO_EXPORT AMessage : public RefBase
{
public:
    enum Type
    {
        kTypeInt32,
        kTypeInt64,
        kTypeSize,
        kTypeFloat,
        kTypeDouble,
        kTypePointer,
        kTypeString,
        kTypeObject,
        kTypeMessage,
        kTypeRect,
        kTypeBuffer,
    };

    // Items a message holds at most: a further name is refused.
    enum
    {
        kMaxNumItems = 64
    };

    explicit AMessage(uint32_t what = 0, ALooper::handler_id target = 0);

    void setWhat(uint32_t what) { mWhat = what; }
    uint32_t what() const { return mWhat; }
    void setTarget(ALooper::handler_id target) { mTarget = target; }
    ALooper::handler_id target() const { return mTarget; }

    void clear();

    // Each setter replaces an item of the same name (whatever its type); a new name beyond the 64th is
    // refused after the check line, and nothing is stored.
    void setInt32(const char* name, int32_t value);
    void setInt64(const char* name, int64_t value);
    void setSize(const char* name, size_t value);
    void setFloat(const char* name, float value);
    void setDouble(const char* name, double value);
    void setPointer(const char* name, void* value);
    // A negative length means the text's strlen.
    void setString(const char* name, const char* s, ssize_t len = -1);
    void setString(const char* name, const AString& s);
    void setObject(const char* name, const sp<RefBase>& obj);
    void setBuffer(const char* name, const sp<ABuffer>& buffer);
    void setMessage(const char* name, const sp<AMessage>& obj);
    void setRect(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom);

    bool contains(const char* name) const;

    // True and the value when an item of that name and type exists; otherwise the out is untouched.
    bool findInt32(const char* name, int32_t* value) const;
    bool findInt64(const char* name, int64_t* value) const;
    bool findSize(const char* name, size_t* value) const;
    bool findFloat(const char* name, float* value) const;
    bool findDouble(const char* name, double* value) const;
    bool findPointer(const char* name, void** value) const;
    bool findString(const char* name, AString* value) const;
    bool findObject(const char* name, sp<RefBase>* obj) const;
    bool findBuffer(const char* name, sp<ABuffer>* buffer) const;
    bool findMessage(const char* name, sp<AMessage>* obj) const;
    bool findRect(const char* name, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;

    // Hands the message to its target's looper; posting to an unregistered target has no effect.
    void post(int64_t delayUs = 0);
    // 0 with the reply, -2 when the target has no looper, -110 when no reply came within the limit.
    status_t postAndAwaitResponse(sp<AMessage>* response, int64_t timeoutUs = 10 * 1000000LL);
    void postReply(uint32_t replyID);
    // True and the id when the sender waits for a reply ("replyID").
    bool senderAwaitsResponse(uint32_t* replyID) const;

    // A deep copy: strings and inner messages are copied, objects and buffers shared.
    sp<AMessage> dup() const;

    AString debugString(int32_t indent = 0) const;

    size_t countEntries() const { return mNumItems; }
    // Null and type 0 for an index not below the count.
    const char* getEntryNameAt(size_t index, Type* type) const;

protected:
    ~AMessage() override;

private:
    struct Rect
    {
        int32_t mLeft, mTop, mRight, mBottom;
    };

    struct Item
    {
        union
        {
            int32_t int32Value;
            int64_t int64Value;
            size_t sizeValue;
            float floatValue;
            double doubleValue;
            void* ptrValue;
            RefBase* refValue;
            AString* stringValue;
            Rect rectValue;
        } u;
        const char* mName;
        size_t mNameLength;
        Type mType;
    };

    Item* allocateItem(const char* name);
    void freeItemValue(Item* item);
    const Item* findItem(const char* name, Type type) const;
    const Item* findItemAnyType(const char* name) const;
    // Stores a strong reference (or null) in a new or reused item.
    void setRefItem(const char* name, Type type, RefBase* obj);

    uint32_t mWhat;
    ALooper::handler_id mTarget;
    Item mItems[kMaxNumItems];
    size_t mNumItems;
};

} // namespace tarvik
