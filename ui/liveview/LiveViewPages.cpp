#include "ui/liveview/LiveViewPages.h"

#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/mainwindow/CMainWidget.h"

#include "ui/liveview/CLiveHandleBridge.h"
#include "ui/liveview/CMyDeviceListModel.h"

namespace LiveViewPages
{
void Register()
{
    CMainWidget::RegisterPageFactory(
        CMainWidget::PageDisplay, [](CMainWidget* parent) -> QWidget* { return new CDisplayWidget(parent); });
    CMainWidget::RegisterPageFactory(CMainWidget::PageMonitorOption,
                                     [](CMainWidget* parent) -> QWidget*
                                     { return new CRTMonitorOption(parent); });
}

void Attach(CMainWidget* main)
{
    CLiveHandleBridge::Instance()->Attach(main);
    if (!main)
    {
        return;
    }
    // The process-wide device list follows the main window's device and group changes.
    CMyDeviceListModel* model = CMyDeviceListModel::GetInstance();
    QObject::connect(main, &CMainWidget::sig_AddDevice, model, &CMyDeviceListModel::slot_AddDevice,
                     Qt::UniqueConnection);
    QObject::connect(main, &CMainWidget::sig_DelDevice, model, &CMyDeviceListModel::slot_DelDevice,
                     Qt::UniqueConnection);
    QObject::connect(main, &CMainWidget::sig_UpdateDevice, model, &CMyDeviceListModel::slot_UpDateDevice,
                     Qt::UniqueConnection);
    QObject::connect(main, &CMainWidget::sig_DelGroupOrg, model, &CMyDeviceListModel::slot_DelGroup,
                     Qt::UniqueConnection);
    QObject::connect(main, &CMainWidget::sig_EditGroupOrg, model, &CMyDeviceListModel::slot_UpDateGroup,
                     Qt::UniqueConnection);
}
} // namespace LiveViewPages
