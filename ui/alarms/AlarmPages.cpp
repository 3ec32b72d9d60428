#include "ui/alarms/AlarmPages.h"

#include "ui/alarms/CAlarmLinkagePage.h"
#include "ui/alarms/CAlarmNoticeBar.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/alarms/CAlarmVideoDlg.h"
#include "ui/mainwindow/CMainWidget.h"

namespace AlarmPages
{
void Register()
{
    CMainWidget::RegisterPageFactory(CMainWidget::PageAlarmNotice,
                                     [](CMainWidget* main) { return new CAlarmNoticeWidget(main); });
    CMainWidget::RegisterPageFactory(CMainWidget::PageAlarmVideo,
                                     [](CMainWidget* main) { return new CAlarmVideoDlg(main); });
    CMainWidget::RegisterPageFactory(CMainWidget::PageNoticeBar,
                                     [](CMainWidget* main) { return new CAlarmNoticeBar(main); });
}

void ConnectLinkage(CAlarmSourceList* list, CAlarmLinkagePage* page)
{
    QObject::connect(list, &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo, page,
                     &CAlarmLinkagePage::slot_ShowCurrentAlarmLinkInfo);
    QObject::connect(list, &CAlarmSourceList::sig_ShowAlarmPage, page,
                     &CAlarmLinkagePage::slot_ShowAlarmPage);
    QObject::connect(page, &CAlarmLinkagePage::sig_saveAlarmSource, list,
                     &CAlarmSourceList::slot_saveAlarmSource);
    list->slot_refreshAllAlarmList();
}
} // namespace AlarmPages
