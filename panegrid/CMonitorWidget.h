// A live-view pane: the base pane with its title bar shown.
#pragma once

#include "CVideoWidget.h"

class CMonitorWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CMonitorWidget(QWidget* parent, int number);

    void SetActive(bool active) override;

public slots:
    void slot_resetWnd() override;
};
