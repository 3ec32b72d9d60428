#include "ui/liveview/CRTMonitorOption.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QLabel>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

CRTMonitorOption::CRTMonitorOption(QWidget* parent) : QScrollArea(parent)
{
    // The main window raises the tree's signals on its message thread: queued arguments.
    qRegisterMetaType<Video_Channel>("Video_Channel");
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    setObjectName(QStringLiteral("CRTMonitorOption"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CAppContext* context = CAppContext::GetInstance();
    m_content = new QWidget(this);
    m_layout = new QVBoxLayout(m_content);
    const QMargins& margins = context->m_mainSideContentMargins;
    m_layout->setContentsMargins(margins);
    m_layout->setSpacing(0);
    m_devTitle = new QLabel(Tr(QStringLiteral("Monitor.Device List")), m_content);
    m_devTitle->setObjectName(QStringLiteral("m_devTitle"));
    m_devTitle->setMinimumHeight(28);
    m_devTitle->setIndent(8);
    m_devTitle->setStyleSheet(QStringLiteral("font-weight:bold;"));
    m_layout->addWidget(m_devTitle);
    m_devTree = new CDeviceTreeWidget(m_content);
    m_layout->addWidget(m_devTree, 1);
    setWidget(m_content);
    if (context->m_mainSideWidth > 0)
    {
        setFixedWidth(context->m_mainSideWidth);
    }
    if (context->OemType() == CAppContext::OEM_TOLVANE)
    {
        m_content->setStyleSheet(QStringLiteral("background:rgb(0,0,0);color:rgb(255,255,255);"));
    }

    connect(this, &CRTMonitorOption::sig_addVideoGroup, m_devTree, &CDeviceTreeWidget::slot_AddVideoGroup);
    connect(m_devTree, &CDeviceTreeWidget::sig_ChangeWndNum, this, &CRTMonitorOption::sig_ChangeWndNum);
    if (auto* main = qobject_cast<CMainWidget*>(parent))
    {
        connect(main, &CMainWidget::sig_addVideoGroup, this, &CRTMonitorOption::sig_addVideoGroup);
        connect(this, &CRTMonitorOption::sig_ShowAlarmTessel, main, &CMainWidget::slot_ShowAlarmTessel);
        connect(this, &CRTMonitorOption::sig_ChangeWndNum, main, &CMainWidget::slot_changeWndNum);
        connect(main, &CMainWidget::sig_AddDevice, m_devTree, &CDeviceTreeWidget::slot_AddDevice);
        connect(main, &CMainWidget::sig_UpdateDevice, m_devTree, &CDeviceTreeWidget::slot_UpdateDevice);
        connect(main, &CMainWidget::sig_DelDevTreeItem, m_devTree,
                &CDeviceTreeWidget::slot_DeleteDevTreeItem);
        connect(main, &CMainWidget::sig_SetDevImage, m_devTree, &CDeviceTreeWidget::slot_SetDevImage);
        connect(main, &CMainWidget::sig_EditGroupOrg, m_devTree, &CDeviceTreeWidget::slot_EditGroup);
        connect(main, &CMainWidget::sig_CreateDevChannelItem, m_devTree,
                &CDeviceTreeWidget::slot_CreateDevChannelItem);
        connect(main, &CMainWidget::sig_SetChannelImage, m_devTree, &CDeviceTreeWidget::slot_SetChannelImage);
        connect(main, &CMainWidget::sig_delVideoGroup, m_devTree, &CDeviceTreeWidget::slot_DelVideoGroup);
    }
}

void CRTMonitorOption::OnNotify(const AppMessage& msg)
{
    if (msg.nCode == UI_DEVICE_STATE)
    {
        m_devTree->OnDeviceState(msg);
    }
}

void CRTMonitorOption::RefreshActiveWnd(int)
{
    // The PTZ pad and tool tabs follow the active pane; this panel carries the device list only.
}

void CRTMonitorOption::ChangeWndNum(int count)
{
    emit sig_ChangeWndNum(count);
}
