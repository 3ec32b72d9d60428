// The colour page of the live tool tabs: brightness, hue, contrast and saturation of the active
// live pane's video. Every operator move is sent at once with the other three values; when the
// active pane changes, that pane's values are asked for and shown when they come back.
#pragma once

#include <QWidget>

class CMySlider;
class QGridLayout;
class QLabel;

class CColorControlWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinValue = 1;
    static constexpr int kMaxValue = 128;
    static constexpr int kDefaultValue = 64;

    // Connects the parent's sig_setColor(int,int,int,int) when the parent is the tools frame.
    explicit CColorControlWidget(QWidget* parent = nullptr);

    // The active live pane changed: ask for its values, or show the defaults for an empty pane.
    void RefreshActiveWnd(int pane);

    // Brightness, contrast, saturation, hue as the sliders show them.
    int brightness() const;
    int contrast() const;
    int saturation() const;
    int hue() const;
    CMySlider* brightnessSlider() const { return m_sliderBrightness; }
    CMySlider* hueSlider() const { return m_sliderHue; }
    CMySlider* contrastSlider() const { return m_sliderContrast; }
    CMySlider* saturationSlider() const { return m_sliderSaturation; }
    QLabel* brightnessNumber() const { return m_numBrightness; }

public slots:
    void slot_ColorChanged(int value);
    void slot_ContrastChanged(int value);
    void slot_SaturationChanged(int value);
    void slot_HueChanged(int value);
    void slot_SetColorPose(int brightness, int contrast, int saturation, int hue);

private:
    void Send(int brightness, int contrast, int saturation, int hue);

    QGridLayout* m_layout = nullptr;
    QLabel* m_lbBrightness = nullptr;
    CMySlider* m_sliderBrightness = nullptr;
    QLabel* m_numBrightness = nullptr;
    QLabel* m_lbHue = nullptr;
    CMySlider* m_sliderHue = nullptr;
    QLabel* m_numHue = nullptr;
    QLabel* m_lbContrast = nullptr;
    CMySlider* m_sliderContrast = nullptr;
    QLabel* m_numContrast = nullptr;
    QLabel* m_lbSaturation = nullptr;
    CMySlider* m_sliderSaturation = nullptr;
    QLabel* m_numSaturation = nullptr;
};
