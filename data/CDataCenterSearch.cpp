// LAN-search results by device family, and the plugin types found in SDKInfo.xml.
#include "CDataCenter.h"

#include "core/TextField.h"

#include <QMutexLocker>
#include <QStringList>

#include <cstring>

namespace
{
// The bound is the field size, so the comparison stays inside the records even when an address
// fills its field without a terminator.
bool sameIp(const Search_Dev_Info& a, const Search_Dev_Info& b)
{
    return std::strncmp(a.ip, b.ip, sizeof a.ip) == 0;
}

bool ipIs(const Search_Dev_Info& r, const char* ip)
{
    return std::strncmp(r.ip, ip, sizeof r.ip) == 0;
}

int findIp(const QList<Search_Dev_Info>& list, const Search_Dev_Info& rec)
{
    for (int i = 0; i < list.size(); ++i)
        if (sameIp(list[i], rec))
            return i;
    return -1;
}

// Dotted text of the 4 address bytes, first byte first.
QByteArray dotted(const unsigned char* b)
{
    return QByteArray::number(b[0]) + '.' + QByteArray::number(b[1]) + '.' + QByteArray::number(b[2]) + '.' +
           QByteArray::number(b[3]);
}
} // namespace

// Empties the lists but keeps the families as keys, so NextSearchResult still accepts a family
// that was found before.
void CDataCenter::ClearSearchResults()
{
    QMutexLocker lock(&m_searchMutex);
    for (QList<Search_Dev_Info>& list : m_search)
        list.clear();
}

// Keeps one record per address within a family. Across families, 1 gives way to any family that
// already holds the address, and 3 gives way to 11. The order of arrival counts: a family 1 record
// stored first stays when another family reports the same address later.
void CDataCenter::StoreSearchResults(const Search_Dev_Info& in)
{
    Search_Dev_Info rec = in;
    // The copy is terminated before it is stored, since the address is the key of the lookups
    // here.
    rec.ip[sizeof rec.ip - 1] = '\0';
    QMutexLocker lock(&m_searchMutex);
    if (rec.fac == 1)
    {
        for (const QList<Search_Dev_Info>& list : std::as_const(m_search))
            if (findIp(list, rec) >= 0)
                return;
        m_search[1].append(rec);
        return;
    }
    if (rec.fac == 3)
    {
        // constFind does not create family 11, as a subscript would, so asking leaves the set of
        // known families alone.
        auto family11 = m_search.constFind(11);
        if (family11 != m_search.constEnd() && findIp(*family11, rec) >= 0)
            return;
    }
    QList<Search_Dev_Info>& list = m_search[rec.fac];
    const int at = findIp(list, rec);
    if (at < 0)
        list.append(rec);
    else if (rec.fac != 0)
        list[at] = rec;
}

int CDataCenter::FirstSearchResult(Search_Dev_Info& out, qint32 fac)
{
    QMutexLocker lock(&m_searchMutex);
    auto it = m_search.constFind(fac);
    if (it == m_search.constEnd() || it->isEmpty())
    {
        // Starting an empty walk keeps a following NextSearchResult from going on with the walk of
        // an earlier call.
        m_searchWalks.Start({});
        return -1;
    }
    m_searchWalks.Start(*it);
    return m_searchWalks.Next(out) ? 0 : -1;
}

// Goes on with the walk that FirstSearchResult started, so that call must come first. Here fac
// only has to be a known family; it does not choose the records.
int CDataCenter::NextSearchResult(Search_Dev_Info& out, qint32 fac)
{
    QMutexLocker lock(&m_searchMutex);
    if (!m_search.contains(fac))
        return -1;
    return m_searchWalks.Next(out) ? 0 : -1;
}

// The address in dev is the search key and must be set by the caller. The first record with it, in
// the order of the map, fills the other fields; without a match only the terminator of the address
// has been written.
int CDataCenter::FillDeviceFromSearch(DEVICE_INFO& dev)
{
    dev.Adress[sizeof dev.Adress - 1] = '\0';
    QMutexLocker lock(&m_searchMutex);
    for (const QList<Search_Dev_Info>& list : std::as_const(m_search))
        for (const Search_Dev_Info& r : list)
            if (ipIs(r, dev.Adress))
            {
                CopyTextField(dev.Adress, sizeof dev.Adress, QByteArray(r.ip, qstrnlen(r.ip, sizeof r.ip)));
                // The fields of a record are bounded by their size, because a text that fills its
                // field has no terminator to stop at.
                SetDeviceName(dev, QByteArray(r.name, qstrnlen(r.name, sizeof r.name)));
                CopyTextField(dev.MAC, sizeof dev.MAC, QByteArray(r.mac, qstrnlen(r.mac, sizeof r.mac)));
                CopyTextField(dev.UserName, sizeof dev.UserName,
                              QByteArray(r.user, qstrnlen(r.user, sizeof r.user)));
                CopyTextField(dev.PassWord, sizeof dev.PassWord,
                              QByteArray(r.password, qstrnlen(r.password, sizeof r.password)));
                dev.Port = r.port;
                dev.DevType = r.devClass;
                dev.DevFac = r.fac;
                return 0;
            }
    return -1;
}

// Only the address of rec is read. On a match the whole record is overwritten with the stored one.
int CDataCenter::FindSearchResultByIp(Search_Dev_Info& rec)
{
    rec.ip[sizeof rec.ip - 1] = '\0';
    QMutexLocker lock(&m_searchMutex);
    for (const QList<Search_Dev_Info>& list : std::as_const(m_search))
        for (const Search_Dev_Info& r : list)
            if (sameIp(r, rec))
            {
                rec = r;
                return 0;
            }
    return -1;
}

// Changes the first record with the old address and keeps its plain fields and its raw block in
// step. Once it returns 0, the record is found under the new address.
int CDataCenter::UpdateSearchResultNet(const char* oldIp, const RZ_NET_CONFIGURE& net)
{
    if (!oldIp)
        return -1;
    QMutexLocker lock(&m_searchMutex);
    for (QList<Search_Dev_Info>& list : m_search)
        for (Search_Dev_Info& r : list)
            if (ipIs(r, oldIp))
            {
                const QByteArray address(net.ip, qstrnlen(net.ip, sizeof net.ip));
                CopyTextField(r.ip, sizeof r.ip, address);
                r.port = net.port;
                // The port goes into the block as its bytes lie in memory; memcpy needs no
                // alignment at that offset.
                std::memcpy(r.netBlock + RZ_CONFIG_NET_COMMON_PORT_OFFSET, &net.port, sizeof net.port);
                // Four decimal numbers; anything else that is not a number stores 0 there.
                const QList<QByteArray> parts = address.split('.');
                for (int i = 0; i < 4; ++i)
                {
                    const int v = i < parts.size() ? parts[i].trimmed().toInt() : 0;
                    r.netBlock[RZ_CONFIG_NET_COMMON_IPV4_OFFSET + i] = static_cast<quint8>(v);
                }
                return 0;
            }
    return -1;
}

// Works the other way round from UpdateSearchResultNet: the block is taken as given and the
// address text is derived from it. The caller must supply at least RZ_CONFIG_NET_COMMON_SIZE
// bytes, as the size is not passed.
int CDataCenter::UpdateSearchResultNetOverNet(const char* oldIp, const void* block)
{
    if (!oldIp || !block)
        return -1;
    QMutexLocker lock(&m_searchMutex);
    for (QList<Search_Dev_Info>& list : m_search)
        for (Search_Dev_Info& r : list)
            if (ipIs(r, oldIp))
            {
                std::memcpy(r.netBlock, block, RZ_CONFIG_NET_COMMON_SIZE);
                CopyTextField(r.ip, sizeof r.ip, dotted(r.netBlock + RZ_CONFIG_NET_COMMON_IPV4_OFFSET));
                return 0;
            }
    return -1;
}

// Registering a family again replaces its earlier entry.
void CDataCenter::RegisterSdkType(qint32 fac, const SdkTypeInfo& info)
{
    SdkTypeInfo copy = info;
    copy.Info[sizeof copy.Info - 1] = '\0';
    m_sdkTypes.insert(fac, copy);
}

int CDataCenter::GetSdkType(qint32 fac, SdkTypeInfo& out)
{
    auto it = m_sdkTypes.constFind(fac);
    if (it == m_sdkTypes.constEnd())
        return -1;
    out = *it;
    return 0;
}

int CDataCenter::FirstSdkType(SdkTypeInfo& out)
{
    // The walk goes over the family numbers, not the records; NextSdkType looks up each one when
    // its turn comes.
    m_sdkWalks.Start(m_sdkTypes.keys());
    return NextSdkType(out);
}

int CDataCenter::NextSdkType(SdkTypeInfo& out)
{
    qint32 fac = 0;
    // A number whose type can no longer be found is passed over, so -1 means the walk has ended.
    while (m_sdkWalks.Next(fac))
        if (GetSdkType(fac, out) == 0)
            return 0;
    return -1;
}
