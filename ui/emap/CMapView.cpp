/*
 * Shows one map at a time from a table of scenes keyed by map id, and keeps the overview in
 * m_thumbnail in step with the view. setMapInfo builds a scene per SCENE element, and showScene or
 * one of the switchMapScene forms then puts one on display. Drops run from dropEvent through
 * dropData to addItem, which passes the element on to the shown scene. Alarms reach the hot spots
 * of every scene and may switch the map. Most methods share m_shown, m_center, m_zoom and
 * m_currentPicture; the last points into a scene, so it has to be changed before or together with
 * that scene's deletion.
 */
#include "ui/emap/CMapView.h"

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "ui/emap/CListWidgetWithDrag.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/CMapScene.h"
#include "ui/emap/CThumbnail.h"
#include "ui/emap/MapDocument.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/MyMimeData.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tinyxml.h>

namespace
{
// The type Qt's item models give to dragged rows by default; such a drop goes to dropTreeNodes.
const char* const kItemModelFormat = "application/x-qabstractitemmodeldatalist";
// Marks a drag of a MyMimeData object from a CListWidgetWithDrag; such a drop goes to dropPicture.
const char* const kPictureFormat = "mydata";
} // namespace

CMapView::CMapView(bool editable, QWidget* parent) : QGraphicsView(parent), m_editable(editable)
{
    EMapResources::Init();
    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setAcceptDrops(true);
    CAppContext* context = CAppContext::GetInstance();
    setStyleSheet(QStringLiteral("QGraphicsView{%1 border-top:1px solid %2;}")
                      .arg(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                              QStringLiteral("/MultiView/MAIN_CTGround")),
                           context->m_borderColorText));
    QGraphicsView::setScene(nullptr);
    m_panelWidget = new QWidget(this);
    m_panel.setupUi(m_panelWidget);
    m_panelWidget->move(10, 10);
    // The map lies to the right of the control panel, so that no hot spot or label hides under it.
    m_panelWidget->adjustSize();
    // The 20 pixels are the panel's own offset of 10 on the left and a gap of 10 on its right: a
    // panel 120 wide gives a margin of 140.
    setViewportMargins(m_panelWidget->width() + 20, 0, 0, 0);
    m_thumbnail = new CThumbnail(this);
    // kZoomStart stands for the unscaled view: each slider step away from it multiplies or divides
    // the scale by kZoomFactor. Range and value are set before valueChanged is connected, so this
    // set-up does not run on_zoomChanged.
    m_zoom = kZoomStart;
    m_panel.slider->setRange(1, 100);
    m_panel.slider->setValue(kZoomStart);
    connect(m_panel.up, &QToolButton::clicked, this, &CMapView::on_moveCenterUp);
    connect(m_panel.right, &QToolButton::clicked, this, &CMapView::on_moveCenterRight);
    connect(m_panel.down, &QToolButton::clicked, this, &CMapView::on_moveCenterDown);
    connect(m_panel.left, &QToolButton::clicked, this, &CMapView::on_moveCenterLeft);
    connect(m_panel.larger, &QToolButton::clicked, this, &CMapView::on_zoomLarger);
    connect(m_panel.smaller, &QToolButton::clicked, this, &CMapView::on_zoomSmaller);
    connect(m_panel.slider, &QSlider::valueChanged, this, &CMapView::on_zoomChanged);
    connect(m_thumbnail, &CThumbnail::translateto, this, &CMapView::translateto);
}

CMapView::~CMapView()
{
    // The scenes go before the view's widgets so that no scene reaches a view half torn down.
    QGraphicsView::setScene(nullptr);
    // The scenes are also QObject children of the view. Deleting them here takes them out of that
    // list, so the base class does not delete them again.
    qDeleteAll(m_scenes);
    m_scenes.clear();
}

// Finds the picture entry of a map; the first match wins. The attribute is tested first so that an
// entry without an id cannot match by its default value. Null when there is no list or no match.
TiXmlElement* CMapView::findImage(int id) const
{
    for (TiXmlElement* e = m_imgInfo ? m_imgInfo->FirstChildElement() : nullptr; e;
         e = e->NextSiblingElement())
    {
        if (MapDocument::HasAttribute(e, "id") && MapDocument::Int(e, "id") == id)
        {
            return e;
        }
    }
    return nullptr;
}

void CMapView::dropAllScenes()
{
    QGraphicsView::setScene(nullptr);
    m_shown = nullptr;
    // The table is emptied before the scenes are deleted, so nothing that runs during the deletion
    // can find a dying scene in it.
    const QList<CMapScene*> scenes = m_scenes.values();
    m_scenes.clear();
    qDeleteAll(scenes);
    m_currentPicture = nullptr;
    m_thumbnail->setPicture(QPixmap());
}

void CMapView::setMapInfo(TiXmlElement* mapInfo, TiXmlElement* imgInfo)
{
    // The old scenes hold pointers into the previous elements, so they go before the new ones are
    // taken over.
    dropAllScenes();
    m_mapInfo = mapInfo;
    m_imgInfo = imgInfo;
    for (TiXmlElement* e = mapInfo ? mapInfo->FirstChildElement("SCENE") : nullptr; e;
         e = e->NextSiblingElement())
    {
        // The result is ignored on purpose of the loop: a SCENE without an id, picture entry or
        // readable picture is passed over and the others still load. No scene is shown yet, but
        // m_currentPicture and m_center are already set by the maps that load.
        setMapScene(e, false, false);
    }
    handOverview();
}

// Passes the current picture, scale, centre and hot spots to the overview. Callers set
// m_currentPicture, m_center and m_shown first, since all of it is read from them.
void CMapView::handOverview()
{
    if (m_currentPicture)
    {
        m_thumbnail->setPicture(*m_currentPicture);
        setOverviewScale();
        m_thumbnail->translate(m_center);
    }
    if (m_shown)
    {
        m_thumbnail->setItems(m_shown->items());
    }
    m_thumbnail->update();
}

// Returns 0 on success and also for a null element, where nothing happens; -1 when the id, the
// picture entry or the picture is missing. The element is linked into the document only with
// append, and only once nothing can fail any more, so after -1 it still belongs to whoever passed
// it.
int CMapView::setMapScene(TiXmlElement* element, bool append, bool show)
{
    if (!element)
    {
        return 0;
    }
    auto* mapScene = new CMapScene(this, m_editable);
    if (!MapDocument::HasAttribute(element, "id"))
    {
        delete mapScene;
        return -1;
    }
    const int id = MapDocument::Int(element, "id");
    mapScene->setMapId(id);
    TiXmlElement* image = findImage(id);
    if (!image)
    {
        delete mapScene;
        return -1;
    }
    const bool loaded = mapScene->loadPicture(MapDocument::Text(image, "image"));
    if (!loaded)
    {
        // The picture of a map that did not set up is not kept: the scene goes with it.
        delete mapScene;
        m_currentPicture = nullptr;
        return -1;
    }
    // Points at the pixmap inside the scene, not at a copy, so it is valid only as long as that
    // scene lives.
    m_currentPicture = &mapScene->picture();
    mapScene->setSceneElement(element);
    if (show)
    {
        showOnly(mapScene);
    }
    if (CMapScene* earlier = m_scenes.value(id); earlier && earlier != mapScene)
    {
        // A second SCENE of the same id replaces the first in the table; the first goes.
        if (m_shown == earlier)
        {
            // With show set, m_shown is already the new scene here. Otherwise the view must let go
            // of the earlier one, or m_shown would point at a deleted scene.
            showOnly(nullptr);
        }
        delete earlier;
    }
    m_scenes.insert(id, mapScene);
    mapScene->setRegisteredId(id);
    m_center = QPoint(mapScene->picture().width() / 2, mapScene->picture().height() / 2);
    centerOnPoint(m_center);
    if (append && m_mapInfo)
    {
        // From here on the document owns the element and deletes it.
        m_mapInfo->LinkEndChild(element);
    }
    connect(mapScene, qOverload<int>(&CMapScene::itemClicked), this, qOverload<int>(&CMapView::itemClicked));
    connect(mapScene, qOverload<void*>(&CMapScene::itemClicked), this,
            qOverload<void*>(&CMapView::itemClicked));
    connect(mapScene, qOverload<int>(&CMapScene::itemDoubleClicked), this,
            qOverload<int>(&CMapView::itemDoubleClicked));
    connect(mapScene, qOverload<void*>(&CMapScene::itemDoubleClicked), this,
            qOverload<void*>(&CMapView::itemDoubleClicked));
    connect(mapScene, qOverload<int>(&CMapScene::itemRClicked), this,
            qOverload<int>(&CMapView::itemRClicked));
    connect(mapScene, qOverload<void*>(&CMapScene::itemRClicked), this,
            qOverload<void*>(&CMapView::itemClicked));
    connect(mapScene, &CMapScene::updateItems, m_thumbnail, &CThumbnail::updateItems);
    connect(mapScene, &CMapScene::itemChanged, this, &CMapView::mapChanged);
    return 0;
}

// Changes the view's scene and m_shown together, as the rest of the class takes them to be the
// same. Null shows no map. The picture, centre and overview are left to the caller.
void CMapView::showOnly(CMapScene* mapScene)
{
    QGraphicsView::setScene(mapScene);
    m_shown = mapScene;
}

void CMapView::showScene(int mapId)
{
    CMapScene* mapScene = m_scenes.value(mapId);
    if (!mapScene || mapScene == m_shown)
    {
        return;
    }
    // Done before the scene is shown, so hot spots of devices that no longer exist do not appear.
    mapScene->removeDeletedDevices();
    showOnly(mapScene);
    m_currentPicture = &mapScene->picture();
    m_center = QPoint(mapScene->picture().width() / 2, mapScene->picture().height() / 2);
    centerOnPoint(m_center);
    m_thumbnail->setPicture(mapScene->picture());
    setOverviewScale();
    m_thumbnail->translate(m_center);
    m_thumbnail->setItems(mapScene->items());
    m_thumbnail->update();
}

// Takes the element over when it returns true: it is deleted if the map already has a scene, and
// linked into the document if not. On false, null included, the caller keeps it.
bool CMapView::switchMapScene(TiXmlElement* element)
{
    if (!element)
    {
        return false;
    }
    const int id = MapDocument::Int(element, "id");
    if (CMapScene* mapScene = MapDocument::HasAttribute(element, "id") ? m_scenes.value(id) : nullptr)
    {
        mapScene->removeDeletedDevices();
        showOnly(mapScene);
        m_currentPicture = &mapScene->picture();
        m_center = QPoint(mapScene->picture().width() / 2, mapScene->picture().height() / 2);
        centerOnPoint(m_center);
        // The document already holds this map's element.
        delete element;
    }
    else
    {
        // Saved because setMapScene clears m_currentPicture when the picture does not load. It
        // fails before it calls showOnly, so the view itself still has the previous scene.
        CMapScene* before = m_shown;
        const QPixmap* picture = m_currentPicture;
        if (setMapScene(element, true, true) != 0)
        {
            // Neither linked nor deleted: the caller still owns it (and deletes it on false). The
            // previous map stays.
            m_shown = before;
            m_currentPicture = picture;
            return false;
        }
    }
    handOverview();
    return true;
}

bool CMapView::switchMapScene(CMapScene* mapScene, QPointF point)
{
    if (!mapScene)
    {
        return false;
    }
    showOnly(mapScene);
    m_currentPicture = &mapScene->picture();
    // isNull is true only when both coordinates are 0, so a point of exactly 0,0 counts as not
    // given and the middle of the picture is used. For an 800 x 600 picture that is 400,300.
    if (point.isNull())
    {
        m_center = QPoint(mapScene->picture().width() / 2, mapScene->picture().height() / 2);
    }
    else
    {
        m_center = point.toPoint();
    }
    centerOnPoint(m_center);
    handOverview();
    return true;
}

bool CMapView::switchMapScene(int mapId, QPointF point)
{
    // An unknown id gives a null scene, which the other form answers with false.
    return switchMapScene(m_scenes.value(mapId), point);
}

bool CMapView::addItem(TiXmlElement* element, int x, int y)
{
    if (!MapDocument::HasAttribute(element, "id") || !m_shown)
    {
        return false;
    }
    const int id = MapDocument::Int(element, "id");
    // Two maps may not link to each other: the other map must not hold a link back here.
    if (!MapDocument::IsNamed(element, "IDEV"))
    {
        // With map 5 shown, dropping map 7 is refused if scene 7 holds Key(5, 0, 0). An id that
        // has no scene yet cannot hold a link back and passes.
        if (CMapScene* other = m_scenes.value(id);
            other && other->items().contains(MapDocument::Key(m_shown->mapId(), 0, 0)))
        {
            return false;
        }
    }
    const bool added = m_shown->addItem(element, x, y);
    if (added)
    {
        // The scene's addItem emits updateItems but not itemChanged, so the change is reported
        // from here. Removals report themselves through itemChanged.
        emit mapChanged();
    }
    return added;
}

void CMapView::removeMapScene(int mapId)
{
    CMapScene* mapScene = m_scenes.value(mapId);
    if (!mapScene)
    {
        return;
    }
    if (mapScene == m_shown)
    {
        // The view lets go of the scene before it is deleted, and m_currentPicture is cleared
        // because it points into it.
        showOnly(nullptr);
        m_currentPicture = nullptr;
        m_thumbnail->setPicture(QPixmap());
    }
    else if (m_currentPicture == &mapScene->picture())
    {
        m_currentPicture = nullptr;
    }
    // Takes the SCENE element and its hot-spot elements out of the document. The scene's items
    // were built from those elements, so the scene is deleted straight after.
    mapScene->removeElement();
    m_scenes.remove(mapId);
    delete mapScene;
}

void CMapView::refreshCurrentScene()
{
    if (m_shown)
    {
        // Only the shown map is checked here; showScene and the element form of switchMapScene
        // check theirs just before showing it.
        m_shown->removeDeletedDevices();
    }
}

// Moves the view and the mark in the overview together. It does not store the point: callers that
// want it remembered set m_center themselves.
void CMapView::centerOnPoint(const QPointF& point)
{
    centerOn(point);
    m_thumbnail->translate(point.toPoint());
}

void CMapView::centerOnPos(qreal x, qreal y)
{
    // The position may come from a hand-edited text of the map file: held within the ints a hot
    // spot can stand at.
    const auto held = [](qreal v)
    {
        // NaN is handled first because std::clamp compares, every comparison with NaN is false,
        // and it would come out unchanged. A value such as 1e12 becomes 2147483647.
        return std::isnan(v)
                   ? 0.0
                   : std::clamp<qreal>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    };
    x = held(x);
    y = held(y);
    centerOn(x, y);
    // The conversion to int is only defined for values within the range of int, which the clamping
    // above ensures.
    m_thumbnail->translate(int(x), int(y));
}

void CMapView::on_moveCenterUp()
{
    // Scene y grows downwards, so moving up lowers it. The step is in scene units and therefore
    // covers more of the screen the larger the zoom.
    m_center.ry() -= kMoveStep;
    centerOnPoint(m_center);
}

void CMapView::on_moveCenterDown()
{
    m_center.ry() += kMoveStep;
    centerOnPoint(m_center);
}

void CMapView::on_moveCenterRight()
{
    m_center.rx() -= kMoveStep;
    centerOnPoint(m_center);
}

void CMapView::on_moveCenterLeft()
{
    m_center.rx() += kMoveStep;
    centerOnPoint(m_center);
}

void CMapView::translateto(QPoint point)
{
    m_center = point;
    centerOnPoint(m_center);
}

void CMapView::on_zoomLarger()
{
    // The buttons only move the slider, and its valueChanged runs on_zoomChanged, so slider and
    // view cannot take different paths. QSlider holds the value within 1 to 100 and stays silent
    // when it does not change.
    m_panel.slider->setValue(int(m_zoom) + 1);
}

void CMapView::on_zoomSmaller()
{
    m_panel.slider->setValue(int(m_zoom) - 1);
}

// Gives the overview the ratio of the picture's width on screen to the view's width. A picture
// 2000 wide in a view 1000 wide gives 2.0 at kZoomStart, and kZoomFactor times that one step
// higher. The width test prevents a division by zero.
void CMapView::setOverviewScale()
{
    if (m_currentPicture && !m_currentPicture->isNull() && width() > 0)
    {
        m_thumbnail->scaled(m_currentPicture->width() * std::pow(kZoomFactor, m_zoom - kZoomStart) / width());
    }
}

void CMapView::on_zoomChanged(int value)
{
    if (value == int(m_zoom) || value < 1 || value > 100 || !m_currentPicture)
    {
        return;
    }
    // scale multiplies the present transformation, so only the difference counts: from 50 to 53
    // the factor is kZoomFactor to the power of 3.
    const double f = std::pow(kZoomFactor, value - m_zoom);
    scale(f, f);
    // Stored before setOverviewScale, which computes from m_zoom.
    m_zoom = value;
    setOverviewScale();
    m_thumbnail->translate(m_center);
    emit zoomChanged(value);
}

void CMapView::wheelEvent(QWheelEvent* event)
{
    const double delta = event->angleDelta().y();
    // angleDelta is in eighths of a degree and a usual wheel notch is 15 degrees: a delta of 120
    // gives 120 / 8 / 15 = 1, so one notch forward lowers the slider by 1. The base class is not
    // called, so the wheel does not scroll the map.
    m_panel.slider->setValue(int(m_zoom + (-delta / 8) / 15));
    event->accept();
}

void CMapView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QSize size = event->size();
    if (size.width() > 0)
    {
        // Height over width, so 800 x 600 gives 0.75; a width of 0 would divide by zero.
        m_thumbnail->setAspect(double(size.height()) / size.width());
    }
    m_thumbnail->move(size.width() - m_thumbnail->width(), size.height() - m_thumbnail->height());
    // Puts the remembered centre back in the middle after the change of size; the overview scale
    // is computed anew because it depends on the view's width.
    centerOn(m_center);
    setOverviewScale();
    m_thumbnail->translate(m_center);
}

void CMapView::mousePressEvent(QMouseEvent* event)
{
    // Kept in view coordinates for mouseReleaseEvent, which works out from it how far the map was
    // dragged.
    m_pressPos = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

void CMapView::mouseReleaseEvent(QMouseEvent* event)
{
    // A hot spot that was dragged moved itself, not the map.
    const bool movedItem = scene() && scene()->mouseGrabberItem() != nullptr;
    QGraphicsView::mouseReleaseEvent(event);
    if (movedItem || !m_shown)
    {
        return;
    }
    const QPoint release = event->position().toPoint();
    // The drag scrolled the view; the remembered centre follows by the scene distance so that a
    // zoomed map does not drift.
    const QPointF moved = mapToScene(m_pressPos) - mapToScene(release);
    m_center += moved.toPoint();
    m_thumbnail->translate(m_center);
}

void CMapView::dragEnterEvent(QDragEnterEvent* event)
{
    QGraphicsView::dragEnterEvent(event);
    const QMimeData* data = event->mimeData();
    if (data &&
        (data->hasFormat(QLatin1String(kItemModelFormat)) || data->hasFormat(QLatin1String(kPictureFormat))))
    {
        // Set after the base class has passed the drag to the scene, so that for these two formats
        // this answer is the one that stands.
        event->acceptProposedAction();
    }
}

void CMapView::dragMoveEvent(QDragMoveEvent* event)
{
    QGraphicsView::dragMoveEvent(event);
    const QMimeData* data = event->mimeData();
    if (data &&
        (data->hasFormat(QLatin1String(kItemModelFormat)) || data->hasFormat(QLatin1String(kPictureFormat))))
    {
        // Repeated for each move, since the base class hands every move to the scene and may
        // change the answer.
        event->acceptProposedAction();
    }
}

// Makes one IDEV element per dropped device or channel row and tries to add it to the shown map.
// False only means that the payload was refused; a drop of which no row could be added still
// returns true.
bool CMapView::dropTreeNodes(const QMimeData* data, QObject* source, const QPoint& scenePoint)
{
    QList<void*> nodes;
    QAbstractItemModel* model = nullptr;
    if (!CMyFilterTreeView::trustedNodes(data, source, nodes, &model))
    {
        return false;
    }
    // Channel rows of the list-mode models tell video channels from alarm inputs; the other trees
    // hold video channels only.
    const bool kindKnown = qobject_cast<CMyDeviceListModeModel*>(model) != nullptr;
    for (void* pointer : std::as_const(nodes))
    {
        // A copy, so the rest of the pass no longer reads through the dropped pointer.
        const Tree_Item_Node node = *static_cast<const Tree_Item_Node*>(pointer);
        if (node.Type != NODE_DEVICE && node.Type != NODE_CHANNEL)
        {
            continue; // a group's id is no device id
        }
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(node.ID);
        if (!dev)
        {
            continue;
        }
        auto* element = new TiXmlElement("IDEV");
        MapDocument::SetInt(element, "id", dev->ID);
        // A device row stands for its channel 0 with type 1. A channel row keeps its own number
        // and takes its type from Extra only if it comes from the list-mode model; from other
        // trees it is type 1.
        MapDocument::SetInt(element, "channel", node.Type == NODE_DEVICE ? 0 : node.Channel);
        MapDocument::SetInt(element, "channelType",
                            node.Type == NODE_DEVICE ? 1 : (kindKnown ? node.Extra : 1));
        // On success the document owns the element; on refusal, for example when the channel is
        // already on the map, it is still ours to delete.
        if (!addItem(element, scenePoint.x(), scenePoint.y()))
        {
            delete element;
        }
        // Gives back the reference from GetDevice, whether or not the element was added.
        dev->Release();
    }
    return true;
}

bool CMapView::dropPicture(const QMimeData* data, QObject* source, const QPoint& scenePoint)
{
    const auto* mime = qobject_cast<const MyMimeData*>(data);
    auto* list = qobject_cast<CListWidgetWithDrag*>(source);
    if (!mime || !list)
    {
        return false;
    }
    // The payload is only trusted while the list still holds that entry.
    CMyListWidgetItem* item = list->findEntry(mime->Pointer());
    if (!item)
    {
        return false;
    }
    // The scene builds its own link from this element, so the element stays with the list entry.
    // The result is not looked at: a refused link, such as one to the shown map itself, still
    // counts as a handled drop.
    addItem(item->element(), scenePoint.x(), scenePoint.y());
    return true;
}

bool CMapView::dropData(const QMimeData* data, QObject* source, const QPoint& viewPos)
{
    if (!data)
    {
        return false;
    }
    // Hot spots are placed in scene coordinates, so scrolling and zoom are taken out of the drop
    // position here.
    const QPoint scenePoint = mapToScene(viewPos).toPoint();
    if (data->hasFormat(QLatin1String(kItemModelFormat)))
    {
        return dropTreeNodes(data, source, scenePoint);
    }
    if (data->hasFormat(QLatin1String(kPictureFormat)))
    {
        return dropPicture(data, source, scenePoint);
    }
    return false;
}

void CMapView::dropEvent(QDropEvent* event)
{
    if (dropData(event->mimeData(), event->source(), event->position().toPoint()))
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    else
    {
        event->ignore();
    }
}

// Applies one alarm message to the hot spots of every map. A type of -1 ends the alarms of the
// whole device; otherwise on starts the alarm when it is 1 and ends it with any other value. A
// start may also bring up a map that holds the hot spot.
void CMapView::on_emapAlarm(ulong devId, int channel, int type, int on)
{
    if (type == -1)
    {
        AllAlarmMiss(devId);
        return;
    }
    // Checked before the key is built and devId is narrowed to int, because a value outside its
    // limit would not give a key of its own.
    if (devId >= ulong(MapDocument::kKeyIdLimit) || channel < 0 || channel >= MapDocument::kKeyChannelLimit ||
        type < 0 || type > 1)
    {
        qCWarning(lcEMap) << "alarm of device" << devId << "channel" << channel << "type" << type
                          << "fits no hot-spot key";
        return;
    }
    const int key = MapDocument::Key(int(devId), type, channel);
    const bool start = on == 1;
    // Switching is held back while the shown map has alarms of its own.
    const bool mayswitch = !m_shown || m_shown->alarmCount() < 1;
    CMapScene* target = nullptr;
    // If the shown map has the hot spot it is the target, so the view does not switch; otherwise
    // the first scene the loop meets with the key is taken.
    if (m_shown && m_shown->items().contains(key))
    {
        target = m_shown;
    }
    for (CMapScene* mapScene : std::as_const(m_scenes))
    {
        CMapLabelItem* item = mapScene->item(key);
        if (!item)
        {
            continue;
        }
        if (!target)
        {
            target = mapScene;
        }
        // Done on each map that holds the key, shown or not, so a map brought up later already
        // blinks and counts its alarms correctly.
        mapScene->setAlarm(key, start);
        if (start)
        {
            item->start();
        }
        else
        {
            item->stop();
        }
    }
    if (!target)
    {
        return; // on no map: the shown map stays as it is
    }
    qCDebug(lcEMap).noquote() << QDateTime::currentDateTime().toString(QStringLiteral("mm:ss"))
                              << (start ? "Alarm accept" : "Alarm miss");
    // With one alarm active on the shown map, a start on another map makes its hot spot blink
    // there but does not switch the view. The target was chosen because it holds the key, so its
    // item exists and the view is centred on it.
    if (start && target != m_shown && mayswitch)
    {
        switchMapScene(target, target->item(key)->pos());
    }
}

// Ends the alarms of all channels of a device on every map. The limit is tested before devId is
// narrowed to int.
void CMapView::AllAlarmMiss(ulong devId)
{
    if (devId >= ulong(MapDocument::kKeyIdLimit))
    {
        return;
    }
    for (CMapScene* mapScene : std::as_const(m_scenes))
    {
        for (CMapLabelItem* item : mapScene->itemsOfId(int(devId)))
        {
            // itemsOfId also returns a map link that has the same number as the device; items of
            // kind 2 are left as they are.
            if (item->kind() != 2)
            {
                item->stop();
            }
        }
        mapScene->clearAlarmsOfDevice(int(devId));
    }
}
