/*
 * Hooks the settings and user pages into the main window and ties the process-wide user device
 * model to that window's signals. Register hands over two functions that build a page when called,
 * so no page is made there. Attach creates the model, connects it and lets the window's closing
 * signal release it.
 */
#include "SettingsPages.h"

#include "CPersonnelManagePage.h"
#include "CSystemManagePage.h"
#include "CUserDeviceModel.h"
#include "ui/mainwindow/CMainWidget.h"

namespace SettingsPages
{
void Register()
{
    CMainWidget::RegisterPageFactory(
        CMainWidget::PageSystem, [](CMainWidget* main) -> QWidget* { return new CSystemManagePage(main); });
    CMainWidget::RegisterPageFactory(CMainWidget::PagePersonnel,
                                     [](CMainWidget* main) -> QWidget*
                                     { return new CPersonnelManagePage(main); });
}

void Attach(CMainWidget* main)
{
    if (!main)
        return;
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    // Unique connections are refused when the same pair is already joined, so a second Attach does
    // not make the model handle one added device twice.
    QObject::connect(main, &CMainWidget::sig_AddDevice, model, &CUserDeviceModel::slot_AddDevice,
                     Qt::UniqueConnection);
    QObject::connect(main, &CMainWidget::sig_DelDevice, model, &CUserDeviceModel::slot_DelDevice,
                     Qt::UniqueConnection);
    QObject::connect(main, &CMainWidget::sig_UpdateDevice, model, &CUserDeviceModel::slot_UpDateDevice,
                     Qt::UniqueConnection);
    QObject::connect(main, &CMainWidget::sig_DelGroupOrg, model, &CUserDeviceModel::slot_DelGroup,
                     Qt::UniqueConnection);
    QObject::connect(main, &CMainWidget::sig_EditGroupOrg, model, &CUserDeviceModel::slot_UpDateGroup,
                     Qt::UniqueConnection);
    // The model goes with the window's work, before the data store it reads.
    QObject::connect(main, &CMainWidget::sig_CloseWork, model, [] { CUserDeviceModel::ReleaseInstance(); });
}
} // namespace SettingsPages
