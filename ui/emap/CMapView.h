// The widget that shows the maps of one map document: one scene per SCENE element, one shown at a
// time, moved with the control panel's arrows, by dragging and through the overview, zoomed with
// the slider and the wheel. Device-tree channels and pictures of the editor's list dropped on it
// become hot spots; alarms make their hot spot blink and bring its map into view.
#pragma once

#include "ui/emap/ContralPanel.h"

#include <QGraphicsView>
#include <QMap>
#include <QPoint>
#include <QPointF>

class CMapScene;
class CThumbnail;
class QGraphicsWidget;
class QMimeData;
class TiXmlElement;

class CMapView : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int kMoveStep = 50;  // scene pixels per arrow press
    static constexpr int kZoomStart = 50; // zoom step of the picture's own size
    static constexpr double kZoomFactor = 1.125;

    CMapView(bool editable, QWidget* parent = nullptr);
    ~CMapView() override;

    void setMapInfo(TiXmlElement* mapInfo, TiXmlElement* imgInfo);
    void showScene(int mapId);
    bool addItem(TiXmlElement* element, const QPointF& point)
    {
        return addItem(element, int(point.x()), int(point.y()));
    }
    bool addItem(TiXmlElement* element, int x, int y);
    void removeMapScene(int mapId);
    void refreshCurrentScene();
    TiXmlElement* findImage(int id) const;
    void centerOnPoint(const QPointF& point);
    void centerOnPos(qreal x, qreal y);
    // Takes dropped data at a view position: device-tree records from a view of this program, or
    // a picture of the editor's list while the list still holds it. False when the drop is not
    // taken (foreign source, unknown payload).
    bool dropData(const QMimeData* data, QObject* source, const QPoint& viewPos);

    CMapScene* shownScene() const { return m_shown; }
    CMapScene* mapScene(int mapId) const { return m_scenes.value(mapId); }
    const QMap<int, CMapScene*>& scenes() const { return m_scenes; }
    const QPixmap* currentPicture() const { return m_currentPicture; }
    QPoint centerPoint() const { return m_center; }
    double zoom() const { return m_zoom; }
    CThumbnail* overview() const { return m_thumbnail; }
    Ui::ContralPanel& panel() { return m_panel; }
    bool editable() const { return m_editable; }

signals:
    void mapChanged();
    void zoomChanged(int zoom);
    void itemClicked(int key);
    void itemRClicked(int key);
    void itemDoubleClicked(int key);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);

public slots:
    void on_moveCenterUp();
    void on_moveCenterRight();
    void on_moveCenterDown();
    void on_moveCenterLeft();
    void translateto(QPoint point);
    void on_zoomLarger();
    void on_zoomSmaller();
    void on_zoomChanged(int value);
    void on_emapAlarm(ulong devId, int channel, int type, int on);
    void AllAlarmMiss(ulong devId);
    int setMapScene(TiXmlElement* element, bool append = true, bool show = true);
    bool switchMapScene(TiXmlElement* element);
    bool switchMapScene(CMapScene* scene, QPointF point);
    bool switchMapScene(int mapId, QPointF point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void dropAllScenes();
    void showOnly(CMapScene* scene);
    void handOverview();
    void setOverviewScale();
    bool dropTreeNodes(const QMimeData* data, QObject* source, const QPoint& scenePoint);
    bool dropPicture(const QMimeData* data, QObject* source, const QPoint& scenePoint);

    QWidget* m_panelWidget = nullptr;
    Ui::ContralPanel m_panel;
    double m_zoom = kZoomStart;
    QMap<int, CMapScene*> m_scenes;
    const QPixmap* m_currentPicture = nullptr;
    CThumbnail* m_thumbnail = nullptr;
    TiXmlElement* m_mapInfo = nullptr;
    TiXmlElement* m_imgInfo = nullptr;
    QPoint m_pressPos;
    bool m_editable = false;
    CMapScene* m_shown = nullptr;
    QPoint m_center;
};
