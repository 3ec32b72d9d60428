/*
 * Stacks a hint label above the list of tours in a narrow column. The constructor creates both and
 * picks the background; after that the work is done in showEvent, which refreshes the list and
 * then shows the hint only when the list came out empty.
 */
#include "ui/liveview/CPlanTaskContralWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/liveview/CTourPlanList.h"

#include <QLabel>
#include <QVBoxLayout>

CPlanTaskContralWidget::CPlanTaskContralWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CPlanTaskContralWidget"));
    resize(240, 130);
    setMinimumSize(240, 115);
    setMaximumSize(255, 1000);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 0, 0);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_list = new CTourPlanList(this);
    // Says where tours come from while there is none to run.
    m_lbNoTour = new QLabel(Tr(QStringLiteral("Monitor.NoTour")), this);
    m_lbNoTour->setObjectName(QStringLiteral("m_lbNoTour"));
    m_lbNoTour->setWordWrap(true);
    m_lbNoTour->setMargin(6);
    m_layout->addWidget(m_lbNoTour);
    m_layout->addWidget(m_list);
    CAppContext* context = CAppContext::GetInstance();
    if (context->OemType() == CAppContext::OEM_TOLVANE)
    {
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);"));
    }
    else
    {
        // The border rule is fixed, and the background part is read from the OEM style
        // configuration and appended to it.
        setStyleSheet(QStringLiteral("border:0px solid rgb(0,0,0);%1")
                          .arg(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                  QStringLiteral("/MultiView/MAIN_BKGround"))));
    }
}

void CPlanTaskContralWidget::showEvent(QShowEvent* event)
{
    m_list->slot_itemUpdate();
    // The count is valid only after the update above; tested earlier, it would reflect the list as
    // it was when the page was last shown.
    m_lbNoTour->setVisible(m_list->count() == 0);
    QWidget::showEvent(event);
}
