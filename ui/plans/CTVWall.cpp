#include "CTVWall.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/LeftOutXml.h"
#include "data/XmlFile.h"
#include "device/CConfigureHandle.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CGridPanel.h"
#include "ui/plans/CGridPanelItem.h"
#include "ui/plans/FormResizer.h"
#include "ui/plans/PlanSupport.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include <tinyxml.h>

Q_LOGGING_CATEGORY(lcTvWall, "vistrel.ui.tvwall")

namespace
{
constexpr int kMissingNumber = -401;
constexpr int kNoRoot = -1;
constexpr int kBusy = -2;
static_assert(CTVWall::kFileNodes >= qint64(CGridPanel::kMaxMonitors) * 16 &&
                  CTVWall::kFileBytes >= qint64(CGridPanel::kMaxMonitors) * 4096,
              "the wall file must have room for the most monitors a wall holds");

// A number as the file has always been read: leading blanks, a sign, digits up to the first other
// character, 0 without digits; kept within a 32-bit value.
bool ReadNumber(const TiXmlElement* e, const char* name, long long& out)
{
    const char* text = e->Attribute(name);
    if (!text)
    {
        return false;
    }
    out = std::strtoll(text, nullptr, 10);
    return true;
}

int ToInt(long long value)
{
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Why a monitor is left off the wall; empty when it is placed. Its corner may lie left of or above
// the wall, but no farther than a wall's side, and its sides are those of a wall at most.
QString MonitorFault(const TiXmlElement* e)
{
    return LeftOutXml::FirstOutside(e, {{"LEFT", -CTVWall::kMaxSide, CTVWall::kMaxSide},
                                        {"TOP", -CTVWall::kMaxSide, CTVWall::kMaxSide},
                                        {"WIDTH", 1, CTVWall::kMaxSide},
                                        {"HEIGHT", 1, CTVWall::kMaxSide},
                                        {"DEVID", 0, UINT_MAX}});
}

// True when the element has every number a monitor is read from.
bool HasMonitorNumbers(const TiXmlElement* e)
{
    for (const char* name : {"LEFT", "TOP", "WIDTH", "HEIGHT", "DEVID"})
    {
        if (!e->Attribute(name))
        {
            return false;
        }
    }
    return true;
}
} // namespace

namespace TVWallSupport
{
int KnownDivision(ulong devId)
{
    QMutexLocker lock(&CConfigureHandle::ScreenDivMutex());
    return CDataCenter::GetInstance()->GetOnlineDeviceEntry(qint32(devId));
}

bool IsDecoder(ulong devId)
{
    if (devId == 0)
    {
        return false;
    }
    PlanSupport::DeviceRef dev{qint32(devId)};
    return dev && dev->DevType == kDecoderType;
}
} // namespace TVWallSupport

CTVWall::ReadElement::ReadElement(QByteArray read, CGridPanelItem* item, const QRect& placedAt, quint32 bound,
                                  int screenCount, quint32 devId, long long number)
    : text(std::move(read)), placed(true), monitor(item), rect(placedAt), device(bound), screens(screenCount),
      named(devId), index(number)
{
}

CTVWall::CTVWall(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("CTVWall"));
    m_resizer = new FormResizer(this);
    m_panel = new CGridPanel(this);
    m_resizer->setFormWindow(m_panel);
    setWidget(m_resizer);
    m_resizer->resize(kDefaultWidth, kDefaultHeight);
    // Dragging the wall's grips stops at the size a layout file may have.
    m_resizer->setMaximumSize(kMaxSide, kMaxSide);
    connect(m_panel, &CGridPanel::channelFocused, this, &CTVWall::channelFocused);
}

CTVWall::~CTVWall()
{
    // The monitors go while the map they would give their decoders back to still exists.
    m_closing = true;
    delete m_resizer;
}

void CTVWall::ForgetMonitor(quint32 devId, const CGridPanelItem* item)
{
    if (m_closing)
    {
        return;
    }
    auto it = m_decoders.find(devId);
    if (it != m_decoders.end() && it.value() == item)
    {
        m_decoders.erase(it);
    }
}

void CTVWall::Clear()
{
    const QList<QWidget*> monitors = m_panel->Items().keys();
    for (QWidget* monitor : monitors)
    {
        m_panel->removeItem(static_cast<CGridPanelItem*>(monitor));
    }
    m_decoders.clear();
    m_read.clear();
    m_rootAttributes.clear();
    m_readSize = QSize();
    m_resizer->resize(kDefaultWidth, kDefaultHeight);
}

void CTVWall::loadFromXML(QString path)
{
    if (path.isEmpty())
    {
        return;
    }
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    m_loadingPath = path.toUtf8();
    // A file without its root is kept aside; the wall, as it was, is published as before.
    if (XmlFile::LoadRoot(doc, m_loadingPath.constData(), "TVWALL", root, {kFileBytes, kFileNodes}) ==
        XmlFile::kFileError)
    {
        return;
    }
    const int result = ParseXml(doc);
    // A layout not taken in whole, refused or read up to a monitor without its numbers, is kept
    // aside: a save of the wall would replace it with what was taken in.
    if (result == kTooManyMonitors || result == kTooLarge || result == kMissingNumber)
    {
        XmlFile::KeepAsideUnlessRead(m_loadingPath.constData(), result);
    }
    if (result == kTooManyMonitors)
    {
        WarnTooManyMonitors(true);
        return;
    }
    if (result == kTooLarge)
    {
        const QString key = QStringLiteral("Tip.The TV wall layout is too large!");
        UiSeams::AskText(Tr(key).arg(kMaxSide), QStringLiteral("System.Prompt"), true, key);
        return;
    }
    saveDecoderSetting();
}

void CTVWall::WarnTooManyMonitors(bool loading)
{
    const QString key = loading ? QStringLiteral("Tip.The TV wall layout has too many monitors!")
                                : QStringLiteral("Tip.The TV wall is full!");
    UiSeams::AskText(Tr(key).arg(CGridPanel::kMaxMonitors), QStringLiteral("System.Prompt"), true, key);
}

int CTVWall::ParseXml(const TiXmlDocument& doc)
{
    const TiXmlElement* root = doc.FirstChildElement("TVWALL");
    if (!root)
    {
        return kNoRoot;
    }
    long long width = 0;
    long long height = 0;
    if (!ReadNumber(root, "WIDTH", width) || !ReadNumber(root, "HEIGHT", height))
    {
        return kMissingNumber;
    }
    if (m_parsing)
    {
        qCWarning(lcTvWall) << "a wall layout is read while another is still being read; refused";
        return kBusy;
    }
    // Checked before anything changes: a wall past a bound is refused whole.
    if (width > kMaxSide || height > kMaxSide)
    {
        qCWarning(lcTvWall) << "the wall layout is" << width << "x" << height << "pixels, more than"
                            << kMaxSide << "a side; not loaded";
        return kTooLarge;
    }
    // The monitors are counted as the reading below goes: from the first MONITOR on, up to the
    // first element that lacks a number, where the reading stops. What follows that element is
    // never read and does not count.
    int monitors = 0;
    for (const TiXmlElement* e = root->FirstChildElement("MONITOR"); e && HasMonitorNumbers(e);
         e = e->NextSiblingElement())
    {
        if (++monitors > CGridPanel::kMaxMonitors)
        {
            qCWarning(lcTvWall) << "the wall layout holds more than" << CGridPanel::kMaxMonitors
                                << "monitors; not loaded";
            return kTooManyMonitors;
        }
    }
    m_parsing = true;
    m_read.clear();
    m_rootAttributes.clear();
    for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next())
    {
        m_rootAttributes.append({QByteArray(a->Name()), QByteArray(a->Value())});
    }
    // A wall of no size has the size of a new one.
    m_resizer->resize(width > 0 ? ToInt(width) : kDefaultWidth, height > 0 ? ToInt(height) : kDefaultHeight);
    m_readSize = m_resizer->size();
    m_decoders.clear();
    // Elements before the first monitor are never read as monitors; they stay where they stood.
    const TiXmlElement* firstMonitor = root->FirstChildElement("MONITOR");
    for (const TiXmlElement* e = root->FirstChildElement(); e && e != firstMonitor;
         e = e->NextSiblingElement())
    {
        m_read.append(ReadElement{LeftOutXml::Keep(e)});
    }
    // The monitors go onto a hidden panel, which lays out and paints them together when it is shown
    // again: shown one by one, each would repaint and re-check its visible neighbours.
    const bool shown = !m_panel->isHidden();
    m_panel->hide();
    int result = 0;
    int placed = 0;
    for (const TiXmlElement* e = firstMonitor; e; e = e->NextSiblingElement())
    {
        // Nothing but the monitors' polish and layout requests runs in the middle of a load.
        PlanSupport::HandOverLayoutRequests(++placed);
        long long left = 0, top = 0, w = 0, h = 0, devId = 0;
        if (!ReadNumber(e, "LEFT", left) || !ReadNumber(e, "TOP", top) || !ReadNumber(e, "WIDTH", w) ||
            !ReadNumber(e, "HEIGHT", h) || !ReadNumber(e, "DEVID", devId))
        {
            result = kMissingNumber;
            break;
        }
        if (const QString fault = MonitorFault(e); !fault.isEmpty())
        {
            m_read.append(ReadElement{LeftOutXml::LeaveOut(m_loadingPath.constData(), e, fault)});
            continue;
        }
        const QRect rect(ToInt(left), ToInt(top), ToInt(w), ToInt(h));
        m_panel->SetRubberBand(rect);
        CGridPanelItem* item = m_panel->AddItem(false);
        if (!item)
        {
            m_read.append(ReadElement{LeftOutXml::LeaveOut(
                m_loadingPath.constData(), e, QStringLiteral("overlaps a monitor placed before it"))});
            continue;
        }
        // Only an existing decoder is bound, and only to the first monitor that names it.
        const quint32 id = quint32(ulong(devId));
        if (TVWallSupport::IsDecoder(id) && !m_decoders.contains(id))
        {
            item->SetDevice(id);
            m_decoders.insert(id, item);
            // This monitor is the decoder's only one: no need to look through the others.
            item->SetDivision(TVWallSupport::KnownDivision(id));
        }
        else
        {
            item->SetDevice(0);
        }
        long long index = -1;
        ReadNumber(e, "INDEX", index);
        m_read.append(ReadElement{LeftOutXml::Keep(e), item, rect, quint32(item->GetDevice()),
                                  item->GetScreenCount(), id, index});
        m_read.last().notRead =
            LeftOutXml::KeepNotRead(e, {"INDEX", "LEFT", "TOP", "WIDTH", "HEIGHT", "SCRN", "DEVID"});
    }
    m_panel->SetRubberBand(QRect());
    if (shown)
    {
        m_panel->show();
    }
    m_parsing = false;
    return result;
}

bool CTVWall::WritesAsRead(const ReadElement& read, const QRect& rect, const QSet<quint32>& claimed) const
{
    const CGridPanelItem* item = read.monitor;
    if (rect != read.rect || item->GetDevice() != read.device || item->GetScreenCount() != read.screens)
    {
        return false;
    }
    // Read again, the first monitor that names a decoder is bound to it: a monitor bound to none
    // keeps the decoder it names only while an earlier one holds that decoder (or there is no
    // such decoder), or it would take over a decoder the operator has put elsewhere since.
    return read.device != 0 || claimed.contains(read.named) || !TVWallSupport::IsDecoder(read.named);
}

int CTVWall::BuildXml(TiXmlDocument& doc) const
{
    XmlFile::AddDeclaration(doc);
    auto* root = new TiXmlElement("TVWALL");
    // The size as the file gave it while the wall keeps the size it took from it.
    const bool sizeAsRead = !m_rootAttributes.isEmpty() && m_resizer->size() == m_readSize;
    if (!sizeAsRead)
    {
        XmlFile::WriteInt(root, "WIDTH", m_resizer->width());
        XmlFile::WriteInt(root, "HEIGHT", m_resizer->height());
    }
    for (const auto& [name, value] : m_rootAttributes)
    {
        if (sizeAsRead || (name != "WIDTH" && name != "HEIGHT"))
        {
            root->SetAttribute(name.constData(), value.constData());
        }
    }
    const QMap<QWidget*, QRegion>& items = m_panel->Items();
    // New monitors are numbered after every number the file gave.
    long long nextIndex = 0;
    for (const ReadElement& read : m_read)
    {
        nextIndex = qMax(nextIndex, read.index + 1);
    }
    QSet<quint32> claimed; // the decoders named by the monitors written so far
    QSet<const QWidget*> written;
    const auto writeMonitor =
        [&](const CGridPanelItem* item, const QRect& r, long long index, const LeftOutXml::NotRead& notRead)
    {
        auto* monitor = new TiXmlElement("MONITOR");
        monitor->SetAttribute("INDEX", std::to_string(index >= 0 ? index : nextIndex++));
        XmlFile::WriteInt(monitor, "LEFT", r.left());
        XmlFile::WriteInt(monitor, "TOP", r.top());
        XmlFile::WriteInt(monitor, "WIDTH", r.width());
        XmlFile::WriteInt(monitor, "HEIGHT", r.height());
        XmlFile::WriteInt(monitor, "SCRN", item->GetScreenCount());
        XmlFile::WriteUnsigned(monitor, "DEVID", qint32(item->GetDevice()));
        LeftOutXml::PutBackNotRead(monitor, notRead);
        root->LinkEndChild(monitor);
        claimed.insert(quint32(item->GetDevice()));
    };
    for (const ReadElement& read : m_read)
    {
        if (!read.placed)
        {
            LeftOutXml::PutBack(root, {read.text});
            continue;
        }
        if (!read.monitor)
        {
            continue; // taken off the wall
        }
        const auto placed = items.constFind(read.monitor.data());
        if (placed == items.constEnd())
        {
            continue; // taken off the wall
        }
        written.insert(placed.key());
        const QRect rect = placed.value().boundingRect();
        if (WritesAsRead(read, rect, claimed))
        {
            LeftOutXml::PutBack(root, {read.text});
            claimed.insert(read.named);
        }
        else
        {
            writeMonitor(read.monitor, rect, read.index, read.notRead);
        }
    }
    for (QWidget* monitor : m_panel->Order())
    {
        if (!written.contains(monitor))
        {
            writeMonitor(static_cast<const CGridPanelItem*>(monitor), items.value(monitor).boundingRect(), -1,
                         {});
        }
    }
    doc.LinkEndChild(root);
    return 0;
}

void CTVWall::savetoXML(QString path)
{
    m_lastSaveOk = false;
    if (path.isEmpty())
    {
        return;
    }
    saveDecoderSetting();
    TiXmlDocument doc;
    if (BuildXml(doc) < 0)
    {
        return;
    }
    m_lastSaveOk = XmlFile::Save(doc, path.toUtf8().constData()) == XmlFile::kOk;
    if (!m_lastSaveOk)
    {
        qCWarning(lcTvWall) << "the wall layout could not be written to" << path;
    }
}

void CTVWall::changeEditMode(bool edit)
{
    m_panel->SetItemsEditable(edit);
    m_resizer->setState(edit ? SizeHandleRect::SelectionHandleActive : SizeHandleRect::SelectionHandleOff);
}

void CTVWall::setShowMessage(QString text, int devId, int index)
{
    m_panel->setShowMessage(text, devId, index);
}

void CTVWall::onDecoderSeted(ulong newId, ulong oldId, CGridPanelItem* item)
{
    const quint32 id = quint32(newId);
    auto holder = m_decoders.find(id);
    if (holder != m_decoders.end() && holder.value() != item)
    {
        CGridPanelItem* other = holder.value();
        m_decoders.erase(holder);
        other->SetDevice(0);
    }
    if (oldId != newId)
    {
        auto old = m_decoders.find(quint32(oldId));
        if (old != m_decoders.end() && old.value() == item)
        {
            m_decoders.erase(old);
        }
    }
    m_decoders.insert(id, item);
}

void CTVWall::changeScreenNum(ulong devId, int division)
{
    if (division == 0)
    {
        division = TVWallSupport::KnownDivision(devId);
    }
    m_panel->changeScreenNum(devId, division);
}

void CTVWall::changeScreenNum(ulong devId)
{
    changeScreenNum(devId, 0);
}

void CTVWall::saveDecoderSetting()
{
    // Only ids go to the store, never the monitors: the store is read on other threads.
    QList<qint32> decoders;
    for (auto it = m_decoders.constBegin(); it != m_decoders.constEnd(); ++it)
    {
        if (it.key() != 0)
        {
            decoders << qint32(it.key());
        }
    }
    CDataCenter::GetInstance()->SetTvWallDecoders(decoders);
}

void CTVWall::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
}
