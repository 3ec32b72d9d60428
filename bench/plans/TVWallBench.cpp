// Times what the operator waits for when the TV wall page loads TVWall.xml: reading the file,
// placing every monitor with its overlap check, the layout and polish of the shown wall and its
// first paint; then a switch to use mode and back, which touches every monitor. Against that: parsing
// the same file and reading every monitor's numbers. The file holds a wall of N monitors of 4 x 4
// cells side by side, rows of 60. The client's palette and style sheet are applied when the run
// tree holds them, since every monitor widget is styled through them. Prints the medians of
// several runs (wall clock and the user-interface thread's CPU), the resident memory the first
// wall of each size added, and, last, the ratio load / parse.
// Usage: bench_tvwall [monitors...] (default: half the bound of a wall, and the bound)
#include "app/Startup.h"
#include "bench/common/BenchStats.h"
#include "bench/common/ClientLook.h"
#include "data/XmlFile.h"
#include "ui/plans/CGridPanel.h"
#include "ui/plans/CTVWall.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include <tinyxml.h>

namespace
{
constexpr int kPerRow = 60;
constexpr int kSide = 80; // pixels: 4 cells of 20
constexpr int kRuns = 5;

QByteArray WallFile(int monitors)
{
    const int rows = (monitors + kPerRow - 1) / kPerRow;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TVWALL WIDTH=\"" +
                     QByteArray::number(kPerRow * kSide) + "\" HEIGHT=\"" + QByteArray::number(rows * kSide) +
                     "\">\n";
    for (int i = 0; i < monitors; ++i)
    {
        xml += "    <MONITOR LEFT=\"" + QByteArray::number(i % kPerRow * kSide) + "\" TOP=\"" +
               QByteArray::number(i / kPerRow * kSide) + "\" WIDTH=\"" + QByteArray::number(kSide) +
               "\" HEIGHT=\"" + QByteArray::number(kSide) + "\" DEVID=\"0\" />\n";
    }
    return xml + "</TVWALL>\n";
}

// Resident memory of the process in MB.
double ResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// The baseline: the same file parsed, and every monitor's numbers read.
double ParseMs(const QString& path, int& monitors)
{
    QElapsedTimer timer;
    timer.start();
    TiXmlDocument doc;
    XmlFile::Load(doc, path.toUtf8().constData(), {CTVWall::kFileBytes, CTVWall::kFileNodes});
    monitors = 0;
    long long sum = 0;
    const TiXmlElement* root = doc.FirstChildElement("TVWALL");
    for (const TiXmlElement* e = root ? root->FirstChildElement("MONITOR") : nullptr; e;
         e = e->NextSiblingElement())
    {
        for (const char* name : {"LEFT", "TOP", "WIDTH", "HEIGHT", "DEVID"})
        {
            const char* v = e->Attribute(name);
            sum += v ? std::strtoll(v, nullptr, 10) : 0;
        }
        ++monitors;
    }
    return sum >= 0 ? double(timer.nsecsElapsed()) / 1e6 : 0;
}

struct WallRun
{
    double loadMs = 0;    // load, layout and first paint, wall clock
    double loadCpuMs = 0; // the same, CPU of this thread
    double modeMs = 0;    // use mode and back to edit mode, with the paints they cause
    double addedMb = 0;   // resident memory added while the wall was loaded and shown
    int placed = 0;
};

// The page's work: the shown wall loads the file, lays out and paints what the view shows.
WallRun RunWall(const QString& path)
{
    WallRun run;
    CTVWall wall;
    wall.resize(1200, 800);
    wall.show();
    QApplication::processEvents();
    const double before = ResidentMb();
    QElapsedTimer timer;
    timer.start();
    const double cpu = BenchStats::ThreadCpuSeconds();
    wall.loadFromXML(path);
    QApplication::processEvents();
    QPixmap shown = wall.grab();
    run.loadMs = double(timer.nsecsElapsed()) / 1e6;
    run.loadCpuMs = (BenchStats::ThreadCpuSeconds() - cpu) * 1e3;
    run.addedMb = ResidentMb() - before;
    run.placed = int(wall.Panel()->Items().size());
    timer.restart();
    wall.changeEditMode(false);
    QApplication::processEvents();
    shown = wall.grab();
    wall.changeEditMode(true);
    QApplication::processEvents();
    shown = wall.grab();
    run.modeMs = double(timer.nsecsElapsed()) / 1e6;
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool styled = ApplyClientLook(app);
    std::printf("client palette and style sheet: %s\n", styled ? "applied" : "not found, plain style");
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {CGridPanel::kMaxMonitors / 2, CGridPanel::kMaxMonitors};
    QTemporaryDir dir;
    std::vector<double> ratios;
    for (int n : sizes)
    {
        if (n > CGridPanel::kMaxMonitors)
        {
            // The wall would refuse the file with a message box, which nobody answers here.
            std::printf("%d monitors: more than a wall holds (%d), skipped\n", n, CGridPanel::kMaxMonitors);
            ratios.push_back(0);
            continue;
        }
        const QString path = dir.filePath(QStringLiteral("TVWall-%1.xml").arg(n));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(WallFile(n)) < 0)
            return 1;
        file.close();
        std::vector<double> parse, load, loadCpu, mode;
        int read = 0;
        WallRun first;
        for (int run = 0; run < kRuns; ++run)
        {
            parse.push_back(ParseMs(path, read));
            const WallRun r = RunWall(path);
            if (run == 0)
                first = r;
            load.push_back(r.loadMs);
            loadCpu.push_back(r.loadCpuMs);
            mode.push_back(r.modeMs);
        }
        const double parseMs = BenchStats::Median(parse);
        const double loadMs = BenchStats::Median(load);
        std::printf("%d monitors (%d read, %d placed): parse %.2f ms, load + layout + paint %.1f ms "
                    "(CPU %.1f ms), use mode and back %.1f ms, +%.0f MB resident (medians of %d)\n",
                    n, read, first.placed, parseMs, loadMs, BenchStats::Median(loadCpu),
                    BenchStats::Median(mode), first.addedMb, kRuns);
        ratios.push_back(parseMs > 0 ? loadMs / parseMs : 0);
    }
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf("ratio load + layout + paint / parse, %d monitors: %.1f\n", sizes[i], ratios[i]);
    return 0;
}
