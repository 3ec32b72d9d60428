#include "DevManagePages.h"

#include "CDeviceManagePage.h"

#include "ui/mainwindow/CMainWidget.h"

namespace DevManagePages
{
void Register()
{
    CMainWidget::RegisterPageFactory(CMainWidget::PageDevManage,
                                     [](CMainWidget* parent) -> QWidget*
                                     {
                                         auto* page = new CDeviceManagePage(parent);
                                         page->AttachPump(&parent->Pump());
                                         return page;
                                     });
}
} // namespace DevManagePages
