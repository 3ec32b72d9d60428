/*
 * Stacks the device, PTZ and tools sections in one fixed-width column inside a scroll area and
 * connects them to the main window. The constructor builds the children first and then the signal
 * relays, so that each connection has both its ends. After that, calls from outside are passed
 * straight on to the pad, the tools or the tree, or queued first where the target must run on the
 * user-interface thread. Size changes take their own path: the event filter hears them from the
 * content widget and the scroll bar, and the panel's size hint or width follows.
 */
#include "ui/liveview/CRTMonitorOption.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/XMLUserInfo.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CToolsWidget.h"
#include "ui/liveview/PTZContralWidget.h"
#include "ui/mainwindow/CMainWidget.h"

#include "widgets/CEladticTitle.h"
#include "widgets/CElasticWnd.h"

#include <QEvent>
#include <QMetaObject>
#include <QScrollBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QWheelEvent>

CRTMonitorOption::CRTMonitorOption(QWidget* parent) : QScrollArea(parent)
{
    // The main window raises the tree's signals on its message thread: queued arguments.
    qRegisterMetaType<Video_Channel>("Video_Channel");
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    CAppContext* context = CAppContext::GetInstance();
    const int width = context->MainSideContentWidth(kDefaultWidth);
    m_contentWidth = width;
    // The filter may lead to FitWidth as soon as the bar shows or hides, so m_contentWidth is set
    // before it is installed.
    verticalScrollBar()->installEventFilter(this);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("CRTMonitorOption"));
    m_content->setWindowTitle(QStringLiteral("Form"));
    m_content->setFixedWidth(width);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_layout->setAlignment(Qt::AlignTop);
    // The layout is already on the content widget here, as QScrollArea requires for a widget it is
    // to size. From now on the scroll area owns the widget and, through it, the three sections.
    setWidget(m_content);
    m_content->installEventFilter(this);
    setFixedWidth(width);
    setStyleSheet(
        QStringLiteral("QWidget#CRTMonitorOption{%1 %2}")
            .arg(context->SideStyle(0), context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                           QStringLiteral("/MultiView/MAIN_CTGround"))));

    m_devSection = new CElasticWnd(m_content);
    m_ptzSection = new CElasticWnd(m_content);
    m_toolsSection = new CElasticWnd(m_content);
    m_ptz = new PTZContralWidget(m_content);
    m_tools = new CToolsWidget(m_content);
    m_devTree = new CDeviceTreeWidget(m_content);
    m_devSection->setFixedWidth(width);
    m_devSection->setTitleWidget(new CEladticTitle(Tr(QStringLiteral("Right.Device List")), 0));
    m_devSection->setContentWidget(m_devTree);
    m_ptzSection->setFixedWidth(width);
    m_ptzSection->setTitleWidget(new CEladticTitle(Tr(QStringLiteral("Right.PTZ Control")), 0));
    m_ptzSection->setContentWidget(m_ptz);
    m_toolsSection->setFixedWidth(width);
    m_toolsSection->setTitleWidget(new CEladticTitle(Tr(QStringLiteral("Right.Tools")), 0));
    m_toolsSection->setContentWidget(m_tools);
    m_devSection->setExpanded(true);
    m_devSection->setAlwaysExpanded(true);
    m_ptzSection->setExpanded(true);
    m_toolsSection->setExpanded(false);
    m_layout->addWidget(m_devSection);
    m_layout->addWidget(m_ptzSection);
    m_layout->addWidget(m_toolsSection);
    m_devSection->show();
    m_ptzSection->show();
    m_toolsSection->show();

    // A new group travels in two hops: the main window's signal raises this panel's signal of the
    // same name, and that one calls the tree. Anyone holding only the panel can therefore add a
    // group by raising its signal.
    connect(this, &CRTMonitorOption::sig_addVideoGroup, m_devTree, &CDeviceTreeWidget::slot_AddVideoGroup);
    connect(m_devTree, &CDeviceTreeWidget::sig_ChangeWndNum, this, &CRTMonitorOption::sig_ChangeWndNum);
    connect(m_tools, &CToolsWidget::sig_ShowAlarmTessel, this, &CRTMonitorOption::slot_ShowAlarmTessel);
    // With another parent, or none, the panel still works by itself: the tree and tools
    // connections above hold, but nothing reaches or comes from a main window.
    if (auto* main = qobject_cast<CMainWidget*>(parent))
    {
        connect(main, &CMainWidget::sig_addVideoGroup, this, &CRTMonitorOption::sig_addVideoGroup);
        connect(this, &CRTMonitorOption::sig_ShowAlarmTessel, main, &CMainWidget::slot_ShowAlarmTessel);
        connect(this, &CRTMonitorOption::sig_ChangeWndNum, main, &CMainWidget::slot_changeWndNum);
        connect(m_devTree, &CDeviceTreeWidget::sig_showLivePane, main, &CMainWidget::ShowLivePane);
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
    // Decided once, for the user who logged in.
    m_ptzSection->setVisible(CDataCenter::GetInstance()->HasRight(RightPtzControl));
}

// Adds up the open heights of the sections that are not hidden, whether they are expanded or not.
// With open heights of 200, 150 and 180 and no frame, margins or spacing, the result is 530;
// without the PTZ section it is 380.
QSize CRTMonitorOption::minimumSizeHint() const
{
    const QMargins margins = m_layout->contentsMargins();
    int height = 2 * frameWidth() + margins.top() + margins.bottom();
    int shown = 0;
    for (const CElasticWnd* section : {m_devSection, m_ptzSection, m_toolsSection})
    {
        // isHidden is true only for a section hidden on purpose. isVisible would also be false
        // while the panel itself is not yet on screen, and the height would come out as nothing
        // but the frame and margins.
        if (!section->isHidden())
        {
            height += section->openMinimumHeight();
            ++shown;
        }
    }
    // Gaps lie between sections, so three sections with a spacing of 6 would add 12. The first
    // qMax keeps the count from becoming -1 when no section is shown, the second guards against a
    // negative spacing.
    height += qMax(0, shown - 1) * qMax(0, m_layout->spacing());
    return {QScrollArea::minimumSizeHint().width(), height};
}

// Watches without consuming: both cases fall through to the base class, whose own filter needs the
// content widget's events to keep the scroll range right.
bool CRTMonitorOption::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
    {
        // Tells the layout holding the panel to ask for minimumSizeHint again; otherwise it would
        // keep the room it gave for the old contents.
        updateGeometry();
    }
    else if (watched == verticalScrollBar() &&
             (event->type() == QEvent::Show || event->type() == QEvent::Hide))
    {
        FitWidth();
    }
    return QScrollArea::eventFilter(watched, event);
}

void CRTMonitorOption::FitWidth()
{
    const QScrollBar* bar = verticalScrollBar();
    // Computed from the stored content width and not from the present width, so repeated calls
    // don't add up: 242 with a bar of 16 gives 258, and 242 again once the bar is gone.
    setFixedWidth(m_contentWidth + (bar->isVisibleTo(this) ? bar->sizeHint().width() : 0));
}

void CRTMonitorOption::OnConfigResult(const AppMessage& request, const AppMessage& answer)
{
    // The lambda holds its own copies, because the caller's messages may be gone when it runs. The
    // call is queued even from the user-interface thread, and Qt drops it if the panel is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this, request, answer] { m_ptz->OnConfigResult(request, answer); }, Qt::QueuedConnection);
}

void CRTMonitorOption::OnNotify(const AppMessage& msg)
{
    switch (msg.nCode)
    {
    case UI_LOG_INFO:
        return;
    case UI_VIDEO_COLOR:
        // Also while the tools section is collapsed: the sliders are right when it opens.
        m_tools->OnColorResult(&msg);
        return;
    default:
        m_devTree->OnDeviceState(msg);
        return;
    }
}

void CRTMonitorOption::slot_ShowAlarmTessel()
{
    emit sig_ShowAlarmTessel();
}

void CRTMonitorOption::wheelEvent(QWheelEvent* event)
{
    if (verticalScrollBar()->isVisible())
    {
        QScrollArea::wheelEvent(event);
    }
    // Accepted in both cases, so that a wheel turn over a panel with nothing to scroll, or already
    // at its end, does not travel on to the parent widget.
    event->accept();
}

void CRTMonitorOption::RefreshActiveWnd(int pane)
{
    m_ptz->UpdateActiveWnd(pane);
    m_tools->RefreshActiveWnd(pane);
}

void CRTMonitorOption::ChangeWndNum(int count)
{
    // Raises the same signal the tree's own request is relayed through, so both reach the main
    // window by one connection.
    emit sig_ChangeWndNum(count);
}
