/*
 * Keeps three things in step for one map: the hot spots drawn in the scene, the child elements
 * they come from, and the set of active alarms. loadItems builds hot spots from the children
 * already in the element, addItem makes one new hot spot and links its element, and removeItem
 * undoes both. addItem refuses to work until setSceneElement has handed over an element. Both ways
 * of adding fill m_items, the table by which hot spots are found by key, and addItem and
 * removeItem announce its new state with updateItems.
 */
#include "ui/emap/CMapScene.h"

#include "core/ShownText.h"
#include "data/CDataCenter.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/MapDocument.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSceneDragDropEvent>

#include <tinyxml.h>

CMapScene::CMapScene(QObject* parent, bool editable) : QGraphicsScene(parent), m_editable(editable)
{
}

CMapScene::~CMapScene()
{
    // Removed hot spots have left the scene, so the base destructor would not delete them. A
    // QPointer is null once deleteLater has done its work, and deleting null does nothing.
    for (const QPointer<QGraphicsWidget>& item : std::as_const(m_removed))
    {
        delete item.data();
    }
}

bool CMapScene::loadPicture(const QString& name)
{
    // A refused name or a picture outside the maps folder shows as a missing picture.
    QPixmap picture = QPixmap::fromImage(MapDocument::ReadPicture(name));
    if (picture.isNull())
    {
        qCDebug(lcEMap).noquote()
            << QStringLiteral("Load picture from %1 false!").arg(ShownText::Value(name));
        return false;
    }
    // Assigned only after the null check, so a failed load leaves the earlier picture and
    // background in place.
    m_picture = picture;
    if (m_background)
    {
        QGraphicsScene::removeItem(m_background);
        delete m_background;
        m_background = nullptr;
    }
    // An 800 x 600 picture gives a rectangle of 1800 x 1600 starting at -500,-500. The picture's
    // corner stays at 0,0, so posx and posy are picture pixels.
    setSceneRect(-kMargin, -kMargin, m_picture.width() + 2 * kMargin, m_picture.height() + 2 * kMargin);
    m_background = addPixmap(m_picture);
    m_background->setPos(0, 0);
    return true;
}

void CMapScene::place(CMapLabelItem* item, int x, int y)
{
    item->setPos(x, y);
    QGraphicsScene::addItem(item);
    // Must follow addItem, because the signals are wired to the scene that holds the item.
    item->connectToScene();
}

void CMapScene::setSceneElement(TiXmlElement* element)
{
    loadItems(element);
}

void CMapScene::loadItems(TiXmlElement* element)
{
    for (TiXmlElement* child = element ? element->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement())
    {
        const bool device = MapDocument::IsNamed(child, "IDEV");
        if (!device && !MapDocument::IsNamed(child, "IIMG"))
        {
            continue;
        }
        const bool hasId = MapDocument::HasAttribute(child, "id");
        // Left off the map, and told when the file was read; the document keeps it as it was.
        if (!MapDocument::SpotFault(child).isEmpty() || (hasId && !MapDocument::KeyFits(child)))
        {
            continue;
        }
        CMapLabelItem* item =
            device ? new CMapLabelItem(child, m_editable) : new CMapImageItem(child, m_editable);
        place(item, MapDocument::Int(child, "posx"), MapDocument::Int(child, "posy"));
        // A hot spot without an id is drawn but gets no entry in the table, so a lookup by key
        // does not find it.
        if (hasId)
        {
            const int key = MapDocument::KeyOf(child);
            if (QGraphicsWidget* earlier = m_items.value(key))
            {
                // The earlier hot spot of the key stays drawn but leaves the table.
                Q_UNUSED(earlier);
            }
            m_items.insert(key, item);
            item->setKey(key);
        }
    }
    m_element = element;
}

CMapLabelItem* CMapScene::item(int key) const
{
    // The cast relies on the table holding only CMapLabelItem objects; loadItems and addItem
    // insert nothing else. An unknown key gives null.
    return static_cast<CMapLabelItem*>(m_items.value(key));
}

QList<CMapLabelItem*> CMapScene::itemsOfId(int id) const
{
    QList<CMapLabelItem*> out;
    if (id < 0 || id >= MapDocument::kKeyIdLimit)
    {
        return out;
    }
    // Type 0 and channel 0 give the lowest key of the id, so the walk starts there and ends at the
    // first key of another id.
    for (auto it = m_items.lowerBound(MapDocument::Key(id, 0, 0));
         it != m_items.end() && MapDocument::IdOfKey(it.key()) == id; ++it)
    {
        out << static_cast<CMapLabelItem*>(it.value());
    }
    return out;
}

// On true an IDEV element belongs to the document. For other elements a new IIMG link is built
// from the id and name, and the passed element stays with the caller. On false nothing is linked
// and the caller keeps the element.
bool CMapScene::addItem(TiXmlElement* element, int x, int y)
{
    if (!element || !MapDocument::HasAttribute(element, "id") || !m_element)
    {
        return false;
    }
    if (!MapDocument::KeyFits(element))
    {
        return false;
    }
    const bool device = MapDocument::IsNamed(element, "IDEV");
    const int key = MapDocument::KeyOf(element);
    if (m_items.contains(key))
    {
        return false;
    }
    CMapLabelItem* item = nullptr;
    if (device)
    {
        MapDocument::SetInt(element, "posx", x);
        MapDocument::SetInt(element, "posy", y);
        item = new CMapLabelItem(element, m_editable);
        place(item, x, y);
        m_element->LinkEndChild(element);
    }
    else
    {
        const int id = MapDocument::Int(element, "id");
        // A map may not carry a link to itself.
        if (MapDocument::HasAttribute(m_element, "id") && MapDocument::Int(m_element, "id") == id)
        {
            return false;
        }
        auto* link = new TiXmlElement("IIMG");
        MapDocument::SetInt(link, "id", id);
        MapDocument::SetInt(link, "posx", x);
        MapDocument::SetInt(link, "posy", y);
        if (MapDocument::HasAttribute(element, "name"))
        {
            MapDocument::SetText(link, "name", MapDocument::Text(element, "name"));
        }
        item = new CMapImageItem(link, m_editable);
        place(item, x, y);
        m_element->LinkEndChild(link);
    }
    m_items.insert(key, item);
    item->setKey(key);
    emit updateItems(m_items);
    return true;
}

void CMapScene::removeItem(QGraphicsItem* graphicsItem)
{
    auto* item = dynamic_cast<CMapLabelItem*>(graphicsItem);
    if (!item)
    {
        return;
    }
    item->removeElement();
    // After a duplicate key in loadItems, an earlier hot spot still carries a key that now belongs
    // to a later one. Comparing the pointers keeps the later one's entry and alarm when the
    // earlier one is removed.
    if (m_items.value(item->key()) == item)
    {
        m_items.remove(item->key());
        m_activeAlarms.remove(item->key());
    }
    QGraphicsScene::removeItem(item);
    // Deleted later: the removal may come from the item's own press handler.
    item->stop();
    item->deleteLater();
    // Drops the pointers whose hot spots the event loop has already deleted, so the list does not
    // grow with each removal.
    m_removed.removeIf([](const QPointer<QGraphicsWidget>& p) { return p.isNull(); });
    m_removed.append(item);
    emit itemChanged();
    emit updateItems(m_items);
}

void CMapScene::removeItem(int key)
{
    if (QGraphicsWidget* item = m_items.value(key))
    {
        removeItem(static_cast<QGraphicsItem*>(item));
    }
}

void CMapScene::removeAll()
{
    while (!m_items.isEmpty())
    {
        removeItem(static_cast<QGraphicsItem*>(m_items.first()));
    }
}

void CMapScene::removeDeletedDevices()
{
    // Without a device tree read whole every device is unknown: the hot spots stay.
    if (!CDataCenter::GetInstance()->DevicesReadWhole())
    {
        return;
    }
    // The keys are copied because removeItem changes the table during the loop.
    const QList<int> keys = m_items.keys();
    for (int key : keys)
    {
        auto* item = static_cast<CMapLabelItem*>(m_items.value(key));
        if (!item || item->kind() == 2)
        {
            continue;
        }
        if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(MapDocument::IdOfKey(key)))
        {
            // GetDevice was only a test for existence; the reference it gave is handed back at
            // once.
            dev->Release();
            continue;
        }
        removeItem(static_cast<QGraphicsItem*>(item));
    }
}

void CMapScene::removeElement()
{
    if (!m_element)
    {
        return;
    }
    if (TiXmlNode* parent = m_element->Parent())
    {
        // RemoveChild also deletes the element and its children. The hot spots were built from
        // those children, so the scene should be deleted right after, as CMapView::removeMapScene
        // does.
        parent->RemoveChild(m_element);
    }
    else
    {
        delete m_element;
    }
    m_element = nullptr;
}

void CMapScene::setAlarm(int key, bool on)
{
    if (on)
    {
        m_activeAlarms.insert(key);
    }
    else
    {
        m_activeAlarms.remove(key);
    }
}

void CMapScene::clearAlarmsOfDevice(int devId)
{
    // An alarm is only ever set on a key of the table.
    for (const CMapLabelItem* item : itemsOfId(devId))
    {
        m_activeAlarms.remove(item->key());
    }
}

void CMapScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    // Accepted anywhere, so that a drop on the bare map reaches the view.
    event->accept();
}
