/*
 * Draws one hot spot from its XML element and turns mouse input on it into signals. updateText()
 * reads id, channel and kind; the width of the resulting label then sets the rectangles used for
 * painting and hit testing. Once the item is in a CMapScene, connectToScene() passes its signals
 * on to the scene. In an editable item a drag moves the spot and the release writes its position
 * into the element, while start() and stop() control a timer that blinks the text. CMapImageItem
 * reuses this for links to other maps.
 */
#include "ui/emap/CMapLabelItem.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "data/CDataCenter.h"
#include "data/XmlFile.h"
#include "ui/emap/CMapScene.h"
#include "ui/emap/MapDocument.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>

// Stays outside any namespace, because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void InitEMapResources()
{
    Q_INIT_RESOURCE(emap);
}

namespace EMapResources
{
void Init()
{
    static const bool done = (InitEMapResources(), true);
    Q_UNUSED(done);
}
} // namespace EMapResources

namespace
{
} // namespace

CMapLabelItem::CMapLabelItem(TiXmlElement* element, bool editable, QGraphicsItem* parent)
    : QGraphicsWidget(parent), m_element(element), m_editable(editable)
{
    EMapResources::Init();
    m_text = QStringLiteral("new item");
    setAcceptHoverEvents(true);
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // A hot spot keeps its pixel size at every zoom.
    setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    // The text, close and bounding rectangles all measure the label with these metrics, so they
    // must exist before the first label is set.
    m_metrics = std::make_unique<QFontMetrics>(font());
    updateText();
}

CMapLabelItem::~CMapLabelItem() = default;

void CMapLabelItem::setLabel(const QString& text)
{
    // Must come before the text changes, since boundingRect() depends on its width and the scene
    // needs to know the old area.
    prepareGeometryChange();
    // The label names a device or a map as stored: one line, its marks in the log's form.
    m_text = ShownText::Line(text);
    update();
}

void CMapLabelItem::updateText()
{
    const qint64 channel = MapDocument::ShownChannel(m_element);
    const int id = MapDocument::Int(m_element, "id");
    m_kind = MapDocument::Int(m_element, "channelType", 1);
    // The id stands in for the name when no such device is found: id 5 with channel 3 shows as
    // "5:3".
    QString name = QString::number(id);
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id))
    {
        name = DeviceDisplayName(*dev);
        // Gives back the reference from GetDevice(), after the name has been taken.
        dev->Release();
    }
    if (m_kind != 0)
    {
        setLabel(QStringLiteral("%1:%2").arg(name).arg(channel));
    }
    else
    {
        setLabel(QStringLiteral("%1:%2%3").arg(name, Tr(QStringLiteral("Emap.Alarm Channel"))).arg(channel));
    }
}

QPointF CMapLabelItem::iconPos() const
{
    return QPointF(-8, -18);
}

QRectF CMapLabelItem::textRect() const
{
    return QRectF(12, -20, m_metrics->horizontalAdvance(m_text), 21);
}

QRectF CMapLabelItem::closeRect() const
{
    if (!m_editable)
    {
        return QRectF();
    }
    // For a label 60 wide this spans x 70 to 86, inside the bounding rectangle, which runs from
    // -10 to 90.
    return QRectF(m_metrics->horizontalAdvance(m_text) + 10, -18, 16, 16);
}

QRectF CMapLabelItem::boundingRect() const
{
    return QRectF(-10, -21, m_metrics->horizontalAdvance(m_text) + 40, 26);
}

QPainterPath CMapLabelItem::shape() const
{
    // Mouse hits follow this ellipse, so the corners of the bounding rectangle do not react.
    QPainterPath path;
    path.addEllipse(boundingRect());
    return path;
}

void CMapLabelItem::paintIcon(QPainter* painter)
{
    const QString path =
        m_kind != 0 ? QStringLiteral(":/images/map_camera.png") : QStringLiteral(":/images/map_Alarm.png");
    painter->drawPixmap(iconPos(), QPixmap(path));
}

void CMapLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    Q_UNUSED(widget);
    const bool pressed = option->state & QStyle::State_Sunken;
    const bool hovered = option->state & QStyle::State_MouseOver;
    const QRectF box = boundingRect().adjusted(1, 1, -4, -4);
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    painter->setOpacity(0.6);
    // Pressed is tested before hovered, because an item under a pressed mouse is usually in both
    // states. The shift moves everything drawn after it, icon and text included.
    if (pressed)
    {
        painter->translate(2, 2);
    }
    else if (hovered)
    {
        painter->translate(-2, -2);
    }
    painter->drawRoundedRect(box, 3, 3, Qt::AbsoluteSize);
    // Only the black box is translucent; icon and text are drawn fully opaque.
    painter->setOpacity(1);
    paintIcon(painter);
    painter->setPen(m_textColor);
    painter->drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    if (m_editable && hovered)
    {
        painter->drawPixmap(closeRect().topLeft(),
                            QPixmap(CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"),
                                                                         QStringLiteral("close_white"))));
    }
}

void CMapLabelItem::connectToScene()
{
    auto* mapScene = qobject_cast<CMapScene*>(scene());
    // Before the item is in a CMapScene the call does nothing and may be repeated later. After a
    // success the flag stops a second call from connecting again, which would deliver each signal
    // twice.
    if (!mapScene || m_connected)
    {
        return;
    }
    m_connected = true;
    connect(this, qOverload<>(&CMapLabelItem::Clicked), mapScene, qOverload<>(&CMapScene::itemClicked));
    connect(this, qOverload<int>(&CMapLabelItem::Clicked), mapScene, qOverload<int>(&CMapScene::itemClicked));
    connect(this, qOverload<void*>(&CMapLabelItem::Clicked), mapScene,
            qOverload<void*>(&CMapScene::itemClicked));
    connect(this, qOverload<>(&CMapLabelItem::DoubleClicked), mapScene,
            qOverload<>(&CMapScene::itemDoubleClicked));
    connect(this, qOverload<int>(&CMapLabelItem::DoubleClicked), mapScene,
            qOverload<int>(&CMapScene::itemDoubleClicked));
    connect(this, qOverload<void*>(&CMapLabelItem::DoubleClicked), mapScene,
            qOverload<void*>(&CMapScene::itemDoubleClicked));
    connect(this, qOverload<>(&CMapLabelItem::RClicked), mapScene, qOverload<>(&CMapScene::itemRClicked));
    connect(this, qOverload<int>(&CMapLabelItem::RClicked), mapScene,
            qOverload<int>(&CMapScene::itemRClicked));
    // A right click is told as a click: both follow a map link in the viewer.
    connect(this, qOverload<void*>(&CMapLabelItem::RClicked), mapScene,
            qOverload<void*>(&CMapScene::itemClicked));
    connect(this, &CMapLabelItem::itemRmoved, mapScene, qOverload<int>(&CMapScene::removeItem));
    connect(this, &CMapLabelItem::itemMoved, mapScene, &CMapScene::itemChanged);
}

void CMapLabelItem::removeElement()
{
    if (!m_element)
    {
        return;
    }
    if (TiXmlNode* parent = m_element->Parent())
    {
        // RemoveChild() also deletes the element, so only one without a parent is deleted
        // directly. The pointer is cleared in both cases, and a later mouse release then writes
        // nothing.
        parent->RemoveChild(m_element);
    }
    else
    {
        delete m_element;
    }
    m_element = nullptr;
}

void CMapLabelItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        // The close box comes first, so a press on it neither starts a drag nor counts as a click.
        // Without editing closeRect() is null and contains no point.
        if (closeRect().contains(event->pos()))
        {
            emit itemRmoved(m_key);
            return;
        }
        m_dragging = m_editable;
        m_pressPos = pos();
        m_pressScenePos = event->scenePos();
        emit Clicked();
        emit Clicked(m_key);
        emit Clicked(static_cast<void*>(this));
    }
    else if (event->button() == Qt::RightButton)
    {
        emit RClicked();
        emit RClicked(m_key);
        emit RClicked(static_cast<void*>(this));
    }
}

void CMapLabelItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_editable && m_dragging)
    {
        // Works from the press position in scene coordinates, so the spot follows the mouse at any
        // zoom and no error adds up. A spot at (100, 50), pressed at (105, 52) and dragged to
        // (135, 72), lands at (130, 70).
        setPos(m_pressPos + (event->scenePos() - m_pressScenePos));
    }
}

void CMapLabelItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    m_dragging = false;
    if (m_editable && event->button() == Qt::LeftButton && m_element)
    {
        // The element gets the position only here, not during the drag, rounded to whole units:
        // 12.6 is stored as 13.
        MapDocument::SetInt(m_element, "posx", qRound(pos().x()));
        MapDocument::SetInt(m_element, "posy", qRound(pos().y()));
        emit itemMoved();
    }
    update();
}

void CMapLabelItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        // Qt sends a normal press before the double click, so receivers have already had Clicked
        // once.
        emit DoubleClicked();
        emit DoubleClicked(m_key);
        emit DoubleClicked(static_cast<void*>(this));
    }
    update();
}

void CMapLabelItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsWidget::hoverLeaveEvent(event);
    update();
}

void CMapLabelItem::start(int)
{
    start();
}

void CMapLabelItem::start()
{
    // Repeated starts keep the one running timer; a second one would overwrite the id and stop()
    // could no longer end the first.
    if (m_timerId == 0)
    {
        m_timerId = startTimer(kBlinkIntervalMs);
    }
}

void CMapLabelItem::stop(int)
{
    stop();
}

void CMapLabelItem::stop()
{
    if (m_timerId != 0)
    {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    // Runs even without a timer, so the text is white after every stop.
    m_textColor = Qt::white;
    update();
}

void CMapLabelItem::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
    {
        QGraphicsWidget::timerEvent(event);
        return;
    }
    // The first tick after white gives yellow, then green and yellow alternate.
    m_textColor = m_textColor == Qt::yellow ? Qt::green : Qt::yellow;
    update();
}

CMapImageItem::CMapImageItem(TiXmlElement* element, bool editable, QGraphicsItem* parent)
    : CMapLabelItem(element, editable, parent)
{
    // The base constructor has already set a device label and kind through updateText(), so both
    // are replaced here. Running CMapLabelItem::updateText() later would overwrite them again.
    setLabel(QStringLiteral("%1:%2").arg(Tr(QStringLiteral("Map")), MapDocument::Text(element, "name")));
    setKind(2);
}

void CMapImageItem::paintIcon(QPainter* painter)
{
    painter->drawPixmap(iconPos(), QPixmap(QStringLiteral(":/images/map_scene.png")));
}
