#pragma once
// One line of text that scrolls from right to left, pass after pass; before each pass it asks its
// owner for the next text (sig_nextItem). Used by the alarm notice bar.
// A pass whose text is blank moves nothing (no animation frame, no paint): the pass timer alone
// keeps asking the owner. The moving text is painted from a picture made once per text, so a frame
// of the pass only places it.

#include <QWidget>

class QLabel;
class QPropertyAnimation;

class CRollingSubtitles : public QWidget
{
    Q_OBJECT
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
    // How often the label's text was laid out into its picture.
    int textPictures() const;

signals:
    void sig_nextItem();
    void sig_mousePress();

public slots:
    virtual void slot_nextItem();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateAnimation();
    // Moves the label from the start of the pass; a blank text stays out of sight at its start.
    void startPass();

    QLabel* m_label = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    int m_travel = 0;
    int m_passTimer = 0;
};
