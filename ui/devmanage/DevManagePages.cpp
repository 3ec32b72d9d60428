/*
 * Registers one factory each for the device-management and remote-configuration pages; a factory
 * builds its page under the given main window and attaches it to that window's message pump before
 * returning it.
 */
#include "DevManagePages.h"

#include "CDeviceManagePage.h"
#include "CSubRemoteCfg.h"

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
    CMainWidget::RegisterPageFactory(CMainWidget::PageRemoteCfg,
                                     [](CMainWidget* parent) -> QWidget*
                                     {
                                         auto* page = new CSubRemoteCfg(parent);
                                         // Until this call no handler passes answers to the page,
                                         // and its configuration requests would wait until they
                                         // time out.
                                         page->AttachPump(&parent->Pump());
                                         return page;
                                     });
}
} // namespace DevManagePages
