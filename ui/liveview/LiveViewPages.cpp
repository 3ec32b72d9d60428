#include "ui/liveview/LiveViewPages.h"

#include "device/CProjectCommandHandler.h"

#include <QApplication>
#include <QMetaObject>

#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/mainwindow/CMainWidget.h"

#include "media/CDecodeChannelPool.h"
#include "media/CRealPlayMdl.h"
#include "ui/liveview/CLiveHandleBridge.h"
#include "ui/liveview/CMyDeviceListModel.h"

namespace LiveViewPages
{
void Register()
{
    // The live module joins the hub when the hub is created, which the main window does while
    // it builds itself.
    CRealPlayMdl::RegisterFactory();
    CMainWidget::RegisterPageFactory(
        CMainWidget::PageDisplay, [](CMainWidget* parent) -> QWidget* { return new CDisplayWidget(parent); });
    CMainWidget::RegisterPageFactory(CMainWidget::PageMonitorOption,
                                     [](CMainWidget* parent) -> QWidget*
                                     { return new CRTMonitorOption(parent); });
}

void Attach(CMainWidget* main)
{
    CLiveHandleBridge::Instance()->Attach(main);
    CProjectCommandHandler* plans = CProjectCommandHandler::GetInstance();
    if (!main)
    {
        // A running tour stops before the hub goes; the context keeps its name for the next start.
        plans->Runner()->Stop();
        plans->SetLiveOperations(nullptr, nullptr);
        return;
    }
    // The monitoring-plan runner opens and closes panes from its own thread: its requests go to
    // the live handle on the user-interface thread.
    plans->SetLiveOperations(
        [](int devId, int channel, int stream, int pane, int purpose, int follows)
        {
            QMetaObject::invokeMethod(
                qApp,
                [=] { ILiveVideoService::Get()->OpenVideo(devId, channel, stream, pane, purpose, follows); },
                Qt::QueuedConnection);
        },
        [](int pane, int purpose, bool reused)
        {
            QMetaObject::invokeMethod(
                qApp, [=] { ILiveVideoService::Get()->CloseVideoByWnd(pane, purpose, reused); },
                Qt::QueuedConnection);
        });
    // Decode channels over the play library, which the main window has loaded by now; creating
    // them again keeps the ones that exist.
    CDecodeChannelPool::GetInstance()->CreateChannels(CDecodeChannelPool::kMaxChannels);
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
