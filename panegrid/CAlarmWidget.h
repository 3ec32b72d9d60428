// An alarm-video pane: the base pane with a stop button at the right end of its title bar.
#pragma once

#include "CVideoWidget.h"

class CVideoPicButton;

class CAlarmWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CAlarmWidget(QWidget* parent, int number);

    void SetActive(bool active) override;
    CVideoPicButton* StopButton() const { return m_pStopBtn; }

public slots:
    void slot_onStopClick();
    void slot_setBtnCheck(Btn_type_EX type, bool checked) override;
    void slot_resetWnd() override;
    void slot_wndMesInfo(WndMessage_type type, int value, QString text) override;

private:
    CVideoPicButton* m_pStopBtn = nullptr;
};
