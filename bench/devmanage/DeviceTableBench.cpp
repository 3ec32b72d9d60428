// Times CDeviceAddPage::FillDeviceTable on a store of N devices spread over a deep group tree,
// once without a group filter and once filtered to a group high up in the tree, and the same
// devices walked in the store alone (each device looked up and its group read, as the table
// does, without making rows). Prints the times and, last, the ratios table / store.
// Usage: devtable_bench [devices] [depth]
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "ui/devmanage/CDeviceAddPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace
{
constexpr int kRepeats = 5;
constexpr int kLeavesPerLevel = 3;

// A chain of `depth` groups below the root, each with kLeavesPerLevel leaf groups beside the
// next link; devices go round-robin over all groups.
struct Tree
{
    QList<int> parent; // by group id; 0 is the root
    QList<QList<int>> children;
};

Tree MakeTree(int depth)
{
    Tree t;
    t.parent << 0;
    t.children << QList<int>();
    int link = 0;
    for (int level = 0; level < depth; ++level)
    {
        int next = -1;
        for (int k = 0; k <= kLeavesPerLevel; ++k)
        {
            const int id = static_cast<int>(t.parent.size());
            t.parent << link;
            t.children << QList<int>();
            t.children[link] << id;
            if (k == 0)
            {
                next = id;
            }
        }
        link = next;
    }
    return t;
}

QByteArray OrgXml(const Tree& t, int id, int indent)
{
    const QByteArray pad(indent, ' ');
    QByteArray xml = pad + QStringLiteral("<Org ID=\"%1\" OrgID=\"%2\" OrgName=\"Group %1\" OrgType=\"0\"")
                               .arg(id)
                               .arg(t.parent[id])
                               .toUtf8();
    if (t.children[id].isEmpty())
    {
        return xml + " />\n";
    }
    xml += ">\n";
    for (int child : t.children[id])
    {
        xml += OrgXml(t, child, indent + 1);
    }
    return xml + pad + "</Org>\n";
}

bool WriteStore(const QString& root, const Tree& t, int devices)
{
    const QString user = root + QStringLiteral("/admin");
    QDir().mkpath(user);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
                     QByteArray::number(devices + 100000) + "\" />\n<OrgInfo>\n" + OrgXml(t, 0, 1) +
                     "</OrgInfo>\n<DeviceInfo>\n";
    const int groups = static_cast<int>(t.parent.size());
    for (int i = 0; i < devices; ++i)
    {
        xml += QStringLiteral(
                   "<Device ID=\"%1\" bIp=\"0\" MAC=\"00:00:00:%2\" DevName=\"Camera %1\" "
                   "Adress=\"10.%3.%4.%5\" Port=\"8000\" UserName=\"admin\" PassWord=\"x\" "
                   "TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"%6\" DevType=\"%7\" "
                   "OrgID=\"%8\" />\n")
                   .arg(groups + i)
                   .arg(i, 6, 16, QLatin1Char('0'))
                   .arg(i / 65536)
                   .arg((i / 256) % 256)
                   .arg(i % 256)
                   .arg(1 + i % 4)
                   .arg(1 + i % 5)
                   .arg(i % groups)
                   .toUtf8();
    }
    xml += "</DeviceInfo>\n<VideoChannelInfo />\n";
    QFile data(user + QStringLiteral("/data.xml"));
    QFile info(user + QStringLiteral("/userinfo.xml"));
    if (!data.open(QIODevice::WriteOnly) || !info.open(QIODevice::WriteOnly))
    {
        return false;
    }
    data.write(xml);
    info.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"admin\" UserPassword=\"\" "
               "UserID=\"1\" UserType=\"1\" UserPower=\"255\" />\n");
    return true;
}

// The devices the table lists, walked in the store alone: every device whose group is in
// `groups` (all groups when empty), with its group read as the table reads it.
int WalkStore(const QSet<qint32>& groups)
{
    CDataCenter* data = CDataCenter::GetInstance();
    int seen = 0;
    for (DEVICE_INFO* dev = data->FirstDevice(); dev; dev = data->NextDevice())
    {
        GroupInfo group;
        if ((groups.isEmpty() || groups.contains(dev->OrgID)) && data->GetGroup(dev->OrgID, group) == 0)
        {
            seen += TextOfField(dev->DevName, sizeof dev->DevName).size() > 0 ? 1 : 0;
        }
        dev->Release();
    }
    return seen;
}

QSet<qint32> Subtree(const Tree& t, int id)
{
    QSet<qint32> out{id};
    for (int child : t.children[id])
    {
        out += Subtree(t, child);
    }
    return out;
}

double BestMs(const std::function<int()>& work, int& result)
{
    double best = 1e300;
    for (int i = 0; i < kRepeats; ++i)
    {
        QElapsedTimer timer;
        timer.start();
        result = work();
        best = qMin(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int devices = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    const int depth = argc > 2 ? QByteArray(argv[2]).toInt() : 40;
    QTemporaryDir dir;
    const Tree tree = MakeTree(depth);
    if (!dir.isValid() || !WriteStore(dir.path(), tree, devices))
    {
        std::fprintf(stderr, "could not write the store\n");
        return 1;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    data->SetUserRoot(dir.path());
    data->SetCurrentUser(QStringLiteral("admin"));
    data->LoadAll();

    CDeviceAddPage page;
    const int filterGroup = tree.children[0].first(); // the first link: nearly the whole tree
    struct Case
    {
        const char* name;
        quint32 group;
        QSet<qint32> groups;
    };
    const Case cases[] = {
        {"no filter", 0, {}},
        {"group filter", static_cast<quint32>(filterGroup), Subtree(tree, filterGroup)},
    };
    double ratios[2] = {0, 0};
    int i = 0;
    for (const Case& c : cases)
    {
        int rows = 0;
        int walked = 0;
        page.m_orgId = c.group;
        const double tableMs = BestMs(
            [&]
            {
                page.FillDeviceTable();
                return page.m_tableWidget->rowCount();
            },
            rows);
        const double storeMs = BestMs([&] { return WalkStore(c.groups); }, walked);
        std::printf("%-13s %d groups, %d devices: table %.2f ms (%d rows), store walk %.2f ms (%d devices)\n",
                    c.name, static_cast<int>(tree.parent.size()), devices, tableMs, rows, storeMs, walked);
        ratios[i++] = storeMs > 0 ? tableMs / storeMs : 0;
    }
    std::printf("ratio table/store: no filter %.1f, group filter %.1f\n", ratios[0], ratios[1]);
    CDataCenter::ReleaseInstance();
    return 0;
}
