#include "ui/mainwindow/TipsDlg.h"

#include "app/AppLog.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/mainwindow/TipsText.h"
#include "ui/mainwindow/UiSeams.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{
constexpr int kTitleHeight = 23; // the title bar above the form
constexpr int kFormWidth = 425;
constexpr int kFormMaxWidth = 525;
constexpr int kFormHeight = 180;
constexpr int kTextLeft = 120;
constexpr int kTextTop = 20;
constexpr int kTextWidth = 291;
constexpr int kTextHeight = 91; // a text taller than this makes the box taller
constexpr int kMaxTextHeight = 400;
constexpr int kScreenMargin = 80; // the box stays this much shorter than the screen's free height
constexpr int kButtonsTop = 110;
} // namespace

TipsDlg::TipsDlg(QWidget* parent) : CTitleDialog(parent)
{
    setMinimumSize(kFormWidth, kFormHeight + kTitleHeight);
    setMaximumSize(kFormMaxWidth, kFormHeight + kTitleHeight);
    m_widget = new QWidget;
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setFixedSize(kFormWidth, kFormHeight);
    m_lbPic = new QLabel(m_widget);
    m_lbPic->setObjectName(QStringLiteral("m_lbPic"));
    m_lbPic->setGeometry(20, 20, 91, 91);
    m_lbPic->setAlignment(Qt::AlignCenter);
    m_tipsArea = new QScrollArea(m_widget);
    m_tipsArea->setObjectName(QStringLiteral("m_tipsArea"));
    m_tipsArea->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight);
    m_tipsArea->setFrameShape(QFrame::NoFrame);
    m_tipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tipsArea->setWidgetResizable(true);
    // The box's background shows through, as behind the bare label.
    m_tipsArea->setStyleSheet(QStringLiteral("QScrollArea#m_tipsArea, QScrollArea#m_tipsArea > QWidget > "
                                             "QWidget{background: transparent;}"));
    m_tipsArea->setFocusPolicy(Qt::NoFocus);
    m_Tips = new TipsText;
    m_Tips->setObjectName(QStringLiteral("m_Tips"));
    m_Tips->setWordWrap(true);
    m_tipsArea->setWidget(m_Tips);
    auto* layoutWidget = new QWidget(m_widget);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(220, kButtonsTop, 171, 36);
    m_buttons = layoutWidget;
    auto* buttons = new QHBoxLayout(layoutWidget);
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_OKBtn = new QToolButton(layoutWidget);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_OKBtn->setMinimumSize(81, 31);
    m_CancelBtn = new QToolButton(layoutWidget);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    m_CancelBtn->setMinimumSize(81, 31);
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    QWidget::setTabOrder(m_OKBtn, m_CancelBtn);
    retranslate();

    m_contentLayout->addWidget(m_widget);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    const QString style = CommonButtonStyle();
    m_CancelBtn->setStyleSheet(style);
    m_OKBtn->setStyleSheet(style);
    connect(m_OKBtn, &QToolButton::clicked, this, &TipsDlg::onOkClicked);
    connect(m_CancelBtn, &QToolButton::clicked, this, &TipsDlg::onCancelClicked);
}

void TipsDlg::retranslate()
{
    m_CancelBtn->setText(Tr(QStringLiteral("Cancel")));
    m_OKBtn->setText(Tr(QStringLiteral("OK")));
}

void TipsDlg::Prepare(const QString& text, const QString& title, bool hideCancel, int icon)
{
    QString iconPath;
    if (icon >= 0 && icon <= 2)
    {
        iconPath =
            CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"), QStringLiteral("Warning_tip"));
    }
    else if (icon == IconInformation)
    {
        iconPath =
            CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"), QStringLiteral("Info_tip"));
    }
    m_Tips->setWordWrap(true);
    m_Tips->setText(text);
    FitText();
    m_lbPic->setPixmap(iconPath.isEmpty() ? QPixmap() : QPixmap(iconPath));
    m_CancelBtn->setVisible(!hideCancel);
    if (!title.isEmpty())
    {
        setTitle(title);
    }
    m_OKBtn->setFocus();
}

int TipsDlg::ShowMessage(const QString& text, const QString& title, bool hideCancel, int icon)
{
    Prepare(text, title, hideCancel, icon);
    qCInfo(lcApp) << "tip shown:" << text;
    // The focus is set again once the box is up: a hidden window does not keep it.
    QMetaObject::invokeMethod(m_OKBtn, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    return exec() == QDialog::Accepted ? 1 : 0;
}

void TipsDlg::FitText()
{
    // The text's height at the place's width; past the bound, at the width the scroll bar leaves.
    const int wanted = m_Tips->heightForWidth(kTextWidth);
    int maxHeight = kMaxTextHeight;
    if (const QScreen* screen = this->screen())
    {
        maxHeight = qMin(maxHeight, screen->availableGeometry().height() - kFormHeight - kTitleHeight +
                                        kTextHeight - kScreenMargin);
    }
    const int height = qBound(kTextHeight, wanted, qMax(kTextHeight, maxHeight));
    const int extra = height - kTextHeight;
    m_tipsArea->resize(kTextWidth, height);
    m_buttons->move(m_buttons->x(), kButtonsTop + extra);
    m_widget->setFixedSize(kFormWidth, kFormHeight + extra);
    setMinimumSize(kFormWidth, kFormHeight + kTitleHeight + extra);
    setMaximumSize(kFormMaxWidth, kFormHeight + kTitleHeight + extra);
    m_tipsArea->verticalScrollBar()->setValue(0);
}

void TipsDlg::onOkClicked()
{
    accept();
}

void TipsDlg::onCancelClicked()
{
    reject();
}

void TipsDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape must never close the box: the operator answers it with a button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        if (focusWidget() == m_OKBtn)
        {
            onOkClicked();
        }
        else if (focusWidget() == m_CancelBtn)
        {
            onCancelClicked();
        }
    }
    event->accept();
}

void ShowPromptTip(const QString& textKey)
{
    UiSeams::Warn(textKey);
}
