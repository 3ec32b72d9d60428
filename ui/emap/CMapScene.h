// The graphics scene of one map: the map picture as background and one hot spot per child of the
// map's SCENE element, kept in a table by hot-spot key. Drops add hot spots (and their elements)
// and removals delete them from the document; the items' clicks are relayed to the map view.
#pragma once

#include <QGraphicsScene>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QSet>

class CMapLabelItem;
class QGraphicsPixmapItem;
class QGraphicsWidget;
class TiXmlElement;

class CMapScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // Scene margin around the picture on every side, in picture pixels.
    static constexpr int kMargin = 500;

    CMapScene(QObject* parent, bool editable);
    ~CMapScene() override;

    bool loadPicture(const QString& name);
    void setSceneElement(TiXmlElement* element);
    bool addItem(TiXmlElement* element, int x, int y);
    bool addItem(TiXmlElement* element, const QPointF& point)
    {
        return addItem(element, int(point.x()), int(point.y()));
    }
    const QPixmap& picture() const { return m_picture; }
    QMap<int, QGraphicsWidget*>& items() { return m_items; }
    CMapLabelItem* item(int key) const;
    // The hot spots of a device id in the table, in key order (a map link of the same id
    // included): keys of one id are one range of the table.
    QList<CMapLabelItem*> itemsOfId(int id) const;
    TiXmlElement* sceneElement() const { return m_element; }
    void removeDeletedDevices();
    void removeElement();

    bool editable() const { return m_editable; }
    int mapId() const { return m_mapId; }
    void setMapId(int id) { m_mapId = id; }
    int registeredId() const { return m_registeredId; }
    void setRegisteredId(int id) { m_registeredId = id; }

    // Active alarms of this map, as a set of keys: a start and its end balance wherever they are
    // seen, and a repeated start counts once.
    int alarmCount() const { return int(m_activeAlarms.size()); }
    void setAlarm(int key, bool on);
    void clearAlarmsOfDevice(int devId);

signals:
    void itemClicked();
    void itemRClicked();
    void itemDoubleClicked();
    void itemClicked(int key);
    void itemRClicked(int key);
    void itemDoubleClicked(int key);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);
    void itemChanged();
    void updateItems(QMap<int, QGraphicsWidget*>& items);

public slots:
    void removeItem(QGraphicsItem* item);
    void removeItem(int key);
    void removeAll();

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    void loadItems(TiXmlElement* element);
    void place(CMapLabelItem* item, int x, int y);

    QPixmap m_picture;
    QGraphicsPixmapItem* m_background = nullptr;
    TiXmlElement* m_element = nullptr;
    QMap<int, QGraphicsWidget*> m_items;
    bool m_editable = false;
    int m_mapId = 0;
    int m_registeredId = -1;
    QSet<int> m_activeAlarms;
    // Removed hot spots wait for the event loop (a removal may run inside the item's own handler);
    // whatever is still waiting goes with the scene.
    QList<QPointer<QGraphicsWidget>> m_removed;
};
