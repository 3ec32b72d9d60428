#pragma once
// The top bar of a frameless window (main window, e-map, playback): dragging it moves the window
// two levels above it, unless that window is full screen.

#include <QFrame>
#include <QPoint>

class CTopMoveWiget : public QFrame
{
    Q_OBJECT
public:
    explicit CTopMoveWiget(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* movedWindow() const;

    static constexpr int DragZoneHeight = 50;

    bool m_dragging = false;
    QPoint m_pressPos;
    QPoint m_pressCursor;
};
