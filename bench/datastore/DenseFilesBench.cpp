// What a dense file costs its reader: files of each kind that are small on disk but hold millions of
// empty elements (as many as fit in 63 MiB, or in the bytes the kind allows), texts whose markup the
// parser reads otherwise than a plain look at it would (end tags after the root, a quoted '>' in
// the declaration, character references and multi-byte characters that step over markup), deep
// nesting and wide elements, the largest real file of the kind, and the most nodes the kind accepts.
// Each file is loaded through the shared XML reader with the kind's bounds ("bounded") and with only
// the former 64 MiB bound of every store file ("64 MiB only"), each in a process forked for it, whose
// address space is capped so that a runaway load ends in bad_alloc instead of taking the machine
// down. Prints, per file and reader, the wall time, the resident memory the load added at its peak,
// and what the reader answered.
// Usage: bench_dense_files [address-space cap in MiB, default 4096] [text the kind or file holds]
#include "bench/common/BenchStats.h"
#include "data/XmlFile.h"
#include "ui/emap/MapDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTREL_BENCH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_BENCH_ASAN 1
#endif

namespace
{
// The address sanitizer reserves terabytes of address space at start: no cap can be set under it,
// and its figures are not the client's.
#ifdef VISTREL_BENCH_ASAN
constexpr bool kCapPossible = false;
#else
constexpr bool kCapPossible = true;
#endif

// TVWall.xml's bounds, as the wall reads it (ui/plans/CTVWall.h, whose widget this program does not
// need).
constexpr XmlFile::Bounds kWallFile{qint64(256) * 4096, 256 * 16};
// The reader before each kind had bounds of its own: every store file up to 64 MiB, any number of
// nodes.
constexpr XmlFile::Bounds kFormer{qint64(64) << 20, std::numeric_limits<qint64>::max()};

long long StatusKiB(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    long long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f))
    {
        if (std::strncmp(line, field, std::strlen(field)) == 0)
        {
            kib = std::atoll(line + std::strlen(field));
            break;
        }
    }
    std::fclose(f);
    return kib;
}

struct Outcome
{
    double seconds = -1;    // wall clock
    double cpuSeconds = -1; // CPU of the loading process, which the machine's other work spares
    double peakMb = -1;
    char answer[48] = {};
};

// Loads the file in a forked copy with the address space capped.
Outcome LoadInFork(const QString& path, const XmlFile::Bounds& bounds, rlim_t capBytes)
{
    Outcome out;
    int fds[2];
    if (pipe(fds) != 0)
        return out;
    const pid_t pid = fork();
    if (pid < 0)
        return out;
    if (pid == 0)
    {
        close(fds[0]);
        if (kCapPossible)
        {
            rlimit cap{};
            getrlimit(RLIMIT_AS, &cap);
            cap.rlim_cur = capBytes;
            setrlimit(RLIMIT_AS, &cap);
        }
        Outcome child;
        const long long before = StatusKiB("VmHWM:");
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = BenchStats::CpuSeconds();
        try
        {
            TiXmlDocument doc;
            const int rc = XmlFile::Load(doc, path.toUtf8().constData(), bounds);
            std::snprintf(child.answer, sizeof child.answer, "%s",
                          rc == XmlFile::kOk ? "loaded" : "refused, kept aside");
        }
        catch (const std::bad_alloc&)
        {
            std::snprintf(child.answer, sizeof child.answer, "bad_alloc");
        }
        child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        child.cpuSeconds = BenchStats::CpuSeconds() - cpu0;
        child.peakMb = double(StatusKiB("VmHWM:") - before) / 1024.0;
        [[maybe_unused]] const ssize_t n = write(fds[1], &child, sizeof child);
        _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &out, sizeof out) != ssize_t(sizeof out))
        std::snprintf(out.answer, sizeof out.answer, "died");
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

QByteArray EmptyElements(qint64 bytes)
{
    return QByteArray("<J/>").repeated(qsizetype(bytes / 4));
}

QByteArray DeviceTree(int devices)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
                      QByteArray::number(devices + 1000) +
                      "\" />\n<OrgInfo>\n<Org ID=\"1\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\" />\n"
                      "</OrgInfo>\n<DeviceInfo>\n";
    for (int d = 0; d < devices; ++d)
    {
        const QByteArray id = QByteArray::number(100 + d);
        text += "<Device ID=\"" + id + "\" bIp=\"0\" MAC=\"00:11:22:33:44:55\" DevName=\"Camera " + id +
                "\" Adress=\"10." + QByteArray::number(d / 65536 % 256) + "." +
                QByteArray::number(d / 256 % 256) + "." + QByteArray::number(d % 256) +
                "\" Port=\"8000\" UserName=\"admin\" PassWord=\"secret\" TotalChannel=\"4\" "
                "DigitChannel=\"0\" AlarmChannel=\"2\" DevFac=\"1\" DevType=\"1\" OrgID=\"1\" />\n";
    }
    text += "</DeviceInfo>\n<VideoChannelInfo>\n";
    for (int d = 0; d < devices; d += 10)
        text += "<Video ID=\"" + QByteArray::number(100 + d) + "\" ChannelNo=\"0\" OrgID=\"1\" />\n";
    return text + "</VideoChannelInfo>\n";
}

QByteArray Monitors(int count)
{
    QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TVWALL WIDTH=\"32000\" HEIGHT=\"32000\">\n";
    for (int i = 0; i < count; ++i)
        text += "<MONITOR LEFT=\"" + QByteArray::number(i % 400 * 80) + "\" TOP=\"" +
                QByteArray::number(i / 400 % 400 * 80) + "\" WIDTH=\"80\" HEIGHT=\"80\" DEVID=\"0\" />\n";
    return text + "</TVWALL>\n";
}

// A root and its empty children: exactly `nodes` nodes.
QByteArray Nodes(qint64 nodes)
{
    return "<R>" + EmptyElements((nodes - 1) * 4) + "</R>";
}

// Heads that hide what follows from a reader that takes quotes, comments or end tags at face value.
const QByteArray kQuotedDeclaration = "<?xml version=\"><a x='\" ?>\n";

QByteArray Repeated(const QByteArray& head, const QByteArray& unit, qint64 bytes)
{
    return head + unit.repeated(qsizetype((bytes - head.size()) / unit.size()));
}

QByteArray WideElement(int attributes)
{
    QByteArray text = kQuotedDeclaration + "<Userinfo";
    for (int i = 0; i < attributes; ++i)
        text += " a" + QByteArray::number(i) + "=\"\"";
    return text + "/>";
}

struct Case
{
    const char* kind;
    const char* file;
    XmlFile::Bounds bounds;
    QByteArray text;
};
} // namespace

int main(int argc, char** argv)
{
    const rlim_t capBytes = rlim_t(argc > 1 ? std::max(256, std::atoi(argv[1])) : 4096) << 20;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const qint64 mib63 = qint64(63) << 20;
    std::vector<Case> cases = {
        {"device tree", "63 MiB of <J/>", XmlFile::kDeviceTree, EmptyElements(mib63)},
        {"device tree", "100,000 devices", XmlFile::kDeviceTree, DeviceTree(100000)},
        {"device tree", "most nodes it holds", XmlFile::kDeviceTree, Nodes(XmlFile::kDeviceTree.maxNodes)},
        {"user card", "63 MiB of <J/>", XmlFile::kUserCard, EmptyElements(mib63)},
        {"user card", "its bytes of <J/>", XmlFile::kUserCard, EmptyElements(XmlFile::kUserCard.maxBytes)},
        {"user card", "most nodes it holds", XmlFile::kUserCard, Nodes(XmlFile::kUserCard.maxNodes)},
        {"user list", "its bytes of <J/>", XmlFile::kUserList, EmptyElements(XmlFile::kUserList.maxBytes)},
        {"monitor plans", "its bytes of <J/>", XmlFile::kMonitorPlans,
         EmptyElements(XmlFile::kMonitorPlans.maxBytes)},
        {"TV wall", "63 MiB of <J/>", kWallFile, EmptyElements(mib63)},
        {"TV wall", "63 MiB of monitors", kWallFile, Monitors(int(mib63 / 80))},
        {"TV wall", "256 monitors", kWallFile, Monitors(256)},
        {"map", "63 MiB of <J/>", MapDocument::kFileBounds, EmptyElements(mib63)},
        {"map", "most nodes it holds", MapDocument::kFileBounds, Nodes(MapDocument::kFileBounds.maxNodes)},
        {"device tree", "end tags after root", XmlFile::kDeviceTree, Repeated(DeviceTree(20), "</>", mib63)},
        {"device tree", "quoted '>' in decl.", XmlFile::kDeviceTree,
         Repeated(kQuotedDeclaration, "<J/>", mib63)},
        {"device tree", "300,000 deep", XmlFile::kDeviceTree, Repeated(kQuotedDeclaration, "<a>", 900000)},
        {"user card", "40,000 deep", XmlFile::kUserCard, Repeated(kQuotedDeclaration, "<a>", 120000)},
        {"monitor plans", "40,000 deep", XmlFile::kMonitorPlans, Repeated(kQuotedDeclaration, "<a>", 120000)},
        {"map", "40,000 deep", MapDocument::kFileBounds, Repeated(kQuotedDeclaration, "<a>", 120000)},
        {"user card", "111,831 attributes", XmlFile::kUserCard, WideElement(111831)},
        {"device tree", "&# over a comment", XmlFile::kDeviceTree,
         Repeated("<Root>&#<!--&#1;", "<J/>", mib63)},
        {"device tree", "lead byte over <!--", XmlFile::kDeviceTree,
         Repeated("<Root>\xF0<!--", "<J/>", mib63)},
        {"monitor plans", "quote out of step", XmlFile::kMonitorPlans,
         Repeated("<r a=\"&#\"&#1;\">", "<J/>", XmlFile::kMonitorPlans.maxBytes)},
    };
    if (kCapPossible)
        std::printf("address space of each load capped at %llu MiB\n", (unsigned long long)(capBytes >> 20));
    else
        std::printf("built with the address sanitizer: no cap, and figures far above the client's\n");
    std::printf("%-14s %-21s %6s | %-44s | %-44s\n", "kind", "file", "MiB",
                "bounded: s (CPU s), peak MB, answer", "64 MiB only: s (CPU s), peak MB, answer");
    int index = 0;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    for (Case& c : cases)
    {
        if (!QByteArray(c.kind).contains(only) && !QByteArray(c.file).contains(only))
            continue;
        const QString path = dir.filePath(QStringLiteral("file-%1.xml").arg(index++));
        const double mib = double(c.text.size()) / double(1 << 20);
        std::vector<Outcome> runs;
        for (const XmlFile::Bounds& bounds : {c.bounds, kFormer})
        {
            // Written again for each load: a refused file is kept aside.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(c.text) != c.text.size())
                return 1;
            f.close();
            runs.push_back(LoadInFork(path, bounds, capBytes));
        }
        c.text.clear();
        std::printf("%-14s %-21s %6.1f | %6.2f (%6.2f) s %5.0f MB %-18s | %6.2f (%6.2f) s %5.0f MB %-18s\n",
                    c.kind, c.file, mib, runs[0].seconds, runs[0].cpuSeconds, runs[0].peakMb, runs[0].answer,
                    runs[1].seconds, runs[1].cpuSeconds, runs[1].peakMb, runs[1].answer);
        std::fflush(stdout);
    }
    return 0;
}
