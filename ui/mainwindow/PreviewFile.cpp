#include "ui/mainwindow/PreviewFile.h"

#include "core/OutsideFile.h"
#include "core/TextField.h"
#include "data/LeftOutXml.h"
#include "data/XmlFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <tinyxml.h>

Q_LOGGING_CATEGORY(lcPreview, "vistrel.mainwindow.preview")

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
    QByteArray content;
    if (OutsideFile::ReadOrKeepAside(path, kFileBytes, content) != OutsideFile::Status::Ok)
    {
        return false;
    }
    TiXmlDocument doc;
    if (!XmlFile::Parse(doc, content, {kFileBytes, kFileNodes}))
    {
        // Kept aside as every store file, under a name of its own, and told: a copy beside it
        // would leave the file to be refused again at every start, and would replace the last copy.
        qCWarning(lcPreview) << "preview.xml does not parse; kept aside";
        OutsideFile::KeepAside(path);
        return false;
    }
    const TiXmlElement* root = doc.FirstChildElement("preview");
    const TiXmlElement* monitor = root ? root->FirstChildElement("monitor") : nullptr;
    long long screens = 0;
    if (!monitor || !ReadInt(monitor, "ScreenNumber", screens))
    {
        return false;
    }
    const QByteArray utf8Path = path.toUtf8();
    if (screens < 0 || screens > kLivePaneCount)
    {
        // No layout has that many panes: nothing is restored, as without a pane count.
        LeftOutXml::LeaveOut(utf8Path.constData(), monitor,
                             LeftOutXml::OutsideReason("ScreenNumber", screens, 0, kLivePaneCount));
        return false;
    }
    out.ScreenNumber = static_cast<qint32>(screens);
    long long proj = 0;
    if (ReadInt(monitor, "bProj", proj) && proj != 0)
    {
        const char* name = monitor->Attribute("ProjName");
        out.ProjName = QString::fromUtf8(CutUtf8(QByteArray(name ? name : ""), kMaxPlanNameBytes));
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
