/*
 * Builds the page from two columns, the group tree and the device table page, and passes pump
 * records on to the latter. The constructor makes and connects the widgets; AttachPump then
 * installs handlers that call the relay methods on the message thread. Search results cross to the
 * table page as a signal, while answers to network changes are passed by direct call. The handlers
 * capture the page, so the destructor removes them while the pump still exists.
 */
#include "CDeviceManagePage.h"

#include "CDeviceAddPage.h"
#include "CGroupManagerWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/mainwindow/CMainWidget.h"
#include "widgets/CMyToolBox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

CDeviceManagePage::CDeviceManagePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CDeviceManagePage"));
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    option = new QWidget(this);
    option->setObjectName(QStringLiteral("option"));
    option->setMinimumWidth(210);
    option->setMaximumWidth(210);
    optionLayout = new QVBoxLayout(option);
    optionLayout->setObjectName(QStringLiteral("optionLayout"));
    optionLayout->setSpacing(0);
    optionLayout->setContentsMargins(0, 0, 1, 0);
    widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    pageLayout = new QVBoxLayout(widget_2);
    pageLayout->setObjectName(QStringLiteral("pageLayout"));
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addWidget(option);
    horizontalLayout->addWidget(widget_2);
    option->setStyleSheet(
        QStringLiteral("QWidget#option{%1}")
            .arg(CAppContext::GetInstance()->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                       QStringLiteral("/MultiView/MAIN_BKGround")),
                 0, QLatin1Char(' ')));

    m_toolBox = new CMyToolBox(this);
    optionLayout->addWidget(m_toolBox);
    m_groupTree = new CGroupManagerWidget(this);
    m_toolBox->addItem(Tr(QStringLiteral("Dev.Device Group")), m_groupTree);

    // Must follow the creation of the layouts and the group tree, since it resizes them. It
    // replaces the width of 210 and the margins set above.
    OEMInterFaceTweaks();
    connect(m_toolBox, qOverload<int>(&CMyToolBox::currentItemChanged), this, &CDeviceManagePage::switchPage);
    m_devicePage = new CDeviceAddPage(this);
    pageLayout->addWidget(m_devicePage);
    // Comes after the connection and after the table page exists, so that switchPage has a page to
    // pass the index to.
    m_toolBox->setCurrentItem(0);
    // The signal is emitted on the message thread and the table page lives on the GUI thread, so
    // Qt queues the call and the slot may touch widgets.
    connect(this, &CDeviceManagePage::sig_searchResult, m_devicePage, &CDeviceAddPage::slot_searchResult);
    connect(m_groupTree, &CGroupManagerWidget::sig_selOrg, m_devicePage, &CDeviceAddPage::slot_selOrg);
}

CDeviceManagePage::~CDeviceManagePage()
{
    // The main window's pump outlives its pages only while the window itself is alive; once its
    // destructor ran, the message thread is stopped and nothing is delivered any more.
    if (m_pump && g_pMainWidget && &g_pMainWidget->Pump() == m_pump)
    {
        // The handlers hold this page's pointer; a record delivered after the page is gone would
        // otherwise call into a destroyed object.
        for (CUiMessagePump::Route route :
             {CUiMessagePump::RouteSearchResult, CUiMessagePump::RouteDeviceNetResult,
              CUiMessagePump::RouteDeviceOverNetResult})
        {
            m_pump->SetHandler(route, {});
        }
    }
}

// Keeps the pump so that the destructor can compare it with the main window's and clear the same
// three routes. A null pump is only stored, and no handler is set.
void CDeviceManagePage::AttachPump(CUiMessagePump* pump)
{
    m_pump = pump;
    if (!pump)
    {
        return;
    }
    pump->SetHandler(CUiMessagePump::RouteSearchResult, [this](const AppMessage&, const AppMessage& msg)
                     { SearchResult(msg.nResult, msg.nParam1, msg.nParam2); });
    pump->SetHandler(CUiMessagePump::RouteDeviceNetResult,
                     [this](const AppMessage& saved, const AppMessage& msg)
                     { OnChangeDevInfoResult(saved, msg); });
    pump->SetHandler(CUiMessagePump::RouteDeviceOverNetResult,
                     [this](const AppMessage& saved, const AppMessage& msg)
                     { OnChangeOverNetDevInfoResult(saved, msg); });
}

void CDeviceManagePage::switchPage(int index)
{
    if (m_devicePage)
    {
        m_devicePage->SwitchPage(index);
    }
}

void CDeviceManagePage::OEMInterFaceTweaks()
{
    CAppContext* context = CAppContext::GetInstance();
    const int width = context->m_playbackSideWidth;
    const QMargins margins = context->m_playbackSideContentMargins;
    option->setFixedWidth(width);
    optionLayout->setContentsMargins(margins);
    // The tree fills what the margins leave: a width of 210 with margins of 0 and 1 gives 209.
    m_groupTree->setFixedWidth(width - margins.left() - margins.right());
    if (context->m_leftRight != 0)
    {
        // Taking both columns out and adding them in reverse order moves the option column to the
        // right. removeWidget only detaches them from the layout and does not delete them.
        horizontalLayout->removeWidget(option);
        horizontalLayout->removeWidget(widget_2);
        horizontalLayout->addWidget(widget_2);
        horizontalLayout->addWidget(option);
    }
    horizontalLayout->setSpacing(context->m_space);
}

void CDeviceManagePage::SearchResult(int result, int count, int family)
{
    emit sig_searchResult(result, count, family);
}

// A direct call, so the table page's method runs on the caller's thread, not on the GUI thread.
void CDeviceManagePage::OnChangeDevInfoResult(const AppMessage& request, const AppMessage& answer)
{
    if (m_devicePage)
    {
        m_devicePage->OnChangeDevInfoResult(request, answer);
    }
}

void CDeviceManagePage::OnChangeOverNetDevInfoResult(const AppMessage& request, const AppMessage& answer)
{
    if (m_devicePage)
    {
        m_devicePage->OnChangeOverNetDevInfoResult(request, answer);
    }
}
