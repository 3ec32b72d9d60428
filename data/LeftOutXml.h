// Elements of a store file left out of use for a number outside what it may be: the reader keeps
// each as the text it was read from and the writer puts it back where it stood, so that a save
// changes nothing of it. LeftOutEntries tells the operator.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>

class TiXmlElement;

namespace LeftOutXml
{
// The attribute as a number of any width (a 32-bit field would wrap what is past it); false when
// it is missing. Leading blanks, a sign and digits up to the first other character, as the files
// have always been read.
bool ReadWide(const TiXmlElement* e, const char* name, long long& out);

// The attribute's number as ReadWide reads it; 0 when it is missing.
long long Wide(const TiXmlElement* e, const char* name);

// True when the attribute is missing or its number lies within low..high.
bool Within(const TiXmlElement* e, const char* name, long long low, long long high);

// A 32-bit field as the files write one, signed ("%d") or unsigned ("%lu"). A number past it would
// wrap into another number, and an id into the id of another element.
constexpr long long kFieldLow = std::numeric_limits<qint32>::min();
constexpr long long kFieldHigh = std::numeric_limits<quint32>::max();
constexpr bool FitsField(long long value)
{
    return value >= kFieldLow && value <= kFieldHigh;
}
// The reason of the first of the attributes whose number does not fit a 32-bit field; empty when
// every one present fits.
QString FirstPastField(const TiXmlElement* e, std::initializer_list<const char*> names);

// The element's name and attributes as text, without what it holds: how a line names it.
QString Describe(const TiXmlElement* e);

// What a number of an element may be.
struct Domain
{
    const char* name;
    long long low;
    long long high;
};

// The reason of the first of the attributes whose number lies outside its domain; empty when every
// one present lies within.
QString FirstOutside(const TiXmlElement* e, std::initializer_list<Domain> domains);

// The element with all it holds, as text.
QByteArray Keep(const TiXmlElement* e);

// Appends a copy of every kept element to parent, in the order kept.
void PutBack(TiXmlElement* parent, const QList<QByteArray>& kept);

// What an element holds that this version neither reads nor writes: attributes of other names and
// child elements of other names (a later version's, another tool's). A save that builds the element
// anew puts them back, so that nothing of the file is lost to a page that does not know it.
struct NotRead
{
    QList<std::pair<QByteArray, QByteArray>> attributes; // name, value
    QList<QByteArray> children;                          // each element with all it holds, as text
    bool isEmpty() const { return attributes.isEmpty() && children.isEmpty(); }
};

// The attributes of e not among those named, and its child elements whose names are not among
// those given. A reader that keeps the other children by other means passes keepChildren false.
NotRead KeepNotRead(const TiXmlElement* e, std::initializer_list<const char*> attributes,
                    std::initializer_list<const char*> children = {}, bool keepChildren = true);

// Sets each kept attribute e does not hold already, and appends a copy of each kept child.
void PutBackNotRead(TiXmlElement* e, const NotRead& notRead);

// What the elements of one kind held beyond what is read, by the key a page finds their entries by
// and in the order read: pages list their entries anew, and at a save the n-th entry of a key
// written gets what the n-th element of that key held.
template <typename Key> class NotReadByKey
{
public:
    void Keep(const Key& key, NotRead notRead) { m_kept[key].append(std::move(notRead)); }
    void Clear() { m_kept.clear(); }
    bool Has(const Key& key) const { return m_kept.contains(key); }

    // Hands out what was kept over one save.
    class Writer
    {
    public:
        explicit Writer(const NotReadByKey& kept) : m_kept(kept.m_kept) {}
        void PutBack(TiXmlElement* e, const Key& key)
        {
            const int nth = m_written[key]++;
            const auto found = m_kept.constFind(key);
            if (found != m_kept.cend() && nth < found->size())
                PutBackNotRead(e, found->at(nth));
        }

    private:
        const QHash<Key, QList<NotRead>>& m_kept;
        QHash<Key, int> m_written;
    };

private:
    QHash<Key, QList<NotRead>> m_kept;
};

// Keeps the element, notes it for the operator with the reason, and returns the kept text.
QByteArray LeaveOut(const char* path, const TiXmlElement* e, const QString& reason);

// The reason of an attribute outside low..high, for LeaveOut.
QString OutsideReason(const char* attribute, long long value, long long low, long long high);

// Why the device id and channel number of an element name no channel: an id outside 0..2^31-1, a
// negative channel, or a channel past the count of the device's channels of its kind that
// channelCount gives (-1 for a device the list does not hold, whose channel is not checked further).
// Empty when they may be used.
QString ChannelReason(const TiXmlElement* e, const char* devAttribute, const char* channelAttribute,
                      const std::function<int(qint32)>& channelCount);
} // namespace LeftOutXml
