// The TV wall's drawing surface: a frame with a 20-pixel grid on which the operator draws, moves
// and resizes monitors in edit mode. It keeps the rectangle each monitor occupies and refuses any
// placement that overlaps another monitor by more than a shared one-pixel line.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QRect>
#include <QRegion>

#include "ui/plans/WallIndex.h"

class CGridPanelItem;
class CTVWall;

class CGridPanel : public QFrame
{
    Q_OBJECT

public:
    // The most monitors a wall holds. Each is a frame of eleven styled widgets, all made, laid out
    // and polished on the user-interface thread when the wall loads: about 1.5 ms a monitor on the
    // business page, so that the TV wall page opens with a wall at this bound in about half a
    // second, where one of 4,000 would freeze it for several seconds. Real walls have far fewer.
    static constexpr int kMaxMonitors = 256;

    explicit CGridPanel(CTVWall* owner);

    // Creates a monitor at the rubber band; with the size check a drawn band smaller than
    // 4 x 4 cells is refused. Null when refused (too small, overlapping, or the wall is full).
    CGridPanelItem* AddItem(bool checkSize);
    void SetItemsEditable(bool editable);
    bool ItemsEditable() const { return m_editable; }
    // The band the next AddItem places; loading sets it directly.
    void SetRubberBand(const QRect& band) { m_rubberBand = band; }
    QRect RubberBand() const { return m_rubberBand; }

    // The pictures every monitor of this panel shows, read from the skin once for all of them.
    struct MonitorLook
    {
        QIcon oneScreen;   // division button, one screen
        QIcon fourScreens; // division button, four screens
        QIcon close;
    };
    const MonitorLook& Look() const { return m_look; }

    CTVWall* Owner() const { return m_owner; }
    const QMap<QWidget*, QRegion>& Items() const { return m_items; }
    // The monitors in the order they were placed on the wall.
    const QList<QWidget*>& Order() const { return m_order; }

signals:
    void channelFocused(int devId, int index);

public slots:
    void itemChangeGeometry(QWidget* item, QRect& rect);
    void itemChangeGeometry(QWidget* item, QRect start, QRect present);
    void removeItem(CGridPanelItem* item);
    void setShowMessage(QString text, int devId, int index);
    void changeScreenNum(ulong devId, int division);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OverlapsOthers(const QWidget* item, const QRect& rect) const;

    QRect m_rubberBand;
    QRect m_cellRect;
    QMap<QWidget*, QRegion> m_items; // each monitor and the rectangle it holds
    QList<QWidget*> m_order;         // the same monitors, in the order they were placed
    WallIndex m_index;               // the same rectangles, for the overlap checks
    bool m_editable = true;
    CTVWall* m_owner = nullptr;
    MonitorLook m_look;
};
