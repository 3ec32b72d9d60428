#include "CTitleDialog.h"

#include "KitSkin.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QVBoxLayout>

CTitleDialog::CTitleDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CTitleDialog"));
    const QString background =
        KitSkin::confValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/POP_BKGround"));
    const QString border = KitSkin::borderColorText();
    setStyleSheet(QStringLiteral("QDialog#CTitleDialog{border: 1px solid %1;border-radius:1px;%2}")
                      .arg(border, background));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setAlignment(Qt::AlignTop);
    m_mainLayout->addWidget(&m_titleBar);
    auto* backgroundFrame = new QFrame(this);
    backgroundFrame->setObjectName(QStringLiteral("background"));
    backgroundFrame->setStyleSheet(
        QStringLiteral("QFrame#background{border: 1px solid %1;border-top:0px;border-bottom-left-radius:0px;"
                       "border-bottom-right-radius:0px;%2}")
            .arg(border, background));
    m_mainLayout->addWidget(backgroundFrame);

    m_contentLayout = new QVBoxLayout(backgroundFrame);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    auto* titleLayout = new QHBoxLayout(&m_titleBar);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(6, 1, 1, 2);
    m_titleBar.setFixedHeight(23);
    m_titleBar.setObjectName(QStringLiteral("titlebar"));
    m_titleBar.setStyleSheet(
        QStringLiteral(
            "QFrame#titlebar{border: 0px outset gray;border-bottom: 0px solid #cccccc;"
            "border-top-left-radius:0px;border-top-right-radius:0px;%1}"
            "QToolButton{border:0px;border-radius:3px;}QToolButton:hover{border:1px solid #cccccc;}")
            .arg(KitSkin::confValue(QStringLiteral("OEMStyle.conf"),
                                    QStringLiteral("/MultiView/TITLE_POPBKGround"))));

    m_btnClose.setFixedSize(21, 21);
    m_btnClose.setIcon(QIcon(KitSkin::iconPath(QStringLiteral("MainWnd"), QStringLiteral("close_gray"))));
    m_btnClose.setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(&m_titleLabel);
    titleLayout->addWidget(&m_btnClose);

    connect(&m_btnClose, &QToolButton::clicked, this, &CTitleDialog::slot_Closewindow);
    m_dragging = false;
}

CTitleDialog::~CTitleDialog() = default;

void CTitleDialog::setTitle(const QString& text)
{
    m_titleLabel.setText(text);
}

void CTitleDialog::setCloseVisible(bool visible)
{
    m_btnClose.setVisible(visible);
}

void CTitleDialog::closeWindow()
{
    hide();
}

void CTitleDialog::slot_Closewindow()
{
    closeWindow();
}

void CTitleDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->position().toPoint().y() < DragZoneHeight)
        m_dragging = true;
    m_pressPos = pos();
    m_pressCursor = event->globalPosition().toPoint();
}

void CTitleDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(m_pressPos + (event->globalPosition().toPoint() - m_pressCursor));
}

void CTitleDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
