// Helpers of the e-map's widget tests: a data store loaded from the e-map fixture in a temporary
// folder, map pictures drawn by the test, map files written as text, and the seams answered
// without modal boxes.
#pragma once

#include "data/CDataCenter.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreFixture.h"
#include "ui/emap/MapDocument.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

namespace EMapTest
{
using FixtureTree::CopyTree;

// Loads the fixture's users folder (devices 7 "Gate", 8 without a name, 12 "Yard") and logs the
// administrator in.
inline bool LoadStore(const QTemporaryDir& dir)
{
    return StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/emap/users"), dir.path());
}

// A picture of one colour in the maps folder (made when missing).
inline bool MakePicture(const QString& name, int w, int h, Qt::GlobalColor colour = Qt::darkCyan)
{
    QDir().mkpath(MapDocument::MapsFolder());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(MapDocument::MapsFolder() + QLatin1Char('/') + name);
}

inline bool WriteMapFile(const QByteArray& text)
{
    QDir().mkpath(MapDocument::MapsFolder());
    QFile file(MapDocument::MapFilePath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

inline QByteArray ReadMapFile()
{
    QFile file(MapDocument::MapFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two maps: 10001 (800 x 600, "Ground floor") with a video channel of device 7, an alarm input of
// device 7 and a link to 10002; 10002 (400 x 300, "Floor 2") with channel 1 of device 12.
inline QByteArray TwoMaps()
{
    return "<EMAPDATA>\n"
           "    <GlobalID id=\"10002\" />\n"
           "    <IMGINFO>\n"
           "        <IMG id=\"10001\" name=\"Ground floor\" image=\"ground.png\" desc=\"\" parentid=\"0\" "
           "/>\n"
           "        <IMG id=\"10002\" name=\"Floor 2\" image=\"floor2.png\" desc=\"upstairs\" parentid=\"0\" "
           "/>\n"
           "    </IMGINFO>\n"
           "    <MAPINFO>\n"
           "        <SCENE id=\"10001\">\n"
           "            <IDEV id=\"7\" channel=\"0\" channelType=\"1\" posx=\"100\" posy=\"120\" />\n"
           "            <IDEV id=\"7\" channel=\"3\" channelType=\"0\" posx=\"200\" posy=\"220\" />\n"
           "            <IIMG id=\"10002\" posx=\"300\" posy=\"320\" name=\"Floor 2\" />\n"
           "        </SCENE>\n"
           "        <SCENE id=\"10002\">\n"
           "            <IDEV id=\"12\" channel=\"1\" channelType=\"1\" posx=\"50\" posy=\"60\" />\n"
           "        </SCENE>\n"
           "    </MAPINFO>\n"
           "</EMAPDATA>\n";
}

inline bool MakeTwoMaps()
{
    return MakePicture(QStringLiteral("ground.png"), 800, 600) &&
           MakePicture(QStringLiteral("floor2.png"), 400, 300, Qt::darkGreen) && WriteMapFile(TwoMaps());
}

// Answers every question with `answer`, noting its text key.
struct Questions
{
    QStringList asked;
    int answer = 1;
    Questions()
    {
        UiSeams::SetAskHook(
            [this](const UiSeams::Question& q)
            {
                asked << q.textKey;
                return answer;
            });
    }
    ~Questions() { UiSeams::SetAskHook({}); }
};
} // namespace EMapTest
