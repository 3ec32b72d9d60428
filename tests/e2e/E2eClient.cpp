/*
 * Sets the client up inside the test process on a user tree of its own, then drives and observes
 * it for the end-to-end tests. Start goes from files to language and style, user list, login,
 * settings, plugins and pages, and ends with the shown window; each step builds on the ones
 * before. The window, live screen and device tree it finds are kept as members, and the
 * double-click, grab and video helpers work on them between Start and Stop. Waiting is done by
 * polling a condition while events are handled, so the client keeps running on the same thread.
 * The static helpers need no window: they ask the simulator, the process-wide objects or the
 * images they are given.
 */
#include "E2eClient.h"

#include "tests/common/FixtureTree.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "app/Startup.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "core/UserRoot.h"
#include "data/CDataCenter.h"
#include "data/CUserListXml.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CSdkManager.h"
#include "media/CDecodeChannel.h"
#include "media/CDecodeChannelPool.h"
#include "media/CRealPlayMdl.h"
#include "panegrid/CTessel.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/LiveViewPages.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/ShownNameDelegate.h"

#include <Kavo.h>
#include <SimHub.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cstring>
#include <iterator>
#include <limits>

E2eClient::~E2eClient()
{
    // The body runs before the members are destroyed, so the window and the process-wide objects
    // are gone before m_dir removes the tree they work on.
    Stop();
}

QString E2eClient::UsersDir() const
{
    return Root() + QStringLiteral("/User");
}

QString E2eClient::UserDir() const
{
    // The folder name is the user name in lower case, the same form Start writes into the user
    // list.
    return UsersDir() + QLatin1Char('/') + m_options.user.toLower();
}

// Returns false every time, so that a step of Start can record its reason and leave in one
// statement.
bool E2eClient::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool E2eClient::Start(const Options& options)
{
    // Both members are set before any path is asked for: Root() depends on m_keptTree and
    // UserDir() on the user name in m_options.
    m_options = options;
    m_keptTree = options.keptTree;
    // A kept tree needs no temporary folder, so an invalid m_dir matters only for a fresh copy.
    if (m_keptTree.isEmpty() && !m_dir.isValid())
    {
        return fail(QStringLiteral("no temporary folder"));
    }
    const QString users = UsersDir();
    if (m_keptTree.isEmpty() && !CopyTree(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User"), users))
    {
        return fail(QStringLiteral("could not copy the demo user tree"));
    }
    // The stores that find their files by the program folder (the recording index, the process
    // log) follow into the temporary tree too: test programs that run side by side or again share
    // none of their rows.
    SetUserRootFor(QCoreApplication::applicationDirPath(), users);
    if (!options.dataXml.isEmpty())
    {
        // QFile::copy refuses to overwrite, hence the removal first. The copy also takes over the
        // source's permissions, so a read-only fixture would leave the client a data.xml it cannot
        // write; they are set afterwards.
        const QString target = UserDir() + QStringLiteral("/data.xml");
        QFile::remove(target);
        if (!QFile::copy(options.dataXml, target))
        {
            return fail(QStringLiteral("could not copy ") + options.dataXml);
        }
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Files land under their bare names, whatever folder they came from. They are copied after
    // dataXml, so a data.xml in this list replaces that one, and of two files with the same name
    // the later stays.
    for (const QString& file : options.userFiles)
    {
        const QString target = UserDir() + QLatin1Char('/') + QFileInfo(file).fileName();
        QFile::remove(target);
        if (!QFile::copy(file, target) ||
            !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        {
            return fail(QStringLiteral("could not copy ") + file);
        }
    }

    // Language and style sheet as the program sets them up before the login.
    CInitLanguage::GetInstance()->Init(QStringLiteral(VISTREL_RUN_DIR "/bin"));
    CInitLanguage::GetInstance()->LoadLanguage(users + QStringLiteral("/Config.ini"));
    QApplication::setPalette(ApplicationPalette(QCoreApplication::applicationDirPath()));
    qApp->setStyleSheet(ApplicationStyleSheet(QCoreApplication::applicationDirPath()));
    ShownNameDelegate::ShowNamesInEveryView(qApp);

    CDataCenter* data = CDataCenter::GetInstance();
    data->SetUserRoot(users);
    // A user other than the administrator is one the administrator added: it is on the list.
    {
        const QByteArray listFile = (users + QStringLiteral("/admin/userlist.xml")).toUtf8();
        CUserListXml list;
        list.LoadFile(listFile.constData());
        UserListEntry entry;
        CopyTextField(entry.UserName, sizeof entry.UserName, options.user.toLower());
        // The name check keeps a second start on a kept tree from adding the same user again. The
        // file is saved before the login below, and a refusal to add or to save ends the start.
        if (!list.IsNameUsed(entry.UserName) &&
            (list.AddUser(entry) < 0 || list.SaveFile(listFile.constData()) != 0))
        {
            return fail(QStringLiteral("could not list the user"));
        }
    }
    if (data->CheckLogin(options.user, options.password) != 0 || !data->SetCurrentUser(options.user))
    {
        return fail(QStringLiteral("the login was refused"));
    }
    data->LoadAll();
    // The settings are changed after LoadAll, on what was loaded, so that recordings and pictures
    // stay below this run's root. On a kept tree these are the folders of the earlier run, and
    // mkpath accepts folders that exist.
    data->Settings().Storage.HandleRecordPath = Root() + QStringLiteral("/records");
    data->Settings().Storage.PicturePath = Root() + QStringLiteral("/pictures");
    QDir().mkpath(data->Settings().Storage.HandleRecordPath);
    QDir().mkpath(data->Settings().Storage.PicturePath);

    // The machinery the program starts: plugins from the demo folder, decode channels and the
    // live module, then the main window with its pages.
    CSdkManager::GetInstance()->LoadAllSdkFrom(QStringLiteral(VISTREL_RUN_DIR "/bin/SDK"));
    // One network plugin and one play plugin stand for the whole set: without either the start
    // ends here with a clear reason, not later in a video wait that runs out.
    if (!CSdkManager::GetInstance()->GetNetSdk(1) || !CSdkManager::GetInstance()->GetPlaySdk(0))
    {
        return fail(QStringLiteral("the demo plugins did not load"));
    }
    LiveViewPages::Register();
    // Runs after the live pages are registered and before the window is constructed, so page
    // factories added here are there when it builds its pages.
    if (options.beforeWindow)
    {
        options.beforeWindow();
    }

    CMainWidget::Options windowOptions;
    windowOptions.loadPlugins = false; // loaded above from the demo folder
    windowOptions.startBackup = false;
    windowOptions.storageIndex = false;
    // Called after the three defaults, so a test can switch any of them back on.
    if (options.windowOptions)
    {
        options.windowOptions(windowOptions);
    }
    // Set before the window is built: should a later step fail, Stop still takes down what exists
    // by then.
    m_started = true;
    m_main = new CMainWidget(nullptr, windowOptions);
    CAppContext::GetInstance()->LogicModel()->SetUiCallback(&CUiMessagePump::UiCallback, &m_main->Pump());
    LiveViewPages::Attach(m_main);
    m_main->intPageMonitor();
    m_screen = qobject_cast<CDisplayWidget*>(m_main->Page(CMainWidget::PageDisplay));
    auto* panel = qobject_cast<CRTMonitorOption*>(m_main->Page(CMainWidget::PageMonitorOption));
    // The casts give null for a page that is absent as well as for one of another type.
    if (!m_screen || !panel)
    {
        return fail(QStringLiteral("the live pages were not built"));
    }
    m_tree = panel->deviceTree();
    if (!options.windowOwnSize)
    {
        m_main->resize(1280, 800);
    }
    m_main->show();
    if (!QTest::qWaitForWindowExposed(m_main))
    {
        return fail(QStringLiteral("the main window was not shown"));
    }
    // Taken before any device is told to log in, so it shows a pane without video. WaitVideo
    // measures each pane against this picture of pane 0.
    m_background = Grab(0);
    if (options.afterWindow)
    {
        // Runs before the devices log in, so hooks a test sets here already hold when the logins
        // start.
        options.afterWindow(m_main);
    }
    if (options.loginAllDevices)
    {
        m_main->LoginAllDevices();
    }
    return true;
}

void E2eClient::Stop()
{
    if (!m_started)
    {
        return;
    }
    // Cleared first, which makes a second call, such as the destructor's after an explicit Stop,
    // do nothing.
    m_started = false;
    UiSeams::ResetHooks();
    // The live pages let go of the window before it is deleted. The screen and tree pointers are
    // only borrowed from its pages, so they are cleared and not deleted, and the pool and data
    // centre are released once the window no longer exists.
    LiveViewPages::Attach(nullptr);
    delete m_main;
    m_main = nullptr;
    m_screen = nullptr;
    m_tree = nullptr;
    CDecodeChannelPool::ReleaseInstance();
    CDataCenter::ReleaseInstance();
}

QString E2eClient::DescribeDevice(int devId)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (!dev)
    {
        return QStringLiteral("device %1 is gone").arg(devId);
    }
    // The line is built while the reference from GetDevice is still held; the Release below must
    // stay after the last read of dev.
    const QString text = QStringLiteral("device %1 at %2:%3, key %4, status %5")
                             .arg(devId)
                             .arg(QString::fromUtf8(dev->Adress))
                             .arg(dev->Port)
                             .arg(dev->DevFac)
                             .arg(CDataCenter::GetInstance()->GetDeviceStatus(devId));
    dev->Release();
    return text;
}

// The device's channel items are made when it is first opened: a look-up opens it.
bool E2eClient::Online(int devId, int channels) const
{
    QTreeWidgetItem* item = m_tree ? m_tree->DeviceItem(devId) : nullptr;
    if (item)
    {
        m_tree->MakeChannelItems(item);
    }
    // The channel count must match exactly, not just be reached. The icon number counts by its
    // remainder: 4 or 8 passes, 5 or 6 does not.
    return item && item->childCount() == channels && item->data(0, kIconRole).toInt() % 4 == 0;
}

QTreeWidgetItem* E2eClient::ChannelItem(int devId, int channel) const
{
    QTreeWidgetItem* item = m_tree ? m_tree->DeviceItem(devId) : nullptr;
    if (item)
    {
        m_tree->MakeChannelItems(item);
    }
    for (int i = 0; item && i < item->childCount(); ++i)
    {
        // Children are matched by the node data they carry and not by their row, so the order of
        // the items does not matter. Without a tree, a device item or a matching child the result
        // is nullptr, which DoubleClickItem turns into false.
        const Tree_Item_Node* node = NodeOf(item->child(i));
        if (node && node->Type == NODE_CHANNEL && node->Channel == channel)
        {
            return item->child(i);
        }
    }
    return nullptr;
}

bool E2eClient::DoubleClickChannel(int devId, int channel)
{
    return DoubleClickItem(ChannelItem(devId, channel));
}

bool E2eClient::DoubleClickDevice(int devId)
{
    return DoubleClickItem(m_tree ? m_tree->DeviceItem(devId) : nullptr);
}

// Finds the item's row on the screen and sends mouse events to it. True means that the clicks were
// sent, not that a pane opened; callers check that separately, for instance with PlaysChannel.
bool E2eClient::DoubleClickItem(QTreeWidgetItem* item)
{
    if (!item)
    {
        return false;
    }
    CMyFilterTreeView* view = m_tree->view();
    const QModelIndex index = m_tree->ViewIndex(item);
    // A row below a collapsed parent has an empty rectangle, so every ancestor is opened first,
    // then the row is scrolled into sight and pending events are handled before it is measured.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
    {
        view->expand(up);
    }
    view->scrollTo(index);
    QCoreApplication::processEvents();
    const QRect rect = view->visualRect(index);
    if (rect.isEmpty())
    {
        return false;
    }
    // visualRect is in viewport coordinates, so the events go to the viewport and not to the view
    // itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return true;
}

bool E2eClient::PaneLive(int pane, int devId, int channel) const
{
    CAppContext* context = CAppContext::GetInstance();
    // The lock is held until the record has been read, not just looked up. The answer is for this
    // moment; callers that must wait poll it through WaitFor.
    QMutexLocker lock(&context->PaneMutex());
    const CPlayWndInfo* rec = context->LivePane(pane);
    return rec && rec->nPlayType == 1 && rec->Shows(devId, channel);
}

QImage E2eClient::Grab(int pane) const
{
    auto* surface = static_cast<QWidget*>(m_screen->grid()->GetHWND(pane));
    // One common format without alpha lets Changed and Textured compare plain colour values. A
    // pane without a surface gives a null image. The screen must exist, so this is for use between
    // Start and Stop.
    return surface ? surface->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

bool E2eClient::WaitVideo(int pane) const
{
    // Both tests are needed: a null or resized picture counts as fully changed, but a null or
    // plain one has too few colours. For a 320x240 pane 19200 pixels are sampled, so more than
    // 3840 must differ from the background.
    if (!WaitFor([&] { return Changed(Grab(pane), m_background) > 0.2 && Textured(Grab(pane)); }))
    {
        return false;
    }
    const QImage first = Grab(pane);
    // Compares with one fixed picture, so slow motion adds up. With 19200 samples, 20 changed ones
    // are enough. This wait has its own bound, so the method can take twice kBoundMs.
    return WaitFor([&] { return Changed(Grab(pane), first) > 0.001; });
}

bool E2eClient::PlaysChannel(int pane, int devId, int channel) const
{
    auto* live = dynamic_cast<CRealPlayMdl*>(CAppContext::GetInstance()->LogicModel()->RealPlayModule());
    QObject* surface = static_cast<QObject*>(m_screen->grid()->GetHWND(pane));
    // Lists every live port whose decoder paints on this surface, so that a port left over from
    // another channel shows up too.
    const auto portsShown = [surface]
    {
        QList<int> ports;
        for (int port = 0; port < CDecodeChannelPool::kLivePorts; ++port)
        {
            CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(port);
            if (decoder && decoder->HasRenderTarget(surface))
            {
                ports << port;
            }
        }
        return ports;
    };
    const bool attached = live && WaitFor(
                                      [&]
                                      {
                                          // The port is asked for anew at each poll, since it may
                                          // be assigned only while waiting. The list must equal
                                          // exactly that one port: with port 3, {3} passes, while
                                          // {} and {1, 3} keep waiting.
                                          const int port = live->PortOf(devId, channel);
                                          return PaneLive(pane, devId, channel) && port >= 0 &&
                                                 portsShown() == QList<int>{port};
                                      });
    return attached && WaitVideo(pane);
}

double E2eClient::Changed(const QImage& a, const QImage& b)
{
    // Pictures that cannot be compared count as wholly different.
    if (a.size() != b.size() || a.isNull())
    {
        return 1.0;
    }
    qint64 changed = 0;
    qint64 total = 0;
    // Every second pixel of every second row is read, a quarter of the picture, because this runs
    // at each poll.
    const int step = 2;
    for (int y = 0; y < a.height(); y += step)
    {
        for (int x = 0; x < a.width(); x += step)
        {
            ++total;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The differences of the three colours are summed, and small noise is let pass:
            // 8+8+8=24 is unchanged, 9+8+8=25 is changed.
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 24)
            {
                ++changed;
            }
        }
    }
    return total ? double(changed) / double(total) : 0.0;
}

bool E2eClient::Textured(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
    {
        for (int x = 0; x < image.width(); x += 3)
        {
            // The mask keeps the upper five bits of each colour and drops alpha, so 0x10 to 0x17
            // count as one shade and slight noise does not make a blank pane look textured. A null
            // image adds nothing and gives false.
            colours.insert(image.pixel(x, y) & 0xF8F8F8);
        }
    }
    return colours.size() >= 12;
}

bool E2eClient::ReadSimBlock(const char* address, int port, const char* space, int number,
                             std::vector<uint8_t>& block)
{
    simdev::SimHub& hub = simdev::SimHub::Instance();
    int error = 0;
    const int session = hub.Login(address, port, "admin", "admin", {}, nullptr, &error);
    // A session of 0 means the login failed, and then no read is tried. A session that was opened
    // is closed below even when the read fails.
    const bool read = session && hub.ReadBlock(session, space, number, -1, &block);
    if (session)
    {
        hub.Logout(session);
    }
    return read;
}

QStringList E2eClient::MarqChannelNames(const char* address, int port, int count)
{
    QStringList names;
    std::vector<uint8_t> block;
    // The size must match the structure exactly before the bytes are copied into it; otherwise the
    // list stays empty. The copy also avoids reading the structure through a byte buffer's
    // pointer.
    if (ReadSimBlock(address, port, "Marq", 1, block) && block.size() == sizeof(RZ_CHANNELNAME_CFG))
    {
        RZ_CHANNELNAME_CFG cfg;
        std::memcpy(&cfg, block.data(), sizeof cfg);
        for (int i = 0; i < count && i < int(std::size(cfg.entries)); ++i)
        {
            names << TextOfField(cfg.entries[i].name, sizeof cfg.entries[i].name);
        }
    }
    return names;
}

QStringList E2eClient::NauvoChannelNames(const char* address, int port, int count)
{
    constexpr int kNamesConfig = 31; // 32 names of 64 bytes
    constexpr int kNameBytes = 64;
    QStringList names;
    std::vector<uint8_t> block;
    if (ReadSimBlock(address, port, "netsdk", kNamesConfig, block))
    {
        // Only names that lie whole in the block are read: a block of 100 bytes yields one, as 64
        // fits and 128 does not.
        for (int i = 0; i < count && size_t(i + 1) * kNameBytes <= block.size(); ++i)
        {
            names << TextOfField(reinterpret_cast<const char*>(block.data()) + i * kNameBytes, kNameBytes);
        }
    }
    return names;
}

QByteArray E2eClient::HowItEnded(const QProcess& process)
{
    // The exit status is asked first because the exit code has a meaning only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit)
        return QByteArrayLiteral("crashed");
    return process.exitCode() == 0 ? QByteArray() : "exit code " + QByteArray::number(process.exitCode());
}

bool E2eClient::CopyTree(const QString& from, const QString& to)
{
    return FixtureTree::CopyTree(from, to);
}

bool E2eClient::RaiseAlarm(const char* address, simdev::AlarmKind kind, bool active)
{
    simdev::DeviceEvent event;
    event.kind = kind;
    // Channels count from 0 here, so this is the first one.
    event.channel = 0;
    event.active = active;
    return simdev::SimHub::Instance().RaiseEvent(address, event);
}

int E2eClient::IndexedFiles(CStorageIndex& index, bool picture, int devId, int channel, int recordType,
                            qint64 from, qint64 to, Record_File_Info* out, int capacity)
{
    Record_Query_Cond cond{};
    cond.picture = picture ? 1 : 0;
    cond.deviceId = devId;
    cond.channel = channel;
    cond.recordType = recordType;
    cond.startTime = qint32(from);
    // A later end is cut to the largest 32-bit time, since a plain cast could turn it negative:
    // 3000000000 becomes 2147483647. Callers can thus pass a huge `to` for an open end.
    cond.endTime = qint32(std::min<qint64>(to, std::numeric_limits<qint32>::max()));
    // The capacity limits the query as well as the output array, so `out` must have room for that
    // many rows.
    cond.maxCount = capacity;
    return index.QueryFiles(cond, out, capacity);
}

QDate E2eClient::RecordingDay()
{
    return QDateTime::fromSecsSinceEpoch(simdev::SimHub::Instance().DeviceFileTime()).date();
}

bool E2eClient::AlarmPaneShows(int pane, int devId, int channel)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    const CPlayWndInfo* rec = context->AlarmPane(pane);
    // The open time tells a pane opened by an alarm from one that merely plays the channel.
    return rec && rec->nPlayType == 1 && rec->Shows(devId, channel) && rec->nAlarmOpenTime != 0;
}

bool E2eClient::AlarmPaneIdle(int pane)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    const CPlayWndInfo* rec = context->AlarmPane(pane);
    // A pane without a record is not idle, so this is not the opposite of AlarmPaneShows: both are
    // false for it.
    return rec && rec->nPlayType == 0;
}

bool E2eClient::WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0, and there is a last test after the final round of events. It may run many
    // times and should bear repetition.
    while (!condition())
    {
        if (deadline.hasExpired())
        {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The short wait keeps the loop from spinning when no events are pending, and it goes on
        // handling events meanwhile.
        QTest::qWait(20);
    }
    return true;
}
