#include "ui/mainwindow/PreviewFile.h"

#include "core/TextField.h"
#include "data/LeftOutXml.h"
#include "data/XmlFile.h"

#include <QSet>

#include <cstring>
#include <limits>

#include <tinyxml.h>

namespace PreviewFile
{
namespace
{
// The attributes of monitor its reader knows; the others are written back as they were.
bool KnownOfMonitor(const char* name)
{
    return std::strcmp(name, "ScreenNumber") == 0 || std::strcmp(name, "bProj") == 0 ||
           std::strcmp(name, "ProjName") == 0;
}

void PutAttributes(TiXmlElement* e, const QList<PreviewKept::Attribute>& attributes)
{
    for (const PreviewKept::Attribute& a : attributes)
        e->SetAttribute(a.first.constData(), a.second.constData());
}

QList<PreviewKept::Attribute> AttributesOf(const TiXmlElement* e, bool (*known)(const char*))
{
    QList<PreviewKept::Attribute> attributes;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
    {
        if (!known || !known(a->Name()))
            attributes.append({QByteArray(a->Name()), QByteArray(a->Value())});
    }
    return attributes;
}

// The element's text as the save puts it back reads again as the same element. Bytes that are no
// UTF-8 beside markup read otherwise once printed, and such an element would be lost or changed.
bool ComesBack(const QByteArray& text)
{
    TiXmlDocument doc;
    const XmlFile::Bounds bounds{text.size(), std::numeric_limits<qint64>::max()};
    const TiXmlElement* e = XmlFile::Parse(doc, text, bounds) ? doc.RootElement() : nullptr;
    return e && !e->NextSiblingElement() && LeftOutXml::Keep(e) == text;
}

bool AttributesComeBack(const QList<PreviewKept::Attribute>& attributes)
{
    for (const PreviewKept::Attribute& a : attributes)
    {
        TiXmlElement bare("a");
        bare.SetAttribute(a.first.constData(), a.second.constData());
        if (!ComesBack(LeftOutXml::Keep(&bare)))
            return false;
    }
    return true;
}

bool WrittenBackAsRead(const PreviewKept& kept)
{
    for (const QList<QByteArray>* texts : {&kept.BeforeMonitor, &kept.Entries, &kept.AfterMonitor})
    {
        for (const QByteArray& text : *texts)
        {
            if (!ComesBack(text))
                return false;
        }
    }
    return AttributesComeBack(kept.RootAttributes) && AttributesComeBack(kept.MonitorAttributes);
}

void Build(TiXmlDocument& doc, const PreviewState& state)
{
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("preview");
    PutAttributes(root, state.Kept.RootAttributes);
    LeftOutXml::PutBack(root, state.Kept.BeforeMonitor);
    auto* monitor = new TiXmlElement("monitor");
    monitor->SetAttribute("ScreenNumber", state.ScreenNumber);
    const bool plan = state.bProj && !state.ProjName.isEmpty();
    monitor->SetAttribute("bProj", plan ? 1 : 0);
    monitor->SetAttribute("ProjName", plan ? state.ProjName.toUtf8().toStdString() : std::string());
    PutAttributes(monitor, state.Kept.MonitorAttributes);
    for (const PreviewPane& pane : state.Panes)
    {
        auto* wnd = new TiXmlElement("Wnd");
        wnd->SetAttribute("WndNo", pane.WndNo);
        wnd->SetAttribute("RealPlayType", pane.RealPlayType);
        wnd->SetAttribute("DevID", std::to_string(pane.DevID));
        wnd->SetAttribute("ChannelNo", pane.ChannelNo);
        wnd->SetAttribute("PlayStatus", pane.PlayStatus);
        wnd->SetAttribute("ShowType", 0);
        wnd->SetAttribute("NerverFocus", std::to_string(pane.NerverFocus));
        monitor->LinkEndChild(wnd);
    }
    // After the panes: a reader, of this version or an earlier one, reopens the panes of the first
    // ScreenNumber children, and those it left out before it leaves out again.
    LeftOutXml::PutBack(monitor, state.Kept.Entries);
    root->LinkEndChild(monitor);
    LeftOutXml::PutBack(root, state.Kept.AfterMonitor);
    doc.LinkEndChild(root);
}

// The exit writes what the start kept back with the panes open then, at most one for each pane of
// the largest layout and each number at its widest, and the name of any plan: the file it writes
// must be one the next start reads.
bool WritesBackWithinBounds(const PreviewState& read)
{
    PreviewState widest = read;
    widest.bProj = true;
    widest.ProjName = QString(kMaxPlanNameBytes, QLatin1Char('&')); // each written as "&amp;"
    widest.Panes.clear();
    for (int i = 0; i < kLivePaneCount; ++i)
        widest.Panes.append(
            PreviewPane{kLivePaneCount - 1, kMaxRealPlayType, 0xFFFFFFFFu, 0x7FFFFFFF, 1, 0xFFFFFFFFu});
    TiXmlDocument doc;
    Build(doc, widest);
    const std::string text = XmlFile::ToText(doc);
    return XmlFile::Within(QByteArray(text.data(), qsizetype(text.size())), {kFileBytes, kFileNodes});
}
} // namespace

bool Save(const QString& path, const PreviewState& state)
{
    TiXmlDocument doc;
    Build(doc, state);
    return XmlFile::Save(doc, path.toUtf8().constData()) == XmlFile::kOk;
}

namespace
{
bool ReadInt(const TiXmlElement* e, const char* name, long long& out)
{
    const char* text = e->Attribute(name);
    if (!text)
    {
        return false;
    }
    bool ok = false;
    out = QByteArray(text).trimmed().toLongLong(&ok);
    return ok;
}
// Why a pane is not restored for a number outside what it may be; empty when it may be.
QString PaneFault(const TiXmlElement* e)
{
    return LeftOutXml::FirstOutside(e, {{"WndNo", 0, kLivePaneCount - 1},
                                        {"RealPlayType", 0, kMaxRealPlayType},
                                        {"DevID", 0, 0xFFFFFFFFLL},
                                        {"ChannelNo", 0, 0x7FFFFFFFLL},
                                        {"NerverFocus", 0, 0xFFFFFFFFLL}});
}

// The device the entry names by a DevID it may have, when the tree holds none of that id and was
// read whole: the device was deleted, and its entry goes as its other entries do.
bool OfDeletedDevice(const TiXmlElement* e, const Devices& devices)
{
    long long devId = 0;
    if (!devices.channels || !devices.whole || !ReadInt(e, "DevID", devId) || devId < 0 ||
        devId > 0xFFFFFFFFLL)
    {
        return false;
    }
    return devices.channels(quint32(devId)) < 0;
}

// A child of monitor within the layout's count: a pane to restore, or why it is not (no fault for a
// pane the file's own rules do not restore).
struct Reading
{
    bool restore = false;
    QString fault; // told
    PreviewPane pane;
};

Reading ReadPane(const TiXmlElement* e, qint32 screens, const Devices& devices, const QSet<qint32>& taken)
{
    Reading reading;
    long long status = 0, wndNo = 0, devId = 0, channel = 0, realPlay = 0, focus = 0;
    // A pane that was not playing is the file's own note of one not to reopen, not a fault.
    if (ReadInt(e, "PlayStatus", status) && status != 1)
    {
        return reading;
    }
    for (const char* needed : {"PlayStatus", "WndNo", "DevID", "ChannelNo", "RealPlayType"})
    {
        long long unused = 0;
        if (!ReadInt(e, needed, unused))
        {
            reading.fault = QStringLiteral("%1 is missing or no number").arg(QLatin1String(needed));
            return reading;
        }
    }
    // Absent it is 0; one that is no number would be written back as 0.
    if (e->Attribute("NerverFocus") && !ReadInt(e, "NerverFocus", focus))
    {
        reading.fault = QStringLiteral("NerverFocus is no number");
        return reading;
    }
    ReadInt(e, "WndNo", wndNo);
    ReadInt(e, "DevID", devId);
    ReadInt(e, "ChannelNo", channel);
    ReadInt(e, "RealPlayType", realPlay);
    if (const QString fault = PaneFault(e); !fault.isEmpty())
    {
        reading.fault = fault;
        return reading;
    }
    // The exit writes the panes of the layout only: one restored past them would be lost.
    if (wndNo >= screens)
    {
        reading.fault = QStringLiteral("WndNo=%1 is past the %2 panes of the layout").arg(wndNo).arg(screens);
        return reading;
    }
    if (devices.channels)
    {
        const int count = devices.channels(quint32(devId));
        if (count < 0)
        {
            // Of a tree read as less: the device may be one of what was not read.
            return reading;
        }
        if (channel >= count)
        {
            reading.fault = QStringLiteral("ChannelNo=%1 is not one of the %2 channels of device %3")
                                .arg(channel)
                                .arg(count)
                                .arg(devId);
            return reading;
        }
    }
    // One pane shows one channel: the first entry of it reopens, as the exit writes its panes first.
    if (taken.contains(qint32(wndNo)))
    {
        reading.fault = QStringLiteral("an entry before it reopens pane WndNo=%1").arg(wndNo);
        return reading;
    }
    reading.restore = true;
    reading.pane.WndNo = static_cast<qint32>(wndNo);
    reading.pane.RealPlayType = static_cast<qint32>(realPlay);
    reading.pane.DevID = static_cast<quint32>(devId);
    reading.pane.ChannelNo = static_cast<qint32>(channel);
    reading.pane.PlayStatus = 1;
    reading.pane.NerverFocus = static_cast<quint32>(focus);
    return reading;
}
} // namespace

bool Load(const QString& path, PreviewState& out, const Devices& devices)
{
    out = PreviewState();
    const QByteArray utf8Path = path.toUtf8();
    // A file that does not read, or reads without its panes, is kept aside as every store file,
    // under a name of its own, and told: a copy beside it would leave the file to be refused again
    // at every start, and the panes the exit writes would replace what it holds.
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    if (XmlFile::LoadRoot(doc, utf8Path.constData(), "preview", root, {kFileBytes, kFileNodes}) !=
        XmlFile::kOk)
    {
        return false;
    }
    const TiXmlElement* monitor = root->FirstChildElement("monitor");
    long long screens = 0;
    if (!monitor || !ReadInt(monitor, "ScreenNumber", screens))
    {
        XmlFile::KeepAsideUnlessRead(utf8Path.constData(), XmlFile::kMissingNumber);
        return false;
    }
    if (screens < 0 || screens > kLivePaneCount)
    {
        // No layout has that many panes, so none of the file's panes is read: the exit's panes would
        // replace them all.
        qCWarning(lcData).noquote() << path << "-"
                                    << LeftOutXml::OutsideReason("ScreenNumber", screens, 0, kLivePaneCount);
        XmlFile::KeepAsideUnlessRead(utf8Path.constData(), XmlFile::kMissingNumber);
        return false;
    }
    out.ScreenNumber = static_cast<qint32>(screens);
    long long proj = 0;
    if (ReadInt(monitor, "bProj", proj) && proj != 0)
    {
        const char* name = monitor->Attribute("ProjName");
        // Cut as the text it is read as, so that a name of bytes that are no UTF-8 comes back the same
        // from the file the exit writes.
        const QByteArray read = QString::fromUtf8(name ? name : "").toUtf8();
        out.ProjName = QString::fromUtf8(CutUtf8(read, kMaxPlanNameBytes));
        out.bProj = !out.ProjName.isEmpty();
    }
    PreviewKept& kept = out.Kept;
    kept.RootAttributes = AttributesOf(root, nullptr);
    kept.MonitorAttributes = AttributesOf(monitor, KnownOfMonitor);
    bool pastMonitor = false;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
    {
        if (e == monitor)
            pastMonitor = true;
        else
            (pastMonitor ? kept.AfterMonitor : kept.BeforeMonitor).append(LeftOutXml::Keep(e));
    }
    QSet<qint32> taken;
    QList<std::pair<const TiXmlElement*, QString>> faults; // told once the file is known to be kept
    int index = 0;
    for (const TiXmlElement* e = monitor->FirstChildElement(); e; e = e->NextSiblingElement(), ++index)
    {
        if (OfDeletedDevice(e, devices))
        {
            qCInfo(lcData).noquote() << path
                                     << "- an entry of a deleted device goes:" << LeftOutXml::Describe(e);
            continue;
        }
        // Only the first ScreenNumber children are the layout's panes; the rest stays as it stood.
        const Reading reading =
            index < out.ScreenNumber ? ReadPane(e, out.ScreenNumber, devices, taken) : Reading();
        if (reading.restore)
        {
            taken.insert(reading.pane.WndNo);
            out.Panes.append(reading.pane);
            continue;
        }
        if (!reading.fault.isEmpty())
            faults.append({e, reading.fault});
        kept.Entries.append(LeftOutXml::Keep(e));
    }
    if (!WrittenBackAsRead(kept) || !WritesBackWithinBounds(out))
    {
        // The exit could not write it all back, or not as a file the next start reads: the file is
        // kept as it is, and told.
        qCWarning(lcData).noquote() << path << "- an entry would not be written back as it was read";
        XmlFile::KeepAsideUnlessRead(utf8Path.constData(), XmlFile::kFileError);
        out = PreviewState();
        return false;
    }
    for (const auto& [e, fault] : faults)
        LeftOutXml::LeaveOut(utf8Path.constData(), e, fault);
    return true;
}
} // namespace PreviewFile
