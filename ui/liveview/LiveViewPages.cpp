#include "ui/liveview/LiveViewPages.h"

#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/mainwindow/CMainWidget.h"

#include "ui/liveview/CLiveHandleBridge.h"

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
}
} // namespace LiveViewPages
