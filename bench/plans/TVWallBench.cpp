// Times the TV wall page's load of TVWall.xml (reading, placing every monitor with its overlap
// check, one layout) and the paint of the whole wall that follows, against parsing the same file
// and reading every monitor's numbers. The file holds a wall of N monitors of 4 x 4 cells side by
// side, rows of 60. Prints the medians of several runs and, last, the ratio wall / parse.
// Usage: bench_tvwall [monitors...] (default 1000 3000)
#include "bench/common/BenchStats.h"
#include "data/XmlFile.h"
#include "ui/plans/CGridPanel.h"
#include "ui/plans/CTVWall.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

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

// The baseline: the same file parsed, and every monitor's numbers read.
double ParseMs(const QString& path, int& monitors)
{
    QElapsedTimer timer;
    timer.start();
    TiXmlDocument doc;
    XmlFile::Load(doc, path.toUtf8().constData());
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

// The page's work: the wall loads the file, then the whole panel is painted once.
double WallMs(const QString& path, int& placed)
{
    CTVWall wall;
    wall.resize(1200, 800);
    wall.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    wall.loadFromXML(path);
    QApplication::processEvents();
    QImage image(wall.Panel()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    wall.Panel()->render(&painter);
    painter.end();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    placed = int(wall.Panel()->Items().size());
    return ms;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 3000};
    QTemporaryDir dir;
    std::vector<double> ratios;
    for (int n : sizes)
    {
        const QString path = dir.filePath(QStringLiteral("TVWall-%1.xml").arg(n));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(WallFile(n)) < 0)
            return 1;
        file.close();
        std::vector<double> parse, wall;
        int read = 0, placed = 0;
        for (int run = 0; run < kRuns; ++run)
        {
            parse.push_back(ParseMs(path, read));
            wall.push_back(WallMs(path, placed));
        }
        const double parseMs = BenchStats::Median(parse);
        const double wallMs = BenchStats::Median(wall);
        std::printf("%d monitors (%d read, %d placed): parse %.2f ms, load + paint %.1f ms (medians of %d)\n",
                    n, read, placed, parseMs, wallMs, kRuns);
        ratios.push_back(parseMs > 0 ? wallMs / parseMs : 0);
    }
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf("ratio load + paint / parse, %d monitors: %.1f\n", sizes[i], ratios[i]);
    return 0;
}
