/*
 * Builds the context shared by the program: the constructor resolves the resource folders, makes
 * the pane records and reads the common skin values, and the style builders read further values on
 * demand. Records from producer threads go into stores keyed by id, each with its own mutex; a
 * post draws a fresh id, and a take hands the record out and removes it, while alarm notices stay
 * until released. Pane lookups return pointers into an array filled once, and the pane mutex
 * guards what those pointers lead to. The folders must be known before a skin value is read.
 */
#include "app/CAppContext.h"

#include "app/AppLog.h"
#include "core/OutsideFile.h"
#include "core/UserRoot.h"
#include "core/Utility.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QSettings>

#include <memory>

// Debug lines (one per pane reset) are off unless the logging rules ask for them.
Q_LOGGING_CATEGORY(lcApp, "vistrel.app", QtInfoMsg)

namespace
{
CAppContext* g_appContext = nullptr; // created on the user-interface thread before other threads

// The absolute path of a folder beside the application folder, or empty when it does not exist.
QString FolderBeside(const QString& appDir, const QString& relative)
{
    // From "/opt/app/bin" the relative text "../Resources/icons/" leads to
    // "/opt/app/Resources/icons". cd() fails when the target does not exist, and cleanPath drops
    // the "..", so the result can be joined with "/" and a file name.
    QDir dir(appDir);
    if (!dir.cd(relative))
    {
        return QString();
    }
    return QDir::cleanPath(dir.absolutePath());
}

// QSettings hands back a value holding a comma as a list: skin values are style fragments
// and colours, so such a value is joined back into its text.
QString SettingText(const QSettings& settings, const QString& key)
{
    // A missing key gives an invalid variant, which toString turns into the empty text. Callers
    // rely on that to tell that the skin sets nothing.
    const QVariant v = settings.value(key);
    if (v.typeId() == QMetaType::QStringList)
    {
        return v.toStringList().join(QLatin1Char(','));
    }
    return v.toString();
}

QColor ColorOf(const QString& text)
{
    // fromRgb ignores the alpha part of the number it gets, so the colour is opaque.
    return QColor::fromRgb(ParseColorTriple(text));
}

// A pair "w:h"; a value without ":" leaves the size as it was.
void ReadPair(const QString& text, QSize& size)
{
    // "24:16" gives width 24 and height 16. A half that is not a number becomes 0, because toInt
    // returns 0 on failure; only a failed split keeps the caller's size.
    QString first;
    QString second;
    if (SplitAtColon(text, first, second) == 0)
    {
        size = QSize(first.toInt(), second.toInt());
    }
}

void ReadQuad(const QString& text, QMargins& margins)
{
    // The present margins go in as starting values, so a side the parser does not write keeps the
    // number it had.
    int left = margins.left();
    int top = margins.top();
    int right = margins.right();
    int bottom = margins.bottom();
    ParseBorderSpec(text, left, top, right, bottom);
    margins = QMargins(left, top, right, bottom);
}

// Side border: four flags left, top, right, bottom; written in the order left, right, top, bottom.
QString BorderStyle(const QString& flags, int width, const QString& colorText)
{
    // All four sides start switched off. With only left and bottom set and a width of 2, the
    // result is a border-left rule followed by a border-bottom rule, both "2px solid" and the
    // colour. The rules are joined without a separator, so colorText has to bring its own closing
    // ";".
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    ParseBorderSpec(flags, left, top, right, bottom);
    QString style;
    const auto side = [&](int flag, const char* name)
    {
        if (flag != 0)
        {
            style +=
                QStringLiteral("border-%1:%2px solid %3").arg(QLatin1String(name)).arg(width).arg(colorText);
        }
    };
    side(left, "left");
    side(right, "right");
    side(top, "top");
    side(bottom, "bottom");
    return style;
}

QString PicturePath(const QString& dir, const QString& value)
{
    // An empty value still gives a text that is not empty, the folder with a trailing "/". A
    // caller that must know whether the key was set has to test the value before joining, as
    // LoadTreeIcons does.
    return dir + QLatin1Char('/') + value;
}
} // namespace

CAppContext* CAppContext::GetInstance()
{
    // Neither the test nor the creation is locked, which is why the first call has to come before
    // other threads start. The QCoreApplication object must exist by then, because the folder is
    // asked from it.
    if (!g_appContext)
    {
        g_appContext = new CAppContext(QCoreApplication::applicationDirPath());
    }
    return g_appContext;
}

CAppContext* CAppContext::TakeInstance()
{
    // Ownership passes to the caller, who gets null when no context was made. The global is
    // cleared first, so a later GetInstance builds a new context instead of returning the one
    // being destroyed.
    CAppContext* context = g_appContext;
    g_appContext = nullptr;
    return context;
}

CAppContext::CAppContext(const QString& appDir) : m_appDir(appDir)
{
    m_mainColorText = RgbText(QString());
    m_borderColorText = RgbText(QString());
    // The array starts with zeros, and 0 is a valid position in m_treeIcons. Filling it with -1
    // makes TreeIcon give a null icon for the slots that LoadTreeIcons leaves alone.
    m_treeIconIndex.fill(-1);

    // Each record gets its number within its own group, not its position in m_panes: position 84
    // holds playback pane 0. The records live on the heap and are not replaced here afterwards, so
    // pointers handed out stay valid as long as the context.
    for (int i = 0; i < kLivePaneCount; ++i)
    {
        m_panes[i] = std::make_unique<CPlayWndInfo>(i);
    }
    for (int i = 0; i < kPlaybackPaneCount; ++i)
    {
        m_panes[kPlaybackPaneBase + i] = std::make_unique<CPlayWndInfo>(i);
    }
    for (int i = 0; i < kAlarmPaneCount; ++i)
    {
        m_panes[kAlarmPaneBase + i] = std::make_unique<CPlayWndInfo>(i);
    }

    // These three come before the Load calls, since ReadSkin builds its paths from them.
    m_buttonsDir = FolderBeside(appDir, QStringLiteral("../Resources/buttons/"));
    m_iconsDir = FolderBeside(appDir, QStringLiteral("../Resources/icons/"));
    m_resourcesDir = FolderBeside(appDir, QStringLiteral("../Resources/"));

    // Without a user folder, or with a type text other than the two compared below, m_oemType
    // keeps OEM_STANDARD. The comparison is case-sensitive.
    const QString userDir = UserRootFor(appDir);
    if (QFileInfo(userDir).isDir())
    {
        const QString configPath = userDir + QStringLiteral("/Config.ini");
        OutsideFile::PrepareSettingsFile(configPath);
        const QSettings config(configPath, QSettings::IniFormat);
        const QString oem = SettingText(config, QStringLiteral("UIStyle/OEMType"));
        if (oem == QLatin1String("OEM_Brenhal"))
        {
            m_oemType = OEM_BRENHAL;
        }
        else if (oem == QLatin1String("OEM_Tolvane"))
        {
            m_oemType = OEM_TOLVANE;
        }
    }

    // The loaders need the folders resolved above but not each other's results, so their order
    // among themselves is free.
    LoadTreeIcons();
    LoadFontColors();
    LoadBorders();
    LoadMargins();
    LoadPtzDirection();
    LoadSysButtons();
    qCDebug(lcApp) << "context at" << appDir << "resources" << m_resourcesDir << "OEM" << m_oemType;
}

CAppContext::~CAppContext()
{
    // The hub is destroyed by ReleaseInstance before this runs; a context built without the
    // singleton never has one.
    Q_ASSERT(!m_logicModel);
}

// ---------------------------------------------------------------- message queue

int CAppContext::PostMessage(const AppMessage& msg)
{
    // The id is drawn under the lock: ids then follow the order in which posters got the lock,
    // so records of several threads come out in the order they were posted.
    QMutexLocker lock(&m_messageMutex);
    const qint32 id = m_messageCounter.Increment();
    // QMap sorts by key and the ids rise, so begin() in TakeFirstMessage is the record that has
    // waited longest.
    m_messages.insert(id, msg);
    // Every waiter wakes and looks at the queue again under the mutex; one that finds it already
    // emptied goes on waiting.
    m_messagePosted.wakeAll();
    return id;
}

bool CAppContext::WaitForMessage(unsigned long timeoutMs, const std::atomic<bool>* stop, WakeCount* wakes)
{
    // Takes the counts when the caller passes no counter, so that WaitCounted can be given a
    // reference in both cases.
    WakeCount uncounted;
    QMutexLocker lock(&m_messageMutex);
    WaitCounted(
        m_messagePosted, m_messageMutex, QDeadlineTimer(qint64(timeoutMs)),
        [&] { return !m_messages.isEmpty() || (stop && stop->load()); }, wakes ? *wakes : uncounted);
    // The answer depends on the queue alone: with the stop flag set and records still queued it is
    // true, so a caller that wants to end must look at its flag itself. The record is not
    // reserved, and with several consumers a following TakeFirstMessage can still return -1.
    return !m_messages.isEmpty();
}

void CAppContext::WakeMessageWaiters()
{
    // Under the lock: a waiter that has looked at its stop flag is already waiting, and sees the wake.
    QMutexLocker lock(&m_messageMutex);
    m_messagePosted.wakeAll();
}

int CAppContext::TakeFirstMessage(AppMessage& msg)
{
    QMutexLocker lock(&m_messageMutex);
    if (m_messages.isEmpty())
    {
        return -1;
    }
    auto it = m_messages.begin();
    // The record is copied before the erase, which makes the iterator invalid.
    msg = it.value();
    m_messages.erase(it);
    return 0;
}

int CAppContext::TakeMessage(int id, AppMessage& msg)
{
    // Takes one record out of turn; the others keep their order. The result is -1 when the id was
    // never queued or when either take method has already removed it.
    QMutexLocker lock(&m_messageMutex);
    auto it = m_messages.find(id);
    if (it == m_messages.end())
    {
        return -1;
    }
    msg = it.value();
    m_messages.erase(it);
    return 0;
}

// ---------------------------------------------------------------- saved requests

void CAppContext::PostRequest(AppMessage& request)
{
    QMutexLocker lock(&m_requestMutex);
    // The id must be in the request before the insert, so that the stored copy carries it too. The
    // counter also serves other kinds of request, so ids in this map may have gaps: after 6 a
    // search may draw 7 and the next saved request 8.
    request.nSeq = NextRequestId();
    m_requests.insert(request.nSeq, request);
}

int CAppContext::TakeRequest(int id, AppMessage& request)
{
    QMutexLocker lock(&m_requestMutex);
    auto it = m_requests.find(id);
    if (it == m_requests.end())
    {
        return -1;
    }
    request = it.value();
    // A request is handed out once. A second answer with the same nSeq finds nothing and gets -1.
    m_requests.erase(it);
    return 0;
}

// ---------------------------------------------------------------- alarm details

int CAppContext::PostAlarmDetail(AlarmDetail& detail)
{
    QMutexLocker lock(&m_alarmDetailMutex);
    detail.nId = m_alarmDetailCounter.Increment();
    // The stored copy and the caller's detail share one linkage record through pLinkRecord; it is
    // destroyed when the last of them lets go.
    m_alarmDetails.insert(detail.nId, detail);
    return detail.nId;
}

int CAppContext::TakeAlarmDetail(int id, AlarmDetail& detail)
{
    QMutexLocker lock(&m_alarmDetailMutex);
    auto it = m_alarmDetails.find(id);
    if (it == m_alarmDetails.end())
    {
        return -1;
    }
    // Moving takes the linkage pointer out of the map's entry, so the erase below drops an empty
    // pointer and the caller keeps the record alive.
    detail = std::move(it.value());
    m_alarmDetails.erase(it);
    return 0;
}

void CAppContext::ClearAlarmDetails()
{
    QMutexLocker lock(&m_alarmDetailMutex);
    // Drops the stored references to the linkage records. The counter is not reset, so an id
    // handed out before the clearing cannot match a detail posted after it; taking it gives -1.
    m_alarmDetails.clear();
}

// ---------------------------------------------------------------- alarm notices

int CAppContext::AcquireAlarmNotice(const AlarmNoticeEntry& filled)
{
    // Unlike in PostMessage, the id may be drawn outside the lock: the counter is atomic, and the
    // hash has no order that a late insert could upset. An nId the caller filled in is replaced,
    // and the other fields are stored as given.
    const int id = m_alarmNoticeCounter.Increment();
    AlarmNoticeEntry entry = filled;
    entry.nId = id;
    QMutexLocker lock(&m_alarmNoticeMutex);
    m_alarmNotices.insert(id, entry);
    return id;
}

bool CAppContext::FindAlarmNotice(int id, AlarmNoticeEntry& out)
{
    QMutexLocker lock(&m_alarmNoticeMutex);
    auto it = m_alarmNotices.constFind(id);
    if (it == m_alarmNotices.cend())
    {
        return false;
    }
    // The caller's copy stays usable after another thread releases the id, but it does not follow
    // later changes such as a read mark.
    out = it.value();
    return true;
}

bool CAppContext::MarkAlarmNoticeRead(int id)
{
    QMutexLocker lock(&m_alarmNoticeMutex);
    auto it = m_alarmNotices.find(id);
    if (it == m_alarmNotices.end())
    {
        return false;
    }
    // Marking a notice twice is harmless and returns true both times. Copies handed out earlier
    // keep their old nRead.
    it->nRead = 1;
    return true;
}

bool CAppContext::ReleaseAlarmNotice(int id)
{
    QMutexLocker lock(&m_alarmNoticeMutex);
    return m_alarmNotices.remove(id) > 0;
}

int CAppContext::AlarmNoticeCount()
{
    QMutexLocker lock(&m_alarmNoticeMutex);
    return int(m_alarmNotices.size());
}

// ---------------------------------------------------------------- pane records

CPlayWndInfo* CAppContext::Pane(int base, int count, int index)
{
    // The index is checked against the group, not the whole array. LivePane(75) gives null
    // although position 75 exists, because that position is the first alarm pane.
    if (index < 0 || index >= count)
    {
        return nullptr;
    }
    // PlaybackPane(8) reaches 84 + 8 = 92, the last position. No lock is taken here, as the array
    // itself does not change after construction; whoever touches the record's contents holds the
    // pane mutex.
    return m_panes[base + index].get();
}

CPlayWndInfo* CAppContext::LivePane(int index)
{
    return Pane(0, kLivePaneCount, index);
}

CPlayWndInfo* CAppContext::AlarmPane(int index)
{
    return Pane(kAlarmPaneBase, kAlarmPaneCount, index);
}

qint32 CAppContext::MainSideContentWidth(qint32 fallback) const
{
    // A side width of 260 with margins of 10 left and 12 right leaves 238. A skin without a width
    // gives 0 or less here, and the caller's fallback is used.
    const qint32 width = m_mainSideWidth - m_mainSideContentMargins.left() - m_mainSideContentMargins.right();
    return width > 0 ? width : fallback;
}

CPlayWndInfo* CAppContext::PlaybackPane(int index)
{
    return Pane(kPlaybackPaneBase, kPlaybackPaneCount, index);
}

void CAppContext::BindLivePane(QWidget* wnd, WId nativeWnd, int index)
{
    QMutexLocker lock(&m_paneMutex);
    // An index outside the group is ignored without a report. The lock is held through Bind, so a
    // search running on another thread does not see a half-bound record.
    if (CPlayWndInfo* pane = LivePane(index))
    {
        pane->Bind(wnd, nativeWnd);
    }
}

void CAppContext::BindAlarmPane(QWidget* wnd, WId nativeWnd, int index)
{
    QMutexLocker lock(&m_paneMutex);
    if (CPlayWndInfo* pane = AlarmPane(index))
    {
        pane->Bind(wnd, nativeWnd);
    }
}

void CAppContext::BindPlaybackPane(QWidget* wnd, WId nativeWnd, int index)
{
    QMutexLocker lock(&m_paneMutex);
    if (CPlayWndInfo* pane = PlaybackPane(index))
    {
        pane->Bind(wnd, nativeWnd);
    }
}

CPlayWndInfo* CAppContext::FindLivePane(int devId, int channel)
{
    // The lock ends with this call, but the returned pointer lives on. A caller that goes on to
    // read or change the record should hold PaneMutex around both the search and the use, which
    // the recursive mutex allows.
    QMutexLocker lock(&m_paneMutex);
    for (int i = 0; i < kLivePaneCount; ++i)
    {
        CPlayWndInfo* pane = m_panes[i].get();
        if (pane->nPlayType == 1 && pane->Shows(devId, channel))
        {
            return pane;
        }
    }
    return nullptr;
}

CPlayWndInfo* CAppContext::FindPlaybackPane(int devId, int channel)
{
    QMutexLocker lock(&m_paneMutex);
    for (int i = 0; i < kPlaybackPaneCount; ++i)
    {
        CPlayWndInfo* pane = m_panes[kPlaybackPaneBase + i].get();
        // Any play type other than 0 and 1 counts as playback, so a newly introduced type number
        // would be found here without a change.
        if (pane->nPlayType != 0 && pane->nPlayType != 1 && pane->Shows(devId, channel))
        {
            return pane;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- skin

QString CAppContext::ReadSkin(const QString& dir, const QString& file, const QString& key) const
{
    const QString path = dir + QLatin1Char('/') + file;
    // QSettings reads the whole file: one too large or not a regular file gives no value.
    if (OutsideFile::Check(path, OutsideFile::kTextBytes) != OutsideFile::Status::Ok)
    {
        return QString();
    }
    const QSettings settings(path, QSettings::IniFormat);
    // A file that fails the check, a missing key and an empty value all end as the empty text, so
    // callers cannot tell them apart. Where toInt follows, the result is 0.
    return SettingText(settings, key);
}

void CAppContext::LoadTreeIcons()
{
    const QString file = QStringLiteral("IconSetting.Conf");
    // Appends one entry per call, even a null icon, and returns its position, so the slots filled
    // below always point at an existing entry.
    const auto load = [&](const char* key)
    {
        const QString value = ReadSkin(m_iconsDir, file, QStringLiteral("MainWnd/") + QLatin1String(key));
        // A picture that is not there gives a null icon rather than one that paints nothing.
        const QString path = PicturePath(m_iconsDir, value);
        m_treeIcons.append(!value.isEmpty() && QFileInfo::exists(path) ? QIcon(path) : QIcon());
        return int(m_treeIcons.size() - 1);
    };
    // The slot is kind * 4 + state, as in TreeIcon: 4 and 5 are states 0 and 1 of kind 1, and 12
    // to 15 are the four states of kind 3. Slots not named here, such as 6 and 7, stay at -1.
    m_treeIconIndex[0] = load("Area");
    m_treeIconIndex[4] = load("DVRConnected");
    m_treeIconIndex[5] = load("DVRDisConnected");
    m_treeIconIndex[8] = load("CameraConnected");
    m_treeIconIndex[9] = load("CamearDisconnected");
    m_treeIconIndex[10] = load("CameraConnected");
    m_treeIconIndex[11] = load("CameraRecord");
    m_treeIconIndex[12] = load("IPC_norm");
    m_treeIconIndex[13] = load("IPCDiscon");
    m_treeIconIndex[14] = load("IPC_open");
    m_treeIconIndex[15] = load("IPC_record");
    m_treeIconIndex[17] = load("alarm_norm");
    // List positions follow the order of loading, not the slots: slot 17 gets position 11 and slot
    // 16 position 12. Lookups therefore have to go through m_treeIconIndex.
    m_treeIconIndex[16] = load("alarm_open");
    m_treeIconIndex[20] = load("alarm");
    // Both slots share one list entry, so the picture is not loaded a second time.
    m_treeIconIndex[21] = m_treeIconIndex[20];
}

void CAppContext::LoadFontColors()
{
    const QString file = QStringLiteral("OEMStyle.conf");
    const QString main = ReadSkin(m_resourcesDir, file, QStringLiteral("FONT/maincolor"));
    // The same value is kept in two forms: a QColor, and a text that can be put straight into a
    // style sheet.
    m_mainColor = ColorOf(main);
    m_mainColorText = RgbText(main);
    m_subSideItemColor = ColorOf(ReadSkin(m_resourcesDir, file, QStringLiteral("FONT/subsideitem_color")));
    m_subSideItemSelColor =
        ColorOf(ReadSkin(m_resourcesDir, file, QStringLiteral("FONT/subsideitem_selcolor")));
}

void CAppContext::LoadBorders()
{
    const QString file = QStringLiteral("OEMStyle.conf");
    // Has to be read before the two border styles below, which take it as their line width.
    m_sideWidth = ReadSkin(m_resourcesDir, file, QStringLiteral("BOLDER/sidewidth")).toInt();
    const QString border = ReadSkin(m_resourcesDir, file, QStringLiteral("BOLDER/bordercolor"));
    m_borderColorText = RgbText(border);
    m_listItemBorderColor = ColorOf(border);
    const QString sideColor =
        RgbText(ReadSkin(m_resourcesDir, file, QStringLiteral("BOLDER/sideborder_color")));
    m_sideBorderStyle = BorderStyle(ReadSkin(m_resourcesDir, file, QStringLiteral("BOLDER/sideborder")),
                                    m_sideWidth, sideColor);
    m_subSideBorderStyle = BorderStyle(ReadSkin(m_resourcesDir, file, QStringLiteral("BOLDER/subsideborder")),
                                       m_sideWidth, sideColor);
    m_subSideItemBorder = ReadSkin(m_resourcesDir, file, QStringLiteral("BOLDER/subsideitemborder")).toInt();
}

void CAppContext::LoadMargins()
{
    const QString file = QStringLiteral("OEMStyle.conf");
    const auto number = [&](const char* key) {
        // A missing or non-numeric entry counts as 0.
        return ReadSkin(m_resourcesDir, file, QStringLiteral("MAININTERFACR_SEG/") + QLatin1String(key))
            .toInt();
    };
    m_margins =
        QMargins(number("marginleft"), number("margintop"), number("marginright"), number("marginbottom"));
    m_space = number("space");
    m_leftRight = number("leftright");
    m_mainSideWidth = number("mainSideWidth");
    ReadQuad(ReadSkin(m_resourcesDir, file, QStringLiteral("MAININTERFACR_SEG/mainSideContentMargin")),
             m_mainSideContentMargins);
    m_playbackSideWidth = number("playbackSideWidth");
    ReadQuad(ReadSkin(m_resourcesDir, file, QStringLiteral("MAININTERFACR_SEG/playbackSideContentMargin")),
             m_playbackSideContentMargins);
}

void CAppContext::LoadPtzDirection()
{
    const QString file = QStringLiteral("PicSetting.Conf");
    // Without a usable size in the skin, the pad keeps the 127 x 127 set in the class.
    ReadPair(ReadSkin(m_buttonsDir, file, QStringLiteral("PTZ_DIRECTION/size")), m_ptzPadSize);
    m_ptzOuterRadius = ReadSkin(m_buttonsDir, file, QStringLiteral("PTZ_DIRECTION/outRadious")).toInt();
    m_ptzInnerRadius = ReadSkin(m_buttonsDir, file, QStringLiteral("PTZ_DIRECTION/inRadious")).toInt();
}

void CAppContext::LoadSysButtons()
{
    const QString file = QStringLiteral("OEMStyle.conf");
    ReadPair(ReadSkin(m_resourcesDir, file, QStringLiteral("SYS_BUTTON/size")), m_sysButtonSize);
    ReadPair(ReadSkin(m_resourcesDir, file, QStringLiteral("SYS_BUTTON/singlesize")), m_sysButtonSingleSize);
    m_sysButtonSpace = ReadSkin(m_resourcesDir, file, QStringLiteral("SYS_BUTTON/space")).toInt();
}

QString CAppContext::SkinValue(const QString& key) const
{
    return ConfValue(QStringLiteral("OEMStyle.conf"), key);
}

QString CAppContext::ConfValue(const QString& file, const QString& key) const
{
    return ReadSkin(m_resourcesDir, file, key);
}

QString CAppContext::IconPath(const QString& section, const QString& key) const
{
    // The path is not checked for existence. When the key is missing the result is the icon folder
    // with a trailing "/", not an empty text.
    return PicturePath(m_iconsDir, ReadSkin(m_iconsDir, QStringLiteral("IconSetting.Conf"),
                                            section + QLatin1Char('/') + key));
}

QIcon CAppContext::TreeIcon(int kind, int state) const
{
    // The state needs its own upper limit: kind 1 with state 4 would otherwise give slot 8, which
    // belongs to kind 2.
    if (kind < 0 || state < 0 || state > 3)
    {
        return QIcon();
    }
    // Kind 2 with state 1 gives slot 9, while kind 7 would start at 28, one past the end of the
    // table.
    const int slot = kind * 4 + state;
    if (slot >= kTreeIconSlots)
    {
        return QIcon();
    }
    const int index = m_treeIconIndex[slot];
    if (index < 0 || index >= m_treeIcons.size())
    {
        return QIcon();
    }
    return m_treeIcons.at(index);
}

void CAppContext::Margins(int& left, int& top, int& right, int& bottom) const
{
    left = m_margins.left();
    top = m_margins.top();
    right = m_margins.right();
    bottom = m_margins.bottom();
}

QString CAppContext::SideStyle(int which) const
{
    if (which == 0)
    {
        return m_sideBorderStyle;
    }
    if (which == 1)
    {
        return m_subSideBorderStyle;
    }
    return QString();
}

PictureButtonSkin CAppContext::ToolButtonSkin(const QString& file, const QString& section,
                                              bool checkable) const
{
    PictureButtonSkin skin;
    const auto value = [&](const char* key)
    { return ReadSkin(m_buttonsDir, file, section + QLatin1Char('/') + QLatin1String(key)); };
    static const char* const kPlain[] = {"Normal", "Hover", "Click", "Disable"};
    static const char* const kChecked[] = {"CheckNormal", "CheckHover", "CheckClick", "CheckDisable"};
    // The position in the list tells the state: 0 to 3 are the plain pictures, 4 to 7 the checked
    // ones. A missing key still takes its place, so the later pictures do not move up.
    for (const char* key : kPlain)
    {
        skin.pictures.append(PicturePath(m_buttonsDir, value(key)));
    }
    if (checkable)
    {
        for (const char* key : kChecked)
        {
            skin.pictures.append(PicturePath(m_buttonsDir, value(key)));
        }
    }
    // FontNormal decides for all four colours: without it the list stays empty and ToolButtonStyle
    // leaves the button's colours alone; with it the list has exactly four entries.
    if (!value("FontNormal").isEmpty())
    {
        for (const char* key : {"FontNormal", "FontHover", "FontPress", "FontDisable"})
        {
            skin.fontColors.append(RgbText(value(key)));
        }
    }
    ReadPair(value("size"), skin.size);
    return skin;
}

void CAppContext::CheckButtonStyle(const QString& file, const QString& section, QString& normal,
                                   QString& hover, QString& checked, QString& disable) const
{
    const auto picture = [&](const char* key)
    {
        return PicturePath(m_buttonsDir,
                           ReadSkin(m_buttonsDir, file, section + QLatin1Char('/') + QLatin1String(key)));
    };
    // All four outputs are overwritten, whether or not the skin has the keys. They are plain
    // paths, and building the style sheet is left to the caller.
    normal = picture("Normal");
    hover = picture("Hover");
    checked = picture("Checked");
    disable = picture("Disable");
}

QString CAppContext::ButtonStyle(const QString& file, const QString& section, int& width, int& height,
                                 bool checkable, int borderWidth) const
{
    const auto value = [&](const char* key)
    { return ReadSkin(m_buttonsDir, file, section + QLatin1Char('/') + QLatin1String(key)); };
    const QString normal = PicturePath(m_buttonsDir, value("Normal"));
    const QString hover = PicturePath(m_buttonsDir, value("Hover"));
    const QString disable = PicturePath(m_buttonsDir, value("Disable"));
    // One picture serves both the pressed and the checked state; checkable only selects the key it
    // is read from.
    const QString down = PicturePath(m_buttonsDir, value(checkable ? "Check" : "Click"));
    const QString fontNormalValue = value("FontNormal");
    const QString fontHoverValue = value("FontHover");
    const QString fontNormal = fontNormalValue.isEmpty() ? m_mainColorText : RgbText(fontNormalValue);
    // This colour goes to the pressed and checked states, while the normal, hover and disabled
    // states use fontNormal. Either one falls back to the skin's main colour by itself.
    const QString fontHover = fontHoverValue.isEmpty() ? m_mainColorText : RgbText(fontHoverValue);
    // Starts from the caller's numbers, so width and height come back unchanged when the section
    // has no size pair.
    QSize size(width, height);
    ReadPair(value("size"), size);
    width = size.width();
    height = size.height();

    // The colours are style values that end in ";" already. The disabled state is Qt's
    // ":disabled" (a ":disable" selector would never match).
    return QStringLiteral(
               " QToolButton{background-image:url(%1);color:%2border:%3px solid %4border-radius:4px;}"
               "QToolButton:hover{background-image:url(%5);color:%6}"
               "QToolButton:pressed{background-image:url(%7);color:%8}"
               "QToolButton:disabled{background-image:url(%9);color:%10}"
               "QToolButton:checked{background-image:url(%11);color:%12}")
        .arg(normal, fontNormal, QString::number(borderWidth != 0 ? 1 : 0), m_borderColorText, hover,
             fontNormal, down, fontHover, disable, fontNormal, down, fontHover);
}

QString CAppContext::TabButtonStyle(const QString& file, const QString& section, int& textStart,
                                    QColor& normalColor, QColor& checkedColor) const
{
    const auto value = [&](const char* key)
    { return ReadSkin(m_buttonsDir, file, section + QLatin1Char('/') + QLatin1String(key)); };
    const QString normal = PicturePath(m_buttonsDir, value("Normal"));
    const QString hover = PicturePath(m_buttonsDir, value("Hover"));
    const QString checked = PicturePath(m_buttonsDir, value("Checked"));
    const QString disable = PicturePath(m_buttonsDir, value("Disable"));
    const QString start = value("fontStart");
    // Only an empty entry gives the default of 10; a text that is not a number gives 0.
    textStart = start.isEmpty() ? 10 : start.toInt();
    const QString fontNormal = value("fontNormal");
    const QString fontChecked = value("fontChecked");
    // The text colours go back through the parameters and do not appear in the style sheet, so the
    // caller has to apply them.
    normalColor = fontNormal.isEmpty() ? m_mainColor : ColorOf(fontNormal);
    checkedColor = fontChecked.isEmpty() ? m_mainColor : ColorOf(fontChecked);
    // Only the picture's header is read: no image is decoded and no GUI application is needed.
    const std::unique_ptr<QFile> pictureFile = OutsideFile::Open(normal, OutsideFile::kPictureBytes);
    const QSize picture = pictureFile ? QImageReader(pictureFile.get()).size() : QSize();
    // An unreadable picture leaves an invalid size of -1 x -1, which is turned into 0 before it
    // reaches the style sheet. A picture of 120 x 32 gives a minimum width of 120 and fixes the
    // height at 32 through equal minimum and maximum, so the button can grow only in width.
    const int pictureWidth = picture.isValid() ? picture.width() : 0;
    const int pictureHeight = picture.isValid() ? picture.height() : 0;
    return QStringLiteral(" QToolButton{background-image:url(%1);min-width:%2;max-height:%3;min-height:%4;}"
                          "QToolButton:hover{background-image:url(%5);}"
                          "QToolButton:checked{background-image:url(%6);}"
                          "QToolButton:disabled{background-image:url(%7);}")
        .arg(normal, QString::number(pictureWidth), QString::number(pictureHeight),
             QString::number(pictureHeight), hover, checked, disable);
}
