// A frame around one widget, its form window, with eight small grips on its edges and corners by
// which the operator drags the size of the whole resizer. Only the right and bottom sides resize:
// the top-left corner never moves. The TV wall frames its canvas with one and makes every wall
// monitor one; whoever listens to formWindowSizeChanged decides what the dragged size becomes.
#pragma once

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class FormResizer;

class SizeHandleRect : public QWidget
{
    Q_OBJECT

public:
    // Where a grip sits, clockwise from the top-left corner.
    enum Direction
    {
        LeftTop = 0,
        Top,
        RightTop,
        Right,
        RightBottom,
        Bottom,
        LeftBottom,
        Left
    };
    enum State
    {
        SelectionHandleOff = 0,
        SelectionHandleInactive = 1,
        SelectionHandleActive = 2
    };
    static constexpr int kSize = 10; // pixels, square

    SizeHandleRect(QWidget* parent, int direction, QWidget* resizable);

    int direction() const { return m_dir; }
    int state() const { return m_state; }
    void setState(int state);
    // Resizes the widget to the start size plus delta, within its limits; true when it changed.
    bool tryResize(const QSize& delta);
    // What a drag of this grip changes of a mouse travel.
    static QSize DeltaFor(int direction, const QSize& travel);

signals:
    // The start and end mouse positions of the drag, as the widths and heights of two rectangles.
    void mouseButtonReleased(const QRect& start, const QRect& end);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_dir;
    QPoint m_startPos;
    QPoint m_curPos;
    QSize m_startSize;
    QSize m_curSize;
    QWidget* m_resizable;
    int m_state = SelectionHandleOff;
};

class FormResizer : public QWidget
{
    Q_OBJECT

public:
    explicit FormResizer(QWidget* parent = nullptr);

    void setFormWindow(QWidget* form);
    QWidget* formWindow() const { return m_formWindow; }
    void setState(int state);
    void updateGeometry();
    QFrame* frame() const { return m_frame; }
    // The grip of a direction (made here when the resizer has not shown its grips yet).
    SizeHandleRect* handle(int direction);

signals:
    void formWindowSizeChanged(const QRect& start, const QRect& end);

protected:
    // A resizer whose grips start off. Its grips are made when they are first shown or asked
    // for: a wall of hundreds of monitors shows the grips of one at a time, and eight hidden
    // widgets more per monitor would make loading a large wall slow and heavy.
    struct GripsOff
    {
    };
    FormResizer(QWidget* parent, GripsOff);

    void resizeEvent(QResizeEvent* event) override;

private:
    void makeHandles();

    QFrame* m_frame = nullptr;
    QList<SizeHandleRect*> m_handles; // empty until made, then all eight in direction order
    QWidget* m_formWindow = nullptr;
};
