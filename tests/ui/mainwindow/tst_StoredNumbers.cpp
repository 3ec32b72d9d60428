// Every number of the files the pages read beside the device tree, through the login: the plans,
// the storage plan, the alarm linkage, the TV wall, the map, preview.xml and Config.ini. For each
// number the values -2147483648, -1, 0, one past the top of what it may be and 2147483647 are
// stored in turn; each login runs on an installation of its own, in a program that logs in a few rows
// one after another (a few such programs at once, each taking the next row as it ends one): it
// builds the main window with every page that reads these files, restores the panes and saves every
// file again, and leaves nothing the next row's login would see. Each must answer without a crash
// within a bounded time and memory; a value outside what it may be is told once (unless the file's
// rules give a default), and a save writes the stored value back as it was. A program that crashes,
// hangs or grows past its bound fails the row it was on, and a new program takes the rows left.
#include "MainWindowTestUtil.h"

#include "app/AllPages.h"
#include "app/CPlayWndInfo.h"
#include "core/KeptAsideFiles.h"
#include "core/LeftOutEntries.h"
#include "data/CXmlBackUpManager.h"
#include "data/XMLMonitorScheme.h"
#include "tests/common/MemoryBoundedChild.h"
#include "ui/emap/CEMapEditPage.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/plans/CTVWall.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>

#include <climits>
#include <cstdio>
#include <list>
#include <memory>
#include <optional>
#include <tinyxml.h>

namespace
{
// Set in the programs that log the rows in; each reads "<row> <value>" lines from its input.
constexpr char kServeVariable[] = "VISTREL_STORED_ROWS";
constexpr char kAnswerMark[] = "STORED-ANSWER ";
// Set to "crash" in a program that is to crash once its rows are done: the runner's own test.
constexpr char kEndVariable[] = "VISTREL_STORED_ROWS_END";
constexpr long long kPeakLimitKiB = 1024 * 1024; // 1 GB
constexpr int kChildTimeoutMs = 120000;
constexpr int kChildrenAtOnce = 4;
// Rows one program logs in before a new one takes over: the sanitizer's store of freed memory, which
// each row adds to, slows a program's later rows by some 40 %, more than a new program costs.
constexpr int kRowsPerProgram = 16;
constexpr long long kUnsignedTop = 4294967295LL;

// What the file's rules make of a value outside what it may be.
enum class Outside
{
    LeftOut,          // the entry is left out of use, told once, and written back as it was read
    Default,          // the file's rules give a value in its place; nothing is told
    DefaultKept,      // a setting: its default is used in its place, nothing is told, and a save that
                      // does not change it leaves it in the file as it was
    NotRestored,      // preview.xml: the pane is not restored, and told once; the exit writes it back
    KeptAside,        // preview.xml: no pane is read, and the file is kept aside and told before the exit
                      // writes a new one
    Refused,          // the whole layout is refused with a box of its own above the top, and kept aside;
                      // below, a default
    LeftOutOrUnbound, // as LeftOut; within, a decoder the list does not hold leaves the monitor unbound
};

struct StoredKind
{
    const char* name;
    const char* file; // below the user's folder; "../Config.ini" is the global settings file
    const char* text; // with {slot} for every number
};

const StoredKind kKinds[] = {
    {"plans", "MonitorScheme.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<MonitorScheme><Tasks idCreator=\"{idCreator}\">"
     "<Task id=\"{taskId}\" name=\"Tour\" windows=\"{windows}\"><Window wndNO=\"{wndNO}\">"
     "<Channel id=\"{channelDev}\" no=\"{no}\" subStream=\"{subStream}\" timeSpan=\"{timeSpan}\" "
     "presetPos=\"{presetPos}\" /></Window></Task></Tasks><Projects><Project name=\"Day\">"
     "<ITask id=\"{itemTask}\" beginTime=\"{beginTime}\" endTime=\"{endTime}\" /></Project></Projects>"
     "</MonitorScheme>\n"},
    {"alarm", "alarmlink.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<AlarmLink><AlarmDevice DevID=\"{sourceDev}\" "
     "Channel=\"{sourceChannel}\" ChannelType=\"{channelType}\"><MotionDetecet AlarmRecord=\"{record}\" "
     "TimeBefore=\"{before}\" TimeAfter=\"{after}\" Emap=\"{emap}\" Capture=\"{capture}\" Sound=\"{sound}\">"
     "<Policy DevID=\"{policyDev}\" Channel=\"{policyChannel}\" window=\"{window}\" Prepoint=\"{preset}\" "
     "stayTime=\"{stay}\" Decoder=\"{decoder}\" DecoderChanner=\"{output}\" /></MotionDetecet>"
     "</AlarmDevice></AlarmLink>\n"},
    {"storage", "backup.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager><Maininfo Name=\"Plan\" "
     "PacketTime=\"{packet}\" Cover=\"0\" Reservetime=\"{reserve}\" Linkpackettime=\"{linkPacket}\">"
     "<Disk Diskid=\"{disk}\" /></Maininfo><ChannelS><Channel DevID=\"{backupDev}\" "
     "ChannelNo=\"{backupChannel}\" Name=\"Channel0\" channeltype=\"{backupType}\" /></ChannelS>"
     "</BackupManager>\n"},
    {"wall", "TVWall.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TVWALL WIDTH=\"{wallWidth}\" HEIGHT=\"{wallHeight}\">"
     "<MONITOR INDEX=\"0\" LEFT=\"{left}\" TOP=\"{top}\" WIDTH=\"{width}\" HEIGHT=\"{height}\" SCRN=\"1\" "
     "DEVID=\"{monitorDev}\" /></TVWALL>\n"},
    {"map", "maps/map.info",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<EMAPDATA><GlobalID id=\"10001\" /><IMGINFO>"
     "<IMG id=\"10001\" name=\"Ground\" image=\"ground.png\" desc=\"\" parentid=\"0\" /></IMGINFO>"
     "<MAPINFO><SCENE id=\"10001\"><IDEV id=\"{spotDev}\" channel=\"{spotChannel}\" "
     "channelType=\"{spotType}\" posx=\"{posx}\" posy=\"{posy}\" /></SCENE></MAPINFO></EMAPDATA>\n"},
    {"preview", "preview.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview><monitor ScreenNumber=\"{screens}\" bProj=\"0\" "
     "ProjName=\"\"><Wnd WndNo=\"{pane}\" RealPlayType=\"{playType}\" DevID=\"{paneDev}\" "
     "ChannelNo=\"{paneChannel}\" PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"{focus}\" /></monitor>"
     "</preview>\n"},
    {"settings", "Config.ini",
     "[Basic]\nRecoverPreview=true\n[Alarm]\nWindowsCount={popUps}\n[Time]\nisCheck={dayMask}\n"
     "[Storage]\nPicBMP={picture}\nMiniLimitSpace={minSpace}\nHandlePackInterval={manualLength}\n"
     "TimePackInterval={timedLength}\n[Others]\nAlarmLogSaveTime={alarmDays}\nSystemLogSaveTime={systemDays}"
     "\n"},
    {"global", "../Config.ini",
     "[Storyage]\nRecordType={container}\n[DDNS]\nServerIP=ddns.example\nServerPort={ddnsPort}\n"
     "[pelora]\nServerIP=nat.example\nServerPort={natPort}\ntype={natType}\n"},
};

struct StoredNumber
{
    const char* kind;
    const char* slot;
    const char* element; // the element that carries it (an INI key for the settings files)
    const char* attribute;
    const char* usual; // the value the other rows store
    long long low, high;
    Outside outside;
};

const StoredNumber kNumbers[] = {
    // Monitoring plans: device 2 has 4 video channels; the task has 4 windows.
    // The id counter is never below the highest task id (1): a lower one is raised to it.
    {"plans", "idCreator", "Tasks", "idCreator", "1", 1, INT_MAX, Outside::Default},
    {"plans", "taskId", "Task", "id", "1", 1, INT_MAX, Outside::LeftOut},
    // The task holds Window 1: with no windows that window is left out.
    {"plans", "windows", "Task", "windows", "4", 1, 64, Outside::LeftOut},
    {"plans", "wndNO", "Window", "wndNO", "1", 1, 4, Outside::LeftOut},
    {"plans", "channelDev", "Channel", "id", "2", 0, INT_MAX, Outside::LeftOut},
    {"plans", "no", "Channel", "no", "0", 0, 3, Outside::LeftOut},
    {"plans", "subStream", "Channel", "subStream", "1", 0, 2, Outside::LeftOut},
    {"plans", "timeSpan", "Channel", "timeSpan", "20", 1, 86399, Outside::LeftOut},
    {"plans", "presetPos", "Channel", "presetPos", "-1", -1, 255, Outside::LeftOut},
    {"plans", "itemTask", "ITask", "id", "1", 1, INT_MAX, Outside::LeftOut},
    {"plans", "beginTime", "ITask", "beginTime", "60", 0, 1440, Outside::LeftOut},
    {"plans", "endTime", "ITask", "endTime", "120", 0, 1440, Outside::LeftOut},
    // Alarm linkage: device 2 has 4 video channels and 2 alarm inputs; device 3 is a decoder of 4
    // outputs. An id the device list does not hold is a device deleted since: its entries follow the
    // pages' rules for those.
    {"alarm", "sourceDev", "AlarmDevice", "DevID", "2", 0, INT_MAX, Outside::LeftOut},
    {"alarm", "sourceChannel", "AlarmDevice", "Channel", "0", 0, 3, Outside::LeftOut},
    {"alarm", "channelType", "AlarmDevice", "ChannelType", "0", 0, 1, Outside::LeftOut},
    {"alarm", "record", "MotionDetecet", "AlarmRecord", "1", 0, 1, Outside::LeftOut},
    {"alarm", "before", "MotionDetecet", "TimeBefore", "10", 0, 32767, Outside::LeftOut},
    {"alarm", "after", "MotionDetecet", "TimeAfter", "60", 0, 32767, Outside::LeftOut},
    {"alarm", "emap", "MotionDetecet", "Emap", "1", 0, 1, Outside::LeftOut},
    {"alarm", "capture", "MotionDetecet", "Capture", "0", 0, 1, Outside::LeftOut},
    {"alarm", "sound", "MotionDetecet", "Sound", "0", 0, 1, Outside::LeftOut},
    {"alarm", "policyDev", "Policy", "DevID", "2", 0, INT_MAX, Outside::LeftOut},
    {"alarm", "policyChannel", "Policy", "Channel", "1", 0, 3, Outside::LeftOut},
    {"alarm", "window", "Policy", "window", "0", 0, 8, Outside::LeftOut},
    {"alarm", "preset", "Policy", "Prepoint", "0", 0, 255, Outside::LeftOut},
    {"alarm", "stay", "Policy", "stayTime", "20", 0, 43200, Outside::LeftOut},
    {"alarm", "decoder", "Policy", "Decoder", "3", 0, INT_MAX, Outside::LeftOut},
    {"alarm", "output", "Policy", "DecoderChanner", "0", -1, 3, Outside::LeftOut},
    // Storage plan: the numbers of the settings are the outside backup program's to read.
    {"storage", "packet", "Maininfo", "PacketTime", "30", INT_MIN, INT_MAX, Outside::LeftOut},
    {"storage", "reserve", "Maininfo", "Reservetime", "5", INT_MIN, INT_MAX, Outside::LeftOut},
    {"storage", "linkPacket", "Maininfo", "Linkpackettime", "1", INT_MIN, INT_MAX, Outside::LeftOut},
    {"storage", "disk", "Disk", "Diskid", "1", INT_MIN, INT_MAX, Outside::LeftOut},
    {"storage", "backupDev", "Channel", "DevID", "2", 0, INT_MAX, Outside::LeftOut},
    {"storage", "backupChannel", "Channel", "ChannelNo", "0", 0, 3, Outside::LeftOut},
    {"storage", "backupType", "Channel", "channeltype", "2", INT_MIN, INT_MAX, Outside::LeftOut},
    // TV wall: a wall of no size is a new wall; one past the largest is refused whole.
    {"wall", "wallWidth", "TVWALL", "WIDTH", "800", 1, CTVWall::kMaxSide, Outside::Refused},
    {"wall", "wallHeight", "TVWALL", "HEIGHT", "600", 1, CTVWall::kMaxSide, Outside::Refused},
    {"wall", "left", "MONITOR", "LEFT", "20", -CTVWall::kMaxSide, CTVWall::kMaxSide, Outside::LeftOut},
    {"wall", "top", "MONITOR", "TOP", "20", -CTVWall::kMaxSide, CTVWall::kMaxSide, Outside::LeftOut},
    {"wall", "width", "MONITOR", "WIDTH", "200", 1, CTVWall::kMaxSide, Outside::LeftOut},
    {"wall", "height", "MONITOR", "HEIGHT", "160", 1, CTVWall::kMaxSide, Outside::LeftOut},
    {"wall", "monitorDev", "MONITOR", "DEVID", "3", 0, kUnsignedTop, Outside::LeftOutOrUnbound},
    // Map: a hot spot's key packs its id and channel; the map view places a spot at any position.
    {"map", "spotDev", "IDEV", "id", "2", 0, 2097151, Outside::LeftOut},
    {"map", "spotChannel", "IDEV", "channel", "1", 0, 3, Outside::LeftOut},
    {"map", "spotType", "IDEV", "channelType", "1", 0, 1, Outside::LeftOut},
    {"map", "posx", "IDEV", "posx", "100", INT_MIN, INT_MAX, Outside::LeftOut},
    {"map", "posy", "IDEV", "posy", "120", INT_MIN, INT_MAX, Outside::LeftOut},
    // preview.xml: the panes of a layout of up to 75.
    {"preview", "screens", "monitor", "ScreenNumber", "4", 0, 75, Outside::KeptAside},
    {"preview", "pane", "Wnd", "WndNo", "1", 0, 74, Outside::NotRestored},
    {"preview", "playType", "Wnd", "RealPlayType", "1", 0, 2, Outside::NotRestored},
    {"preview", "paneDev", "Wnd", "DevID", "2", 0, kUnsignedTop, Outside::NotRestored},
    {"preview", "paneChannel", "Wnd", "ChannelNo", "1", 0, 3, Outside::NotRestored},
    {"preview", "focus", "Wnd", "NerverFocus", "0", 0, kUnsignedTop, Outside::NotRestored},
    // Config.ini: out of range reads as absent, and the settings' rules give each its value; the
    // file keeps it as it was.
    {"settings", "popUps", "Alarm/WindowsCount", nullptr, "1", 0, 64, Outside::DefaultKept},
    {"settings", "dayMask", "Time/isCheck", nullptr, "0", 0, 255, Outside::DefaultKept},
    {"settings", "picture", "Storage/PicBMP", nullptr, "0", 0, 1, Outside::DefaultKept},
    {"settings", "minSpace", "Storage/MiniLimitSpace", nullptr, "1024", 1, INT_MAX, Outside::DefaultKept},
    {"settings", "manualLength", "Storage/HandlePackInterval", nullptr, "0", 0, 24 * 60,
     Outside::DefaultKept},
    {"settings", "timedLength", "Storage/TimePackInterval", nullptr, "15", 0, 24 * 60, Outside::DefaultKept},
    {"settings", "alarmDays", "Others/AlarmLogSaveTime", nullptr, "30", 1, 3650, Outside::DefaultKept},
    {"settings", "systemDays", "Others/SystemLogSaveTime", nullptr, "30", 1, 3650, Outside::DefaultKept},
    {"global", "container", "Storyage/RecordType", nullptr, "0", 0, 1, Outside::DefaultKept},
    {"global", "ddnsPort", "DDNS/ServerPort", nullptr, "15000", 0, 65535, Outside::DefaultKept},
    {"global", "natPort", "pelora/ServerPort", nullptr, "8000", 0, 65535, Outside::DefaultKept},
    {"global", "natType", "pelora/type", nullptr, "3", 0, INT_MAX, Outside::DefaultKept},
};

const StoredKind& KindOf(const StoredNumber& number)
{
    for (const StoredKind& kind : kKinds)
    {
        if (qstrcmp(kind.name, number.kind) == 0)
        {
            return kind;
        }
    }
    qFatal("no stored kind %s", number.kind);
}

// The kind's text with every number at its usual value but one.
QByteArray TextOf(const StoredKind& kind, const char* slot, const QByteArray& value)
{
    QByteArray text = kind.text;
    for (const StoredNumber& number : kNumbers)
    {
        if (qstrcmp(number.kind, kind.name) == 0)
        {
            text.replace("{" + QByteArray(number.slot) + "}",
                         qstrcmp(number.slot, slot) == 0 ? value : QByteArray(number.usual));
        }
    }
    return text;
}

// The values each number is stored with: the edges of 32 bits, -1, 0 and one past its top.
QList<long long> ValuesOf(const StoredNumber& number)
{
    QList<long long> values = {INT_MIN, -1, 0};
    if (number.high < INT_MAX)
    {
        values << number.high + 1;
    }
    values << INT_MAX;
    return values;
}

QString FolderAndName(const StoredKind& kind)
{
    const QString file = QLatin1String(kind.file);
    return file.startsWith(QLatin1String("maps/")) ? file : QStringLiteral("admin/") + file;
}

// ---- The login in a program of its own -------------------------------------------------------

bool WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The values of the number as the file holds it after the save, in the file's order (an entry left
// out is written after those in use); "-" when there is none.
QString SavedValue(const StoredKind& kind, const StoredNumber& number, const QString& path)
{
    if (!number.attribute)
    {
        QSettings ini(path, QSettings::IniFormat);
        return ini.value(QLatin1String(number.element), QStringLiteral("-")).toString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        return QStringLiteral("-");
    }
    const QByteArray text = file.readAll();
    TiXmlDocument doc;
    doc.Parse(text.constData(), nullptr, TIXML_ENCODING_UTF8);
    QStringList values;
    std::function<void(const TiXmlElement*)> find = [&](const TiXmlElement* e)
    {
        for (; e; e = e->NextSiblingElement())
        {
            if (e->ValueStr() == number.element && e->Attribute(number.attribute))
            {
                values << QString::fromUtf8(e->Attribute(number.attribute));
            }
            find(e->FirstChildElement());
        }
    };
    Q_UNUSED(kind);
    find(doc.FirstChildElement());
    return values.isEmpty() ? QStringLiteral("-") : values.join(QLatin1Char(','));
}

// Forgets the peak resident size so far, so that the next reading of VmHWM is this row's own peak;
// false where the kernel does not allow it (the peak then covers the rows before as well).
bool ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// One row's login on an installation of its own; the answer's words.
QString LogInRow(const StoredNumber& number, const QByteArray& value)
{
    const StoredKind& stored = KindOf(number);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    // The boxes name the file they tell of.
    LoadTestLanguage(installation, "Tip.Entries of a file were left out!=left out of %1: %2\n"
                                   "Tip.The device list file was kept aside!=kept aside %1 as %2\n"
                                   "Tip.The monitoring plan file was kept aside!=kept aside %1 as %2\n"
                                   "Tip.The TV wall file was kept aside!=kept aside %1 as %2\n"
                                   "Tip.The map file was kept aside!=kept aside %1 as %2\n"
                                   "Tip.A file was kept aside!=kept aside %1 as %2\n");
    const QString folder = installation.UserRoot() + QStringLiteral("/admin/");
    // Device 2: 4 video channels, 2 alarm inputs; device 3: a decoder of 4 outputs.
    WriteFile(folder + QStringLiteral("data.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"10\" />\n<OrgInfo>"
              "<Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\" /></OrgInfo>\n<DeviceInfo>"
              "<Device ID=\"2\" bIp=\"0\" MAC=\"\" DevName=\"Hall\" Adress=\"10.0.0.2\" Port=\"8000\" "
              "UserName=\"admin\" PassWord=\"x\" TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"2\" "
              "DevFac=\"1\" DevType=\"1\" OrgID=\"1\" />"
              "<Device ID=\"3\" bIp=\"0\" MAC=\"\" DevName=\"Wall\" Adress=\"10.0.0.3\" Port=\"8000\" "
              "UserName=\"admin\" PassWord=\"x\" TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"0\" "
              "DevFac=\"1\" DevType=\"4\" OrgID=\"1\" /></DeviceInfo>\n");
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    QDir().mkpath(folder + QStringLiteral("maps"));
    picture.save(folder + QStringLiteral("maps/ground.png"));
    for (const StoredKind& kind : kKinds)
    {
        WriteFile(folder + QLatin1String(kind.file),
                  TextOf(kind, &kind == &stored ? number.slot : "", &kind == &stored ? value : QByteArray()));
    }
    QList<UiSeams::Question> asked;
    UiSeams::SetAskHook(
        [&asked](const UiSeams::Question& question)
        {
            asked << question;
            return 1;
        });

    QString answer = QStringLiteral("login=%1")
                         .arg(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    {
        CMainWidget main(nullptr, QuietOptions());
        main.show();
        main.LoadPreview();
        main.intPageBusManage();
        auto* business = main.findChild<CBusManagePage*>();
        // Each section of the plans page in turn, as the operator opens them.
        for (int section = 0; business && section < 8; ++section)
        {
            business->switchPage(section);
        }
        for (int i = 0; i < 20; ++i)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Every file written again as the pages and the store hold it.
        CDataCenter* data = CDataCenter::GetInstance();
        data->MonitorScheme()->Save();
        data->SaveAlarmLinks();
        data->GetBackupManager()->Save();
        data->SaveConfig();
        if (auto* wall = main.findChild<CTVWall*>())
        {
            wall->savetoXML(folder + QStringLiteral("TVWall.xml"));
        }
        if (auto* map = main.findChild<CEMapEditPage*>())
        {
            map->on_saveBtn_clicked();
        }
        main.SavePreview();
        const QString shown = FolderAndName(stored);
        int told = 0;
        int keptAside = 0;
        for (const UiSeams::Question& question : std::as_const(asked))
        {
            if (!question.text.contains(shown))
            {
                told += question.textKey == QLatin1String("Tip.The TV wall layout is too large!") ? 1 : 0;
                continue;
            }
            keptAside += question.textKey.contains(QLatin1String("kept aside")) ? 1 : 0;
            told += question.textKey == QLatin1String("Tip.Entries of a file were left out!") ? 1 : 0;
        }
        answer += QStringLiteral(" told=%1 kept=%2 saved=%3 business=%4")
                      .arg(told)
                      .arg(keptAside)
                      .arg(SavedValue(stored, number, folder + QLatin1String(stored.file)))
                      .arg(business != nullptr);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(7); });
        answer += QStringLiteral(" events=%1").arg(QCoreApplication::exec() == 7);
    }
    // What the row left behind that the next row's window would take as its own.
    UiSeams::ResetHooks();
    CAppContext* context = CAppContext::GetInstance();
    for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
    {
        context->LivePane(i)->Reset();
    }
    context->m_panesPerPage.store(0);
    KeptAsideFiles::TakeUntold();
    LeftOutEntries::TakeUntold();
    return answer;
}

// The program that logs the rows in: one row a line of its input, each answered by a line of its
// output, until the input ends.
int ServeRows(int argc, char** argv)
{
    QApplication app(argc, argv);
    RegisterAllPages();
    char line[64];
    while (std::fgets(line, sizeof line, stdin))
    {
        int row = -1;
        long long value = 0;
        if (std::sscanf(line, "%d %lld", &row, &value) != 2 || row < 0 || row >= int(std::size(kNumbers)))
        {
            break;
        }
        ResetPeak();
        QString answer = LogInRow(kNumbers[row], QByteArray::number(value));
        answer += QStringLiteral(" peak=%1").arg(MemoryBoundedChild::StatusKiB(getpid(), "VmHWM:"));
        std::printf("%s%d %lld %s\n", kAnswerMark, row, value, qPrintable(answer));
        std::fflush(stdout);
    }
    if (qgetenv(kEndVariable) == "crash")
    {
        std::abort();
    }
    // The program's threads and singletons go with it.
    std::_Exit(0);
}

// ---- The table, in this program ---------------------------------------------------------------

struct Run
{
    QString answer;     // empty when the login did not answer
    QString why;        // how it ended otherwise
    QString programEnd; // how the program that answered it ended, when not cleanly
    long long peakKiB = 0;
};

QString RowName(const StoredNumber& number, long long value)
{
    return QStringLiteral("%1 %2 %3=%4")
        .arg(QLatin1String(KindOf(number).file), QLatin1String(number.element),
             QLatin1String(number.attribute ? number.attribute : ""))
        .arg(value);
}

struct RowValue
{
    int row; // in kNumbers
    long long value;
};

// Logs each row in, a few programs at once, with extra set in their environment; the runs by row name.
QHash<QString, Run> LogInRows(const QList<RowValue>& rows, const QHash<QString, QString>& extra)
{
    QHash<QString, Run> runs;
    QList<RowValue> pending = rows;
    struct Server
    {
        std::unique_ptr<QProcess> process;
        std::optional<RowValue> current; // the row it is on
        QStringList answered;            // the rows it answered
        int taken = 0;                   // rows it was given
        QElapsedTimer started;           // since it took the row
        long long peakKiB = 0;           // its resident size at its largest during the row
        QString why;                     // why it was stopped
        QByteArray output;
    };
    const auto finish = [&runs](const RowValue& what, const Run& run)
    { runs.insert(RowName(kNumbers[what.row], what.value), run); };
    std::list<Server> servers;
    while (!pending.isEmpty() || !servers.empty())
    {
        // A program for each row that can start, up to the bound; one that ended is replaced.
        while (int(servers.size()) < qMin<qsizetype>(kChildrenAtOnce, pending.size()))
        {
            Server server;
            server.process = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(kServeVariable), QStringLiteral("1"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            {
                env.insert(it.key(), it.value());
            }
            server.process->setProcessEnvironment(env);
            server.process->setProcessChannelMode(QProcess::SeparateChannels);
            server.process->setStandardErrorFile(QProcess::nullDevice());
            server.process->start(QCoreApplication::applicationFilePath(), {});
            servers.push_back(std::move(server));
        }
        for (auto it = servers.begin(); it != servers.end();)
        {
            Server& server = *it;
            QProcess& process = *server.process;
            if (!server.current && !pending.isEmpty() && server.taken < kRowsPerProgram &&
                process.state() != QProcess::NotRunning)
            {
                ++server.taken;
                server.current = pending.takeFirst();
                server.started.start();
                server.peakKiB = 0;
                process.write(QByteArray::number(server.current->row) + ' ' +
                              QByteArray::number(server.current->value) + '\n');
            }
            else if (!server.current && process.state() != QProcess::NotRunning)
            {
                process.closeWriteChannel(); // its rows are done: it ends
            }
            if (server.current && process.state() != QProcess::NotRunning)
            {
                const long long rss = MemoryBoundedChild::StatusKiB(pid_t(process.processId()), "VmRSS:");
                server.peakKiB = qMax(server.peakKiB, rss);
                if (rss > kPeakLimitKiB || server.started.elapsed() > kChildTimeoutMs)
                {
                    server.why =
                        rss > kPeakLimitKiB ? QStringLiteral("grew past 1 GB") : QStringLiteral("hung");
                    process.kill();
                }
            }
            process.waitForReadyRead(10);
            server.output += process.readAllStandardOutput();
            for (qsizetype end = server.output.indexOf('\n'); end >= 0; end = server.output.indexOf('\n'))
            {
                const QString line = QString::fromUtf8(server.output.left(end));
                server.output.remove(0, end + 1);
                if (!line.startsWith(QLatin1String(kAnswerMark)) || !server.current)
                {
                    continue;
                }
                const QStringList words = line.mid(qsizetype(qstrlen(kAnswerMark))).split(QLatin1Char(' '));
                Run run;
                run.peakKiB = server.peakKiB;
                if (words.size() > 2 && words.at(0).toInt() == server.current->row &&
                    words.at(1).toLongLong() == server.current->value)
                {
                    run.answer = words.mid(2).join(QLatin1Char(' '));
                }
                else
                {
                    run.why = QStringLiteral("answered another row: ") + line;
                }
                finish(*server.current, run);
                server.answered << RowName(kNumbers[server.current->row], server.current->value);
                server.current.reset();
            }
            if (process.state() != QProcess::NotRunning)
            {
                ++it;
                continue;
            }
            if (server.current)
            {
                Run run;
                run.peakKiB = server.peakKiB;
                run.why = server.why.isEmpty() ? QStringLiteral("ended with status %1 code %2")
                                                     .arg(int(process.exitStatus()))
                                                     .arg(process.exitCode())
                                               : server.why;
                finish(*server.current, run);
            }
            // A crash after its last answer (in a thread still at work, or at the end) is a fault of
            // the rows it answered as much as one during them.
            else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            {
                for (const QString& name : std::as_const(server.answered))
                {
                    runs[name].programEnd = QStringLiteral("ended with status %1 code %2 after its rows")
                                                .arg(int(process.exitStatus()))
                                                .arg(process.exitCode());
                }
            }
            it = servers.erase(it);
        }
    }
    return runs;
}

} // namespace

class StoredNumbersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programCrashingAfterItsLastRowFailsItsRows();
    void numberLogsInAndKeepsItsEntry_data();
    void numberLogsInAndKeepsItsEntry();

private:
    QHash<QString, Run> m_runs;
};

// Every row is logged in first, by a few programs at once; the rows then read their answers.
void StoredNumbersTest::initTestCase()
{
    QList<RowValue> rows;
    for (int row = 0; row < int(std::size(kNumbers)); ++row)
    {
        for (long long value : ValuesOf(kNumbers[row]))
        {
            rows.append({row, value});
        }
    }
    m_runs = LogInRows(rows, {});
}

// A program that crashes once it has answered its last row fails the rows it answered: their answers
// alone would pass them.
void StoredNumbersTest::programCrashingAfterItsLastRowFailsItsRows()
{
    const RowValue row{0, ValuesOf(kNumbers[0]).first()};
    const QHash<QString, Run> runs =
        LogInRows({row}, {{QLatin1String(kEndVariable), QStringLiteral("crash")}});
    const Run run = runs.value(RowName(kNumbers[row.row], row.value));
    QVERIFY2(!run.answer.isEmpty(), qPrintable(run.why));
    QVERIFY2(run.programEnd.startsWith(QLatin1String("ended with status 1")), qPrintable(run.programEnd));
}

void StoredNumbersTest::numberLogsInAndKeepsItsEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<qlonglong>("value");
    for (int row = 0; row < int(std::size(kNumbers)); ++row)
    {
        for (long long value : ValuesOf(kNumbers[row]))
        {
            QTest::newRow(qPrintable(RowName(kNumbers[row], value))) << row << qlonglong(value);
        }
    }
}

void StoredNumbersTest::numberLogsInAndKeepsItsEntry()
{
    QFETCH(int, row);
    QFETCH(qlonglong, value);
    const StoredNumber& number = kNumbers[row];
    const Run run = m_runs.value(RowName(number, value));
    QVERIFY2(!run.answer.isEmpty(), qPrintable(QStringLiteral("no answer: ") + run.why));
    QVERIFY2(run.programEnd.isEmpty(), qPrintable(QStringLiteral("its program ") + run.programEnd));
    QHash<QString, QString> fields;
    for (const QString& field : run.answer.split(QLatin1Char(' ')))
    {
        fields.insert(field.section(QLatin1Char('='), 0, 0), field.section(QLatin1Char('='), 1));
    }
    QCOMPARE(fields.value(QStringLiteral("login")), QStringLiteral("1"));
    QCOMPARE(fields.value(QStringLiteral("business")), QStringLiteral("1"));
    QCOMPARE(fields.value(QStringLiteral("events")), QStringLiteral("1"));
    const bool within = value >= number.low && value <= number.high;
    // A file is kept aside only when it is refused whole, so that a save of what was taken in instead
    // cannot replace it.
    const bool refused = (number.outside == Outside::Refused && value > number.high) ||
                         (number.outside == Outside::KeptAside && !within);
    QCOMPARE(fields.value(QStringLiteral("kept")), refused ? QStringLiteral("1") : QStringLiteral("0"));
    const long long peak = fields.value(QStringLiteral("peak")).toLongLong();
    QVERIFY2(peak > 0 && peak < kPeakLimitKiB, qPrintable(QString::number(peak)));

    const int told = fields.value(QStringLiteral("told")).toInt();
    const QString saved = fields.value(QStringLiteral("saved"));
    switch (number.outside)
    {
    case Outside::LeftOut:
        QCOMPARE(told, within ? 0 : 1);
        QVERIFY2(saved.split(QLatin1Char(',')).contains(QString::number(value)), qPrintable(saved));
        break;
    case Outside::LeftOutOrUnbound:
        QCOMPARE(told, within ? 0 : 1);
        QVERIFY2(saved.split(QLatin1Char(',')).contains(QString::number(value)) || (within && saved == "0"),
                 qPrintable(saved));
        break;
    case Outside::NotRestored:
        QCOMPARE(told, within ? 0 : 1);
        QVERIFY2(saved.split(QLatin1Char(',')).contains(QString::number(value)) || (within && saved == "-"),
                 qPrintable(saved));
        break;
    case Outside::KeptAside:
        QCOMPARE(told, 0);
        break;
    case Outside::Refused:
        QCOMPARE(told, value > number.high ? 1 : 0);
        break;
    case Outside::DefaultKept:
        QCOMPARE(told, 0);
        QCOMPARE(saved, QString::number(value));
        break;
    case Outside::Default:
    {
        QCOMPARE(told, 0);
        if (within)
        {
            QCOMPARE(saved, QString::number(value));
        }
        else
        {
            bool ok = false;
            const long long back = saved.section(QLatin1Char(','), 0, 0).toLongLong(&ok);
            QVERIFY2(ok && back >= number.low && back <= number.high, qPrintable(saved));
        }
        break;
    }
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kServeVariable))
    {
        return ServeRows(argc, argv);
    }
    QApplication app(argc, argv);
    StoredNumbersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_StoredNumbers.moc"
