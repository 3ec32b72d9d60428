// The frame of the main window: the key menu (log out, change password, lock), the version box,
// full screen, minimise and maximise, the title bar's events and the toast.
#include "ui/mainwindow/CMainWidget.h"

#include "GetCPURate.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/CTipMessageWidget.h"
#include "ui/mainwindow/ChangePW.h"
#include "ui/mainwindow/LockDlg.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/VersionDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

void CMainWidget::slot_KeyBtnClick()
{
    QMenu menu(this);
    m_KeyMenu->setMenu(&menu);
    QAction* logout = menu.addAction(Tr(QStringLiteral("LoginOut")));
    logout->setData(MENU_LOGOUT);
    if (CDataCenter::GetInstance()->IsAdmin())
    {
        QAction* change = menu.addAction(Tr(QStringLiteral("ChangePassWord")));
        change->setData(MENU_CHANGE_PASSWORD);
    }
    QAction* lock = menu.addAction(Tr(QStringLiteral("LockScreen")));
    lock->setData(MENU_LOCK_SCREEN);
    connect(&menu, &QMenu::triggered, this, &CMainWidget::slot_ButtonClick);
    menu.exec(QCursor::pos());
    m_KeyMenu->setMenu(nullptr);
}

void CMainWidget::slot_ButtonClick(QAction* action)
{
    if (!action)
    {
        return;
    }
    switch (action->data().toInt())
    {
    case MENU_LOGOUT:
    {
        if (UiSeams::Ask(QStringLiteral("Tip.Are you sure to Logout?"), QStringLiteral("System.Prompt"),
                         false) != 1)
        {
            break;
        }
        // Only a log-out that goes ahead turns automatic login off: the copy it starts must wait at
        // the login dialog, while a cancelled one leaves the operator's choice as it was.
        CDataCenter* data = CDataCenter::GetInstance();
        data->Settings().Basic.AutoLogin = false;
        if (!data->SaveConfig())
        {
            qCWarning(lcMain) << "automatic login could not be switched off in the settings";
        }
        on_closeBtn_clicked(true, false);
        break;
    }
    case MENU_CHANGE_PASSWORD:
        if (CDataCenter::GetInstance()->IsAdmin())
        {
            ChangePW dialog(nullptr);
            UiSeams::Exec(&dialog);
        }
        break;
    case MENU_LOCK_SCREEN:
    {
        LockDlg dialog(nullptr);
        UiSeams::Exec(&dialog);
        break;
    }
    default:
        break;
    }
}

namespace
{
// A line of the version box, or nothing when the file told no version of four numbers.
QString VersionLine(const QString& name, const QString& version)
{
    static const QRegularExpression fourNumbers(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    if (!fourNumbers.match(version).hasMatch())
    {
        return QString();
    }
    return QStringLiteral("%1\t%2\r\n").arg(name, version);
}

// The version a file carries in its name, as shared libraries and versioned programs are installed
// here: the name a program or the linker uses is a link to the file whose name ends in the version
// ("libConfigure.so" to "libConfigure.so.1.0.0.0", "Druvet" to "Druvet-1.0.0.0"). Missing numbers
// are 0; a file whose name carries no version gives nothing. Nothing of the file is run or loaded.
QString FileVersion(const QString& path)
{
    static const QRegularExpression versioned(QStringLiteral("(?:-|\\.so\\.)(\\d+(?:\\.\\d+){0,3})$"));
    const QString real = QFileInfo(path).canonicalFilePath();
    const QRegularExpressionMatch match = versioned.match(QFileInfo(real).fileName());
    if (real.isEmpty() || !match.hasMatch())
    {
        return QString();
    }
    QStringList numbers = match.captured(1).split(QLatin1Char('.'));
    while (numbers.size() < 4)
    {
        numbers << QStringLiteral("0");
    }
    return numbers.join(QLatin1Char('.'));
}
} // namespace

QString CMainWidget::VersionText()
{
    const QString druvet = m_backupClient.Program();
    const QString folder = QFileInfo(druvet).absolutePath();
    QString text = VersionLine(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                               QCoreApplication::applicationVersion());
    text += VersionLine(QStringLiteral("Druvet"), FileVersion(druvet));
    text +=
        VersionLine(QStringLiteral("Configure"), FileVersion(folder + QStringLiteral("/libConfigure.so")));
    text += QStringLiteral("\r\n\tQt %1").arg(QString::fromLatin1(qVersion()));
    return text;
}

void CMainWidget::ShowVersionInfo()
{
    VersionDlg dialog(nullptr);
    dialog.ShowVersion(VersionText());
}

// --- Window behaviour ----------------------------------------------------------------------

void CMainWidget::on_m_btnFullScreen_clicked(bool checked)
{
    SetFullScreen(checked);
}

void CMainWidget::SetFullScreen(bool on)
{
    setMouseTracking(on);
    topWiget->setHidden(on);
    maxBtn->setEnabled(!on);
    m_btnFullScreen->setChecked(on);
    if (on)
    {
        topWiget->installEventFilter(this);
        OptionWidget->installEventFilter(this);
        showFullScreen();
        m_bFullScreen = true;
        m_btnFullScreen->setText(Tr(QStringLiteral("Tab.ExitFullScreen")));
        OptionWidget->hide();
    }
    else
    {
        topWiget->removeEventFilter(this);
        OptionWidget->removeEventFilter(this);
        showNormal();
        m_bFullScreen = false;
        m_btnFullScreen->setText(Tr(QStringLiteral("Tab.FullScreen")));
        if (m_pCurCenterPage && m_pCurCenterPage == m_pages[PageDisplay])
        {
            OptionWidget->show();
        }
    }
}

void CMainWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bFullScreen)
    {
        const QPoint p = event->position().toPoint();
        if (p.y() <= 3)
        {
            topWiget->show();
        }
        const bool nearSide = m_optionOnRight ? p.x() >= width() - 3 : p.x() <= 3;
        if (nearSide)
        {
            OptionWidget->show();
        }
    }
    QFrame::mouseMoveEvent(event);
}

bool CMainWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave && (watched == topWiget || watched == OptionWidget) && m_bFullScreen)
    {
        static_cast<QWidget*>(watched)->hide();
    }
    else if (watched == m_topWidget && event->type() == QEvent::Resize)
    {
        sysButton->move(m_topWidget->width() - sysButton->width() - 1, 0);
    }
    else if (watched == statusBar && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    {
        if (m_pCpuRate)
        {
            m_pCpuRate->move(width() - m_pCpuRate->width(), height() - m_pCpuRate->height());
        }
    }
    else if (watched == TextLogoWidget && event->type() == QEvent::MouseButtonPress)
    {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && mouse->position().x() < 200 &&
            CAppContext::GetInstance()->OemType() == CAppContext::OEM_STANDARD)
        {
            ShowVersionInfo();
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool CMainWidget::event(QEvent* event)
{
    const bool done = QFrame::event(event);
    // The layout has just been brought up to date with what the pages need.
    if (event->type() == QEvent::LayoutRequest)
    {
        FitMinimumSize();
    }
    return done;
}

void CMainWidget::FitMinimumSize()
{
    // The form's minimum is set explicitly, so the layout never raises it by itself.
    QLayout* outer = layout();
    if (!outer)
    {
        return;
    }
    const QSize needed = outer->totalMinimumSize();
    QSize least(needed.width(), qMax(kFormHeight, needed.height()));
    // A window larger than the screen's free area would hide its system buttons, its full-screen
    // button or its notice bar.
    if (const QScreen* shownOn = screen())
    {
        least = least.boundedTo(shownOn->availableGeometry().size());
    }
    if (least != minimumSize())
    {
        // A smaller window grows to it.
        setMinimumSize(least);
    }
}

void CMainWidget::on_Minibtn_clicked()
{
    showMinimized();
}

void CMainWidget::on_maxBtn_clicked(bool checked)
{
    if (checked)
    {
        m_normalGeometry = geometry();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
        {
            setGeometry(screen->availableGeometry());
        }
    }
    else if (windowState() & Qt::WindowMaximized)
    {
        // Maximised by the window manager: restored the same way.
        showNormal();
    }
    else if (m_normalGeometry.isValid())
    {
        setGeometry(m_normalGeometry);
    }
}

void CMainWidget::changeEvent(QEvent* event)
{
    // A maximise or restore from the window manager (its title bar, keys or menu) rather than our
    // own button: the button shows the new state.
    if (event->type() == QEvent::WindowStateChange && maxBtn)
    {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowMaximized;
        const bool now = windowState() & Qt::WindowMaximized;
        if (was != now)
        {
            maxBtn->setChecked(now);
        }
    }
    QFrame::changeEvent(event);
}

void CMainWidget::slot_showTipMessage(QString text)
{
    auto* tip = new CTipMessageWidget(this);
    tip->SetMessage(text);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
    {
        const QRect area = screen->availableGeometry();
        tip->move(area.right() + 1, area.bottom() + 1);
    }
    tip->show();
}
