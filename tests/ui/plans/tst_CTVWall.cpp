// The TV wall canvas and its layout file: a saved wall loads back with its size, rectangles and
// decoders; numbers are read leniently, a missing attribute or root ends the reading, an
// overlapping monitor is left out while reading goes on, only existing decoders are bound and each
// to its first monitor, and the data store gets the decoders on the wall after every load and save.
#include "PlanTestEnv.h"

#include "core/KeptAsideFiles.h"
#include "data/XmlFile.h"
#include "tests/common/XmlFileEdits.h"

#include "ui/plans/CGridPanel.h"
#include "ui/plans/CGridPanelItem.h"
#include "ui/plans/CTVWall.h"
#include "ui/plans/FormResizer.h"

#include <QTest>

#include <tinyxml.h>

#include <climits>

using namespace PlanTest;

namespace
{
// Only existing decoders get bound, so the tests need this id to be a decoder in the store that
// LoadStore fills. A different id here would also mean changing the DEVID="6" written out in the
// XML literals below.
constexpr int kDecoder = 6; // "Yard recorder", device type 4
// Tests that parse a document themselves, without loadFromXML, pass the wall's own byte and node
// limits, so their input has to fit the same constants the dense-file rows are built from.
constexpr XmlFile::Bounds kWallBounds{CTVWall::kFileBytes, CTVWall::kFileNodes};

using Rects = QList<QRect>;
using Ids = QList<int>;

// The wall's monitors in rectangle order, each with its bound device.
QList<QPair<QRect, int>> Monitors(const CTVWall& wall)
{
    // The items are keyed by widget pointer, so the map runs in address order, which can differ
    // between runs and between two walls with the same layout. Without the sort below, neither a
    // fixed expected list nor a second wall could be compared with the result.
    QList<QPair<QRect, int>> out;
    const QMap<QWidget*, QRegion>& items = wall.Panel()->Items();
    for (auto it = items.constBegin(); it != items.constEnd(); ++it)
    {
        out << qMakePair(it.value().boundingRect(), int(static_cast<CGridPanelItem*>(it.key())->GetDevice()));
    }
    // Top comes before left, so the order is row by row: a monitor at (300, 0) precedes one at (0,
    // 300). Expected lists in the tests have to be written in this order, not in file order.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) {
                  return qMakePair(a.first.top(), a.first.left()) < qMakePair(b.first.top(), b.first.left());
              });
    return out;
}
} // namespace

// Each test builds its own CTVWall, drives it through loadFromXML, ParseXml, savetoXML or its
// panel, and then looks at three places that must agree: the panel's items, the wall's DecoderMap
// and the decoder list in CDataCenter. That last one is a singleton shared by the tests, so a test
// seeds or empties it before the step whose publishing it checks.
class tst_CTVWall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readsWhatTheFileHolds_data();
    void readsWhatTheFileHolds();
    void savedWallLoadsBackTheSame();
    void missingOrBrokenFileLeavesTheDefaultWall();
    void failedSaveIsKnown();
    void removedMonitorGivesItsDecoderBack();
    void largeWallOnAShownPageShowsEveryMonitor();
    void wallPastTheBoundIsRefusedWhole_data();
    void wallPastTheBoundIsRefusedWhole();
    void onlyTheMonitorsReadCountTowardTheBound();
    void denseFileIsKeptAsideUnread_data();
    void denseFileIsKeptAsideUnread();
    void editedLayoutIsReadWholeOrKeptAside_data();
    void editedLayoutIsReadWholeOrKeptAside();
    void savedWallBindsWhatTheOperatorLastSaw_data();
    void savedWallBindsWhatTheOperatorLastSaw();

private:
    // Shared by the tests for the whole run and removed with the test object. Tests that list a
    // directory or check for a kept-aside file use a QTemporaryDir of their own, so leftovers here
    // cannot be counted.
    QTemporaryDir m_dir;
};

void tst_CTVWall::initTestCase()
{
    // This has to come first: without the device store no DEVID could be matched to a decoder, and
    // every row expecting kDecoder would fail.
    QVERIFY(LoadStore(m_dir));
}

void tst_CTVWall::cleanup()
{
    // Runs after each test and each data row, even a failed one, so a published list cannot leak
    // into the next.
    CDataCenter::GetInstance()->SetTvWallDecoders({});
    // The ask hooks capture a local QStringList by reference. Left installed, a later question
    // would write to a list that no longer exists.
    UiSeams::ResetHooks();
}

// Each row holds the XML, the code ParseXml returns, the wall's size afterwards, the monitors in
// Monitors() order with one device per rectangle (0 for unbound), and the published decoders. The
// codes used are 0 for a full reading, -1 for a missing root and -401 for a missing attribute.
void tst_CTVWall::readsWhatTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("result");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Rects>("rects");
    QTest::addColumn<Ids>("devices");
    QTest::addColumn<Ids>("published");

    QTest::newRow("bound and unbound") << QByteArray(R"(<TVWALL WIDTH="1000" HEIGHT="700">
        <MONITOR INDEX="0" LEFT="-20" TOP="0" WIDTH="61" HEIGHT="61" SCRN="1" DEVID="6"/>
        <MONITOR INDEX="1" LEFT="43" TOP="7" WIDTH="101" HEIGHT="81" SCRN="4" DEVID="0"/></TVWALL>)")
                                       << 0 << QSize(1000, 700) << Rects{{-20, 0, 61, 61}, {43, 7, 101, 81}}
                                       << Ids{kDecoder, 0} << Ids{kDecoder};
    QTest::newRow("no monitors") << QByteArray(R"(<TVWALL WIDTH="640" HEIGHT="480"/>)") << 0
                                 << QSize(640, 480) << Rects{} << Ids{} << Ids{};
    // Leading blanks and a plus sign are accepted and reading stops at the first character that is
    // not a digit: " 300px" gives 300, "61x" and "61.9" give 61, and "abc" gives 0 rather than an
    // error.
    QTest::newRow("numbers read leniently")
        << QByteArray(R"(<TVWALL WIDTH=" 300px" HEIGHT="+200">
        <MONITOR LEFT="abc" TOP="-0" WIDTH="61x" HEIGHT="61.9" DEVID="6"/></TVWALL>)")
        << 0 << QSize(300, 200) << Rects{{0, 0, 61, 61}} << Ids{kDecoder} << Ids{kDecoder};
    // The second monitor has no DEVID, so the reading returns -401 there. The third is complete
    // but is not reached, while the size and the first monitor stay on the wall.
    QTest::newRow("missing attribute stops, earlier monitors stay")
        << QByteArray(R"(<TVWALL WIDTH="800" HEIGHT="600">
        <MONITOR LEFT="0" TOP="0" WIDTH="61" HEIGHT="61" DEVID="6"/>
        <MONITOR LEFT="100" TOP="0" WIDTH="61" HEIGHT="61"/>
        <MONITOR LEFT="200" TOP="0" WIDTH="61" HEIGHT="61" DEVID="0"/></TVWALL>)")
        << -401 << QSize(800, 600) << Rects{{0, 0, 61, 61}} << Ids{kDecoder} << Ids{kDecoder};
    QTest::newRow("element of another name is read as a monitor")
        << QByteArray(R"(<TVWALL WIDTH="800" HEIGHT="600">
        <MONITOR LEFT="0" TOP="0" WIDTH="61" HEIGHT="61" DEVID="0"/><NOTE TEXT="x"/></TVWALL>)")
        << -401 << QSize(800, 600) << Rects{{0, 0, 61, 61}} << Ids{0} << Ids{};
    // The first monitor covers pixels 0 to 100, so the second, at (50, 50), overlaps it. The third
    // starts at column 100 and shares just that one column, which is allowed. The monitor left out
    // must not use up decoder 6, which therefore goes to the third.
    QTest::newRow("overlapping monitor left out, reading goes on")
        << QByteArray(R"(<TVWALL WIDTH="800" HEIGHT="600">
        <MONITOR LEFT="0" TOP="0" WIDTH="101" HEIGHT="101" DEVID="0"/>
        <MONITOR LEFT="50" TOP="50" WIDTH="101" HEIGHT="101" DEVID="6"/>
        <MONITOR LEFT="100" TOP="0" WIDTH="101" HEIGHT="101" DEVID="6"/></TVWALL>)")
        << 0 << QSize(800, 600) << Rects{{0, 0, 101, 101}, {100, 0, 101, 101}} << Ids{0, kDecoder}
        << Ids{kDecoder};
    // DEVID 5 and 4294967295, the largest unsigned 32-bit number, both leave their monitor in
    // place with device 0, and the result stays 0: a device that cannot be bound is not a reading
    // error.
    QTest::newRow("first monitor keeps a decoder named twice; no device or another type stays unbound")
        << QByteArray(R"(<TVWALL WIDTH="800" HEIGHT="600">
        <MONITOR LEFT="0" TOP="0" WIDTH="61" HEIGHT="61" DEVID="6"/>
        <MONITOR LEFT="100" TOP="0" WIDTH="61" HEIGHT="61" DEVID="6"/>
        <MONITOR LEFT="200" TOP="0" WIDTH="61" HEIGHT="61" DEVID="5"/>
        <MONITOR LEFT="300" TOP="0" WIDTH="61" HEIGHT="61" DEVID="4294967295"/></TVWALL>)")
        << 0 << QSize(800, 600) << Rects{{0, 0, 61, 61}, {100, 0, 61, 61}, {200, 0, 61, 61}, {300, 0, 61, 61}}
        << Ids{kDecoder, 0, 0, 0} << Ids{kDecoder};
    QTest::newRow("no root") << QByteArray(R"(<WALL WIDTH="100" HEIGHT="100"/>)") << -1 << QSize(800, 600)
                             << Rects{} << Ids{} << Ids{};
    // WIDTH is present but must not be applied alone: the wall keeps 800 x 600 instead of becoming
    // 100 wide.
    QTest::newRow("root without height")
        << QByteArray(R"(<TVWALL WIDTH="100"/>)") << -401 << QSize(800, 600) << Rects{} << Ids{} << Ids{};
}

// Every row is read twice: once through ParseXml for its return code, and once from a file through
// loadFromXML for the wall's state and the published list.
void tst_CTVWall::readsWhatTheFileHolds()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, result);
    QFETCH(QSize, size);
    QFETCH(Rects, rects);
    QFETCH(Ids, devices);
    QFETCH(Ids, published);

    const QString path = m_dir.filePath(QStringLiteral("wall.xml"));
    QVERIFY(WriteFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + xml));
    TiXmlDocument doc;
    doc.Parse(xml.constData());
    QVERIFY(!doc.Error());
    // A wall of its own, because parsing fills it. The file is then loaded into a fresh one, so
    // nothing seen there can come from this pass.
    CTVWall parsed;
    QCOMPARE(parsed.ParseXml(doc), result);

    CTVWall wall;
    // 99 appears in no expected list, so a load that failed to publish would be noticed. Rows
    // expecting an empty list, even the one with no root, need the load to replace 99 with
    // nothing.
    CDataCenter::GetInstance()->SetTvWallDecoders({99});
    wall.loadFromXML(path);
    QCOMPARE(wall.Resizer()->size(), size);
    const auto monitors = Monitors(wall);
    // A failed QCOMPARE leaves the test, so the loop below cannot index past the end of rects. The
    // devices list must be as long as rects in every row.
    QCOMPARE(monitors.size(), rects.size());
    for (int i = 0; i < monitors.size(); ++i)
    {
        QCOMPARE(monitors[i].first, rects[i]);
        QCOMPARE(monitors[i].second, devices[i]);
    }
    QCOMPARE(wall.DecoderMap().keys().size(), published.size());
    QList<qint32> stored = CDataCenter::GetInstance()->TvWallDecoders();
    QCOMPARE(QList<int>(stored.begin(), stored.end()), published);
}

// Builds a wall by hand, saves it, loads it into a second wall while the first is still alive, and
// compares the two. The text of the file is checked afterwards, since a writer and reader that
// shared a mistake would still agree with each other.
void tst_CTVWall::savedWallLoadsBackTheSame()
{
    const QString path = m_dir.filePath(QStringLiteral("roundtrip.xml"));
    {
        CTVWall wall;
        wall.Resizer()->resize(1234, 567);
        for (const QRect& r : {QRect(-40, -20, 61, 61), QRect(100, 40, 83, 97), QRect(300, 300, 201, 141)})
        {
            // AddItem takes its rectangle from the rubber band, so the band must be set before
            // each call. The first rectangle has a negative corner, to show that signs survive the
            // file.
            wall.Panel()->SetRubberBand(r);
            QVERIFY(wall.Panel()->AddItem(false));
        }
        // firstKey is the item with the lowest address, so which of the three monitors gets bound
        // can vary. Its rectangle is noted now, to find the same monitor on the loaded wall.
        auto* bound = static_cast<CGridPanelItem*>(wall.Panel()->Items().firstKey());
        const QRect boundRect = wall.Panel()->Items().first().boundingRect();
        bound->SetDevice(kDecoder);
        // Binding takes two steps: SetDevice stores the device in the monitor, and onDecoderSeted,
        // given the new device, the old one (0 here) and the monitor, tells the wall.
        wall.onDecoderSeted(kDecoder, 0, bound);
        wall.savetoXML(path);
        QVERIFY(wall.LastSaveOk());
        QCOMPARE(CDataCenter::GetInstance()->TvWallDecoders(), QList<qint32>{kDecoder});

        // The save has just published the decoder. Emptying the list makes the later check prove
        // that the load publishes it too.
        CDataCenter::GetInstance()->SetTvWallDecoders({});
        CTVWall loaded;
        loaded.loadFromXML(path);
        QCOMPARE(loaded.Resizer()->size(), QSize(1234, 567));
        QCOMPARE(Monitors(loaded), Monitors(wall));
        QCOMPARE(loaded.DecoderMap().size(), 1);
        QCOMPARE(loaded.Panel()->Items().value(loaded.DecoderMap().value(kDecoder)).boundingRect(),
                 boundRect);
        QCOMPARE(CDataCenter::GetInstance()->TvWallDecoders(), QList<qint32>{kDecoder});
    }
    const QByteArray text = ReadFile(path);
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
    QVERIFY(text.contains("<TVWALL WIDTH=\"1234\" HEIGHT=\"567\">"));
    QVERIFY(text.contains("LEFT=\"-40\" TOP=\"-20\" WIDTH=\"61\" HEIGHT=\"61\" SCRN=\"1\""));
}

// Three loads that yield no document, an absent file, one that does not parse and an empty path,
// run on the same wall. They differ from a document without the TVWALL root, which does publish an
// empty list.
void tst_CTVWall::missingOrBrokenFileLeavesTheDefaultWall()
{
    CDataCenter::GetInstance()->SetTvWallDecoders({kDecoder});
    CTVWall wall;
    wall.loadFromXML(m_dir.filePath(QStringLiteral("absent.xml")));
    const QString broken = m_dir.filePath(QStringLiteral("broken.xml"));
    QVERIFY(WriteFile(broken, "<TVWALL WIDTH=\"10\" <MONITOR"));
    wall.loadFromXML(broken);
    wall.loadFromXML(QString());
    QCOMPARE(wall.Resizer()->size(), QSize(CTVWall::kDefaultWidth, CTVWall::kDefaultHeight));
    QVERIFY(wall.Panel()->Items().isEmpty());
    // Nothing was read, so nothing was published.
    QCOMPARE(CDataCenter::GetInstance()->TvWallDecoders(), QList<qint32>{kDecoder});
}

// LastSaveOk reports the latest save alone: it turns false when the target is blocked and true
// again after a save elsewhere on the same wall.
void tst_CTVWall::failedSaveIsKnown()
{
    const QString blocked = m_dir.filePath(QStringLiteral("blocked.xml"));
    QVERIFY(BlockFile(blocked));
    CTVWall wall;
    wall.savetoXML(blocked);
    QVERIFY(!wall.LastSaveOk());
    wall.savetoXML(m_dir.filePath(QStringLiteral("fine.xml")));
    QVERIFY(wall.LastSaveOk());
}

void tst_CTVWall::removedMonitorGivesItsDecoderBack()
{
    CTVWall wall;
    wall.Panel()->SetRubberBand(QRect(0, 0, 61, 61));
    CGridPanelItem* item = wall.Panel()->AddItem(false);
    item->SetDevice(kDecoder);
    wall.onDecoderSeted(kDecoder, 0, item);
    wall.Panel()->removeItem(item);
    // The decoder may be released only once events have run, so the map is polled for up to 5
    // seconds instead of being read at once.
    QTRY_VERIFY_WITH_TIMEOUT(wall.DecoderMap().isEmpty(), 5000);
    // Reloading clears the wall first.
    wall.Panel()->SetRubberBand(QRect(0, 0, 61, 61));
    // The same rectangle can be added again only if the removed monitor no longer occupies it.
    QVERIFY(wall.Panel()->AddItem(false));
    wall.Clear();
    QTRY_VERIFY_WITH_TIMEOUT(wall.Panel()->Items().isEmpty(), 5000);
}

// Generates main, which runs the private slots in the order the class declares them and uses the
// _data slots as row sources. The slots defined further down are included, because the class
// already declares them.
QTEST_MAIN(tst_CTVWall)
// A monitor written back as it was read still names the decoder its file gave it; read again, the
// wall shows every decoder where the operator left it, whatever monitors named it before. A monitor
// written anew keeps what its element held beyond what the wall reads.
void tst_CTVWall::savedWallBindsWhatTheOperatorLastSaw_data()
{
    QTest::addColumn<int>("edit");
    QTest::newRow("nothing changed") << 0;
    QTest::newRow("the decoder moved to a new monitor") << 1;
    QTest::newRow("the decoder's monitor taken off") << 2;
    QTest::newRow("the decoder moved to the monitor that named it too") << 3;
}

// Both monitors name decoder 6, so the load binds the first and leaves the second at 0. After the
// row's edit the wall is saved over the same file, and a fresh wall must show exactly what this
// one showed before the save.
void tst_CTVWall::savedWallBindsWhatTheOperatorLastSaw()
{
    QFETCH(int, edit);
    const QString path = m_dir.filePath(QStringLiteral("named-twice.xml"));
    QVERIFY(WriteFile(path, R"(<?xml version="1.0" encoding="UTF-8" ?>
<TVWALL WIDTH="800" HEIGHT="600">
    <MONITOR INDEX="0" LEFT="0" TOP="0" WIDTH="201" HEIGHT="201" SCRN="1" DEVID="6" ZONE="north"><Label text="Gate" /></MONITOR>
    <MONITOR INDEX="1" LEFT="300" TOP="0" WIDTH="201" HEIGHT="201" SCRN="1" DEVID="6" ZONE="south"><Label text="Yard" /></MONITOR>
</TVWALL>
)"));
    CTVWall wall;
    wall.loadFromXML(path);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(Monitors(wall),
             (QList<QPair<QRect, int>>{{QRect(0, 0, 201, 201), kDecoder}, {QRect(300, 0, 201, 201), 0}}));
    CGridPanelItem* first = wall.DecoderMap().value(kDecoder);
    QVERIFY(first);
    const auto bind = [&wall](CGridPanelItem* monitor)
    {
        // Must be read before SetDevice overwrites it, because onDecoderSeted needs the device the
        // monitor had. The monitor losing the decoder is not touched here, so the final comparison
        // holds only if the wall unbinds it.
        const ulong old = monitor->GetDevice();
        monitor->SetDevice(kDecoder);
        wall.onDecoderSeted(kDecoder, old, monitor);
    };
    switch (edit)
    {
    case 1:
    {
        // Spans rows 300 to 500, clear of the two monitors in rows 0 to 200, so AddItem has no
        // overlap to refuse.
        wall.Panel()->SetRubberBand(QRect(0, 300, 201, 201));
        CGridPanelItem* added = wall.Panel()->AddItem(false);
        QVERIFY(added);
        bind(added);
        break;
    }
    case 2:
        wall.Panel()->removeItem(first);
        // Saving before the removal has taken effect could still write the removed monitor.
        QTRY_VERIFY_WITH_TIMEOUT(wall.DecoderMap().isEmpty(), 5000);
        break;
    case 3:
        for (QWidget* monitor : wall.Panel()->Order())
        {
            if (monitor != first)
            {
                bind(static_cast<CGridPanelItem*>(monitor));
            }
        }
        break;
    default:
        break;
    }
    // Taken before the save, so the reloaded wall is compared with what was on screen and not with
    // anything the save might alter.
    const auto shown = Monitors(wall);
    wall.savetoXML(path);
    QVERIFY(wall.LastSaveOk());
    const QByteArray saved = ReadFile(path);
    // Only the second edit removes the first monitor, and its element must then go along with its
    // attribute and child. In the other rows both survive, though the wall reads neither ZONE nor
    // Label.
    QCOMPARE(saved.contains(R"(ZONE="north")"), edit != 2);
    QCOMPARE(saved.contains(R"(<Label text="Gate")"), edit != 2);
    QVERIFY(saved.contains(R"(ZONE="south")"));
    QVERIFY(saved.contains(R"(<Label text="Yard")"));
    CTVWall loaded;
    loaded.loadFromXML(path);
    QCOMPARE(Monitors(loaded), shown);
}

// The wall is shown before it is parsed, because in Qt a child added to a parent that is already
// visible stays hidden until it is shown itself. Parsing first would let show() reveal the
// monitors and hide a missing call.
void tst_CTVWall::largeWallOnAShownPageShowsEveryMonitor()
{
    // As many monitors as a wall holds side by side, the last of them one that overlaps its
    // neighbour, and the decoder on the last that is placed.
    const int placed = CGridPanel::kMaxMonitors - 1;
    QByteArray xml = "<TVWALL WIDTH=\"2000\" HEIGHT=\"1200\">";
    for (int i = 0; i < placed; ++i)
    {
        // 25 columns of 80 fill the 2000 pixels of width. Monitor 26, for example, is at column 1
        // of row 1, so LEFT and TOP are both 80.
        xml += "<MONITOR LEFT=\"" + QByteArray::number(i % 25 * 80) + "\" TOP=\"" +
               QByteArray::number(i / 25 * 80) + "\" WIDTH=\"80\" HEIGHT=\"80\" DEVID=\"" +
               QByteArray::number(i == placed - 1 ? kDecoder : 0) + "\" />";
    }
    xml += "<MONITOR LEFT=\"40\" TOP=\"40\" WIDTH=\"80\" HEIGHT=\"80\" DEVID=\"0\" /></TVWALL>";
    TiXmlDocument doc;
    QVERIFY(XmlFile::Parse(doc, xml, kWallBounds));
    CTVWall wall;
    wall.resize(800, 600);
    wall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wall));
    QCOMPARE(wall.ParseXml(doc), 0);
    QVERIFY(wall.Panel()->isVisible());
    QCOMPARE(wall.Panel()->Items().size(), placed);
    for (QWidget* monitor : wall.Panel()->Items().keys())
        QVERIFY(monitor->isVisible());
    QCOMPARE(wall.DecoderMap().keys(), QList<quint32>{kDecoder});
    // Positions run row by row, like the order in Monitors(), so the last monitor placed is also
    // the last in the list.
    QCOMPARE(Monitors(wall).last(),
             qMakePair(QRect((placed - 1) % 25 * 80, (placed - 1) / 25 * 80, 80, 80), kDecoder));
}

namespace
{
// `count` monitors of 80 x 80 side by side, rows of 60.
QByteArray MonitorElements(int count)
{
    QByteArray xml;
    for (int i = 0; i < count; ++i)
    {
        // 60 columns of 80 make 4800, the width the callers give walls holding many of these.
        // Monitor 61 is at (80, 80), and none overlap, so the number placed equals the count.
        xml += "<MONITOR LEFT=\"" + QByteArray::number(i % 60 * 80) + "\" TOP=\"" +
               QByteArray::number(i / 60 * 80) + "\" WIDTH=\"80\" HEIGHT=\"80\" DEVID=\"0\" />";
    }
    return xml;
}

// The sides are long long so that a row can write a number no int holds, such as 1LL << 40, which
// becomes 1099511627776.
QByteArray Wall(long long width, long long height, const QByteArray& content)
{
    return "<TVWALL WIDTH=\"" + QByteArray::number(width) + "\" HEIGHT=\"" + QByteArray::number(height) +
           "\">" + content + "</TVWALL>";
}
} // namespace

// Each row breaks one kind of limit by the smallest step or by a huge one, and names the message
// expected. The sizes just past kMaxSide hold a single monitor, so only the size can be the cause.
void tst_CTVWall::wallPastTheBoundIsRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    const QString tooMany = QStringLiteral("Tip.The TV wall layout has too many monitors!");
    const QString tooLarge = QStringLiteral("Tip.The TV wall layout is too large!");
    QTest::newRow("one monitor more than a wall holds")
        << Wall(4800, 5400, MonitorElements(CGridPanel::kMaxMonitors + 1)) << tooMany;
    QTest::newRow("wider than a wall may be")
        << Wall(CTVWall::kMaxSide + 1, 600, MonitorElements(1)) << tooLarge;
    QTest::newRow("higher than a wall may be")
        << Wall(800, CTVWall::kMaxSide + 1, MonitorElements(1)) << tooLarge;
    QTest::newRow("largest numbers") << Wall(INT_MAX, INT_MAX, MonitorElements(1)) << tooLarge;
    QTest::newRow("past any number") << Wall(1LL << 40, 1LL << 40, QByteArray()) << tooLarge;
}

// A wall with known contents is loaded first, so that a refusal can be told from a partial load:
// size, monitor and binding must all be those of the small file.
void tst_CTVWall::wallPastTheBoundIsRefusedWhole()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    const QString small = m_dir.filePath(QStringLiteral("small.xml"));
    QVERIFY(WriteFile(small, "<TVWALL WIDTH=\"900\" HEIGHT=\"700\"><MONITOR LEFT=\"0\" TOP=\"0\" "
                             "WIDTH=\"80\" HEIGHT=\"80\" DEVID=\"6\" /></TVWALL>"));
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("TVWall.xml"));
    QVERIFY(WriteFile(large, xml));
    KeptAsideFiles::TakeUntold();
    QStringList asked;
    UiSeams::SetAskHook(
        [&](const UiSeams::Question& q)
        {
            asked << q.textKey;
            return 1;
        });

    CTVWall wall;
    wall.loadFromXML(small);
    // Loading the small wall published decoder 6. The list is emptied so that finding it empty
    // later shows the refused load published nothing.
    CDataCenter::GetInstance()->SetTvWallDecoders({});
    wall.loadFromXML(large);
    // Comparing the whole list also requires that the operator was asked exactly once.
    QCOMPARE(asked, QStringList{message});
    // The wall stays as it was and nothing is published.
    QCOMPARE(wall.Resizer()->size(), QSize(900, 700));
    QCOMPARE(Monitors(wall), (QList<QPair<QRect, int>>{qMakePair(QRect(0, 0, 80, 80), kDecoder)}));
    QVERIFY(CDataCenter::GetInstance()->TvWallDecoders().isEmpty());
    // Nor can the wall be dragged past the bound.
    QCOMPARE(wall.Resizer()->maximumSize(), QSize(CTVWall::kMaxSide, CTVWall::kMaxSide));
    // Nor can a save of the wall replace the layout: it is kept aside as it was, and told.
    wall.savetoXML(large);
    const QString verdict = XmlFileEdits::Verdict(large, xml, xml, XmlFileEdits::Outcome::KeptAside);
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

// Both limits are inclusive: a wall with sides of exactly kMaxSide and exactly kMaxMonitors
// monitors loads without a question. The -401 comes from NOTE having none of a monitor's
// attributes.
void tst_CTVWall::onlyTheMonitorsReadCountTowardTheBound()
{
    QStringList asked;
    UiSeams::SetAskHook(
        [&](const UiSeams::Question& q)
        {
            asked << q.textKey;
            return 1;
        });
    // As many monitors as a wall holds, on a wall of the largest size, then two elements that are
    // not monitors: the first of them ends the reading, the wall holds every monitor.
    TiXmlDocument doc;
    QVERIFY(XmlFile::Parse(
        doc,
        Wall(CTVWall::kMaxSide, CTVWall::kMaxSide,
             MonitorElements(CGridPanel::kMaxMonitors) + "<NOTE TEXT=\"a\"/><NOTE TEXT=\"b\"/>"),
        kWallBounds));
    CTVWall wall;
    QCOMPARE(wall.ParseXml(doc), -401);
    QCOMPARE(wall.Resizer()->size(), QSize(CTVWall::kMaxSide, CTVWall::kMaxSide));
    QCOMPARE(wall.Panel()->Items().size(), CGridPanel::kMaxMonitors);

    // Monitors after an element that ends the reading are never read, so they do not count.
    QVERIFY(XmlFile::Parse(
        doc, Wall(800, 600, MonitorElements(1) + "<NOTE/>" + MonitorElements(CGridPanel::kMaxMonitors)),
        kWallBounds));
    CTVWall stopped;
    // The document holds kMaxMonitors + 1 monitors, but reading ends at NOTE after the first, so
    // one is placed and no question is asked.
    QCOMPARE(stopped.ParseXml(doc), -401);
    QCOMPARE(stopped.Panel()->Items().size(), 1);
    QVERIFY(asked.isEmpty());
}

void tst_CTVWall::denseFileIsKeptAsideUnread_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("loads");
    // A wall of every monitor it holds, filled up to the file's nodes with comments, which the
    // reading passes over: 3 nodes for the wall, 6 for each monitor, 1 for each filler.
    const QByteArray full = MonitorElements(CGridPanel::kMaxMonitors);
    QByteArray filler;
    // The wall's 3 nodes are its element and two attributes, and a monitor's 6 are its element and
    // five attributes. The loop adds one comment for each node left, so the first row reaches
    // kFileNodes exactly and the next passes it by one. An attribute added to MonitorElements
    // would change the 6.
    for (qint64 n = 3 + 6 * CGridPanel::kMaxMonitors; n < CTVWall::kFileNodes; ++n)
        filler += "<!---->";
    QTest::newRow("just within its nodes") << Wall(4800, 400, full + filler) << true;
    QTest::newRow("one node past") << Wall(4800, 400, full + filler + "<!---->") << false;
    // Dividing by 6 rounds down and one is added, so the monitors alone already pass the node
    // limit.
    QTest::newRow("monitors past its nodes")
        << Wall(4800, 5400, MonitorElements(int(CTVWall::kFileNodes / 6) + 1)) << false;
    QByteArray dense;
    // The 64 bytes leave room for the root's tags, which take 42 here. The file therefore stays
    // under the byte limit, and it is the node count that gets it refused.
    while (dense.size() + 64 < CTVWall::kFileBytes)
        dense += "<J/>";
    QTest::newRow("empty elements up to its bytes") << Wall(800, 600, dense) << false;
    QTest::newRow("63 MiB of empty elements") << QByteArray("<J/>").repeated((63 << 20) / 4) << false;
    // A quoted '>' in the declaration hides the rest from a reader that ends markup at the first '>'.
    QTest::newRow("nested behind a declaration")
        << "<?xml version=\"><a x='\" ?>\n" + QByteArray("<a>").repeated(40000) << false;
}

// A layout file whose size is nothing unusual but that holds far more than any wall is refused
// before its document is built, kept aside as one that does not parse, and the wall stays as it was.
void tst_CTVWall::denseFileIsKeptAsideUnread()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, loads);
    const QString small = m_dir.filePath(QStringLiteral("small.xml"));
    QVERIFY(WriteFile(small, "<TVWALL WIDTH=\"900\" HEIGHT=\"700\"><MONITOR LEFT=\"0\" TOP=\"0\" "
                             "WIDTH=\"80\" HEIGHT=\"80\" DEVID=\"6\" /></TVWALL>"));
    QTemporaryDir dir;
    const QString dense = dir.filePath(QStringLiteral("TVWall.xml"));
    QVERIFY(WriteFile(dense, xml));
    QStringList asked;
    UiSeams::SetAskHook(
        [&](const UiSeams::Question& q)
        {
            asked << q.textKey;
            return 1;
        });

    CTVWall wall;
    wall.loadFromXML(small);
    wall.loadFromXML(dense);
    // Unlike a wall with too many monitors or too large a side, this refusal asks nothing, and
    // neither does the row that loads.
    QVERIFY(asked.isEmpty());
    const QStringList keptAside = QDir(dir.path()).entryList({QStringLiteral("TVWall.xml.broken-*")});
    if (loads)
    {
        QCOMPARE(wall.Panel()->Items().size(), CGridPanel::kMaxMonitors);
        QVERIFY(keptAside.isEmpty());
        return;
    }
    // The file must have been moved, not copied: one kept-aside file exists and the original name
    // is free.
    QCOMPARE(keptAside.size(), 1);
    QVERIFY(!QFile::exists(dense));
    QCOMPARE(wall.Resizer()->size(), QSize(900, 700));
    QCOMPARE(Monitors(wall), (QList<QPair<QRect, int>>{qMakePair(QRect(0, 0, 80, 80), kDecoder)}));
}

namespace
{
// A wall as the page writes it: one monitor, bound to the decoder.
const QByteArray kOneMonitor =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TVWALL WIDTH=\"1000\" HEIGHT=\"700\">\n"
    "    <MONITOR INDEX=\"0\" LEFT=\"-40\" TOP=\"-20\" WIDTH=\"61\" HEIGHT=\"61\" "
    "SCRN=\"1\" DEVID=\"6\" />\n</TVWALL>\n";
} // namespace

// Every shared edit is applied to the one-monitor wall, with the expected outcome worked out for
// this file's shape. Outcomes travel through the column as int and are turned back into the enum
// for the verdict.
void tst_CTVWall::editedLayoutIsReadWholeOrKeptAside_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<int>("outcome");
    const XmlFileEdits::FileShape shape{"TVWALL", false};
    for (const XmlFileEdits::Edit& edit : XmlFileEdits::Edits())
    {
        QTest::newRow(edit.name) << edit.make(kOneMonitor, shape)
                                 << int(XmlFileEdits::OutcomeOf(edit, shape));
    }
    // The inserted monitor lacks DEVID, so the reading stops before the complete one that follows
    // it. The layout reads as less than it holds, hence KeptAside. The copy is needed because
    // replace changes the array in place.
    QTest::newRow("monitor without its numbers before another")
        << QByteArray(kOneMonitor)
               .replace("<MONITOR",
                        "<MONITOR LEFT=\"200\" TOP=\"0\" WIDTH=\"61\" HEIGHT=\"61\" />\n    <MONITOR")
        << int(XmlFileEdits::Outcome::KeptAside);
}

// A layout with a document type, comments or instructions shows every monitor it holds, and a save
// of the wall writes them all back; one read as less than it holds is kept aside as it was, and told,
// before a save of the wall can replace it.
void tst_CTVWall::editedLayoutIsReadWholeOrKeptAside()
{
    QFETCH(QByteArray, edited);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TVWall.xml"));
    QVERIFY(WriteFile(path, edited));
    KeptAsideFiles::TakeUntold();
    CTVWall wall;
    wall.loadFromXML(path);
    if (outcome == int(XmlFileEdits::Outcome::Whole))
    {
        // Checked only for Whole, since a layout due to be kept aside may show fewer monitors.
        QCOMPARE(Monitors(wall), (QList<QPair<QRect, int>>{qMakePair(QRect(-40, -20, 61, 61), kDecoder)}));
    }
    wall.savetoXML(path);
    // The save must succeed for both outcomes: keeping the old file aside does not stop the wall
    // from being written.
    QVERIFY(wall.LastSaveOk());
    const QString verdict = XmlFileEdits::Verdict(path, kOneMonitor, edited, XmlFileEdits::Outcome(outcome));
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

#include "tst_CTVWall.moc"
