// The store's files as the program writes them, with the numbers in their attributes taken from the
// input: a device tree (groups, devices, video-group channels), an alarm linkage and monitoring plans,
// all well-formed, so that every input reaches the readers' checks of the values rather than the
// parser's refusal. The store then loads them through the login, and the lists the pages build are
// built from what it holds: every channel and alarm input of every device, the devices of every
// group, every video-group channel, alarm source and plan channel resolved to its device. A value
// that a check lets through and a list then loops over, allocates by or indexes with shows here as a
// crash, a timeout or memory past the limit. The lists are built twice: as rows of their own, and as
// the widgets of the pages that show them.
#include "StoreFuzz.h"

#include "CAlarmLinkManager.h"
#include "CAlarmLinkSource.h"
#include "MonitorSchemeItems.h"
#include "XMLMonitorScheme.h"
#include "tests/common/PageDeviceLists.h"

#include <QApplication>
#include <QPixmapCache>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <limits>

namespace
{
CDataCenter* g_store = nullptr;

// Numbers as the files may hold them: small ones (so that ids name each other), the ends and edges
// of the domains, any 32-bit value, and texts past 32 bits.
class Numbers
{
public:
    Numbers(const uint8_t* data, size_t size) : m_in(data, size) {}
    bool More() const { return m_in.Size() > 0; }
    uint8_t Byte() { return m_in.Take<uint8_t>(); }
    QByteArray Next()
    {
        static const char* const kEdges[] = {"-2147483648",
                                             "-1",
                                             "0",
                                             "1",
                                             "2",
                                             "31",
                                             "32",
                                             "255",
                                             "256",
                                             "257",
                                             "65535",
                                             "65536",
                                             "2147483647",
                                             "4294967295",
                                             "4294967296",
                                             "99999999999999999999",
                                             "-99999999999999999999",
                                             "",
                                             "x"};
        const uint8_t kind = Byte();
        switch (kind % 4)
        {
        case 0:
            return QByteArray::number(kind / 4 % 20); // ids of the few groups and devices made
        case 1:
            return kEdges[Byte() % (sizeof kEdges / sizeof kEdges[0])];
        case 2:
            return QByteArray::number(m_in.Take<int32_t>());
        default:
            // Counts that lists expand: mostly a few, now and then up to past the bound.
            return QByteArray::number(m_in.Take<uint16_t>() % (kind < 128 ? 40 : 300));
        }
    }
    // An element: the name, then each attribute with the next number.
    QByteArray Element(const char* name, std::initializer_list<const char*> attributes,
                       const char* end = " />")
    {
        QByteArray e = QByteArray("<") + name;
        for (const char* attribute : attributes)
            e += QByteArray(" ") + attribute + "=\"" + Next() + '"';
        return e + end + '\n';
    }

private:
    Fuzz::Reader m_in;
};

QByteArray DeviceTree(Numbers& n)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + n.Element("GlobalID", {"ID"});
    xml += "<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\">\n";
    for (int groups = n.Byte() % 8; groups > 0; --groups)
        xml += n.Element("Org", {"ID", "OrgID", "OrgType"});
    xml += "</Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (int devices = n.Byte() % 16; devices > 0; --devices)
    {
        xml += n.Element("Device", {"ID", "bIp", "Port", "TotalChannel", "DigitChannel", "AlarmChannel",
                                    "DevFac", "DevType", "OrgID"});
    }
    xml += "</DeviceInfo>\n<VideoChannelInfo>\n";
    for (int entries = n.Byte() % 16; entries > 0; --entries)
        xml += n.Element("Video", {"ID", "ChannelNo", "OrgID"});
    return xml + "</VideoChannelInfo>\n";
}

QByteArray AlarmLinkage(Numbers& n)
{
    static const char* const kKinds[] = {"AlarmSensor", "MotionDetecet", "VideoShelter", "VideoLost"};
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<AlarmLink>\n";
    for (int sources = n.Byte() % 6; sources > 0; --sources)
    {
        xml += n.Element("AlarmDevice", {"DevID", "Channel", "ChannelType"}, ">");
        const char* kind = kKinds[n.Byte() % 4];
        xml += n.Element(kind, {"AlarmRecord", "TimeBefore", "TimeAfter", "Emap", "Capture", "Sound"}, ">");
        for (int policies = n.Byte() % 4; policies > 0; --policies)
        {
            xml += n.Element("Policy", {"DevID", "Channel", "window", "Prepoint", "stayTime", "Decoder",
                                        "DecoderChanner"});
        }
        xml += QByteArray("</") + kind + ">\n</AlarmDevice>\n";
    }
    return xml + "</AlarmLink>\n";
}

QByteArray MonitorPlans(Numbers& n)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<MonitorScheme>\n" +
                     n.Element("Tasks", {"idCreator"}, ">");
    for (int tasks = n.Byte() % 4; tasks > 0; --tasks)
    {
        xml += n.Element("Task", {"id", "windows"}, ">");
        for (int windows = n.Byte() % 4; windows > 0; --windows)
        {
            xml += n.Element("Window", {"wndNO"}, ">");
            for (int channels = n.Byte() % 4; channels > 0; --channels)
                xml += n.Element("Channel", {"id", "no", "subStream", "timeSpan", "presetPos"});
            xml += "</Window>\n";
        }
        xml += "</Task>\n";
    }
    xml += "</Tasks>\n<Projects>\n<Project name=\"p\">\n";
    for (int items = n.Byte() % 4; items > 0; --items)
        xml += n.Element("ITask", {"id", "beginTime", "endTime"});
    return xml + "</Project>\n</Projects>\n</MonitorScheme>\n";
}

// A channel of a device as a list shows it: its name, for a channel the device has.
qsizetype ShowChannel(qint32 devId, int channel)
{
    DEVICE_INFO* dev = g_store->GetDevice(devId);
    if (!dev)
        return 0;
    const bool has = channel >= 0 && channel < dev->TotalChannel;
    dev->Release();
    return has ? g_store->ChannelDisplayName(devId, channel).size() : 0;
}

// The lists the pages build of the store: a row per channel and alarm input of every device (the
// device tree, the playback trees, the alarm source dialog), the devices of the groups, and every
// entry that names a channel resolved to it.
qsizetype BuildLists()
{
    qsizetype rows = 0;
    for (qint32 id : g_store->DeviceIds())
    {
        DEVICE_INFO* dev = g_store->GetDevice(id);
        if (!dev)
            continue;
        const int channels = dev->TotalChannel;
        const int inputs = dev->AlarmChannel;
        const int outputs = dev->AlarmOutChannel;
        dev->Release();
        QList<QString> items;
        for (int i = 0; i < channels; ++i)
            items.append(g_store->ChannelDisplayName(id, i));
        for (int i = 0; i < inputs + outputs; ++i)
            items.append(QString::number(i + 1));
        rows += items.size();
    }
    GroupInfo group;
    for (int rc = g_store->FirstGroup(group); rc == 0; rc = g_store->NextGroup(group))
    {
        QList<GroupDeviceEntry> entries;
        g_store->GroupDevicesRecursive(group.ID, entries);
        rows += entries.size();
    }
    qint32 videoGroup = 0;
    QList<Video_Channel> channels;
    for (int rc = g_store->FirstVideoGroup(videoGroup, channels); rc == 0;
         rc = g_store->NextVideoGroup(videoGroup, channels))
    {
        for (const Video_Channel& entry : std::as_const(channels))
            rows += ShowChannel(entry.DevID, entry.Channel);
    }
    g_store->LockAlarmLink();
    CAlarmLinkManager* links = g_store->AlarmLinkManager();
    for (CAlarmLinkSource* source = links->FirstSource(); source; source = links->NextSource())
        rows += ShowChannel(source->GetDevice(), source->GetChannel());
    g_store->UnlockAlarmLink();
    XMLMonitorScheme* plans = g_store->MonitorScheme();
    for (XMLTask* task = plans->FirstTask(); task; task = plans->NextTask())
    {
        for (int w = 0; w < task->GetWindowCount(); ++w)
        {
            XMLWindow* window = task->GetWindow(w);
            for (XMLChannel* c = window ? window->GetFirstChannel() : nullptr; c;
                 c = window->GetNextChannel())
                rows += ShowChannel(c->m_devId, c->m_channelNo);
        }
    }
    return rows;
}

// The device lists of the pages themselves, every device online and picked in turn.
qsizetype BuildWidgets()
{
    const QList<qint32> ids = g_store->DeviceIds();
    PageDeviceLists lists;
    qsizetype rows = 0;
    for (qint32 id : ids)
        rows += lists.ShowOnline(id);
    QCoreApplication::processEvents();
    return rows;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The widgets want an application of their own kind, made before the quiet one would be.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vistrel-fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    g_store = Fuzz::StartStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Numbers numbers(data, size);
    const QByteArray tree = DeviceTree(numbers);
    const QByteArray linkage = AlarmLinkage(numbers);
    const QByteArray plans = MonitorPlans(numbers);
    const QString root = Fuzz::Scratch();
    const auto write = [&root](const char* name, const QByteArray& text)
    {
        Fuzz::WriteInput(root, QString::fromUtf8(name), reinterpret_cast<const uint8_t*>(text.constData()),
                         size_t(text.size()));
    };
    write("admin/data.xml", tree);
    write("admin/alarmlink.xml", linkage);
    write("admin/MonitorScheme.xml", plans);
    g_store->SetUserRoot(root);
    if (g_store->SetCurrentUser(QStringLiteral("admin")))
    {
        g_store->LoadAll();
        BuildLists();
        BuildWidgets();
        // Entries left out for their numbers are written back as they were read.
        Fuzz::CheckSavesKeepTheLoad(g_store);
        g_store->UnloadAll();
    }
    // The pictures of the widgets made afresh for each input would pile up as the records do.
    Fuzz::TakeWhatTheLoadTells();
    QPixmapCache::clear();
    return 0;
}
