// What the device-management end-to-end suites share: the client started on the devices of the
// device-management fixture with the device-management pages registered, and the device page
// opened with its tab, as the operator opens it.
#pragma once

#include "E2eClient.h"

#include "ui/devmanage/CDeviceManagePage.h"
#include "ui/devmanage/DevManagePages.h"

#include <QTest>

namespace DevManageClient
{
// Front Recorder (device 1, four channels) is managed and logged in; the other simulated devices
// are not managed yet.
inline E2eClient::Options Options()
{
    E2eClient::Options options;
    options.dataXml = QStringLiteral(VISTREL_TEST_FIXTURES "/devmanage/e2e-data.xml");
    options.beforeWindow = [] { DevManagePages::Register(); };
    return options;
}

// Clicks the device-management tab; the page once it is shown, nullptr when it does not show
// within the fixture's bound.
inline CDeviceManagePage* OpenDevicePage(CMainWidget* main)
{
    QTest::mouseClick(main->tabpage_DevManage, Qt::LeftButton);
    auto* page = qobject_cast<CDeviceManagePage*>(main->Page(CMainWidget::PageDevManage));
    if (!page || !E2eClient::WaitFor([page] { return page->isVisible(); }))
    {
        return nullptr;
    }
    return page;
}
} // namespace DevManageClient
