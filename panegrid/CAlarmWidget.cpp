/*
 * Adds a stop button to the title bar that the base pane provides and reports its clicks by pane
 * number. A click first announces the pane as the active one and then sends the stop code. The
 * overridden functions add nothing of their own and hand their arguments to the base class.
 */
#include "CAlarmWidget.h"

#include "CVideoPicButton.h"

#include <QHBoxLayout>

CAlarmWidget::CAlarmWidget(QWidget* parent, int number) : CVideoWidget(parent, number)
{
    m_pStopBtn = new CVideoPicButton(m_pTitleWidget);
    m_pStopBtn->setObjectName(QStringLiteral("AlarmStopButton"));
    m_pStopBtn->setMaximumSize(18, 18);
    m_pStopBtn->setFocusPolicy(Qt::TabFocus);
    m_pStopBtn->setStyleSheet(QStringLiteral(
        "QToolButton{\n\tborder:0px;\n}\nQToolButton:hover{border:1px solid #cccccc;border-radius:3px;}"));
    m_pStopBtn->SetPicture(QStringLiteral("Tessel_Alarmstop_Btn"), false, QStringLiteral("PicSetting.Conf"));
    m_pTitleLayout->addWidget(m_pStopBtn);
    connect(m_pStopBtn, &QToolButton::clicked, this, &CAlarmWidget::slot_onStopClick);
}

void CAlarmWidget::SetActive(bool active)
{
    CVideoWidget::SetActive(active);
}

void CAlarmWidget::slot_onStopClick()
{
    // Activation goes first, so directly connected receivers know which pane is meant before the
    // stop code reaches them.
    emit sig_activWnd(m_nNumber);
    emit sig_OnBtnClick(m_nNumber, BTN_STOP);
}

void CAlarmWidget::slot_setBtnCheck(Btn_type_EX type, bool checked)
{
    CVideoWidget::slot_setBtnCheck(type, checked);
}

void CAlarmWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
}

void CAlarmWidget::slot_wndMesInfo(WndMessage_type type, int value, QString text)
{
    CVideoWidget::slot_wndMesInfo(type, value, text);
}
