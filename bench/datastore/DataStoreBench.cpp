// Loading the device tree file (data.xml) at login through the data store, against TinyXML's bare
// parse of the same file, for 1,000, 10,000 and 100,000 devices (20 groups, a video group entry
// for every tenth device). CPU time of the loading thread; several pairs per size, and the median
// of the pairs' ratios per size; the 100,000-device ratio is printed last. The log database is left out of
// the measured load (a stand-in that opens at once): it is not the work compared.
// Usage: bench_datastore [pairs]
#include "CDataCenter.h"
#include "bench/common/BenchStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
constexpr int kGroups = 20;

using BenchStats::Median;

double ThreadCpuMs()
{
    return BenchStats::ThreadCpuSeconds() * 1e3;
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
    LogDatabaseHooks hooks;
    hooks.Open = [] { return true; };
    hooks.CreateUserTables = [](const QString&) {};
    hooks.DropUserTables = [](const QString&) {};
    hooks.Close = [] {};
    store->SetLogDatabaseHooks(hooks);
    store->SetCurrentUser(QStringLiteral("admin"));
    const QString file = root.path() + QStringLiteral("/admin/data.xml");

    std::printf("%9s %5s %12s %12s %8s %14s\n", "devices", "pair", "store ms", "TinyXML ms", "ratio",
                "store us/dev");
    double lastRatio = 0;
    for (int devices : {1000, 10000, 100000})
    {
        if (!WriteFiles(root.path() + QStringLiteral("/admin"), devices))
            return 1;
        std::vector<double> storeMs, bareMs, ratios;
        for (int p = 0; p < pairs; ++p)
        {
            store->UnloadAll();
            double t0 = ThreadCpuMs();
            store->LoadAll();
            storeMs.push_back(ThreadCpuMs() - t0);
            const int loaded = DevicesLoaded(store);
            if (loaded != devices)
            {
                std::fprintf(stderr, "loaded %d devices of %d\n", loaded, devices);
                return 2;
            }
            t0 = ThreadCpuMs();
            {
                TiXmlDocument doc;
                if (!doc.LoadFile(file.toUtf8().constData()))
                    return 3;
            }
            bareMs.push_back(ThreadCpuMs() - t0);
            ratios.push_back(storeMs.back() / bareMs.back());
            std::printf("%9d %5d %12.1f %12.1f %8.2f %14.2f\n", devices, p + 1, storeMs.back(), bareMs.back(),
                        storeMs.back() / bareMs.back(), storeMs.back() * 1e3 / devices);
        }
        lastRatio = Median(ratios);
        std::printf("%9d medians: store %.1f ms, TinyXML %.1f ms; ratio of the pairs %.2f\n", devices,
                    Median(storeMs), Median(bareMs), lastRatio);
        std::fflush(stdout);
    }
    store->UnloadAll();
    CDataCenter::ReleaseInstance();
    std::printf("load of 100000 devices / bare TinyXML parse: %.2f\n", lastRatio);
    return 0;
}
