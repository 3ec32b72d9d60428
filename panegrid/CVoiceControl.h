// The pop-up menu with a vertical volume slider behind the live tool bar's volume button.
#pragma once

#include <QMenu>

class QSlider;

class CVoiceControl : public QMenu
{
    Q_OBJECT
public:
    CVoiceControl();
    QSlider* Slider() const { return m_pSlider; }

private:
    QSlider* m_pSlider = nullptr;
};
