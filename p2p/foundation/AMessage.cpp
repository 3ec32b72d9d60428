// Stores named, typed values in a fixed array and carries them between handlers. Setters go
// through allocateItem, which finds or creates the slot for a name, and finders through findItem,
// which matches both name and type. The type tag decides which union member is valid and what
// freeItemValue must release, so tag and value have to change together. Posting, awaiting and
// replying are passed on to ALooperRoster, which uses the target id. The items have no lock, so a
// message should not be changed while another thread may read it.
#define LOG_TAG "AMessage"

#include "AMessage.h"

#include "ABuffer.h"
#include "ADebug.h"
#include "ALooperRoster.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace tarvik
{

AMessage::AMessage(uint32_t what, ALooper::handler_id target) : mWhat(what), mTarget(target), mNumItems(0)
{
}

AMessage::~AMessage()
{
    clear();
}

// Only the first mNumItems slots hold anything. Names come from malloc and go with free, whereas
// string values come from new and go with delete.
void AMessage::clear()
{
    for (size_t i = 0; i < mNumItems; ++i)
    {
        Item* item = &mItems[i];
        std::free(const_cast<char*>(item->mName));
        item->mName = nullptr;
        freeItemValue(item);
    }
    mNumItems = 0;
}

void AMessage::freeItemValue(Item* item)
{
    switch (item->mType)
    {
    case kTypeString:
        delete item->u.stringValue;
        item->u.stringValue = nullptr;
        break;
    case kTypeObject:
    case kTypeMessage:
    case kTypeBuffer:
        // Gives back the reference that setRefItem took, with the same id, this. A null object was
        // stored without one.
        if (item->u.refValue != nullptr)
            item->u.refValue->decStrong(this);
        item->u.refValue = nullptr;
        break;
    default:
        break;
    }
    // The tag is reset to a type that owns nothing, so freeing the slot again before a new value
    // is set releases nothing twice.
    item->mType = kTypeInt32; // nothing owned any more
}

// Returns a slot whose old value is already released, so the caller must set both type and value.
// An existing name keeps its slot and its order; a new one goes to the end. Null means that no
// slot could be had, and the setters then leave the message without the value.
AMessage::Item* AMessage::allocateItem(const char* name)
{
    const size_t len = std::strlen(name);
    size_t i = 0;
    while (i < mNumItems && !(mItems[i].mNameLength == len && !std::memcmp(mItems[i].mName, name, len)))
        ++i;

    Item* item;
    if (i < mNumItems)
    {
        item = &mItems[i];
        freeItemValue(item);
    }
    else
    {
        CHECK(mNumItems < kMaxNumItems);
        if (mNumItems >= kMaxNumItems)
            return nullptr;
        char* copy = static_cast<char*>(std::malloc(len + 1));
        if (copy == nullptr)
            return nullptr;
        // The extra byte is the terminating zero, which debugString and getEntryNameAt rely on
        // when they use the name as a C string.
        std::memcpy(copy, name, len + 1);
        item = &mItems[mNumItems++];
        item->mName = copy;
        item->mNameLength = len;
        item->mType = kTypeInt32;
    }
    return item;
}

const AMessage::Item* AMessage::findItemAnyType(const char* name) const
{
    const size_t len = std::strlen(name);
    for (size_t i = 0; i < mNumItems; ++i)
    {
        const Item* item = &mItems[i];
        // Lengths are compared first, so memcmp reads no further than both names reach and "size"
        // does not match "size2".
        if (item->mNameLength == len && !std::memcmp(item->mName, name, len))
            return item;
    }
    return nullptr;
}

// A value stored under another type counts as missing: after setInt32("n", 5), findInt64("n")
// fails rather than converting.
const AMessage::Item* AMessage::findItem(const char* name, Type type) const
{
    const Item* item = findItemAnyType(name);
    return item && item->mType == type ? item : nullptr;
}

bool AMessage::contains(const char* name) const
{
    return findItemAnyType(name) != nullptr;
}

// Makes a setter and a finder for each plain type; Int32, for instance, yields setInt32 and
// findInt32 with the tag kTypeInt32. The finder leaves *value untouched when it fails. Only types
// that own nothing belong here, as the union member is simply assigned.
#define BASIC_TYPE(NAME, FIELDNAME, TYPENAME)                                                                \
    void AMessage::set##NAME(const char* name, TYPENAME value)                                               \
    {                                                                                                        \
        Item* item = allocateItem(name);                                                                     \
        if (item == nullptr)                                                                                 \
            return;                                                                                          \
        item->mType = kType##NAME;                                                                           \
        item->u.FIELDNAME = value;                                                                           \
    }                                                                                                        \
    bool AMessage::find##NAME(const char* name, TYPENAME* value) const                                       \
    {                                                                                                        \
        const Item* item = findItem(name, kType##NAME);                                                      \
        if (item == nullptr)                                                                                 \
            return false;                                                                                    \
        *value = item->u.FIELDNAME;                                                                          \
        return true;                                                                                         \
    }

BASIC_TYPE(Int32, int32Value, int32_t)
BASIC_TYPE(Int64, int64Value, int64_t)
BASIC_TYPE(Size, sizeValue, size_t)
BASIC_TYPE(Float, floatValue, float)
BASIC_TYPE(Double, doubleValue, double)
BASIC_TYPE(Pointer, ptrValue, void*)

#undef BASIC_TYPE

void AMessage::setString(const char* name, const char* s, ssize_t len)
{
    if (s == nullptr)
        s = "";
    // A negative len means that s ends at its zero byte. The string is built before allocateItem,
    // which may free the value that the name held until now.
    AString* value = new AString(s, len < 0 ? std::strlen(s) : size_t(len));
    Item* item = allocateItem(name);
    if (item == nullptr)
    {
        // The item owns the string only once it is stored, so without a slot it has to be deleted
        // here.
        delete value;
        return;
    }
    item->mType = kTypeString;
    item->u.stringValue = value;
}

void AMessage::setString(const char* name, const AString& s)
{
    // The size is passed along, so the length is not measured again with strlen.
    setString(name, s.c_str(), ssize_t(s.size()));
}

// Shared by objects, buffers and nested messages. The message keeps its own strong reference, so
// the caller may drop its sp afterwards.
void AMessage::setRefItem(const char* name, Type type, RefBase* obj)
{
    Item* item = allocateItem(name);
    if (item == nullptr)
        return;
    item->mType = type;
    if (obj != nullptr)
        obj->incStrong(this);
    // Null is stored as well: the name then exists, and the matching finder returns true with a
    // null pointer.
    item->u.refValue = obj;
}

void AMessage::setObject(const char* name, const sp<RefBase>& obj)
{
    setRefItem(name, kTypeObject, obj.get());
}

void AMessage::setBuffer(const char* name, const sp<ABuffer>& buffer)
{
    setRefItem(name, kTypeBuffer, buffer.get());
}

void AMessage::setMessage(const char* name, const sp<AMessage>& obj)
{
    setRefItem(name, kTypeMessage, obj.get());
}

void AMessage::setRect(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Item* item = allocateItem(name);
    if (item == nullptr)
        return;
    item->mType = kTypeRect;
    item->u.rectValue = Rect{left, top, right, bottom};
}

bool AMessage::findString(const char* name, AString* value) const
{
    // A match on kTypeString means that stringValue is set, as setString stores the tag and a new
    // string together.
    const Item* item = findItem(name, kTypeString);
    if (item == nullptr)
        return false;
    *value = *item->u.stringValue;
    return true;
}

bool AMessage::findObject(const char* name, sp<RefBase>* obj) const
{
    const Item* item = findItem(name, kTypeObject);
    if (item == nullptr)
        return false;
    *obj = item->u.refValue;
    return true;
}

bool AMessage::findBuffer(const char* name, sp<ABuffer>* buffer) const
{
    // The tag is what makes the downcast below valid: setBuffer gives kTypeBuffer to ABuffer
    // pointers, so one stored with setObject is not found here.
    const Item* item = findItem(name, kTypeBuffer);
    if (item == nullptr)
        return false;
    *buffer = static_cast<ABuffer*>(item->u.refValue);
    return true;
}

bool AMessage::findMessage(const char* name, sp<AMessage>* obj) const
{
    const Item* item = findItem(name, kTypeMessage);
    if (item == nullptr)
        return false;
    *obj = static_cast<AMessage*>(item->u.refValue);
    return true;
}

bool AMessage::findRect(const char* name, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const
{
    // The four outputs are written together or, on failure, not at all.
    const Item* item = findItem(name, kTypeRect);
    if (item == nullptr)
        return false;
    *left = item->u.rectValue.mLeft;
    *top = item->u.rectValue.mTop;
    *right = item->u.rectValue.mRight;
    *bottom = item->u.rectValue.mBottom;
    return true;
}

void AMessage::post(int64_t delayUs)
{
    // The result is not reported: when the target has no looper, the message is dropped silently.
    // The call wraps this in an sp, so the message must itself be held by one, or it would be
    // destroyed when the call ends.
    ALooperRoster::instance().postMessage(this, delayUs);
}

status_t AMessage::postAndAwaitResponse(sp<AMessage>* response, int64_t timeoutUs)
{
    return ALooperRoster::instance().postAndAwaitResponse(this, response, timeoutUs);
}

void AMessage::postReply(uint32_t replyID)
{
    // This message becomes the reply itself and is found by replyID alone; its own target plays no
    // part.
    ALooperRoster::instance().postReply(replyID, this);
}

bool AMessage::senderAwaitsResponse(uint32_t* replyID) const
{
    int32_t tmp;
    // The entry is put there by the roster's postAndAwaitResponse, so a message sent with plain
    // post normally has none. The id travels as a signed value: 4294967295 is stored as -1, and
    // the cast turns it back.
    if (!findInt32("replyID", &tmp))
        return false;
    *replyID = uint32_t(tmp);
    return true;
}

// Copies what, target and all the items. Strings and nested messages are duplicated, while objects
// and buffers are shared, so changes to a buffer's bytes show in both messages.
sp<AMessage> AMessage::dup() const
{
    sp<AMessage> msg = new AMessage(mWhat, mTarget);
    for (size_t i = 0; i < mNumItems; ++i)
    {
        const Item* from = &mItems[i];
        switch (from->mType)
        {
        case kTypeString:
            msg->setString(from->mName, *from->u.stringValue);
            break;
        case kTypeObject:
        case kTypeBuffer:
            // The copy takes a reference of its own, which its own clear gives back.
            msg->setRefItem(from->mName, from->mType, from->u.refValue);
            break;
        case kTypeMessage:
        {
            // Nested messages are copied at every depth, and a null one stays null. A message that
            // contained itself would recurse without end.
            sp<AMessage> copy =
                from->u.refValue ? static_cast<AMessage*>(from->u.refValue)->dup() : sp<AMessage>();
            msg->setMessage(from->mName, copy);
            break;
        }
        default:
        {
            Item* to = msg->allocateItem(from->mName);
            if (to)
            {
                // What is left here are plain values, rectangles included, so copying the union
                // shares no ownership.
                to->mType = from->mType;
                to->u = from->u;
            }
            break;
        }
        }
    }
    return msg;
}

namespace
{
const char kWhitespace[] = "                                                                                ";

// The blanks of an indent, cut to the 80 that exist.
void appendIndent(AString* s, int32_t indent)
{
    CHECK_LT((size_t)indent, sizeof(kWhitespace));
    size_t n = indent < 0 ? 0 : size_t(indent);
    // sizeof counts the terminating zero too, hence the one less.
    if (n >= sizeof(kWhitespace))
        n = sizeof(kWhitespace) - 1;
    s->append(kWhitespace, n);
}

bool isFourcc(uint32_t what)
{
    // Each byte is masked to 0 to 255 first, the range that isprint accepts besides EOF.
    return std::isprint(what & 0xff) && std::isprint((what >> 8) & 0xff) &&
           std::isprint((what >> 16) & 0xff) && std::isprint((what >> 24) & 0xff);
}
} // namespace

AString AMessage::debugString(int32_t indent) const
{
    AString s = "AMessage(what = ";
    AString tmp;
    // The highest byte is printed first: 0x73746f70 shows as 'stop', while 1 has unprintable bytes
    // and shows as 0x00000001.
    if (isFourcc(mWhat))
        tmp = StringPrintf("'%c%c%c%c'", char(mWhat >> 24), char((mWhat >> 16) & 0xff),
                           char((mWhat >> 8) & 0xff), char(mWhat & 0xff));
    else
        tmp = StringPrintf("0x%08x", mWhat);
    s.append(tmp);
    // 0 stands for no target, since the roster never gives out that id.
    if (mTarget != 0)
    {
        tmp = StringPrintf(", target = %d", mTarget);
        s.append(tmp);
    }
    s.append(") = {\n");

    for (size_t i = 0; i < mNumItems; ++i)
    {
        const Item& item = mItems[i];
        switch (item.mType)
        {
        case kTypeInt32:
            tmp = StringPrintf("int32_t %s = %d", item.mName, item.u.int32Value);
            break;
        case kTypeInt64:
            tmp = StringPrintf("int64_t %s = %" PRId64, item.mName, item.u.int64Value);
            break;
        case kTypeSize:
            tmp = StringPrintf("size_t %s = %zu", item.mName, item.u.sizeValue);
            break;
        case kTypeFloat:
            tmp = StringPrintf("float %s = %f", item.mName, double(item.u.floatValue));
            break;
        case kTypeDouble:
            tmp = StringPrintf("double %s = %f", item.mName, item.u.doubleValue);
            break;
        case kTypePointer:
            tmp = StringPrintf("void *%s = %p", item.mName, item.u.ptrValue);
            break;
        case kTypeString:
            tmp = StringPrintf("string %s = \"%s\"", item.mName, item.u.stringValue->c_str());
            break;
        case kTypeObject:
            tmp = StringPrintf("RefBase *%s = %p", item.mName, static_cast<void*>(item.u.refValue));
            break;
        case kTypeBuffer:
        {
            ABuffer* buffer = static_cast<ABuffer*>(item.u.refValue);
            // Only buffers of up to 64 bytes are dumped in full, which keeps log lines short;
            // larger, empty-handed or null ones show just their address.
            if (buffer != nullptr && buffer->data() != nullptr && buffer->size() <= 64)
            {
                tmp = StringPrintf("Buffer %s = {\n", item.mName);
                hexdump(buffer->data(), buffer->size(), size_t(indent < 0 ? 0 : indent) + 4, &tmp);
                appendIndent(&tmp, indent + 2);
                tmp.append("}");
            }
            else
            {
                tmp = StringPrintf("Buffer *%s = %p", item.mName, static_cast<void*>(buffer));
            }
            break;
        }
        case kTypeMessage:
        {
            const AMessage* inner = static_cast<const AMessage*>(item.u.refValue);
            // 14 is the two blanks before an entry plus "AMessage " and " = ", so the inner
            // closing brace lines up with the start of the inner text. An entry named "format" at
            // indent 0 gives 0 + 6 + 14 = 20.
            const AString innerText =
                inner ? inner->debugString(indent + int32_t(item.mNameLength) + 14) : AString("NULL");
            tmp = StringPrintf("AMessage %s = %s", item.mName, innerText.c_str());
            break;
        }
        case kTypeRect:
            tmp = StringPrintf("Rect %s(%d, %d, %d, %d)", item.mName, item.u.rectValue.mLeft,
                               item.u.rectValue.mTop, item.u.rectValue.mRight, item.u.rectValue.mBottom);
            break;
        }
        // The indent is added here once for every type, so the cases above build only the text
        // after it.
        appendIndent(&s, indent);
        s.append("  ");
        s.append(tmp);
        s.append("\n");
    }
    appendIndent(&s, indent);
    s.append("}");
    return s;
}

// Entries come in the order in which their names were first set. The returned name belongs to the
// message and lasts until clear or destruction. Past the end, the type is set to kTypeInt32 like
// that of a real entry, so callers must test the name for null.
const char* AMessage::getEntryNameAt(size_t index, Type* type) const
{
    if (index >= mNumItems)
    {
        *type = kTypeInt32;
        return nullptr;
    }
    *type = mItems[index].mType;
    return mItems[index].mName;
}

} // namespace tarvik
