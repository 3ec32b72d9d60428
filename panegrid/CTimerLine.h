// The coloured bar of a timeline ruler: one colour per second, painted as one rectangle per run
// of equal colour so a whole day costs one rectangle per recording boundary.
#pragma once

#include <QFrame>
#include <QVector>

class CTimerLine : public QFrame
{
    Q_OBJECT
public:
    CTimerLine(QWidget* parent, int mode);

    void SetCellCount(int n);
    // Copies the bar's cell count of colours (qRgb) from `cells`.
    void SetColours(const unsigned int* cells);
    int CellCount() const { return m_cellCount; }
    const QVector<quint32>& Cells() const { return m_cells; }

signals:
    void sig_mouseDbClick(int x);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    int m_mode = 0;
    QVector<quint32> m_cells;
    int m_cellCount = 0;
};
