#include "ui/mainwindow/PreviewFile.h"

#include "core/TextField.h"
#include "data/LeftOutXml.h"
#include "data/XmlFile.h"

#include <QFile>
#include <QFileInfo>

#include <tinyxml.h>

namespace PreviewFile
{
bool Save(const QString& path, const PreviewState& state)
{
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("preview");
    auto* monitor = new TiXmlElement("monitor");
    monitor->SetAttribute("ScreenNumber", state.ScreenNumber);
    const bool plan = state.bProj && !state.ProjName.isEmpty();
    monitor->SetAttribute("bProj", plan ? 1 : 0);
    monitor->SetAttribute("ProjName", plan ? state.ProjName.toUtf8().toStdString() : std::string());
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
    root->LinkEndChild(monitor);
    doc.LinkEndChild(root);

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
} // namespace

bool Load(const QString& path, PreviewState& out)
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
    int index = 0;
    for (const TiXmlElement* e = monitor->FirstChildElement(); e && index < out.ScreenNumber;
         e = e->NextSiblingElement(), ++index)
    {
        long long status = 0, wndNo = 0, devId = 0, channel = 0, realPlay = 0, focus = 0;
        if (!ReadInt(e, "PlayStatus", status) || !ReadInt(e, "WndNo", wndNo) || !ReadInt(e, "DevID", devId) ||
            !ReadInt(e, "ChannelNo", channel) || !ReadInt(e, "RealPlayType", realPlay))
        {
            continue;
        }
        if (status != 1)
        {
            continue;
        }
        if (const QString fault = PaneFault(e); !fault.isEmpty())
        {
            LeftOutXml::LeaveOut(utf8Path.constData(), e, fault);
            continue;
        }
        ReadInt(e, "NerverFocus", focus);
        PreviewPane pane;
        pane.WndNo = static_cast<qint32>(wndNo);
        pane.RealPlayType = static_cast<qint32>(realPlay);
        pane.DevID = static_cast<quint32>(devId);
        pane.ChannelNo = static_cast<qint32>(channel);
        pane.PlayStatus = 1;
        pane.NerverFocus = static_cast<quint32>(focus);
        out.Panes.append(pane);
    }
    return true;
}
} // namespace PreviewFile
