/*
 * Builds one pane, a thin title bar above a QSubWidget, and relays what happens on the surface to
 * the grid with the pane's number added. Surface signals arrive in the slots here, which emit pane
 * signals that the constructor has tied to the parent. In the other direction the pane is driven
 * by emitting sig_setBtnCheck, sig_resetWnd or sig_wndMesInfo on it, which run its own slots. The
 * title is kept whole in m_strCaption, and ShowCaption derives the shown text from it.
 */
#include "CVideoWidget.h"

#include "CSkinReader.h"
#include "QMyLabel.h"
#include "QSubWidget.h"
#include "TesselLog.h"
#include "core/ShownText.h"
#include "widgets/CNameLabel.h"
#include "widgets/ShownToolTip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CVideoWidget::CVideoWidget(QWidget* parent, int number) : QFrame(parent), m_nNumber(number)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("CVideoWidget"));
    setStyleSheet(CSkinReader::GetInstance()->PaneStyle());

    m_pMainLayout = new QVBoxLayout(this);
    m_pMainLayout->setSpacing(0);
    m_pMainLayout->setContentsMargins(0, 0, 0, 0);
    m_pTitleWidget = new QWidget(this);
    m_pTitleWidget->setObjectName(QStringLiteral("TitleWidget"));
    m_pTitleWidget->setFixedHeight(12);
    m_pTitleLayout = new QHBoxLayout(m_pTitleWidget);
    m_pTitleLayout->setSpacing(0);
    m_pTitleLayout->setContentsMargins(3, 0, 3, 0);
    m_pTitleLabel = new CNameLabel(m_pTitleWidget);
    m_pTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    // The label takes the bar's width whatever its text: a long caption is elided to it (64
    // panes leave a few dozen pixels), the full caption staying in the tool tip.
    m_pTitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Resizes of the label are watched so that the caption is elided again to the new width.
    m_pTitleLabel->installEventFilter(this);
    m_pTitleLayout->addWidget(m_pTitleLabel);
    // Shown while the pane's channel is recorded to the local disk.
    m_pRecordMark = new QLabel(QStringLiteral("\u25CF REC"), m_pTitleWidget);
    m_pRecordMark->setObjectName(QStringLiteral("RecordMark"));
    m_pRecordMark->hide();
    m_pTitleLayout->addWidget(m_pRecordMark);
    m_pTitleLayout->setStretchFactor(m_pTitleLabel, 1); // the mark keeps to the right end
    m_pMainLayout->addWidget(m_pTitleWidget);

    auto* surfaceLayout = new QVBoxLayout;
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    m_pSubWidget = new QSubWidget(this, number);
    m_pSubWidget->setObjectName(QStringLiteral("SubWidget"));
    surfaceLayout->addWidget(m_pSubWidget);
    m_pMainLayout->addLayout(surfaceLayout);

    connect(m_pSubWidget, &QSubWidget::action, this, &CVideoWidget::slot_onMousePress);
    connect(m_pSubWidget, &QSubWidget::sig_sendPtzCommand, this, &CVideoWidget::slot_sendPtzCommand);
    connect(m_pSubWidget, &QSubWidget::sig_rightBtnClick, this, &CVideoWidget::slot_OnMouseRightClick);
    connect(m_pSubWidget, &QSubWidget::DoubleClickVideoWidget, this, &CVideoWidget::slot_dbVideoWidget);
    // These connections are matched by name at run time, so the pane needs no grid header; a
    // parent lacking one of the members causes a warning when the program runs, not a build error.
    if (parent)
    {
        connect(m_pSubWidget, SIGNAL(sig_RectanglePoint(int, QPoint, QPoint)), parent,
                SIGNAL(sig_RectanglePoint(int, QPoint, QPoint)));
        connect(m_pSubWidget, SIGNAL(sig_selectRegion(int, QPoint, QPoint)), parent,
                SIGNAL(sig_SelectRegion(int, QPoint, QPoint)));
        connect(this, SIGNAL(sig_activWnd(int)), parent, SLOT(slot_setActiveWnd(int)));
        connect(this, SIGNAL(sig_OnBtnClick(int, Btn_type_EX)), parent,
                SLOT(slot_OnWndBtnClicked(int, Btn_type_EX)));
        connect(this, SIGNAL(sig_dbWndclick(int, int)), parent, SLOT(slot_dbWndClick(int, int)));
        connect(this, SIGNAL(sig_sendPtzCommand(int, int, int)), parent,
                SIGNAL(sig_SendPtzCommand(int, int, int)));
        connect(this, SIGNAL(sig_OnMouseRightBtnClick(int)), parent, SLOT(slot_OnRightMouseClick(int)));
        connect(this, SIGNAL(sig_RectanglePoint(int, QPoint, QPoint)), parent,
                SIGNAL(sig_RectanglePoint(int, QPoint, QPoint)));
    }
    // The three slots are virtual, so a subclass override runs without connecting anew.
    connect(this, &CVideoWidget::sig_setBtnCheck, this, &CVideoWidget::slot_setBtnCheck);
    connect(this, &CVideoWidget::sig_resetWnd, this, &CVideoWidget::slot_resetWnd);
    connect(this, &CVideoWidget::sig_wndMesInfo, this, &CVideoWidget::slot_wndMesInfo);
    connect(m_pSubWidget->Label(), &QMyLabel::sig_sendClose, this, &CVideoWidget::slot_SendClose);
}

CVideoWidget::~CVideoWidget()
{
    qCDebug(lcTessel) << "~CVideoWidget():" << m_nNumber;
}

void CVideoWidget::SetActive(bool active)
{
    m_bActive = active;
    m_pSubWidget->SetActive(active);
    m_pSubWidget->update();
}

void CVideoWidget::slot_onMousePress(QSubWidget*)
{
    emit sig_activWnd(m_nNumber);
}

void CVideoWidget::slot_OnMouseRightClick()
{
    // Activation goes out first, so a grid that handles it directly has this pane active before
    // the right click arrives.
    emit sig_activWnd(m_nNumber);
    emit sig_OnMouseRightBtnClick(m_nNumber);
}

// The surface's own number is ignored in favour of the pane's; regionMode is 1 when the surface
// was in region mode.
void CVideoWidget::slot_dbVideoWidget(int, int regionMode)
{
    emit sig_dbWndclick(m_nNumber, regionMode);
}

// A stop of 0 starts the command and 1 ends it.
void CVideoWidget::slot_sendPtzCommand(int command, int stop)
{
    emit sig_sendPtzCommand(m_nNumber, command, stop);
}

void CVideoWidget::slot_RectanglePoint(QPoint start, QPoint end)
{
    emit sig_RectanglePoint(m_nNumber, start, end);
}

// The label emits its signal when a file played into it has ended; the grid receives that as a
// stop button click on this pane.
void CVideoWidget::slot_SendClose()
{
    emit sig_OnBtnClick(m_nNumber, BTN_STOP);
}

// Only the record button has a mark in this class; other types change nothing.
void CVideoWidget::slot_setBtnCheck(Btn_type_EX type, bool checked)
{
    if (type == BTN_RECORD)
        m_pRecordMark->setVisible(checked);
}

void CVideoWidget::slot_resetWnd()
{
    m_pSubWidget->SetFunctionParam(0);
    m_pRecordMark->hide();
    m_pSubWidget->Label()->SetMessage(QString());
    m_pSubWidget->Label()->update();
    m_strTitle.clear();
    m_strTitle2.clear();
    // ShowCaption reads only m_strCaption, so clearing just the two parts would leave the old
    // title showing.
    m_strCaption.clear();
    ShowCaption();
    m_strSpeed.clear();
}

// The two title parts arrive separately, in either order, and each one rebuilds the caption:
// "Gate" and then " 2" give "Gate 2", with no separator added. A text message goes to the label
// and leaves the caption alone.
void CVideoWidget::slot_wndMesInfo(WndMessage_type type, int, QString text)
{
    switch (type)
    {
    case WND_MSG_TITLE:
        m_strTitle = text;
        break;
    case WND_MSG_TITLE2:
        m_strTitle2 = text;
        break;
    case WND_MSG_TEXT:
        m_pSubWidget->Label()->SetMessage(text);
        return;
    default:
        return;
    }
    m_strCaption = m_strTitle + m_strTitle2;
    ShowCaption();
}

void CVideoWidget::ShowCaption()
{
    // The title names a device and channel as stored: elided to the room as the label shows it (one
    // line, whatever the name holds), and whole in the tool tip.
    const QString caption = ShownText::Line(m_strCaption);
    const int room = m_pTitleLabel->contentsRect().width();
    m_pTitleLabel->setText(m_pTitleLabel->fontMetrics().elidedText(caption, Qt::ElideRight, room));
    m_pTitleLabel->setToolTip(ShownToolTip(caption));
}

bool CVideoWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pTitleLabel && event->type() == QEvent::Resize)
        ShowCaption();
    // Handing the event on to the base lets the label process the resize itself.
    return QFrame::eventFilter(watched, event);
}

bool CVideoWidget::RecordMarkShown() const
{
    // isHidden tells whether the mark itself was hidden; isVisible would also be false while the
    // pane's window is not shown.
    return !m_pRecordMark->isHidden();
}
