#pragma once
// One line of text that scrolls from right to left, pass after pass; before each pass it asks its
// owner for the next text (sig_nextItem). Used by the alarm notice bar.
// The widget paints the line itself, opaque, from a picture of its label made once per text, at
// the pass's offset: a frame of the pass scrolls only the pixels the text covers and paints the
// columns it uncovers, so neither the label's geometry nor the widgets behind the line (the bar and
// its other widgets) are touched while it moves. The label stays hidden and holds the text, font and
// palette. The text moves at its speed in steps of a few pixels, about 33 frames a second: each
// frame costs the window system a copy of the text's pixels, which at the animation's 60 frames a
// second was most of what the interface spent while a notice scrolled. A pass whose text is blank moves
// nothing (no animation frame, no paint): the pass timer alone keeps asking the owner.

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

class CRollingSubtitles : public QWidget
{
    Q_OBJECT
    // Left edge of the text in the widget: the widget's width when a pass starts, minus the width
    // of the text once it has left at the left edge.
    Q_PROPERTY(int offset READ offset WRITE setOffset)
public:
    explicit CRollingSubtitles(QWidget* parent = nullptr);
    ~CRollingSubtitles() override;

    void start();
    void stop();

    QLabel* label() const { return m_label; }
    // Shows a new text whole: the label and the pass take the text's width (a text set on the
    // label itself keeps the width laid out before).
    void setText(const QString& text);
    QPropertyAnimation* animation() const { return m_animation; }
    int travel() const { return m_travel; }
    bool isRunning() const { return m_passTimer != 0; }
    // Pass period in milliseconds: 12 ms per pixel of travel.
    int passPeriodMs() const { return m_travel * 12; }
    int offset() const { return m_offset; }
    void setOffset(int x);
    // Where the text is painted now: the label's size at the current offset, centred in height.
    QRect textRect() const;
    // How often the label's text was laid out into its picture.
    int textPictures() const { return m_pictures; }

signals:
    void sig_nextItem();
    void sig_mousePress();

public slots:
    virtual void slot_nextItem();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateAnimation();
    // Moves the text from the start of the pass; a blank text stays out of sight at its start.
    void startPass();
    bool textIsBlank() const;
    // What shows behind the line: the backgrounds of the widgets it lies on, drawn once per size,
    // place and look.
    const QPixmap& backPicture();
    const QPixmap& textPicture();

    QLabel* m_label = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    int m_travel = 0;
    int m_passTimer = 0;
    int m_offset = 0;
    // Where the text is painted: it follows m_offset in steps of kShownStepPx while a pass runs.
    int m_shown = 0;
    QPixmap m_back;
    QPoint m_backAt; // the widget's place in its window when m_back was drawn
    bool m_backStale = true;
    QPixmap m_text;
    QString m_textOf;
    bool m_textStale = true;
    int m_pictures = 0;
};
