// The pages the main window builds and wires: the page factories, the rights that hide a page, and
// the broadcast connections of the pages that exist.
#include "ui/mainwindow/CMainWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "panegrid/CTessel.h"

#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace
{
std::array<CMainWidget::PageFactory, CMainWidget::PageKindCount>& Factories()
{
    static std::array<CMainWidget::PageFactory, CMainWidget::PageKindCount> factories;
    return factories;
}

// Until a page's subsystem registers it, its tab shows this: an empty page with its name.
QWidget* EmptyPage(CMainWidget* parent, const QString& name)
{
    auto* page = new QFrame(parent);
    page->setObjectName(QStringLiteral("EmptyPage"));
    page->setStyleSheet(QStringLiteral("QFrame#EmptyPage{background-color:#14181c;}"
                                       "QLabel{color:#56606a;font-size:16px;}"));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(name, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

} // namespace

void CMainWidget::RegisterPageFactory(PageKind kind, PageFactory factory)
{
    if (kind >= 0 && kind < PageKindCount)
    {
        Factories()[kind] = std::move(factory);
    }
}

bool CMainWidget::HasPageFactory(PageKind kind)
{
    return kind >= 0 && kind < PageKindCount && Factories()[kind];
}

void CMainWidget::ConnectIfPresent(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (!sender || !receiver)
    {
        return;
    }
    // slot is given as SLOT(...) / SIGNAL(...): the first character says which. A page still
    // missing (a placeholder frame) lacks the signal: nothing is connected and nothing is warned.
    const QByteArray normalizedSlot = QMetaObject::normalizedSignature(slot + 1);
    const QByteArray normalizedSignal = QMetaObject::normalizedSignature(signal + 1);
    if (receiver->metaObject()->indexOfMethod(normalizedSlot.constData()) < 0 ||
        sender->metaObject()->indexOfSignal(normalizedSignal.constData()) < 0)
    {
        return;
    }
    // Unique: pages are connected each time they are shown.
    QObject::connect(sender, signal, receiver, slot, Qt::UniqueConnection);
}

bool CMainWidget::InvokeOnPage(QWidget* page, const char* member, QGenericArgument a, QGenericArgument b)
{
    if (!page)
    {
        return false;
    }
    return QMetaObject::invokeMethod(page, member, Qt::DirectConnection, a, b);
}

// The pages that exist are wired to the broadcast signals they listen to; a page that does not
// offer a slot is left out.
void CMainWidget::ConnectPages()
{
    QWidget* notice = m_pages[PageAlarmNotice];
    ConnectIfPresent(this, SIGNAL(sig_AddDevice(long)), notice, SLOT(slot_addDevice(long)));
    ConnectIfPresent(this, SIGNAL(sig_DelDevice(long, long)), notice, SLOT(slot_delDevice(long, long)));
    ConnectIfPresent(this, SIGNAL(sig_UpdateDevice(long)), notice, SLOT(slot_UpDateDevice(long)));
    ConnectIfPresent(this, SIGNAL(sig_InsertAlarmInfo(long)), notice, SLOT(slot_InsertOneAlarmToTalbe(long)));
    ConnectIfPresent(this, SIGNAL(sig_InsertOperateInfo(long, QString)), notice,
                     SLOT(slot_InsertOneSysInfo(long, QString)));
    QWidget* bar = m_pages[PageNoticeBar];
    ConnectIfPresent(this, SIGNAL(sig_InsertAlarmInfo(long)), bar, SLOT(slot_InsertOneAlarmToTalbe(long)));
    ConnectIfPresent(this, SIGNAL(sig_InsertOperateInfo(long, QString)), bar,
                     SLOT(slot_InsertOneOperatetoTalbe(long, QString)));
    if (bar && bar->metaObject()->indexOfSignal("sig_mousePress()") >= 0)
    {
        connect(bar, SIGNAL(sig_mousePress()), this, SLOT(slot_ShowAllInfoDlg()));
    }
    QWidget* emap = m_pages[PageEMap];
    ConnectIfPresent(this, SIGNAL(sig_DelDevice(long, long)), emap, SLOT(slot_DelDevice(long, long)));
    ConnectIfPresent(this, SIGNAL(sig_DelGroupOrg(long)), emap, SLOT(slot_DelGroupOrg(long)));
    QWidget* alarmVideo = m_pages[PageAlarmVideo];
    ConnectIfPresent(this, SIGNAL(sig_resetAlarmWnd(int)), alarmVideo, SLOT(slot_resetWnd(int)));
    ConnectIfPresent(this, SIGNAL(sig_SetWndTitle(int, int, QString)), alarmVideo,
                     SLOT(slot_SetWindTitle(int, int, QString)));
    ConnectIfPresent(this, SIGNAL(sig_SetWndMessage(int, int, QString)), alarmVideo,
                     SLOT(slot_SetMessage(int, int, QString)));
    QWidget* playback = m_pages[PagePlayback];
    ConnectIfPresent(this, SIGNAL(sig_UpdateDevice(long)), playback, SLOT(slot_UpDateDevice(long)));
    ConnectIfPresent(this, SIGNAL(sig_insertDeviceToPlaybackDlg(long, int)), playback,
                     SLOT(slot_InsertDev(long, int)));
    ConnectIfPresent(this, SIGNAL(sig_delGroupDevFromPlaybackDlg(long, long, int)), playback,
                     SLOT(slot_DelGroupDev(long, long, int)));
    ConnectIfPresent(this, SIGNAL(sig_EditGroupDevFromPlaybackDlg(long, int)), playback,
                     SLOT(slot_EditGroup(long, int)));
    if (playback && playback->metaObject()->indexOfSignal("sig_changeMainPage(int)") >= 0)
    {
        connect(playback, SIGNAL(sig_changeMainPage(int)), this, SLOT(slot_ChangePage(int)));
    }
}

void CMainWidget::ApplyRights()
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (data->IsAdmin())
    {
        return;
    }
    tabpage_PersonnelManage->setVisible(false);
    tabpage_PlayBack->setVisible(MayOpen(PagePlayback));
    tabpage_DevManage->setVisible(MayOpen(PageDevManage));
    tabpage_BusinessManage->setVisible(MayOpen(PageBusiness));
}

// The tabs hide what a user may not open; the page slots ask again, so that no other road (a
// page change request, a signal) opens it either.
bool CMainWidget::MayOpen(PageKind kind) const
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (data->IsAdmin())
    {
        return true;
    }
    switch (kind)
    {
    case PagePersonnel:
        return false;
    case PagePlayback:
        return data->HasRight(RIGHT_PLAYBACK);
    case PageDevManage:
    case PageRemoteCfg:
        return data->HasRight(RIGHT_DEVICE_MANAGE);
    case PageBusiness:
        return data->HasRight(RIGHT_MONITOR_PLAN) || data->HasRight(RIGHT_BACKUP) ||
               data->HasRight(RIGHT_ALARM_LINK) || data->HasRight(RIGHT_EMAP);
    default:
        return true;
    }
}

QWidget* CMainWidget::EnsurePage(PageKind kind)
{
    if (m_pages[kind])
    {
        return m_pages[kind];
    }
    QWidget* page = nullptr;
    if (const PageFactory& factory = Factories()[kind])
    {
        page = factory(this);
    }
    if (!page)
    {
        switch (kind)
        {
        case PageDisplay:
        {
            // The pane grid itself until the live view brings its page.
            CTessel::SetLanguageFile(CInitLanguage::GetInstance()->GetLanguageFile());
            auto* grid = new CTessel(this, WND_TYPE_LIVE, CAppContext::kLivePaneCount);
            connect(grid, &CTessel::sig_wndNumberChanged, this,
                    [](int count) { CAppContext::GetInstance()->m_panesPerPage.store(count); });
            grid->SetShowWndNo(4);
            CAppContext::GetInstance()->m_panesPerPage.store(grid->PanesPerPage());
            page = grid;
            break;
        }
        case PageMonitorOption:
            page = EmptyPage(this, QString());
            break;
        case PagePersonnel:
            page = EmptyPage(this, Tr(QStringLiteral("Tab.UserManage")));
            break;
        case PageDevManage:
            page = EmptyPage(this, Tr(QStringLiteral("Tab.DeviceManage")));
            break;
        case PageBusiness:
            page = EmptyPage(this, Tr(QStringLiteral("Tab.Business")));
            break;
        case PageSystem:
            page = EmptyPage(this, Tr(QStringLiteral("Tab.SystemManage")));
            break;
        case PageRemoteCfg:
            page = EmptyPage(this, QString());
            break;
        default:
            return nullptr; // windows that are not built yet
        }
    }
    page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("Page%1").arg(int(kind))
                                                     : page->objectName());
    m_pages[kind] = page;
    return page;
}
