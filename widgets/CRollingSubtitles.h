#pragma once
// One line of text that scrolls from right to left, pass after pass; before each pass it asks its
// owner for the next text (sig_nextItem). Used by the alarm notice bar, whose lines name devices: the
// line shows its text as a CNameLabel does.
// The widget paints the line itself, opaque, from a picture of its label made once per text, at
// the pass's offset, so neither the label's geometry nor the widgets behind the line (the bar and
// its other widgets) are touched while it moves. The label stays hidden and holds the text, font and
// palette. A pass moves the text a pixel each 10 ms; its frames come from a timer of its own that
// wakes once per step of kStepPx pixels (25 times a second) and paints the step at once. Each wake
// of the interface thread costs far more than the pixels a frame paints, so the text is neither
// moved at each tick of the shared animation clock (60 a second) nor painted in a second pass of
// the event loop, and the steps are as long as still reads as motion. A pass whose text is blank
// moves nothing (no frame, no paint): the pass timer alone keeps asking the owner. Nor does a pass
// while the line is not seen (hidden, or its window minimised): its frames stop, and take up the
// pass where its clock has brought it once the line shows again.

#include "CNameLabel.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

class CRollingSubtitles : public QWidget
{
    Q_OBJECT
    // Left edge of the text in the widget: the widget's width when a pass starts, minus the width
    // of the text once it has left at the left edge.
    Q_PROPERTY(int offset READ offset WRITE setOffset)
public:
    static constexpr int kMsPerPixel = 10; // the text's speed
    static constexpr int kStepPx = 4;      // how far the text moves from one frame to the next

    explicit CRollingSubtitles(QWidget* parent = nullptr);
    ~CRollingSubtitles() override;

    void start();
    void stop();

    CNameLabel* label() const { return m_label; }
    // Shows a new text whole: the label and the pass take the text's width (a text set on the
    // label itself keeps the width laid out before). The same text again changes nothing.
    void setText(const QString& text);
    int travel() const { return m_travel; }
    bool isRunning() const { return m_passTimer != 0; }
    // Pass period in milliseconds: 12 ms per pixel of travel.
    int passPeriodMs() const { return m_travel * 12; }
    // How long a pass moves its text: kMsPerPixel per pixel of travel.
    int passDurationMs() const { return m_travel * kMsPerPixel; }
    // Where a pass starts and ends the text's left edge, as laid out with the travel.
    int passStartX() const { return m_startX; }
    int passEndX() const { return m_endX; }
    // A pass moves a text now (false while it rests, and for a blank text).
    bool isMoving() const { return m_moving; }
    // Frames are painted now: a pass moves a text and the line is seen.
    bool framesRun() const;
    int offset() const { return m_offset; }
    // Moves the text there and paints the change at once.
    void setOffset(int x);
    // Where the text is painted now: the label's size at the current offset, centred in height.
    QRect textRect() const;
    // How often the label's text was laid out into its picture.
    int textPictures() const { return m_pictures; }

    // The steady clock passes are timed by, in milliseconds; tests put their own, an empty one
    // puts back the program's.
    static void SetPassClock(std::function<qint64()> clockMs);

signals:
    void sig_nextItem();
    void sig_mousePress();

public slots:
    virtual void slot_nextItem();
    // A frame: the text goes where the pass has brought it by now, once it has moved a step (at
    // once at the end of the pass, which then rests).
    void showFrame();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateAnimation();
    // Moves the text from the start of the pass; a blank text stays out of sight at its start.
    void startPass();
    void stopFrames();
    // Runs the frames of a moving pass while the line is seen, and only then.
    void followSight();
    bool isSeen() const;
    bool textIsBlank() const;
    // What shows behind the line: the backgrounds of the widgets it lies on, drawn once per size,
    // place and look.
    const QPixmap& backPicture();
    const QPixmap& textPicture();

    CNameLabel* m_label = nullptr;
    // Frames while a pass moves a text. A timer object rather than the widget's own timer events:
    // an event to a widget is matched against the gestures of each of its parents first.
    QTimer* m_frames = nullptr;
    // The window whose minimising hides the line (watched from the line's first show).
    QPointer<QWidget> m_window;
    int m_travel = 0;
    int m_startX = 0;
    int m_endX = 0;
    int m_passTimer = 0;
    int m_offset = 0;
    bool m_moving = false;
    qint64 m_passStartMs = 0; // on the pass clock
    QPixmap m_back;
    QPoint m_backAt; // the widget's place in its window when m_back was drawn
    bool m_backStale = true;
    QPixmap m_text;
    QString m_textOf;
    bool m_textStale = true;
    int m_pictures = 0;
};
