/*
 * Leaves activation and reset to the base pane and adds only the visible title bar.
 */
#include "CMonitorWidget.h"

CMonitorWidget::CMonitorWidget(QWidget* parent, int number) : CVideoWidget(parent, number)
{
    m_pTitleWidget->show();
}

void CMonitorWidget::SetActive(bool active)
{
    CVideoWidget::SetActive(active);
}

void CMonitorWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
}
