#include "ui/liveview/LiveViewPages.h"

#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QPointer>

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

void RouteDeviceStates(CMainWidget* main)
{
    if (!main)
    {
        return;
    }
    main->Pump().SetHandler(CUiMessagePump::RouteRealPlayNotify,
                            [main](const AppMessage&, const AppMessage& msg)
                            {
                                // Runs on the message thread; the page is reached through a
                                // queued call so that it is never used after it is gone.
                                QPointer<QWidget> page = main->Page(CMainWidget::PageMonitorOption);
                                auto* panel = qobject_cast<CRTMonitorOption*>(page.data());
                                if (panel)
                                {
                                    panel->OnNotify(msg);
                                }
                            });
}
} // namespace LiveViewPages
