// The control strip of a playback grid: play, speed, stop, open, snapshot, clip and sound buttons,
// a volume slider and, below them, the file progress slider or the day timeline. It always acts
// on the active pane; the grid adds the pane number to everything it reports.
#pragma once

#include "TesselGlobal.h"

#include <QFrame>
#include <QStringList>

class QSlider;
class CLinSliderWidget;
class CPictureIcon;
class CPlaybackSliderWidget;
class CVideoPicButton;

class CPlaybackToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit CPlaybackToolBar(QWidget* parent = nullptr);

    void SetBtnState(int type, int state);
    void SetToolBtnEnable(bool enable, bool sound);
    void SetVoiceValue(int value);
    void SetProgressValue(int value);
    void SetProgressLabels(const QStringList& labels);
    QStringList ProgressLabels() const;
    void SetViewType(int type);
    int ViewType() const { return m_viewType; }
    void GetSelectedTime(short& startHour, short& startMinute, short& startSecond, short& endHour,
                         short& endMinute, short& endSecond) const;
    void SetTimerSliderPose(short& hour, short& minute, short& second);
    void SetTimerPeriod(const unsigned int* colours);

    CVideoPicButton* m_playBtn = nullptr;
    CVideoPicButton* m_slowBtn = nullptr;
    CVideoPicButton* m_stopBtn = nullptr;
    CVideoPicButton* m_quickBtn = nullptr;
    CVideoPicButton* m_openBtn = nullptr;
    CVideoPicButton* m_screenshotBtn = nullptr;
    CVideoPicButton* m_saveBtn = nullptr;
    CPictureIcon* m_audioBtn = nullptr;
    QSlider* m_audioSlider = nullptr;
    CVideoPicButton* m_typeBtn = nullptr;
    CVideoPicButton* m_btn4 = nullptr;
    CVideoPicButton* m_btn8 = nullptr;
    CLinSliderWidget* m_fileTypeWidget = nullptr;
    CPlaybackSliderWidget* m_timerTypeWidget = nullptr;

signals:
    void playposeChanged(int value);
    void voiceChanged(int value);
    void wndBtnClicked(Btn_type_EX type);
    void sig_TimerSliderMoved();
    void sig_TimerSliderDbClicked();

public slots:
    void OnWndBtnClicked();
    void slot_onBtnRelease();
    void slot_sliderPresed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupUi();
    void InitToolBar();
    QString ToolTipOf(QObject* button) const;

    bool m_bSliderPressed = false;
    int m_viewType = PLAYBACK_VIEW_TIMELINE;
};
