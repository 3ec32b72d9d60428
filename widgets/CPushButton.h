#pragma once
// A focus-less button that reports presses and releases as a command value with a phase
// (0 start, 1 stop), for controls that act while held down or latch on and off.

#include <QToolButton>

class CPushButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CPushButton(QWidget* parent = nullptr);

    void setState(int value);
    // In toggle (latching) mode only the release reports, with the new check state.
    void setToggleMode(bool on) { m_toggleMode = on; }
    void setLatching(bool on) { setToggleMode(on); }
    bool toggleMode() const { return m_toggleMode; }
    void emitChecked(bool checked);

signals:
    void sig_btnClick(int value, int phase);
    void sig_btnChecked(bool checked);

public slots:
    void setChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setBold(bool bold);

    bool m_valueSet = false;
    int m_value = 0;
    bool m_toggleMode = false;
};
