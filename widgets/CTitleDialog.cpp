#include "CTitleDialog.h"

#include "KitSkin.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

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

bool CTitleDialog::event(QEvent* event)
{
    // The native window exists from the first show on, and may be made anew after a change of flags.
    if (event->type() == QEvent::Show)
    {
        QWindow* window = windowHandle();
        if (window && window != m_watchedWindow)
        {
            window->installEventFilter(this);
            m_watchedWindow = window;
        }
    }
    return QDialog::event(event);
}

bool CTitleDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Expose && m_watchedWindow->isExposed())
    {
        ConfirmPlace();
    }
    return QDialog::eventFilter(watched, event);
}

void CTitleDialog::ConfirmPlace()
{
    // A dialog is placed over its parent after its native window was made (at the origin) and
    // before it is mapped. Qt learns the new place from the X server's notice of that move, and
    // does not take the notice's coordinates but asks the server where the window stands when it
    // handles the notice. By then a reparenting window manager may have put the mapped window
    // into a frame of its own that it has not yet moved into place: the answer is the frame's
    // first place, the screen's origin. The manager then moves the frame to where the dialog
    // asked to be and owes it no notice, since from the dialog's side nothing moved; so Qt keeps
    // the origin for good, and every place it maps from the dialog to the screen (a combo box's
    // list, a menu, a tool tip) is off by the dialog's place. Asked to move the dialog where it
    // stands, the manager answers with a notice that carries the true place.
    QWindow* window = m_watchedWindow;
    if (windowState() == Qt::WindowNoState && window->position() != geometry().topLeft())
    {
        window->setPosition(geometry().topLeft());
    }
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
