/*
 * Shows one of three pages under a row of exclusive tab buttons and filters colour answers for the
 * active pane. A tab click arrives in slot_tabChange, which builds the page if needed and swaps it
 * into the second grid row. Colour values arrive through OnColorResult, perhaps on another thread,
 * are compared with the active pane under the pane lock, and are compared again on the
 * user-interface thread before sig_setColor is raised. The page pointers stay null until their tab
 * is first chosen, so code using them has to check.
 */
#include "ui/liveview/CToolsWidget.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "ui/liveview/CColorControlWidget.h"
#include "ui/liveview/CPlanTaskContralWidget.h"
#include "ui/liveview/CToolsMoreWidget.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QMutexLocker>
#include <QToolButton>

namespace
{
QToolButton* TabButton(const QString& key, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setText(Tr(key));
    // The horizontal Expanding policy lets the three tabs fill the bar together, whatever the
    // length of their translated texts.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}
} // namespace

CToolsWidget::CToolsWidget(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ToolsWidget"));
    CAppContext* context = CAppContext::GetInstance();
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_tabs = new QButtonGroup(this);
    // Clicking the checked tab leaves it checked, but the group still reports the click, so
    // slot_tabChange must cope with the page that is already shown.
    m_tabs->setExclusive(true);

    auto* bar = new QWidget(this);
    bar->setStyleSheet(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                          QStringLiteral("/MultiView/RtMonitor_ToolsBtnGroup")));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    m_btnPlanTask = TabButton(QStringLiteral("Tools.PlanTask"), bar);
    m_btnColor = TabButton(QStringLiteral("Tools.ColorContral"), bar);
    m_btnMore = TabButton(QStringLiteral("Tools.More"), bar);
    barLayout->addWidget(m_btnColor);
    barLayout->addWidget(m_btnPlanTask);
    barLayout->addWidget(m_btnMore);
    m_tabs->addButton(m_btnPlanTask);
    m_tabs->addButton(m_btnColor);
    m_tabs->addButton(m_btnMore);
    m_layout->addWidget(bar, 0, 0, 1, 4, Qt::AlignTop);
    // The tab bar keeps its own height; the page below it takes the rest of the frame, so that it
    // starts right under the tabs and ends at the frame's foot.
    m_layout->setRowStretch(1, 1);

    setFixedHeight(kHeight);
    setFixedWidth(CAppContext::GetInstance()->MainSideContentWidth(242));
    if (context->OemType() == CAppContext::OEM_TOLVANE)
    {
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);"));
    }
    else
    {
        setStyleSheet(QStringLiteral("QFrame#ToolsWidget{%1}")
                          .arg(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                  QStringLiteral("MultiView/MAIN_BKGround"))));
    }
    // Checking a button in code does not raise buttonClicked, so the first page is put up by the
    // direct call that follows.
    m_btnColor->setChecked(true);
    slot_tabChange(m_btnColor);
    connect(m_tabs, &QButtonGroup::buttonClicked, this, &CToolsWidget::slot_tabChange);
}

// Finds or builds the page first and touches the layout only afterwards, so a button that is none
// of the three changes nothing. Choosing the current tab again takes its page out and puts the
// same one back.
void CToolsWidget::slot_tabChange(QAbstractButton* button)
{
    QWidget* page = nullptr;
    if (button == m_btnPlanTask)
    {
        if (!m_planPage)
        {
            // Without a parent: the grid adopts it below.
            m_planPage = new CPlanTaskContralWidget();
        }
        page = m_planPage;
    }
    else if (button == m_btnColor)
    {
        if (!m_colorPage)
        {
            m_colorPage = new CColorControlWidget(this);
        }
        page = m_colorPage;
    }
    else if (button == m_btnMore)
    {
        if (!m_morePage)
        {
            m_morePage = new CToolsMoreWidget(this);
            // A page built late has missed the earlier pane changes, so it gets the current pane
            // at once.
            m_morePage->RefreshActiveWnd(CAppContext::GetInstance()->m_activeLivePane.load());
            // Connected only where the page is created; connecting on each tab choice would raise
            // the alarm signal several times per click.
            connect(m_morePage, &CToolsMoreWidget::sig_showAlarmTessel, this,
                    &CToolsWidget::slot_showAlarmTessel);
        }
        page = m_morePage;
    }
    else
    {
        return;
    }
    if (m_currentPage)
    {
        // removeWidget only ends the layout's hold on the page, which remains a child of the
        // frame. Without hide() the old page would stay visible beneath or over the new one.
        m_currentPage->hide();
        m_layout->removeWidget(m_currentPage);
    }
    m_layout->addWidget(page, 1, 0, 1, 4);
    m_currentPage = page;
    page->show();
}

void CToolsWidget::slot_showAlarmTessel()
{
    emit sig_ShowAlarmTessel();
}

// Pages not built yet are skipped, and the plan page is not told about pane changes.
void CToolsWidget::RefreshActiveWnd(int pane)
{
    if (m_colorPage)
    {
        m_colorPage->RefreshActiveWnd(pane);
    }
    if (m_morePage)
    {
        m_morePage->RefreshActiveWnd(pane);
    }
}

bool CToolsWidget::ActivePaneShows(int devId, int channel)
{
    CAppContext* context = CAppContext::GetInstance();
    // The lock covers both the look-up and the use of the pane pointer, which must not be kept
    // after it is released. The answer may therefore be out of date as soon as it is returned,
    // which is why OnColorResult asks twice.
    QMutexLocker lock(&context->PaneMutex());
    const CPlayWndInfo* pane = context->LivePane(context->m_activeLivePane.load());
    return pane && pane->nPlayStatus != 0 && pane->Shows(devId, channel);
}

// Returns 0 whether the values were passed on or dropped, so the caller can't tell from the
// result. The first check spares the event loop answers for channels that the active pane does not
// show.
int CToolsWidget::OnColorResult(const AppMessage* msg)
{
    if (!msg || msg->nCode != UI_VIDEO_COLOR || !ActivePaneShows(msg->nDeviceId, msg->nParam1))
    {
        return 0;
    }
    // The message belongs to the caller and may be gone when the queued call runs, so the lambda
    // captures these numbers and not the pointer.
    const int devId = msg->nDeviceId;
    const int channel = msg->nParam1;
    const int brightness = msg->nParam2;
    const int contrast = msg->nParam3;
    const int saturation = msg->nParam4;
    const int hue = msg->nParam7;
    // The operator may have switched panes while the answer was on its way. The call is
    // dropped with the frame.
    QMetaObject::invokeMethod(
        this,
        [this, devId, channel, brightness, contrast, saturation, hue]
        {
            if (ActivePaneShows(devId, channel))
            {
                emit sig_setColor(brightness, contrast, saturation, hue);
            }
        },
        Qt::QueuedConnection);
    return 0;
}
