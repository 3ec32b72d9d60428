// The live side panel: a scroll area with the device list section. It is the live view's
// switchboard: the main window hands it device-state notifications (on the message thread) and
// tells it about the active pane; it passes each on to the child that needs it and relays the
// main window's device and group signals to the device tree.
#pragma once

#include "data/DataRecords.h"
#include "device/AppMessage.h"

#include <QScrollArea>

class CDeviceTreeWidget;
class QLabel;
class QVBoxLayout;

class CRTMonitorOption : public QScrollArea
{
    Q_OBJECT

public:
    explicit CRTMonitorOption(QWidget* parent = nullptr);

    CDeviceTreeWidget* deviceTree() const { return m_devTree; }

    // Any thread: device-state (1) goes to the tree, which hands it over by id.
    void OnNotify(const AppMessage& msg);
    Q_INVOKABLE void RefreshActiveWnd(int pane);
    Q_INVOKABLE void ChangeWndNum(int count);

signals:
    void sig_addVideoGroup(Video_Channel channel);
    void sig_ShowAlarmTessel();
    void sig_ChangeWndNum(int count);

private:
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_devTitle = nullptr;
    CDeviceTreeWidget* m_devTree = nullptr;
};
