// The draggable thumb of a timeline ruler, shaped by its picture's mask. It moves only
// horizontally, keeping its centre within the bounds the ruler gives it.
#pragma once

#include <QPoint>
#include <QWidget>

class CShapeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CShapeWidget(QWidget* parent = nullptr);

    void SetBounds(int minCentre, int maxCentre);
    bool IsPressed() const { return m_bPressed; }

signals:
    // Thumb top-left in the parent's coordinates.
    void sig_btnRelease(int x, int y);
    void sig_btnMove(int x, int y);

public slots:
    void slot_moveThumb(int x, int y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPoint m_startPos;
    QPoint m_curPos;
    QPoint m_pressGlobal;
    QPoint m_moveGlobal;
    int m_minCentre = 0;
    int m_maxCentre = 0;
    QString m_strPicture;
    bool m_bPressed = false;
};
