#include "ui/mainwindow/TipsDlg.h"

#include "app/AppLog.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/mainwindow/UiSeams.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

TipsDlg::TipsDlg(QWidget* parent) : CTitleDialog(parent)
{
    setMinimumSize(425, 180 + 23);
    setMaximumSize(525, 180 + 23);
    m_widget = new QWidget;
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setFixedSize(425, 180);
    m_lbPic = new QLabel(m_widget);
    m_lbPic->setObjectName(QStringLiteral("m_lbPic"));
    m_lbPic->setGeometry(20, 20, 91, 91);
    m_lbPic->setAlignment(Qt::AlignCenter);
    m_Tips = new QLabel(m_widget);
    m_Tips->setObjectName(QStringLiteral("m_Tips"));
    m_Tips->setGeometry(120, 20, 291, 91);
    m_Tips->setWordWrap(true);
    auto* layoutWidget = new QWidget(m_widget);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(220, 110, 171, 36);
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
