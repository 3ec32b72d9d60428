// Times what the administrator waits for when the user page opens: the page built from the user
// list and the files of the users in view, laid out and painted once (wall clock and the user-interface
// thread's CPU), and the peak resident memory that opening added. Against that, a bare page: the
// same userinfo.xml and data.xml files parsed with TinyXML and one text row per user in a plain
// list widget, shown and painted. Each user has a picture-less record and eight devices of the
// administrator's 200; the page's device tree holds those 200.
// Each opening runs in a process of its own (this program started again with "--one"), so neither
// side inherits the heap of the other and the peak is that opening's alone. The client's palette
// and style sheet are applied when the run tree holds them, as every card is styled through them.
// Prints the medians of several runs per size and, last, the ratios page / bare.
// Usage: bench_userpage [users...] (default: 500, 2000 and 3300)
#include "app/Startup.h"
#include "bench/common/BenchStats.h"
#include "bench/common/ClientLook.h"
#include "data/CDataCenter.h"
#include "data/XmlFile.h"
#include "ui/settings/CPersonnelManagePage.h"
#include "ui/settings/CUserDeviceModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <tinyxml.h>

namespace
{
constexpr int kRuns = 3;
constexpr int kDevices = 200;
constexpr int kGroups = 10;
constexpr int kDevicesPerUser = 8;

bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray UserInfo(const QByteArray& name, int id, int type, int power)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"" + name +
           "\" PicturePath=\"\" UserPhone=\"555-" + QByteArray::number(id) +
           "\" UserPassword=\"\" UserID=\"" + QByteArray::number(id) + "\" UserType=\"" +
           QByteArray::number(type) + "\" UserPower=\"" + QByteArray::number(power) + "\" />\n";
}

QByteArray UserName(int i)
{
    return "user" + QByteArray::number(i);
}

// The administrator's folder (devices, user list) and one folder per user.
bool WriteUsers(const QString& root, int users)
{
    const QString admin = root + QStringLiteral("/admin");
    if (!QDir().mkpath(admin) ||
        !WriteFile(admin + QStringLiteral("/userinfo.xml"), UserInfo("admin", 1, 1, 0)))
        return false;
    QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"1000\" />\n<OrgInfo>\n"
                      "<Org ID=\"1\" OrgID=\"1\" OrgName=\"Root\" OrgType=\"0\">\n";
    for (int g = 0; g < kGroups; ++g)
        data += "  <Org ID=\"" + QByteArray::number(2 + g) + "\" OrgID=\"1\" OrgName=\"Site " +
                QByteArray::number(g) + "\" OrgType=\"0\" />\n";
    data += "</Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (int d = 0; d < kDevices; ++d)
    {
        const QByteArray id = QByteArray::number(100 + d);
        data += "<Device ID=\"" + id + "\" bIp=\"0\" MAC=\"\" DevName=\"Camera " + id + "\" Adress=\"10.0." +
                QByteArray::number(d / 256) + "." + QByteArray::number(d % 256) +
                "\" Port=\"8000\" UserName=\"admin\" PassWord=\"x\" TotalChannel=\"4\" DigitChannel=\"0\" "
                "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"" +
                QByteArray::number(2 + d % kGroups) + "\" />\n";
    }
    data += "</DeviceInfo>\n";
    if (!WriteFile(admin + QStringLiteral("/data.xml"), data))
        return false;
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo>\n<GlobalID ID=\"" +
                      QByteArray::number(users + 2) + "\" />\n<User UserID=\"1\" UserName=\"admin\" />\n";
    for (int i = 0; i < users; ++i)
    {
        const QByteArray name = UserName(i);
        const int id = i + 2;
        list += "<User UserID=\"" + QByteArray::number(id) + "\" UserName=\"" + name + "\" />\n";
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(name);
        QByteArray devices =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"1\" />\n<DeviceInfo>\n";
        for (int d = 0; d < kDevicesPerUser; ++d)
            devices += "<Device ID=\"" + QByteArray::number(100 + (i * 7 + d * 13) % kDevices) + "\" />\n";
        devices += "</DeviceInfo>\n";
        if (!QDir().mkpath(folder) ||
            !WriteFile(folder + QStringLiteral("/userinfo.xml"), UserInfo(name, id, 0, 0xcf)) ||
            !WriteFile(folder + QStringLiteral("/data.xml"), devices))
            return false;
    }
    list += "</Userinfo>\n";
    return WriteFile(admin + QStringLiteral("/userlist.xml"), list);
}

double StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
    return 0;
}

struct Opening
{
    double wallMs = 0;
    double cpuMs = 0;
    double peakMb = 0; // resident memory the opening added at its peak
    int rows = 0;      // users listed
};

// The bare page: the files read, one row per user, shown and painted.
int OpenBare(const QString& root)
{
    QListWidget list;
    list.resize(1200, 800);
    TiXmlDocument userList;
    XmlFile::Load(userList, (root + QStringLiteral("/admin/userlist.xml")).toUtf8().constData(),
                  XmlFile::kUserList);
    const TiXmlElement* top = userList.FirstChildElement("Userinfo");
    for (const TiXmlElement* e = top ? top->FirstChildElement("User") : nullptr; e;
         e = e->NextSiblingElement("User"))
    {
        const QString folder = root + QLatin1Char('/') + QString::fromUtf8(e->Attribute("UserName"));
        TiXmlDocument info;
        TiXmlDocument devices;
        XmlFile::Load(info, (folder + QStringLiteral("/userinfo.xml")).toUtf8().constData(),
                      XmlFile::kUserCard);
        XmlFile::Load(devices, (folder + QStringLiteral("/data.xml")).toUtf8().constData(),
                      XmlFile::kDeviceTree);
        const TiXmlElement* user = info.FirstChildElement("Userinfo");
        if (!user)
            continue;
        int count = 0;
        const TiXmlElement* deviceList = devices.FirstChildElement("DeviceInfo");
        for (const TiXmlElement* d = deviceList ? deviceList->FirstChildElement("Device") : nullptr; d;
             d = d->NextSiblingElement("Device"))
            ++count;
        list.addItem(QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(QString::fromUtf8(user->Attribute("UserName")),
                              QString::fromUtf8(user->Attribute("UserPhone")),
                              QString::fromUtf8(user->Attribute("UserType")),
                              QString::fromUtf8(user->Attribute("UserPower")))
                         .arg(count));
    }
    list.show();
    QApplication::processEvents();
    const QPixmap shown = list.grab();
    return shown.isNull() ? 0 : list.count();
}

int OpenPage()
{
    CPersonnelManagePage page;
    page.resize(1200, 800);
    page.show();
    QApplication::processEvents();
    const QPixmap shown = page.grab();
    return shown.isNull() ? 0 : page.UserCount();
}

// One opening in this process: the administrator logs in, then the page (or the bare page) opens.
int RunOne(const QString& side, const QString& root)
{
    CDataCenter* data = CDataCenter::GetInstance();
    data->SetUserRoot(root);
    if (!data->SetCurrentUser(QStringLiteral("admin")))
        return 1;
    data->LoadAll();
    if (side == QLatin1String("page"))
        CUserDeviceModel::GetInstance(); // the main window builds the model before any page
    QApplication::processEvents();
    // Forget the peak of the login so that the peak below is the opening's.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    Opening run;
    const double rssKb = StatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const double cpu = BenchStats::ThreadCpuSeconds();
    run.rows = side == QLatin1String("page") ? OpenPage() : OpenBare(root);
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    run.cpuMs = (BenchStats::ThreadCpuSeconds() - cpu) * 1e3;
    run.peakMb = (StatusKb("VmHWM:") - rssKb) / 1024;
    std::printf("%f %f %f %d\n", run.wallMs, run.cpuMs, run.peakMb, run.rows);
    std::fflush(stdout);
    std::_Exit(0); // the opening's leftovers are not measured
}

bool Spawn(const QString& side, const QString& root, Opening& out)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), side, root});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return false;
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (f.size() != 4)
        return false;
    out = {f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toInt()};
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool styled = ApplyClientLook(app);
    if (argc == 4 && qstrcmp(argv[1], "--one") == 0)
        return RunOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    std::printf("client palette and style sheet: %s\n", styled ? "applied" : "not found, plain style");
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {500, 2000, 3300};
    std::vector<double> ratios;
    for (int n : sizes)
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("User"));
        if (!WriteUsers(root, n))
            return 1;
        std::vector<double> bareMs, pageMs, pageCpu, barePeak, pagePeak;
        int listed = 0;
        for (int run = 0; run < kRuns; ++run)
        {
            Opening bare;
            Opening page;
            if (!Spawn(QStringLiteral("bare"), root, bare) || !Spawn(QStringLiteral("page"), root, page))
            {
                std::printf("%d users: an opening failed\n", n);
                return 1;
            }
            bareMs.push_back(bare.wallMs);
            barePeak.push_back(bare.peakMb);
            pageMs.push_back(page.wallMs);
            pageCpu.push_back(page.cpuMs);
            pagePeak.push_back(page.peakMb);
            listed = page.rows;
        }
        const double bare = BenchStats::Median(bareMs);
        const double page = BenchStats::Median(pageMs);
        std::printf("%d users (%d cards): bare %.0f ms +%.0f MB; page open + layout + paint %.0f ms "
                    "(CPU %.0f ms) +%.0f MB peak (medians of %d)\n",
                    n, listed, bare, BenchStats::Median(barePeak), page, BenchStats::Median(pageCpu),
                    BenchStats::Median(pagePeak), kRuns);
        ratios.push_back(bare > 0 ? page / bare : 0);
    }
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf("ratio page / bare, %d users: %.1f\n", sizes[i], ratios[i]);
    return 0;
}
