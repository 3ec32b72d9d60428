// Raises device alarms on many channels at a fixed rate and lets each travel the whole road of a
// notice, offscreen: the message pump hands it to the alarm handle's thread, which posts the
// notice; the pump turns it into a registry entry and the main window's signals; the alarm
// information dialog writes it to the alarm log and the notice bar takes it. The CPU time per
// notice is compared with bare sqlite3 inserts of the same rows (one statement per row, as the
// dialog writes them), measured in the same run; the ratio is printed last.
// Usage: alarm_road_bench [alarms] [alarms per second]
#include "app/CAppContext.h"
#include "bench/common/BenchStats.h"
#include "data/CDataCenter.h"
#include "ui/alarms/AlarmPages.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

namespace
{
constexpr int kDevices = 16;
constexpr int kChannels = 16;
const qint64 kStart = 1700000000;

struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

double CpuMs()
{
    return BenchStats::CpuSeconds() * 1e3;
}

bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A user tree with kDevices devices of kChannels channels each.
bool MakeUserTree(const QString& root)
{
    QByteArray data =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"100\" />\n<OrgInfo>\n"
        "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\" />\n</OrgInfo>\n<DeviceInfo>\n";
    for (int d = 1; d <= kDevices; ++d)
    {
        data += QStringLiteral(
                    "<Device ID=\"%1\" bIp=\"0\" MAC=\"\" DevName=\"Bench %1\" Adress=\"10.9.0.%1\" "
                    "Port=\"8000\" UserName=\"admin\" PassWord=\"x\" TotalChannel=\"%2\" "
                    "DigitChannel=\"0\" AlarmChannel=\"%2\" DevFac=\"1\" DevType=\"1\" OrgID=\"0\" />\n")
                    .arg(d)
                    .arg(kChannels)
                    .toUtf8();
    }
    data += "</DeviceInfo>\n";
    return QDir().mkpath(root + QStringLiteral("/admin")) &&
           WriteFile(root + QStringLiteral("/Config.ini"), "[Login]\nUser=admin\n") &&
           WriteFile(root + QStringLiteral("/admin/Config.ini"), "[Alarm]\nAcceptAll=1\n") &&
           WriteFile(root + QStringLiteral("/admin/data.xml"), data);
}

AppMessage AlarmAt(int i)
{
    AppMessage m;
    m.nCode = UI_DEVICE_ALARM;
    m.nKind = MSG_KIND_NOTIFY;
    m.nDeviceId = 1 + i % kDevices;
    m.nParam1 = (i / kDevices) % kChannels;
    m.nParam2 = 1 + i % 3; // motion, shelter, video loss
    m.nParam3 = 1;         // starts
    m.nParam7 = qint32(kStart + i);
    return m;
}

Cost RunRoad(int alarms, int rate)
{
    Cost cost;
    CMainWidget::Options options;
    options.loadPlugins = false;
    options.startBackup = false;
    options.storageIndex = false;
    AlarmPages::Register();
    CMainWidget main(nullptr, options);
    int delivered = 0;
    QObject::connect(
        &main, &CMainWidget::sig_InsertAlarmInfo, qApp, [&delivered](long) { ++delivered; },
        Qt::QueuedConnection);
    CAppContext* context = CAppContext::GetInstance();

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = CpuMs();
    const double periodMs = 1000.0 / rate;
    for (int i = 0; i < alarms; ++i)
    {
        // The fixed rate: the records arrive as the hub would hand them in.
        for (double now = wall.nsecsElapsed() / 1e6; now < i * periodMs; now = wall.nsecsElapsed() / 1e6)
        {
            QCoreApplication::processEvents();
            QThread::usleep(static_cast<unsigned long>(std::min(1000.0, (i * periodMs - now) * 1000.0)));
        }
        context->PostMessage(AlarmAt(i));
    }
    QDeadlineTimer deadline(120000);
    while (delivered < alarms && !deadline.hasExpired())
    {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    cost.cpuMs = CpuMs() - cpu0;
    cost.wallMs = wall.nsecsElapsed() / 1e6;
    if (delivered < alarms)
    {
        std::fprintf(stderr, "only %d of %d notices arrived\n", delivered, alarms);
    }
    return cost;
}

Cost RunBare(const QString& file, int alarms)
{
    Cost cost;
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
    {
        return cost;
    }
    sqlite3_exec(db,
                 "CREATE TABLE bench_alarm (id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER, "
                 "channelNo INTEGER, alarmType INTEGER, receiveTime TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO bench_alarm (devID, channelNo, alarmType, receiveTime) VALUES (?, ?, ?, ?)", -1,
        &insert, nullptr);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = CpuMs();
    for (int i = 0; i < alarms; ++i)
    {
        const AppMessage m = AlarmAt(i);
        const QByteArray time =
            QDateTime::fromSecsSinceEpoch(m.nParam7).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
        sqlite3_bind_int(insert, 1, m.nDeviceId);
        sqlite3_bind_int(insert, 2, m.nParam1);
        sqlite3_bind_int(insert, 3, m.nParam2);
        sqlite3_bind_text(insert, 4, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    cost.cpuMs = CpuMs() - cpu0;
    cost.wallMs = wall.nsecsElapsed() / 1e6;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return cost;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int alarms = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rate = argc > 2 ? std::max(1, atoi(argv[2])) : 500;

    QTemporaryDir dir;
    const QString users = dir.filePath(QStringLiteral("User"));
    if (!dir.isValid() || !MakeUserTree(users))
    {
        std::fprintf(stderr, "no user tree\n");
        return 1;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    data->SetUserRoot(users);
    if (!data->SetCurrentUser(QStringLiteral("admin")) || data->LoadAll() != CDataCenter::LoadOk)
    {
        std::fprintf(stderr, "the store did not load\n");
        return 1;
    }

    const Cost bare = RunBare(dir.filePath(QStringLiteral("bare.db")), alarms);
    const Cost road = RunRoad(alarms, rate);
    CDataCenter::ReleaseInstance();

    std::printf("alarms %d at %d per second on %d channels\n", alarms, rate, kDevices * kChannels);
    std::printf("bare sqlite inserts: %.1f ms wall, %.1f ms cpu, %.2f us cpu per row\n", bare.wallMs,
                bare.cpuMs, bare.cpuMs * 1000.0 / alarms);
    std::printf("alarm road:          %.1f ms wall, %.1f ms cpu, %.2f us cpu per notice\n", road.wallMs,
                road.cpuMs, road.cpuMs * 1000.0 / alarms);
    std::printf("ratio (cpu per notice / cpu per bare insert): %.2f\n",
                bare.cpuMs > 0 ? road.cpuMs / bare.cpuMs : 0.0);
    return 0;
}
