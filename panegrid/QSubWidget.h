// The frame around a pane's drawing surface: it turns mouse gestures on the surface into PTZ
// commands (sectors around the centre, wheel zoom), region selections and double clicks, and
// paints the pane's border (cyan when active).
#pragma once

#include <QFrame>
#include <QImage>
#include <QPoint>

class QMyLabel;

class QSubWidget : public QFrame
{
    Q_OBJECT
public:
    QSubWidget(QWidget* parent, int number);
    ~QSubWidget() override;

    QMyLabel* Label() const { return m_pLabel; }
    // 0 or −1 none, 1 mouse PTZ, 2 region select; other values change nothing.
    void SetFunctionParam(int mode);
    bool IsPtzMode() const { return m_bPtzMode; }
    bool IsRegionMode() const { return m_bRegionMode; }
    void SetActive(bool active) { m_bActive = active; }
    bool IsActive() const { return m_bActive; }
    // Stores the sector and shows its cursor (11 dragging, 12 end of drag, others arrow).
    void SetPtzSector(int code);
    int CurrentSector() const { return m_nCurSector; }
    // The PTZ sector (0..8) of a point in surface-label coordinates.
    int SectorOf(const QPoint& pos) const;

signals:
    void action(QSubWidget* surface);
    void sig_rightBtnClick();
    void DoubleClickVideoWidget(int number, int regionMode);
    void ExchangeDisplay(int from, int to);
    void sig_sendPtzCommand(int command, int stop);
    void sig_RectanglePoint(int number, QPoint start, QPoint end);
    void sig_selectRegion(int number, QPoint start, QPoint end);
    void sig_mouseRelease();

public slots:
    void slot_BufferChange(ulong address, int width, int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void UpdateHalfSize(const QSize& size);
    void OnMouseMove(const QPoint& pos);
    void OnLeftRelease();
    void OnWheel(int delta);

    QImage m_ownImage;
    int m_nRegionTimer = 0;
    int m_nNumber = 0;
    bool m_bPtzMode = false;
    bool m_bRegionMode = false;
    bool m_bLeftDown = false;
    int m_nHalfWidth = 0;
    int m_nHalfHeight = 0;
    int m_nDeadHalfWidth = 0;
    int m_nDeadHalfHeight = 0;
    bool m_bActive = false;
    int m_nCurSector = 0;
    int m_nLastSent = 0;
    QPoint m_regionEnd;
    QPoint m_regionStart;
    QMyLabel* m_pLabel = nullptr;
    int m_nZoomTimer = 0;
    qint64 m_nLastWheelMs = 0;
    int m_nLastZoom = 0;
    int m_nCursorCode = -2; // the sector whose cursor the label shows; −2: none set yet
};
