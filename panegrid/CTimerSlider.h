// One ruler of the playback timeline: the hour ruler (3600 seconds, minute marks) or the day
// ruler (86400 seconds, hour marks), with its coloured bar and its thumb.
#pragma once

#include <QFrame>
#include <QPoint>

class CShapeWidget;
class CTimerLine;

class CTimerSlider : public QFrame
{
    Q_OBJECT
public:
    enum Mode
    {
        DayRuler = 0,
        HourRuler = 1,
    };

    explicit CTimerSlider(QWidget* parent = nullptr);

    void InitSlider(int range, int mode);
    void SetLineColours(const unsigned int* cells);
    void SetValue(int value) { m_value = value; }
    int Value() const { return m_value; }
    bool IsThumbPressed() const;
    CTimerLine* Line() const { return m_pLine; }
    CShapeWidget* Thumb() const { return m_pThumb; }
    // Places the bar and the thumb for the current size now instead of at the next paint.
    void EnsureLayout();

signals:
    void sig_SliderMoved(int value);
    void sig_SliderReleased(int value);
    void sig_MouseDbCLick(int value);

public slots:
    void slot_BtnRelease(int x, int y);
    void slot_BtnMoved(int x, int y);
    void slot_SetCurNum(int seconds);
    void slot_MouseDbClice(int x);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void UpdateValueFromPos(int x, int y);
    void Layout(int right);
    int Span() const { return m_rightX - m_leftX - m_thumbWidth / 2; }

    CTimerLine* m_pLine = nullptr;
    CShapeWidget* m_pThumb = nullptr;
    int m_mode = 0;
    int m_leftX = 0;
    int m_rightX = 0;
    int m_thumbY = 0;
    bool m_bLayoutDirty = false;
    QPoint m_thumbPos;
    int m_range = 0;
    int m_value = 0;
    int m_thumbWidth = 0;
};
