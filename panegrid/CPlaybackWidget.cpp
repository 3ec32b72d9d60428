/*
 * Adds a configuration button and a speed text to the base pane. Speed messages end here as text
 * in m_strSpeed, and the other messages go on to CVideoWidget.
 */
#include "CPlaybackWidget.h"

#include "CPictureIcon.h"

#include <QHBoxLayout>

CPlaybackWidget::CPlaybackWidget(QWidget* parent, int number) : CVideoWidget(parent, number)
{
    m_pTitleWidget->hide();
    // The button is a child of the hidden title bar, so it can't be seen until that bar is shown.
    m_pConfigBtn = new CPictureIcon(m_pTitleWidget);
    m_pConfigBtn->setMaximumSize(18, 18);
    m_pConfigBtn->setFocusPolicy(Qt::TabFocus);
    m_pConfigBtn->setStyleSheet(QStringLiteral(
        "QToolButton{border:0px;}QToolButton:hover{border:1px solid #cccccc;border-radius:3px;}"));
    m_pConfigBtn->SetIcon(QStringLiteral("configIcon"), false, QStringLiteral("IconSetting.Conf"));
    m_pTitleLayout->addWidget(m_pConfigBtn);
    connect(m_pConfigBtn, &QToolButton::clicked, this, &CPlaybackWidget::slot_configClicked);
    m_strSpeed = QStringLiteral("1X");
}

void CPlaybackWidget::SetActive(bool active)
{
    CVideoWidget::SetActive(active);
}

QString CPlaybackWidget::SpeedText(int code)
{
    // The factor is the code divided by 1024: 256 gives 1/4 and 4096 gives 4.
    switch (code)
    {
    case 0:
    case 1024:
        return tr("1X");
    case 128:
        return tr("1/8X");
    case 256:
        return tr("1/4X");
    case 512:
        return tr("1/2X");
    case 2048:
        return tr("2X");
    case 4096:
        return tr("4X");
    case 8192:
        return tr("8X");
    default:
        return QString();
    }
}

void CPlaybackWidget::slot_configClicked()
{
    // The pane is activated first, so the configuration request arrives for a pane already
    // announced as active.
    emit sig_activWnd(m_nNumber);
    emit sig_OnBtnClick(m_nNumber, BTN_CONFIG);
}

void CPlaybackWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
}

void CPlaybackWidget::slot_wndMesInfo(WndMessage_type type, int value, QString text)
{
    if (type == WND_MSG_SPEED)
    {
        // An unknown code replaces the previous speed with an empty text.
        m_strSpeed = SpeedText(value);
        return;
    }
    CVideoWidget::slot_wndMesInfo(type, value, text);
}
