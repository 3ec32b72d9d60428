// The PTZ pad of the live side panel: it steers the camera of the active live pane (directions and
// auto pan, zoom, focus, iris, speed, recall preset, cruise, scan, pattern, light, wiper) and
// opens the PTZ set-up dialog of that pane's device. Every button hands a (PTZ code, stop flag)
// pair to the live-video handle's PTZ send; the pad keeps the chosen speed, preset and cruise in
// the application context, where the PTZ send reads them. Its toggles carry no state of their
// own: they are set again from the channel's PTZ record on every pane change and answer.
#pragma once

#include "data/DataRecords.h"
#include "device/bus/AppMessage.h"

#include <QFrame>

class CMySlider;
class CPTZButtons;
class CPtzFuncSetWidgetEx;
class CPtzFunctionSetWidget;
class CPushButton;
class QComboBox;
class QLabel;

class PTZContralWidget : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kPresetCount = 255;
    static constexpr int kCruiseCount = 64;
    // Below this width the speed slider drops its own minus and plus buttons.
    static constexpr int kNarrowWidth = 220; // pixels

    explicit PTZContralWidget(QWidget* parent = nullptr);

    // The active live pane changed: enabled states, toggles and preset names follow it.
    void UpdateActiveWnd(int pane);
    // Any thread: an answer to a PTZ request 252-261 and the request it answers.
    void OnConfigResult(const AppMessage& request, const AppMessage& answer);
    void EnableControls(bool enable, int devFac);
    void UpdatePresetNames(int pane, bool query);
    void SetPresetName(const PtzPresetInfo& preset);

    int GetSpeed() const;
    int GetPreset() const;
    int GetCruise() const;

    CPtzFunctionSetWidget* functionSetDialog() const { return m_dlgKey2; }
    CPtzFuncSetWidgetEx* funcSetDialogEx() const { return m_dlgEx; }
    CPTZButtons* directionPad() const { return m_pad; }
    CMySlider* speedSlider() const { return m_slider; }
    QComboBox* presetList() const { return m_cmbPreset; }
    QComboBox* cruiseList() const { return m_cmbCruise; }
    CPushButton* zoomIn() const { return m_btnZoomIn; }
    CPushButton* zoomOut() const { return m_btnZoomOut; }
    CPushButton* focusNear() const { return m_btnFocusSub; }
    CPushButton* focusFar() const { return m_btnFocusAdd; }
    CPushButton* irisOpen() const { return m_btnIrisAdd; }
    CPushButton* irisClose() const { return m_btnIrisSub; }
    CPushButton* recallButton() const { return m_btnRecall; }
    CPushButton* setupButton() const { return m_btnConfig; }
    CPushButton* cruiseToggle() const { return m_btnCruise; }
    CPushButton* scanToggle() const { return m_btnScan; }
    CPushButton* patternToggle() const { return m_btnPattern; }
    CPushButton* lightToggle() const { return m_btnLight; }
    CPushButton* wiperToggle() const { return m_btnWiper; }

public slots:
    void slot_btnClicked(int code, int stop);
    void slot_btnConfig();
    void slot_SpeedValueChange(int value);
    void slot_PointValueChange(int index);
    void slot_CruiseValueChange(int index);

private slots:
    // Return in the preset list: a number typed there selects that preset; other text puts the
    // list back and is refused with the range.
    void slot_PresetTextEntered();

private:
    // Takes the text of the preset list as the preset; false, with the list put back to the
    // preset it had, when the text names no preset of the list.
    bool TakeTypedPreset();
    void WarnPresetRange();
    void BuildControls();
    void ApplyConfigResult(const AppMessage& request, const AppMessage& answer);
    // Checks the one activity toggle the state names (0: none) without sending anything.
    void ShowActivity(int activity);
    void ShowAuxiliaries(const ChannelPtzParams* params);
    void ResetPresetNames();
    CPushButton* MakeLensButton(const QString& style);
    CPushButton* MakeToggle();

    CPtzFunctionSetWidget* m_dlgKey2 = nullptr;
    CPtzFuncSetWidgetEx* m_dlgEx = nullptr;
    QLabel* m_lbSpare = nullptr;
    CPTZButtons* m_pad = nullptr;
    QLabel* m_lbZoom = nullptr;
    QLabel* m_lbIris = nullptr;
    QLabel* m_lbFocus = nullptr;
    CPushButton* m_btnZoomIn = nullptr;
    CPushButton* m_btnZoomOut = nullptr;
    CPushButton* m_btnIrisSub = nullptr;
    CPushButton* m_btnIrisAdd = nullptr;
    CPushButton* m_btnFocusSub = nullptr;
    CPushButton* m_btnFocusAdd = nullptr;
    QLabel* m_lbSpeed = nullptr;
    QLabel* m_lbSpeedValue = nullptr;
    CMySlider* m_slider = nullptr;
    QLabel* m_lbPreset = nullptr;
    QComboBox* m_cmbPreset = nullptr;
    CPushButton* m_btnRecall = nullptr;
    QWidget* m_spare = nullptr;
    QLabel* m_lbCruise = nullptr;
    QComboBox* m_cmbCruise = nullptr;
    CPushButton* m_btnCruise = nullptr;
    CPushButton* m_btnConfig = nullptr;
    QLabel* m_lbScan = nullptr;
    CPushButton* m_btnScan = nullptr;
    QLabel* m_lbPattern = nullptr;
    CPushButton* m_btnPattern = nullptr;
    QLabel* m_lbLight = nullptr;
    CPushButton* m_btnLight = nullptr;
    QLabel* m_lbWiper = nullptr;
    CPushButton* m_btnWiper = nullptr;
    // The last press of the recall button was refused: its release tells the operator.
    bool m_recallRefused = false;
};
