// A playback pane: no visible title bar; it keeps the speed text the playback tool bar shows.
#pragma once

#include "CVideoWidget.h"

class CPictureIcon;

class CPlaybackWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CPlaybackWidget(QWidget* parent, int number);

    void SetActive(bool active) override;
    // The text of a speed code (1/1024 steps of normal speed; 0 is normal); empty for unknown codes.
    static QString SpeedText(int code);

signals:
    void sig_sliderMoved(int value);

public slots:
    void slot_configClicked();
    void slot_resetWnd() override;
    void slot_wndMesInfo(WndMessage_type type, int value, QString text) override;

private:
    CPictureIcon* m_pConfigBtn = nullptr;
};
