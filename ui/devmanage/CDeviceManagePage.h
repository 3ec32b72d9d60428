// The device-management page of the main window: an option column with the device-group tree in
// a tool box beside the page area with the device table page. It wires the group tree to the
// table, places the columns as the skin asks, and relays the LAN-search progress and the answers
// to network changes, which arrive on the main window's message thread, to the table page.
#pragma once

#include "device/bus/AppMessage.h"

#include <QWidget>

class CDeviceAddPage;
class CGroupManagerWidget;
class CMyToolBox;
class CUiMessagePump;
class QHBoxLayout;
class QVBoxLayout;

class CDeviceManagePage : public QWidget
{
    Q_OBJECT

public:
    explicit CDeviceManagePage(QWidget* parent = nullptr);
    ~CDeviceManagePage() override;

    // Relays, called on the main window's message thread; they touch no widget.
    void SearchResult(int result, int count, int family);
    void OnChangeDevInfoResult(const AppMessage& request, const AppMessage& answer);
    void OnChangeOverNetDevInfoResult(const AppMessage& request, const AppMessage& answer);

    // Takes the pump's routes of the LAN-search notification and the answers to 274 and 275;
    // they are handed back when the page goes. Records that came before were dropped.
    void AttachPump(CUiMessagePump* pump);

    CMyToolBox* ToolBox() const { return m_toolBox; }
    CDeviceAddPage* DevicePage() const { return m_devicePage; }
    CGroupManagerWidget* GroupTree() const { return m_groupTree; }

    // Form.
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* option = nullptr;
    QVBoxLayout* optionLayout = nullptr;
    QWidget* widget_2 = nullptr;
    QVBoxLayout* pageLayout = nullptr;

signals:
    void sig_searchResult(int result, int count, int family);

public slots:
    void switchPage(int index);
    void OEMInterFaceTweaks();

private:
    CMyToolBox* m_toolBox = nullptr;
    CDeviceAddPage* m_devicePage = nullptr;
    CGroupManagerWidget* m_groupTree = nullptr;
    CUiMessagePump* m_pump = nullptr;
};
