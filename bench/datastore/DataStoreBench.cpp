// What a login loads, through the data store: the device tree file (data.xml) and the rest of the
// user's files, and the opening of the log database (SQLite), against the bare work of the same
// reads: TinyXML's parse of the same file and a plain QSqlDatabase open of a database file, for
// 1,000, 10,000 and 100,000 devices (20 groups, a video group entry for every tenth device).
// Every measurement runs in a process forked for it from the same parent, so both sides start from
// a heap in the same state (neither reuses what the other, or an earlier load, left warm); the side
// that goes first alternates. CPU time of the forked process (every thread of it); several pairs
// per size, and the median of the pairs' ratios per size; the 100,000-device ratio is printed last.
// Usage: bench_datastore [pairs]
#include "CDataCenter.h"
#include "bench/common/BenchStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <tinyxml.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
constexpr int kGroups = 20;

using BenchStats::Median;

double ProcessCpuMs()
{
    return BenchStats::CpuSeconds() * 1e3;
}

// Runs `work` in a forked copy of this process and returns the CPU it used (ms), or a negative value
// when the work or the `check` after it (not measured) failed, or the child did not report.
double InFork(const std::function<bool()>& work, const std::function<bool()>& check = {})
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        close(fds[0]);
        const double t0 = ProcessCpuMs();
        bool ok = work();
        const double measured = ProcessCpuMs() - t0;
        ok = ok && (!check || check());
        const double used = ok ? measured : -1;
        [[maybe_unused]] const ssize_t n = write(fds[1], &used, sizeof used);
        _exit(0); // the copy's workers and singletons go with it
    }
    close(fds[1]);
    double used = -1;
    if (read(fds[0], &used, sizeof used) != ssize_t(sizeof used))
        used = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return used;
}

bool WriteFiles(const QString& folder, int devices)
{
    QDir().mkpath(folder);
    QFile user(folder + QStringLiteral("/userinfo.xml"));
    if (!user.open(QIODevice::WriteOnly))
        return false;
    user.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"admin\" PicturePath=\"\" "
               "UserPhone=\"\" UserPassword=\"\" UserID=\"1\" UserType=\"1\" UserPower=\"0\" />\n");
    QFile data(folder + QStringLiteral("/data.xml"));
    if (!data.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
            QByteArray::number(devices + 1000) +
            "\" />\n<OrgInfo>\n<Org ID=\"1\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\">\n";
    for (int g = 0; g < kGroups; ++g)
        text += "  <Org ID=\"" + QByteArray::number(2 + g) + "\" OrgID=\"1\" OrgName=\"Group " +
                QByteArray::number(g) + "\" OrgType=\"" + QByteArray::number(g % 2) + "\" />\n";
    text += "</Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (int d = 0; d < devices; ++d)
    {
        const QByteArray id = QByteArray::number(100 + d);
        text +=
            "<Device ID=\"" + id + "\" bIp=\"0\" MAC=\"00:11:22:33:" + QByteArray::number(d % 100) + ":" +
            QByteArray::number(d / 100 % 100) + "\" DevName=\"Camera " + id + "\" Adress=\"10." +
            QByteArray::number(d / 65536 % 256) + "." + QByteArray::number(d / 256 % 256) + "." +
            QByteArray::number(d % 256) +
            "\" Port=\"8000\" UserName=\"admin\" PassWord=\"secret\" TotalChannel=\"4\" DigitChannel=\"0\" "
            "AlarmChannel=\"2\" DevFac=\"1\" DevType=\"1\" OrgID=\"" +
            QByteArray::number(2 + d % kGroups) + "\" />\n";
    }
    text += "</DeviceInfo>\n<VideoChannelInfo>\n";
    for (int d = 0; d < devices; d += 10)
        text += "<Video ID=\"" + QByteArray::number(100 + d) + "\" ChannelNo=\"0\" OrgID=\"3\" />\n";
    text += "</VideoChannelInfo>\n";
    return data.write(text) == text.size();
}

int DevicesLoaded(CDataCenter* store)
{
    int n = 0;
    for (DEVICE_INFO* d = store->FirstDevice(); d; d = store->NextDevice())
    {
        ++n;
        d->Release();
    }
    return n;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    CDataCenter* store = CDataCenter::GetInstance();
    store->SetUserRoot(root.path());
    store->SetCurrentUser(QStringLiteral("admin"));
    const QString file = root.path() + QStringLiteral("/admin/data.xml");
    const QString bareDb = root.path() + QStringLiteral("/bare.db");

    // The store's road: everything a login loads, the log database opened with its tables.
    auto storeLoad = [&] { return store->LoadAll() == CDataCenter::LoadOk; };
    // The bare road: the same file parsed, a database file opened.
    auto bareLoad = [&]
    {
        TiXmlDocument doc;
        if (!doc.LoadFile(file.toUtf8().constData()))
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        db.setDatabaseName(bareDb);
        return db.open();
    };

    std::printf("%9s %5s %12s %12s %8s %14s\n", "devices", "pair", "store ms", "bare ms", "ratio",
                "store us/dev");
    double lastRatio = 0;
    for (int devices : {1000, 10000, 100000})
    {
        if (!WriteFiles(root.path() + QStringLiteral("/admin"), devices))
            return 1;
        std::vector<double> storeMs, bareMs, ratios;
        for (int p = 0; p < pairs; ++p)
        {
            double storeUsed, bareUsed;
            if (p % 2 == 0)
            {
                storeUsed = InFork(storeLoad, [&] { return DevicesLoaded(store) == devices; });
                bareUsed = InFork(bareLoad);
            }
            else
            {
                bareUsed = InFork(bareLoad);
                storeUsed = InFork(storeLoad, [&] { return DevicesLoaded(store) == devices; });
            }
            if (storeUsed < 0 || bareUsed <= 0)
            {
                std::fprintf(stderr, "a load of %d devices failed\n", devices);
                return 2;
            }
            storeMs.push_back(storeUsed);
            bareMs.push_back(bareUsed);
            ratios.push_back(storeUsed / bareUsed);
            std::printf("%9d %5d %12.1f %12.1f %8.2f %14.2f\n", devices, p + 1, storeUsed, bareUsed,
                        storeUsed / bareUsed, storeUsed * 1e3 / devices);
        }
        lastRatio = Median(ratios);
        std::printf("%9d medians: store %.1f ms, bare %.1f ms; ratio of the pairs %.2f\n", devices,
                    Median(storeMs), Median(bareMs), lastRatio);
        std::fflush(stdout);
    }
    CDataCenter::ReleaseInstance();
    std::printf("login load of 100000 devices (log database included) / bare parse and open: %.2f\n",
                lastRatio);
    return 0;
}
