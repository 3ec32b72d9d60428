// What a large site costs the operator: the login, from the start of the process to a main thread
// that waits for events, on generated sites of 0, 1,000, 10,000 and 30,000 devices and at the
// site's bound, each against the data store's own load of the same file; and at 30,000 devices
// what one device going online or offline, and adding or deleting one device, costs the interface
// thread; and, with every device online, what each page, window and dialog that lists the site costs
// to open from the live view, to open again and to close (three runs each), four keys typed in the
// live tree's search box (its groups closed, then open) and in a plan tree's, the users page with
// 2,000 operators opened and wheeled 100 steps, and the resident memory once each was opened.
// A site: 100 device groups under one root (and four video groups beside them), devices of 4 to 32
// channels (18 on average; a tenth by serial number, a twentieth by cloud ID, the rest by address),
// one video-group entry for every 25th device. The bound's site has its own device count and a
// total of channels spread as evenly as the count allows (by default 100,000 devices and the
// 1,000,000 channels a device tree may hold, 10 per device).
// Every measurement is a process of its own: this program forked and started again in a child
// mode, so that the peak resident memory the kernel reports for the child (wait4) is that road's
// alone. The road runs as the program does (language, style sheet, store, every page registered,
// main window with its live and settings pages, shown, preview loaded) offscreen and without
// device plugins, so no device is reached. "Waiting" means the event loop went to sleep with no
// posted work and the main thread then used at most kQuietCpuMs of CPU in kQuietMs (an animation's
// ticks are not work); the time is that of the moment it went to sleep. A step at 30,000 devices
// is timed from its start on the main thread to the next waiting; its goal is checked on the worst
// main-thread CPU of five.
// Run it on two cores: taskset -c 0,1 bench_site
// Usage: bench_site [--sizes 0,1000,10000,30000] [--bound-devices N] [--bound-channels C]
//                   [--cap seconds] [--no-bound] [--no-ops] [--ops-devices N]
//                   [--no-pages] [--pages-devices N] [--users N] [--only-pages]
//        bench_site --write-site <folder> <devices>   (a user tree to run "--child login" under perf)
#include "app/AllPages.h"
#include "app/CAppContext.h"
#include "bench/common/ClientLook.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "media/MediaModules.h"
#include "tests/common/FixtureTree.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/LiveViewPages.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/plans/CMonitorPlanWidget.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/settings/SettingsPages.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CMyToolBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWheelEvent>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kGroups = 100;
constexpr int kVideoGroups = 4;
constexpr int kFirstGroupId = 1; // the root is 0
constexpr int kFirstDeviceId = 1000;
constexpr int kVideoEvery = 25;
constexpr int kQuietMs = 100;
constexpr int kQuietCpuMs = 5; // of the main thread within kQuietMs
constexpr int kResultFd = 3;   // where a child writes its figures
constexpr int kOpsRepeats = 5;
constexpr int kPageRuns = 3;

// ---- Clocks ---------------------------------------------------------------------------------

qint64 NowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 ThreadCpuNs()
{
    return NowNs(CLOCK_THREAD_CPUTIME_ID);
}

// ---- The generated site ---------------------------------------------------------------------

// A fixed sequence, so that every run and every child reads the same site.
struct Lcg
{
    quint64 state;
    quint32 Next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    }
};

struct SiteShape
{
    int devices = 0;
    qint64 channels = 0; // > 0: that total spread over the devices; else 4 to 32 each
};

// Channels of device d: 4 to 32 (18 on average), or the share of a fixed total.
int ChannelsOf(const SiteShape& shape, int d, Lcg& rng)
{
    if (shape.channels <= 0)
        return 4 + int(rng.Next() % 29);
    const qint64 before = shape.channels * d / shape.devices;
    const qint64 upTo = shape.channels * (d + 1) / shape.devices;
    return int(upTo - before);
}

QByteArray DeviceLine(int id, int d, int channels, int group)
{
    const QByteArray n = QByteArray::number(d);
    const int fac = d % 3 == 0 ? 1 : d % 3 == 1 ? 3 : 4;
    const bool recorder = d % 2 == 0;
    QByteArray loginType = "0";
    QByteArray mac = "00:16:" + QByteArray::number(0x10 + d / 16777216 % 0xE0, 16) + ":" +
                     QByteArray::number(d / 65536 % 256 + 256, 16).right(2) + ":" +
                     QByteArray::number(d / 256 % 256 + 256, 16).right(2) + ":" +
                     QByteArray::number(d % 256 + 256, 16).right(2);
    // Loopback addresses: whatever runs this site, nothing leaves the machine.
    QByteArray address = "127." + QByteArray::number(1 + d / 65536 % 250) + "." +
                         QByteArray::number(d / 256 % 256) + "." + QByteArray::number(d % 256);
    if (d % 20 == 7)
    {
        loginType = "3"; // cloud ID: the ID stands in the address field
        address = "VC" + QByteArray::number(100000000000LL + d);
        mac.clear();
    }
    else if (d % 10 == 3)
    {
        loginType = "2"; // serial number: kept in the MAC field
        mac = "SN" + QByteArray::number(700000000LL + d);
        address.clear();
    }
    return "<Device ID=\"" + QByteArray::number(id) + "\" bIp=\"" + loginType + "\" MAC=\"" + mac +
           "\" DevName=\"Site device " + n + "\" Adress=\"" + address +
           "\" Port=\"8000\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"" +
           QByteArray::number(channels) + "\" DigitChannel=\"" + QByteArray::number(recorder ? 0 : channels) +
           "\" AlarmChannel=\"4\" DevFac=\"" + QByteArray::number(fac) + "\" DevType=\"" +
           QByteArray(recorder ? "1" : "4") + "\" OrgID=\"" + QByteArray::number(group) + "\" />\n";
}

// The site's data.xml; its channels in `channelsOut`.
bool WriteSiteFile(const QString& path, const SiteShape& shape, qint64& channelsOut)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    Lcg rng{quint64(shape.devices) * 7919 + 17};
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
                      QByteArray::number(kFirstDeviceId + shape.devices + 1) +
                      "\" />\n<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\">\n";
    for (int g = 0; g < kGroups + kVideoGroups; ++g)
    {
        const bool video = g >= kGroups;
        text += "  <Org ID=\"" + QByteArray::number(kFirstGroupId + g) + "\" OrgID=\"0\" OrgName=\"" +
                (video ? "Video group " : "Group ") + QByteArray::number(g) + "\" OrgType=\"" +
                (video ? "1" : "0") + "\" />\n";
    }
    text += "</Org>\n</OrgInfo>\n<DeviceInfo>\n";
    channelsOut = 0;
    for (int d = 0; d < shape.devices; ++d)
    {
        const int channels = ChannelsOf(shape, d, rng);
        channelsOut += channels;
        text += DeviceLine(kFirstDeviceId + d, d, channels, kFirstGroupId + d % kGroups);
        if (text.size() > (8 << 20))
        {
            if (file.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    text += "</DeviceInfo>\n<VideoChannelInfo>\n";
    for (int d = 0; d < shape.devices; d += kVideoEvery)
        text += "<Video ID=\"" + QByteArray::number(kFirstDeviceId + d) + "\" ChannelNo=\"0\" OrgID=\"" +
                QByteArray::number(kFirstGroupId + kGroups + d / kVideoEvery % kVideoGroups) + "\" />\n";
    text += "</VideoChannelInfo>\n";
    return file.write(text) == text.size();
}

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// `count` operators beside the administrator, each with eight of the site's devices.
bool WriteOperators(const QString& users, int count, int devices)
{
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo>\n<GlobalID ID=\"" +
                      QByteArray::number(count + 2) + "\" />\n<User UserID=\"1\" UserName=\"admin\" />\n";
    for (int i = 0; i < count; ++i)
    {
        const QByteArray name = "operator" + QByteArray::number(i);
        const QByteArray id = QByteArray::number(i + 2);
        list += "<User UserID=\"" + id + "\" UserName=\"" + name + "\" />\n";
        const QString folder = users + QLatin1Char('/') + QString::fromLatin1(name);
        QByteArray owned =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"1\" />\n<DeviceInfo>\n";
        for (int d = 0; d < 8 && devices > 0; ++d)
            owned +=
                "<Device ID=\"" + QByteArray::number(kFirstDeviceId + (i * 7 + d * 13) % devices) + "\" />\n";
        owned += "</DeviceInfo>\n";
        const QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"" + name +
                                "\" PicturePath=\"\" UserPhone=\"555-" + id +
                                "\" UserPassword=\"\" UserID=\"" + id +
                                "\" UserType=\"0\" UserPower=\"207\" />\n";
        if (!QDir().mkpath(folder) || !WriteText(folder + QStringLiteral("/userinfo.xml"), info) ||
            !WriteText(folder + QStringLiteral("/data.xml"), owned))
            return false;
    }
    list += "</Userinfo>\n";
    return WriteText(users + QStringLiteral("/admin/userlist.xml"), list);
}

// The demo's user tree (administrator "admin", password "admin") with the site's data.xml and
// nothing that names the demo's devices, and `operators` users beside the administrator.
bool WriteUserTree(const QString& users, const SiteShape& shape, qint64& channels, int operators = 0)
{
    if (!FixtureTree::CopyTree(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User"), users))
        return false;
    const QString admin = users + QStringLiteral("/admin");
    QFile::remove(admin + QStringLiteral("/alarmlink.xml"));
    QFile::remove(admin + QStringLiteral("/preview.xml"));
    if (operators > 0 && !WriteOperators(users, operators, shape.devices))
        return false;
    return WriteSiteFile(admin + QStringLiteral("/data.xml"), shape, channels);
}

// ---- The child side ---------------------------------------------------------------------------

void Report(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(kResultFd, text.data(), text.size());
}

std::string Figure(const char* key, double value)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %.6f", key, value);
    return buf;
}

// Tells when the main thread waits: its event loop went to sleep with nothing posted (the
// dispatcher's aboutToBlock) and, for kQuietMs from then on, the thread used at most kQuietCpuMs of
// CPU. An animation's ticks (a short timer that wakes the loop and does next to nothing) do not
// count as work; a watcher thread reads the main thread's CPU clock.
class IdleWatch
{
public:
    using Reached = std::function<void(qint64 sleptAtNs, qint64 cpuAtSleepNs)>;

    IdleWatch()
    {
        pthread_getcpuclockid(pthread_self(), &m_mainClock);
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
            [this]
            {
                m_cpuAtSleep.store(ThreadCpuNs());
                m_sleptAt.store(NowNs());
            },
            Qt::DirectConnection);
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [this] { m_sleptAt.store(0); },
            Qt::DirectConnection);
        m_thread = std::thread([this] { Watch(); });
        m_thread.detach(); // the child leaves with _exit
    }

    // Calls `reached` (on the watcher thread) at the first waiting that began after `notBefore`.
    void Arm(qint64 notBefore, Reached reached)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notBefore = notBefore;
        m_reached = std::move(reached);
    }

private:
    void Watch()
    {
        qint64 since = 0; // the sleep a waiting may have begun with, and the CPU clock then
        qint64 cpuSince = 0;
        for (;;)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const qint64 now = NowNs();
            const qint64 cpuNow = NowNs(m_mainClock);
            if (since != 0 && cpuNow - cpuSince > qint64(kQuietCpuMs) * 1000000)
                since = 0; // it worked: wait for its next sleep
            if (since == 0)
            {
                const qint64 slept = m_sleptAt.load();
                const qint64 cpu = m_cpuAtSleep.load();
                if (slept == 0 || m_sleptAt.load() != slept)
                    continue;
                since = slept;
                cpuSince = cpu;
            }
            if (now - since < qint64(kQuietMs) * 1000000)
                continue;
            Reached reached;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_reached || since < m_notBefore)
                {
                    since = 0;
                    continue;
                }
                reached = std::move(m_reached);
                m_reached = nullptr;
            }
            reached(since, cpuSince);
            since = 0;
        }
    }

    clockid_t m_mainClock = CLOCK_THREAD_CPUTIME_ID;
    std::atomic<qint64> m_sleptAt{0};
    std::atomic<qint64> m_cpuAtSleep{0};
    std::mutex m_mutex;
    qint64 m_notBefore = 0;
    Reached m_reached;
    std::thread m_thread;
};

// The program's road from its start to the main window with the preview loaded.
bool StartClient(QApplication& app, const QString& users, std::unique_ptr<CMainWidget>& main)
{
    CInitLanguage::GetInstance()->Init(QStringLiteral(VISTREL_RUN_DIR "/bin"));
    CInitLanguage::GetInstance()->LoadLanguage(users + QStringLiteral("/Config.ini"));
    ApplyClientLook(app);
    CAppContext::GetInstance();
    // Nothing waits on a box: a box asked for is counted and answered.
    static int boxes = 0;
    UiSeams::SetAskHook([](const UiSeams::Question&) { return ++boxes, 1; });
    UiSeams::SetExecHook([](QDialog*) { return ++boxes, 0; });

    const qint64 loginAt = NowNs();
    CDataCenter* data = CDataCenter::GetInstance();
    data->SetUserRoot(users);
    if (data->CheckLogin(QStringLiteral("admin"), QStringLiteral("admin")) != 0 ||
        !data->SetCurrentUser(QStringLiteral("admin")))
        return false;
    data->LoadAll();
    Report(Figure("store_loaded_s", double(NowNs() - loginAt) / 1e9));
    data->Settings().Storage.HandleRecordPath = users + QStringLiteral("/records");
    data->Settings().Storage.PicturePath = users + QStringLiteral("/pictures");

    RegisterMediaModules();
    RegisterAllPages();
    CMainWidget::Options options;
    options.loadPlugins = false; // no device is reached: the road is the client's own
    options.startBackup = false;
    options.storageIndex = false;
    main = std::make_unique<CMainWidget>(nullptr, options);
    LiveViewPages::Attach(main.get());
    SettingsPages::Attach(main.get());
    main->show();
    main->LoadPreview();
    Report(Figure("window_built_s", double(NowNs() - loginAt) / 1e9));
    Report(Figure("boxes", boxes));
    return true;
}

DEVICE_INFO NewSiteDevice(int d)
{
    DEVICE_INFO dev;
    CopyTextField(dev.DevName, QStringLiteral("Added device %1").arg(d));
    CopyTextField(dev.Adress, QStringLiteral("127.253.%1.%2").arg(d / 256 % 256).arg(d % 256));
    CopyTextField(dev.MAC, QStringLiteral("00:17:00:00:%1:%2")
                               .arg(d / 256 % 256, 2, 16, QLatin1Char('0'))
                               .arg(d % 256, 2, 16, QLatin1Char('0')));
    CopyTextField(dev.UserName, QStringLiteral("admin"));
    CopyTextField(dev.PassWord, QStringLiteral("admin"));
    dev.Port = 8000;
    dev.TotalChannel = 18;
    dev.AlarmChannel = 4;
    dev.DevFac = 1;
    dev.DevType = 1;
    dev.OrgID = kFirstGroupId + d % kGroups;
    return dev;
}

// The state change the login module makes and posts to the interface for a device that came
// online (status 2, its login handle) or dropped off (status 3).
void PostDeviceState(qint32 id, bool online)
{
    CDataCenter* data = CDataCenter::GetInstance();
    const qint32 handle = 500000 + id;
    if (DEVICE_INFO* dev = data->GetDevice(id))
    {
        data->WriteDevice(dev, [&](DEVICE_INFO& d) { d.LoginHandle = online ? handle : d.LoginHandle; });
        dev->Release();
    }
    data->SetDeviceStatus(id, online ? 2 : 3);
    AppMessage msg;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nCode = UI_DEVICE_STATE;
    msg.nDeviceId = id;
    msg.nParam7 = handle;
    CAppContext::GetInstance()->PostMessage(msg);
}

// The steps measured once the client waits: each runs on the main thread, then the loop is
// watched until it sleeps again.
struct Step
{
    std::string name; // empty: a move between measured steps, not reported
    std::function<void()> run;
};

std::vector<Step> OpsSteps(CMainWidget* main, int devices)
{
    std::vector<Step> steps;
    static std::vector<qint32> added;
    for (int r = 0; r < kOpsRepeats; ++r)
    {
        const qint32 id = kFirstDeviceId + (devices / 2 + r * 977) % std::max(1, devices);
        steps.push_back({"online", [id] { PostDeviceState(id, true); }});
        steps.push_back({"offline", [id] { PostDeviceState(id, false); }});
    }
    for (int r = 0; r < kOpsRepeats; ++r)
    {
        steps.push_back({"add", [main, r]
                         {
                             DEVICE_INFO dev = NewSiteDevice(r);
                             main->AddDevice(dev);
                             const QList<qint32> ids = CDataCenter::GetInstance()->DeviceIds();
                             added.push_back(ids.isEmpty() ? 0 : ids.last());
                         }});
        steps.push_back({"delete", [main]
                         {
                             if (added.empty())
                                 return;
                             DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(added.back());
                             added.pop_back();
                             if (!dev)
                                 return;
                             const DEVICE_INFO copy(*dev);
                             dev->Release();
                             main->DelDevice(copy);
                         }});
    }
    return steps;
}

// ---- Pages at a large site ---------------------------------------------------------------------

// The dialog a step holds open in its own loop, for the next step to close.
QPointer<QDialog> g_heldDialog;
bool g_holdDialogs = false;

double ResidentMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

CBusManagePage* BusinessPage(CMainWidget* main)
{
    return qobject_cast<CBusManagePage*>(main->Page(CMainWidget::PageBusiness));
}

// The business page's tool-box item of a section.
void OpenSection(CMainWidget* main, int kind)
{
    main->slot_ChangePage(4);
    CBusManagePage* page = BusinessPage(main);
    if (!page)
        return;
    for (auto it = page->SectionMap().cbegin(); it != page->SectionMap().cend(); ++it)
        if (it.value() == kind)
        {
            page->ToolBox()->setCurrentItem(it.key());
            return;
        }
}

CPlayBackDlg* Playback(CMainWidget* main)
{
    return qobject_cast<CPlayBackDlg*>(main->Page(CMainWidget::PagePlayback));
}

CMyFilterTreeView* LiveTreeView(CMainWidget* main)
{
    auto* option = qobject_cast<CRTMonitorOption*>(main->Page(CMainWidget::PageMonitorOption));
    return option && option->deviceTree() ? option->deviceTree()->view() : nullptr;
}

CMyFilterTreeView* PlanTreeView(CMainWidget* main)
{
    CBusManagePage* page = BusinessPage(main);
    return page && page->PlanEditor() ? page->PlanEditor()->treeView : nullptr;
}

// One key typed into a tree's search box, or Backspace when `key` is empty.
void TypeKey(CMyFilterTreeView* view, const QString& key)
{
    if (!view)
        return;
    QLineEdit* edit = view->searchEdit();
    if (key.isEmpty())
        edit->backspace();
    else
        edit->insert(key);
}

// Every group row of a tree expanded, as by an operator who opened them all (devices stay closed).
void ExpandGroups(CMyFilterTreeView* view)
{
    if (!view)
        return;
    QAbstractItemModel* model = view->model();
    std::vector<QModelIndex> parents{QModelIndex()};
    while (!parents.empty())
    {
        const QModelIndex parent = parents.back();
        parents.pop_back();
        for (int r = 0; r < model->rowCount(parent); ++r)
        {
            const QModelIndex index = model->index(r, 0, parent);
            const Tree_Item_Node* node = NodeOf(index);
            if (node && (node->Type == NODE_GROUP || node->Type == NODE_VIDEO_GROUP))
            {
                view->expand(index);
                parents.push_back(index);
            }
        }
    }
}

// What the operator opens, each from the live view: "<what> open", "<what> again" (the second
// time) and "<what> close" (back to the live view). Then keys in the search boxes of the live
// tree (with its groups closed, then open) and the monitoring-plan tree.
std::vector<Step> PagesSteps(CMainWidget* main)
{
    std::vector<Step> steps;
    // Every device online first, as the login module reports it: the pages that list online
    // devices (playback) then list the whole site, and every device of the live tree has channels.
    steps.push_back({"", []
                     {
                         for (qint32 id : CDataCenter::GetInstance()->DeviceIds())
                             PostDeviceState(id, true);
                     }});
    auto live = [main] { main->slot_ChangePage(0); };
    struct Opening
    {
        const char* name;
        std::function<void()> open;
        std::function<void()> close;
    };
    const std::vector<Opening> openings = {
        {"devices", [main] { main->slot_ChangePage(3); }, live},
        {"users", [main] { main->slot_ChangePage(2); }, live},
        {"playback", [main] { main->slot_ChangePage(1); },
         [main]
         {
             if (CPlayBackDlg* dlg = Playback(main))
                 dlg->on_closeBtn_clicked();
         }},
        {"playback-local",
         [main]
         {
             main->slot_ChangePage(1);
             if (CPlayBackDlg* dlg = Playback(main))
                 dlg->findChild<CMyToolBox*>()->setCurrentItem(1);
         },
         [main]
         {
             if (CPlayBackDlg* dlg = Playback(main))
             {
                 dlg->findChild<CMyToolBox*>()->setCurrentItem(0);
                 dlg->on_closeBtn_clicked();
             }
         }},
        {"playback-site",
         [main]
         {
             main->slot_ChangePage(1);
             CPlayBackDlg* dlg = Playback(main);
             QTreeWidget* tree =
                 dlg && dlg->DeviceRecordPanel() ? dlg->DeviceRecordPanel()->m_deviceTree : nullptr;
             if (tree && tree->topLevelItemCount() > 0)
                 tree->topLevelItem(0)->setExpanded(true);
         },
         [main]
         {
             CPlayBackDlg* dlg = Playback(main);
             QTreeWidget* tree =
                 dlg && dlg->DeviceRecordPanel() ? dlg->DeviceRecordPanel()->m_deviceTree : nullptr;
             if (tree && tree->topLevelItemCount() > 0)
                 tree->topLevelItem(0)->setExpanded(false);
             if (dlg)
                 dlg->on_closeBtn_clicked();
         }},
        {"storage-plan", [main] { OpenSection(main, CBusManagePage::SectionStorage); }, live},
        {"monitoring-plans", [main] { OpenSection(main, CBusManagePage::SectionTourPlan); }, live},
        {"tv-wall", [main] { OpenSection(main, CBusManagePage::SectionTVWall); }, live},
        {"emap-editor", [main] { OpenSection(main, CBusManagePage::SectionEMap); }, live},
        {"alarm-linkage", [main] { OpenSection(main, CBusManagePage::SectionAlarmLink); }, live},
        {"add-source",
         [main]
         {
             OpenSection(main, CBusManagePage::SectionAlarmLink);
             CBusManagePage* page = BusinessPage(main);
             if (auto* list = page ? qobject_cast<CAlarmSourceList*>(
                                         page->SectionPanel(CBusManagePage::SectionAlarmLink))
                                   : nullptr)
             {
                 g_holdDialogs = true;
                 list->newItem(); // returns once the next step closes the dialog
                 g_holdDialogs = false;
             }
         },
         []
         {
             if (g_heldDialog)
                 g_heldDialog->reject();
         }},
        {"emap-viewer", [main] { main->slot_ShowEmap(); },
         [main]
         {
             if (QWidget* emap = main->Page(CMainWidget::PageEMap))
                 emap->hide();
         }},
    };
    // BENCH_SITE_ONLY=<name>,<name>: those openings alone (for a profiler on "--child pages").
    const QStringList only =
        qEnvironmentVariable("BENCH_SITE_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const char* round : {"open", "again"})
    {
        for (const Opening& o : openings)
        {
            if (!only.isEmpty() && !only.contains(QLatin1String(o.name)))
                continue;
            steps.push_back({std::string(o.name) + " " + round, o.open});
            steps.push_back({std::string(o.name) + " close", o.close});
            // Back in the live view between openings, so that each opening starts from there.
            steps.push_back({"", live});
        }
        if (std::string(round) == "open")
            steps.push_back({"", [] { Report(Figure("rss_after_first_mb", ResidentMb("VmRSS:"))); }});
    }
    // Keys in the live tree's search box, again with every group of the tree open, then in the
    // monitoring-plan tree's.
    steps.push_back({"", live});
    const char* const keys[] = {"7", "7", "", ""};
    for (int k = 0; k < 4; ++k)
        steps.push_back({"key live " + std::to_string(k + 1),
                         [main, key = keys[k]] { TypeKey(LiveTreeView(main), QString::fromLatin1(key)); }});
    steps.push_back({"", [main] { ExpandGroups(LiveTreeView(main)); }});
    for (int k = 0; k < 4; ++k)
        steps.push_back({"key live groups open " + std::to_string(k + 1),
                         [main, key = keys[k]] { TypeKey(LiveTreeView(main), QString::fromLatin1(key)); }});
    steps.push_back({"", [main] { OpenSection(main, CBusManagePage::SectionTourPlan); }});
    for (int k = 0; k < 4; ++k)
        steps.push_back({"key plan " + std::to_string(k + 1),
                         [main, key = keys[k]] { TypeKey(PlanTreeView(main), QString::fromLatin1(key)); }});
    steps.push_back({"", live});
    steps.push_back({"", [] { Report(Figure("rss_end_mb", ResidentMb("VmRSS:"))); }});
    return steps;
}

// The user page with many users: opened, scrolled by 100 wheel steps, closed, opened again.
std::vector<Step> UsersSteps(CMainWidget* main)
{
    std::vector<Step> steps;
    steps.push_back({"users-many open", [main] { main->slot_ChangePage(2); }});
    steps.push_back({"users-many wheel100", [main]
                     {
                         QWidget* page = main->Page(CMainWidget::PagePersonnel);
                         QScrollArea* area = page ? page->findChild<QScrollArea*>() : nullptr;
                         if (!area)
                             return;
                         for (int i = 0; i < 100; ++i)
                         {
                             QWheelEvent wheel(
                                 QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                                 QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                             QApplication::sendEvent(area->viewport(), &wheel);
                             QApplication::processEvents();
                         }
                     }});
    steps.push_back({"users-many close", [main] { main->slot_ChangePage(0); }});
    steps.push_back({"users-many again", [main] { main->slot_ChangePage(2); }});
    steps.push_back({"", [main] { main->slot_ChangePage(0); }});
    return steps;
}

int RunChild(int argc, char** argv, qint64 startedAt)
{
    const std::string mode = argv[2];
    const QString users = QString::fromLocal8Bit(argv[3]);
    const int devices = argc > 4 ? atoi(argv[4]) : 0;
    if (mode == "store")
    {
        QCoreApplication app(argc, argv);
        CDataCenter* data = CDataCenter::GetInstance();
        data->SetUserRoot(users);
        if (!data->SetCurrentUser(QStringLiteral("admin")))
            return 2;
        const qint64 t0 = NowNs();
        data->LoadAll();
        const qint64 t1 = NowNs();
        const int loaded = int(data->DeviceIds().size());
        Report(Figure("store_s", double(t1 - t0) / 1e9));
        Report(Figure("devices", loaded));
        _exit(0);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The plain dispatcher tells every wake-up (awake) and every sleep (aboutToBlock).
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    IdleWatch idle;
    std::unique_ptr<CMainWidget> main;
    if (!StartClient(app, users, main))
    {
        Report("failed the login");
        _exit(3);
    }
    Report(Figure("devices", CDataCenter::GetInstance()->DeviceIds().size()));
    if (mode == "login")
    {
        idle.Arm(0,
                 [startedAt](qint64 slept, qint64)
                 {
                     Report(Figure("ready_s", double(slept - startedAt) / 1e9));
                     _exit(0);
                 });
        return app.exec();
    }
    // "ops", "pages", "users": the login first, then each step once the loop sleeps. A step is
    // watched from just before it runs, so that a step that runs a loop of its own (a dialog) is
    // measured until that loop sleeps, and the next step runs within it.
    UiSeams::SetExecHook(
        [](QDialog* dialog)
        {
            if (!g_holdDialogs)
                return 0;
            g_heldDialog = dialog;
            return dialog->exec();
        });
    static std::vector<Step> steps = mode == "ops"     ? OpsSteps(main.get(), devices)
                                     : mode == "pages" ? PagesSteps(main.get())
                                                       : UsersSteps(main.get());
    static size_t next = 0;
    static qint64 stepWall = 0;
    static qint64 stepCpu = 0;
    static std::function<void(qint64, qint64)> onIdle;
    onIdle = [&idle, startedAt](qint64 slept, qint64 cpu)
    {
        if (stepWall != 0)
        {
            const Step& done = steps[next - 1];
            if (!done.name.empty())
            {
                char buf[160];
                std::snprintf(buf, sizeof buf, "op %s|%.6f %.6f", done.name.c_str(),
                              double(slept - stepWall) / 1e6, double(cpu - stepCpu) / 1e6);
                Report(buf);
            }
        }
        else
        {
            Report(Figure("ready_s", double(slept - startedAt) / 1e9));
        }
        if (next == steps.size())
        {
            Report(Figure("peak_mb", ResidentMb("VmHWM:")));
            _exit(0);
        }
        QMetaObject::invokeMethod(
            qApp,
            [&idle]
            {
                stepWall = NowNs();
                stepCpu = ThreadCpuNs();
                idle.Arm(stepWall, onIdle);
                steps[next++].run();
            },
            Qt::QueuedConnection);
    };
    idle.Arm(0, onIdle);
    return app.exec();
}

// ---- The parent side --------------------------------------------------------------------------

struct Run
{
    bool finished = false; // the child reported and ended by itself
    bool timedOut = false;
    double wallS = 0;  // from fork to the child's end
    double peakMb = 0; // the child's peak resident memory
    std::vector<std::string> lines;

    double Value(const char* key) const
    {
        const size_t n = std::strlen(key);
        for (const std::string& l : lines)
            if (l.compare(0, n, key) == 0 && l.size() > n && l[n] == ' ')
                return std::atof(l.c_str() + n + 1);
        return -1;
    }
};

// Starts this program again in a child mode and waits for it, at most capS seconds.
// What the child says on its way (Qt's messages) goes to `logPath`.
Run RunChildProcess(const char* self, const std::vector<std::string>& args, int capS, const QString& logPath)
{
    const QByteArray log = QFile::encodeName(logPath);
    Run run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const qint64 t0 = NowNs();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0)
    {
        close(fds[0]);
        const int logFd = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (logFd >= 0)
            dup2(logFd, 2);
        dup2(fds[1], kResultFd);
        if (fds[1] != kResultFd)
            close(fds[1]);
        std::vector<std::string> all{self, "--child"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(std::to_string(t0));
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    int status = 0;
    rusage usage{};
    const qint64 deadline = t0 + qint64(capS) * 1000000000;
    for (;;)
    {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (NowNs() > deadline && !run.timedOut)
        {
            run.timedOut = true;
            kill(pid, SIGKILL);
        }
        usleep(20000);
    }
    run.wallS = double(NowNs() - t0) / 1e9;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        run.lines.push_back(out.substr(start, end - start));
    run.finished = !run.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct SizeResult
{
    std::string label;
    int devices = 0;
    qint64 channels = 0;
    double readyS = -1; // -1: not ready within the cap
    double peakMb = 0;
    double storeS = -1;
    double storePeakMb = 0;
};

std::vector<int> ParseSizes(const char* text)
{
    std::vector<int> sizes;
    for (const QByteArray& part : QByteArray(text).split(','))
        if (!part.trimmed().isEmpty())
            sizes.push_back(part.trimmed().toInt());
    return sizes;
}

struct OpFigures
{
    std::vector<double> wallMs, cpuMs;
};

// The "op <name>|<wall ms> <cpu ms>" lines of a child, by name.
void CollectOps(const Run& run, std::map<std::string, OpFigures>& ops)
{
    for (const std::string& l : run.lines)
    {
        if (l.compare(0, 3, "op ") != 0)
            continue;
        const size_t bar = l.find('|');
        double wall = 0, cpu = 0;
        if (bar == std::string::npos || std::sscanf(l.c_str() + bar + 1, "%lf %lf", &wall, &cpu) != 2)
            continue;
        OpFigures& f = ops[l.substr(3, bar - 3)];
        f.wallMs.push_back(wall);
        f.cpuMs.push_back(cpu);
    }
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PrintGoal(const char* what, bool measured, bool met)
{
    std::printf("  %-58s %s\n", what, !measured ? "not measured" : met ? "met" : "NOT met");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0)
    {
        const qint64 startedAt = std::atoll(argv[argc - 1]);
        return RunChild(argc - 1, argv, startedAt);
    }
    if (argc >= 4 && std::strcmp(argv[1], "--write-site") == 0)
    {
        qint64 channels = 0;
        const SiteShape shape{atoi(argv[3]), argc > 4 ? std::atoll(argv[4]) : 0};
        if (!WriteUserTree(QString::fromLocal8Bit(argv[2]), shape, channels))
            return 1;
        std::printf("%s: %d devices, %lld channels\n", argv[2], shape.devices, (long long)channels);
        return 0;
    }
    std::vector<int> sizes{0, 1000, 10000, 30000};
    // The site's bound: as many channels as a device tree may hold, over 100,000 devices.
    int boundDevices = 100000;
    qint64 boundChannels = kMaxChannelsPerTree;
    int capS = 300;
    bool withBound = true;
    bool withOps = true;
    int opsDevices = 30000;
    bool withPages = true;
    int pagesDevices = 30000;
    int operators = 2000;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--sizes" && more)
            sizes = ParseSizes(argv[++i]);
        else if (a == "--bound-devices" && more)
            boundDevices = atoi(argv[++i]);
        else if (a == "--bound-channels" && more)
            boundChannels = std::atoll(argv[++i]);
        else if (a == "--cap" && more)
            capS = std::max(1, atoi(argv[++i]));
        else if (a == "--no-bound")
            withBound = false;
        else if (a == "--no-ops")
            withOps = false;
        else if (a == "--ops-devices" && more)
            opsDevices = std::max(1, atoi(argv[++i]));
        else if (a == "--no-pages")
            withPages = false;
        else if (a == "--pages-devices" && more)
            pagesDevices = std::max(0, atoi(argv[++i]));
        else if (a == "--users" && more)
            operators = std::max(0, atoi(argv[++i]));
        else if (a == "--only-pages")
            withPages = true, withOps = false, withBound = false, sizes.clear();
        else
        {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 1;
        }
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const char* self = argv[0];
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    std::printf("bench_site: %d cores allowed, cap %d s per measurement, waiting: %d ms with at "
                "most %d ms of the main thread's CPU\n",
                cores, capS, kQuietMs, kQuietCpuMs);

    std::vector<SizeResult> results;
    std::vector<std::pair<std::string, SiteShape>> shapes;
    for (int n : sizes)
        shapes.push_back({std::to_string(n), SiteShape{n, 0}});
    if (withBound)
        shapes.push_back({"bound", SiteShape{boundDevices, boundChannels}});
    std::printf("%-8s %8s %9s | %10s %9s | %9s %9s | %7s\n", "site", "devices", "channels", "login s",
                "peak MB", "store s", "peak MB", "ratio");
    for (const auto& [label, shape] : shapes)
    {
        SizeResult r;
        r.label = label;
        r.devices = shape.devices;
        const QString users =
            root.filePath(QStringLiteral("site-%1/User").arg(QString::fromStdString(label)));
        if (!WriteUserTree(users, shape, r.channels))
        {
            std::fprintf(stderr, "could not write the site %s\n", label.c_str());
            return 1;
        }
        const std::string usersArg = users.toStdString();
        const QString log = root.filePath(QStringLiteral("site-%1.log").arg(QString::fromStdString(label)));
        const Run store =
            RunChildProcess(self, {"store", usersArg, std::to_string(shape.devices)}, capS, log);
        if (store.finished && int(store.Value("devices")) == shape.devices)
        {
            r.storeS = store.Value("store_s");
            r.storePeakMb = store.peakMb;
        }
        else if (store.finished)
        {
            std::printf("  the store loaded %d of %d devices\n", int(store.Value("devices")), shape.devices);
        }
        const Run login =
            RunChildProcess(self, {"login", usersArg, std::to_string(shape.devices)}, capS, log);
        r.peakMb = login.peakMb;
        if (login.finished && login.Value("ready_s") > 0)
            r.readyS = login.Value("ready_s");
        char ready[32], ratio[32], storeText[32];
        if (r.readyS > 0)
            std::snprintf(ready, sizeof ready, "%10.3f", r.readyS);
        else
            std::snprintf(ready, sizeof ready, "%10s", "not ready");
        if (r.storeS >= 0)
            std::snprintf(storeText, sizeof storeText, "%9.3f", r.storeS);
        else
            std::snprintf(storeText, sizeof storeText, "%9s", "failed");
        if (r.readyS > 0 && r.storeS > 0)
            std::snprintf(ratio, sizeof ratio, "%7.1f", r.readyS / r.storeS);
        else
            std::snprintf(ratio, sizeof ratio, "%7s", "-");
        std::printf("%-8s %8d %9lld | %s %9.0f | %s %9.0f | %s\n", label.c_str(), r.devices,
                    (long long)r.channels, ready, r.peakMb, storeText, r.storePeakMb, ratio);
        if (r.readyS < 0)
        {
            const double built = login.Value("window_built_s");
            if (built >= 0)
                std::printf("  not ready after %d s (the window was built after %.1f s)\n", capS, built);
            else
                std::printf("  not ready after %d s (the window was still being built)\n", capS);
        }
        else if (login.Value("boxes") > 0)
            std::printf("  %d message boxes were asked for on the way\n", int(login.Value("boxes")));
        std::fflush(stdout);
        results.push_back(r);
    }

    auto find = [&](const std::string& label) -> const SizeResult*
    {
        for (const SizeResult& r : results)
            if (r.label == label)
                return &r;
        return nullptr;
    };
    const SizeResult* none = find("0");
    const SizeResult* ten = find("10000");
    const SizeResult* thirty = find("30000");
    const SizeResult* bound = find("bound");
    double linearity = -1;
    if (none && ten && thirty && none->readyS > 0 && ten->readyS > none->readyS && thirty->readyS > 0)
    {
        linearity = (thirty->readyS - none->readyS) / (ten->readyS - none->readyS);
        std::printf("linearity (t30000 - t0) / (t10000 - t0): %.2f\n", linearity);
    }
    else
    {
        std::printf("linearity (t30000 - t0) / (t10000 - t0): not measured\n");
    }

    // The interface thread at 30,000 devices.
    std::map<std::string, OpFigures> ops;
    if (withOps)
    {
        const QString users = root.filePath(QStringLiteral("site-ops/User"));
        qint64 channels = 0;
        if (!WriteUserTree(users, SiteShape{opsDevices, 0}, channels))
            return 1;
        const Run run = RunChildProcess(self, {"ops", users.toStdString(), std::to_string(opsDevices)},
                                        capS + 60, root.filePath(QStringLiteral("site-ops.log")));
        CollectOps(run, ops);
        std::printf("at %d devices, the interface thread (median / max of %d; wall ms until the loop "
                    "sleeps again, main thread CPU ms):\n",
                    opsDevices, kOpsRepeats);
        if (ops.empty())
            std::printf("  not measured: the client was not ready after %d s\n", capS + 60);
        for (const char* name : {"online", "offline", "add", "delete"})
        {
            const auto it = ops.find(name);
            if (it == ops.end())
                continue;
            std::printf("  %-8s wall %9.3f / %9.3f   cpu %9.3f / %9.3f\n", name, Median(it->second.wallMs),
                        *std::max_element(it->second.wallMs.begin(), it->second.wallMs.end()),
                        Median(it->second.cpuMs),
                        *std::max_element(it->second.cpuMs.begin(), it->second.cpuMs.end()));
        }
    }

    // Every page that lists the site, opened from the live view, at 30,000 devices: three runs,
    // each a process of its own, and the median of each step.
    std::map<std::string, OpFigures> pages;
    std::vector<double> rssAfterFirst, peaks;
    if (withPages)
    {
        const QString users = root.filePath(QStringLiteral("site-pages/User"));
        const QString withOperators = root.filePath(QStringLiteral("site-users/User"));
        qint64 channels = 0;
        if (!WriteUserTree(users, SiteShape{pagesDevices, 0}, channels) ||
            !WriteUserTree(withOperators, SiteShape{pagesDevices, 0}, channels, operators))
            return 1;
        for (int r = 0; r < kPageRuns; ++r)
        {
            const Run run =
                RunChildProcess(self, {"pages", users.toStdString(), std::to_string(pagesDevices)},
                                capS + 120, root.filePath(QStringLiteral("site-pages.log")));
            CollectOps(run, pages);
            if (run.Value("rss_after_first_mb") > 0)
                rssAfterFirst.push_back(run.Value("rss_after_first_mb"));
            if (run.Value("peak_mb") > 0)
                peaks.push_back(run.Value("peak_mb"));
            const Run usersRun =
                RunChildProcess(self, {"users", withOperators.toStdString(), std::to_string(pagesDevices)},
                                capS + 120, root.filePath(QStringLiteral("site-users.log")));
            CollectOps(usersRun, pages);
        }
        std::printf("at %d devices, pages opened from the live view (median of %d runs; wall ms until "
                    "the loop sleeps again, main thread CPU ms); users page with %d users:\n",
                    pagesDevices, kPageRuns, operators);
        for (const auto& [name, f] : pages)
            std::printf("  %-24s wall %9.1f   cpu %9.1f\n", name.c_str(), Median(f.wallMs), Median(f.cpuMs));
        std::printf("  resident after opening each once: %.0f MB (peak %.0f MB)\n", Median(rssAfterFirst),
                    Median(peaks));
    }
    // Every step whose name has the part, but those of the users page with many users.
    auto pageGoal = [&](const char* part, double limitMs)
    {
        bool met = true;
        for (const auto& [name, f] : pages)
            if (name.find(part) != std::string::npos && name.compare(0, 10, "users-many") != 0 &&
                Median(f.wallMs) > limitMs)
                met = false;
        return met;
    };

    auto worst = [&](const char* name)
    {
        const auto it = ops.find(name);
        return it == ops.end() ? 1e9 : *std::max_element(it->second.cpuMs.begin(), it->second.cpuMs.end());
    };
    std::printf("goals:\n");
    const bool opsMeasured = withOps && opsDevices == 30000;
    PrintGoal("10,000 devices ready in at most 3 s and 500 MB", ten,
              ten && ten->readyS > 0 && ten->readyS <= 3 && ten->peakMb <= 500);
    PrintGoal("30,000 devices ready in at most 9 s and 1.2 GB", thirty,
              thirty && thirty->readyS > 0 && thirty->readyS <= 9 && thirty->peakMb <= 1200);
    PrintGoal("30,000 cost at most 3.6 times 10,000 beyond an empty tree", none && ten && thirty,
              linearity > 0 && linearity <= 3.6);
    PrintGoal("the bound ready in at most 20 s and 2 GB", bound,
              bound && bound->readyS > 0 && bound->readyS <= 20 && bound->peakMb <= 2000);
    PrintGoal("online / offline at most 1 ms of the interface thread", opsMeasured,
              worst("online") <= 1 && worst("offline") <= 1);
    PrintGoal("add / delete at most 100 ms of the interface thread", opsMeasured,
              worst("add") <= 100 && worst("delete") <= 100);
    const bool pagesMeasured = withPages && pagesDevices == 30000 && !pages.empty();
    PrintGoal("every first open at most 1 s", pagesMeasured, pageGoal(" open", 1000));
    PrintGoal("every second open at most 0.3 s", pagesMeasured, pageGoal(" again", 300));
    PrintGoal("every close at most 0.3 s", pagesMeasured, pageGoal(" close", 300));
    PrintGoal("one key in a search box at most 0.3 s", pagesMeasured, pageGoal("key ", 300));
    PrintGoal("the users page with 2,000 users at most 2 s", pagesMeasured && operators == 2000,
              pages.count("users-many open") && Median(pages["users-many open"].wallMs) <= 2000);
    PrintGoal("resident after opening each page once at most 1.2 GB", pagesMeasured,
              !rssAfterFirst.empty() && Median(rssAfterFirst) <= 1200);
    return 0;
}
