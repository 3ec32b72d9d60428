// A hot spot on a map: CMapLabelItem stands for a device channel (IDEV element), CMapImageItem for
// a link to another map (IIMG element). Both draw a dark box with an icon and a label, report
// clicks (relayed by the scene), can be dragged and removed while the map is edited, and blink
// their label while an alarm of their channel is active.
#pragma once

#include <QFontMetrics>
#include <QGraphicsWidget>
#include <QPointF>

#include <memory>

class TiXmlElement;

class CMapLabelItem : public QGraphicsWidget
{
    Q_OBJECT

public:
    static constexpr int kBlinkIntervalMs = 400;

    CMapLabelItem(TiXmlElement* element, bool editable, QGraphicsItem* parent = nullptr);
    ~CMapLabelItem() override;

    virtual TiXmlElement* element() const { return m_element; }
    virtual void updateText();
    virtual QPointF iconPos() const;
    virtual QRectF textRect() const;
    virtual QRectF closeRect() const;
    virtual void paintIcon(QPainter* painter);

    // Wires the item's signals to the scene that holds it (a CMapScene); once per item.
    void connectToScene();
    // Deletes the element from the document; the item is deleted right after by its scene.
    void removeElement();

    int key() const { return m_key; }
    void setKey(int key) { m_key = key; }
    int kind() const { return m_kind; }
    QString text() const { return m_text; }
    bool editable() const { return m_editable; }
    Qt::GlobalColor textColor() const { return m_textColor; }
    bool blinking() const { return m_timerId != 0; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void Clicked();
    void RClicked();
    void DoubleClicked();
    void Clicked(int key);
    void RClicked(int key);
    void DoubleClicked(int key);
    void Clicked(void* item);
    void RClicked(void* item);
    void DoubleClicked(void* item);
    void itemRmoved(int key);
    void itemMoved();

public slots:
    void start(int unused);
    void start();
    void stop(int unused);
    void stop();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    void setLabel(const QString& text);
    void setKind(int kind) { m_kind = kind; }

private:
    int m_key = 0;
    int m_kind = 1;
    TiXmlElement* m_element = nullptr;
    std::unique_ptr<QFontMetrics> m_metrics;
    QString m_text;
    bool m_dragging = false;
    bool m_editable = false;
    QPointF m_pressPos;
    QPointF m_pressScenePos;
    Qt::GlobalColor m_textColor = Qt::white;
    int m_timerId = 0;
    bool m_connected = false;
};

class CMapImageItem : public CMapLabelItem
{
    Q_OBJECT

public:
    CMapImageItem(TiXmlElement* element, bool editable, QGraphicsItem* parent = nullptr);
    void paintIcon(QPainter* painter) override;
};

namespace EMapResources
{
// Makes the built-in pictures (":/images/...") of the static library available.
void Init();
} // namespace EMapResources
