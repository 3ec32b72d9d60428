#pragma once
// The circular PTZ direction pad: one disc picture cut into eight ring sectors around a centre
// button. Each part is a push button covering the whole pad, clipped by a mask to its shape; the
// owner gives every button its command value and listens to its sig_btnClick.

#include <QPoint>
#include <QVector>
#include <QWidget>

class CPushButton;

class CPTZButtons : public QWidget
{
    Q_OBJECT
public:
    explicit CPTZButtons(QWidget* parent = nullptr);

    // Points of a 16-gon of radius r around (c, c), in the order the sector table relies on.
    static QVector<QPoint> circlePoints(int r, int c);

    // Sector buttons, clockwise from the top, then the centre; all children of the pad.
    CPushButton* m_btnUp = nullptr;
    CPushButton* m_btnUpRight = nullptr;
    CPushButton* m_btnUpLeft = nullptr;
    CPushButton* m_btnRight = nullptr;
    CPushButton* m_btnDown = nullptr;
    CPushButton* m_btnDownLeft = nullptr;
    CPushButton* m_btnDownRight = nullptr;
    CPushButton* m_btnLeft = nullptr;
    CPushButton* m_btnCenter = nullptr;

private:
    CPushButton* makeButton(const QPolygon& shape);

    QSize m_padSize;
};
