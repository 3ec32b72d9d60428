// The live side panel: a scroll area with the device list, PTZ and tools sections. It is the live
// view's switchboard: the main window hands it device-state and colour notifications and PTZ
// answers (on the message thread) and tells it about the active pane; it passes each on to the
// child that needs it and relays the main window's device and group signals to the device tree.
#pragma once

#include "data/DataRecords.h"
#include "device/bus/AppMessage.h"

#include <QScrollArea>

class CDeviceTreeWidget;
class CElasticWnd;
class CToolsWidget;
class PTZContralWidget;
class QVBoxLayout;

class CRTMonitorOption : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 242; // pixels, when the skin gives no side width

    explicit CRTMonitorOption(QWidget* parent = nullptr);

    // The panel asks for all the room its sections need with every one of them open: opening one
    // never pushes another out of sight or squeezes the tree below its few rows. Where the screen
    // is too short to give that room, the panel scrolls: it grows by its scroll bar's width, so
    // that the sections keep their whole width beside it.
    QSize minimumSizeHint() const override;

    CDeviceTreeWidget* deviceTree() const { return m_devTree; }
    CElasticWnd* deviceSection() const { return m_devSection; }
    // Shown only to users with the PTZ right.
    CElasticWnd* ptzSection() const { return m_ptzSection; }
    PTZContralWidget* ptzPad() const { return m_ptz; }
    CElasticWnd* toolsSection() const { return m_toolsSection; }
    CToolsWidget* tools() const { return m_tools; }

    // Any thread: colour values (15) go to the tools, log lines (5) nowhere, the rest to the tree,
    // which acts on device states (1) and hands them over by id.
    void OnNotify(const AppMessage& msg);
    // Any thread: an answer to a PTZ request 252-261 with the request it answers; both are
    // copied and handed to the pad in one call on the user-interface thread.
    void OnConfigResult(const AppMessage& request, const AppMessage& answer);
    Q_INVOKABLE void RefreshActiveWnd(int pane);
    Q_INVOKABLE void ChangeWndNum(int count);

public slots:
    void slot_ShowAlarmTessel();

signals:
    void sig_addVideoGroup(Video_Channel channel);
    void sig_ShowAlarmTessel();
    void sig_ChangeWndNum(int count);

protected:
    // The wheel scrolls the panel only while it has more than it shows; its children still get
    // their own wheel events.
    void wheelEvent(QWheelEvent* event) override;
    // The holder hears when what the sections need changes, and the panel when its scroll bar
    // comes or goes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitWidth();

    int m_contentWidth = 0; // pixels: the sections' width, the panel's without its scroll bar
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    CElasticWnd* m_devSection = nullptr;
    CDeviceTreeWidget* m_devTree = nullptr;
    CElasticWnd* m_ptzSection = nullptr;
    PTZContralWidget* m_ptz = nullptr;
    CElasticWnd* m_toolsSection = nullptr;
    CToolsWidget* m_tools = nullptr;
};
