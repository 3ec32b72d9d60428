// The map file and the map scene with its hot spots: the skeleton of a new document, the file's
// round trip, keys and the refusal of keys that would overflow, loading, adding and removing hot
// spots, their labels, geometry, mouse handling and blinking.
#include "EMapTestEnv.h"

#include "core/CInitLanguage.h"
#include "core/KeptAsideFiles.h"
#include "data/XmlFile.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/CMapScene.h"

#include "tests/common/FifoWatch.h"
#include "tests/common/XmlFileEdits.h"

#include <QGraphicsView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <memory>
#include <sys/inotify.h>
#include <tinyxml.h>
#include <unistd.h>

namespace
{
// Parses one element and hands the caller a copy of its own. The parsed document ends with this
// call and would take its root along, hence the Clone. Text without a root element gives a null
// pointer.
std::unique_ptr<TiXmlElement> Element(const char* xml)
{
    TiXmlDocument doc;
    doc.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
    return std::unique_ptr<TiXmlElement>(doc.RootElement() ? doc.RootElement()->Clone()->ToElement()
                                                           : nullptr);
}

// A scene on map 10001 of the two-map document.
struct SceneFixture
{
    // The document stands before the scene because members are destroyed in reverse order: the
    // scene goes first, while the elements its hot spots refer to still exist. sceneElement points
    // into this document and is not owned.
    TiXmlDocument doc;
    TiXmlElement* sceneElement = nullptr;
    std::unique_ptr<CMapScene> scene;

    // Without sceneXml the scene works on the first SCENE of the shared two-map text. With it, the
    // text is wrapped in a small document of its own. It must contain a SCENE element, since the
    // lookup below takes the first one found under MAPINFO.
    explicit SceneFixture(bool editable, const char* sceneXml = nullptr)
    {
        const QByteArray text = sceneXml
                                    ? QByteArray("<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO/><MAPINFO>") +
                                          sceneXml + "</MAPINFO></EMAPDATA>"
                                    : EMapTest::TwoMaps();
        doc.Parse(text.constData(), nullptr, TIXML_ENCODING_UTF8);
        sceneElement = MapDocument::Section(doc, "MAPINFO")->FirstChildElement("SCENE");
        scene = std::make_unique<CMapScene>(nullptr, editable);
        // The picture goes in before the scene element, so the hot spots are created in a scene
        // that already has its background.
        scene->loadPicture(QStringLiteral("ground.png"));
        scene->setSceneElement(sceneElement);
    }
    // Counts the elements in the document rather than the entries of the scene's table, so a test
    // can tell whether a change also reached the XML. Comments and text nodes are not counted.
    int children() const
    {
        int n = 0;
        for (const TiXmlElement* e = sceneElement->FirstChildElement(); e; e = e->NextSiblingElement())
            ++n;
        return n;
    }
};
} // namespace

class tst_CMapScene : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // A failure here ends the run before the first test, as the others read the store's devices,
    // the map file and its pictures.
    void initTestCase()
    {
        QVERIFY(EMapTest::LoadStore(m_dir));
        QVERIFY(EMapTest::MakeTwoMaps());
    }

    // Load reports false for a missing file but still fills the document, so a caller can go on
    // with the skeleton. Its folder does not exist either, and the last check shows that loading
    // alone creates no file.
    void newDocumentIsTheSkeletonAndWritesNothing()
    {
        const QString path = m_dir.path() + QStringLiteral("/nowhere/map.info");
        TiXmlDocument doc;
        QVERIFY(!MapDocument::Load(doc, path));
        QCOMPARE(QByteArray::fromStdString(XmlFile::ToText(doc)),
                 QByteArray("<EMAPDATA>\n    <GlobalID id=\"10000\" />\n    <IMGINFO />\n    <MAPINFO "
                            "/>\n</EMAPDATA>\n"));
        QVERIFY(!QFile::exists(path));
    }

    void brokenFileIsKeptAsideAndGivesTheSkeleton()
    {
        const QString path = m_dir.path() + QStringLiteral("/broken/map.info");
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two elements are left open, so the text cannot be parsed to its end.
        file.write("<EMAPDATA><IMGINFO>");
        // Closing flushes the text to disk; Load opens the file by its path and would otherwise
        // find it empty.
        file.close();
        TiXmlDocument doc;
        QVERIFY(!MapDocument::Load(doc, path));
        QVERIFY(MapDocument::Section(doc, "GlobalID"));
        QVERIFY(!QFile::exists(path));
        // The file is renamed, not deleted: the original name is free again and exactly one file
        // with the broken suffix stands beside it.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList({QStringLiteral("map.info.broken-*")}).size(), 1);
    }

    void denseFileIsKeptAsideAndGivesTheSkeleton_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray empty("<J/>");
        // The root element counts as a node too, so maxNodes empty children make a total of
        // maxNodes + 1, the smallest excess.
        QTest::newRow("one node past its nodes")
            << "<EMAPDATA>" + empty.repeated(int(MapDocument::kFileBounds.maxNodes)) + "</EMAPDATA>";
        // One "<J/>" is 4 bytes, so maxBytes / 4 of them fill the byte limit without passing it.
        // The size alone therefore does not refuse this file.
        QTest::newRow("empty elements up to its bytes")
            << empty.repeated(int(MapDocument::kFileBounds.maxBytes / 4));
        // 63 MiB is 66060288 bytes, which makes 16515072 elements of 4 bytes.
        QTest::newRow("63 MiB of empty elements") << empty.repeated((63 << 20) / 4);
        // A quoted '>' in the declaration hides the rest from a reader that ends markup at the first '>'.
        QTest::newRow("nested behind a declaration")
            << "<?xml version=\"><a x='\" ?>\n" + QByteArray("<a>").repeated(40000);
    }

    // A map file holding far more than any map is refused before its document is built.
    void denseFileIsKeptAsideAndGivesTheSkeleton()
    {
        QFETCH(QByteArray, text);
        // Each row gets its own directory, so the count of kept-aside files at the end is 1 for
        // this row and not a sum over the rows.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.info"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Comparing the written length makes sure that the refusal is about the whole text and not
        // about a file cut short by a full disk.
        QCOMPARE(file.write(text), text.size());
        file.close();
        TiXmlDocument doc;
        QVERIFY(!MapDocument::Load(doc, path));
        QVERIFY(MapDocument::Section(doc, "GlobalID"));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("map.info.broken-*")}).size(), 1);
    }

    void editedFileIsReadWholeOrKeptAside_data()
    {
        QTest::addColumn<QByteArray>("edited");
        QTest::addColumn<int>("outcome");
        // The shape names the section the edits work on; the same shape goes to OutcomeOf and to
        // make, so the expected outcome belongs to the text actually produced.
        const XmlFileEdits::FileShape shape{"IMGINFO", true};
        for (const XmlFileEdits::Edit& edit : XmlFileEdits::Edits())
        {
            const XmlFileEdits::Outcome outcome = XmlFileEdits::OutcomeOf(edit, shape);
            // Edits that have no meaning for a map file give no row. The outcome travels through
            // the table as an int and is cast back to the enum in the test.
            if (outcome != XmlFileEdits::Outcome::DoesNotApply)
                QTest::newRow(edit.name) << edit.make(EMapTest::TwoMaps(), shape) << int(outcome);
        }
    }

    // A map file with a document type, comments or instructions holds its maps, and a save of the
    // document writes them all back; one read as less than it holds is kept aside as it was, and
    // told, before a save of the maps can replace it.
    void editedFileIsReadWholeOrKeptAside()
    {
        QFETCH(QByteArray, edited);
        QFETCH(int, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.info"));
        QVERIFY(FixtureTree::WriteFile(path, edited));
        // The result is dropped on purpose: files that earlier tests had kept aside must not be
        // taken for one of this row.
        KeptAsideFiles::TakeUntold();
        TiXmlDocument doc;
        // Load returns true just for the rows whose text is expected to be read whole; for the
        // others it returns false.
        QCOMPARE(MapDocument::Load(doc, path), outcome == int(XmlFileEdits::Outcome::Whole));
        // The save runs in both cases. After a whole read it must write everything back, and after
        // a refusal it writes the skeleton to the path the kept-aside file has left.
        QVERIFY(MapDocument::Save(doc, path));
        const QString verdict =
            XmlFileEdits::Verdict(path, EMapTest::TwoMaps(), edited, XmlFileEdits::Outcome(outcome));
        // An empty verdict means success; otherwise the text says what went wrong and becomes the
        // failure message.
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    void fileRoundTripKeepsTextAndAttributeOrder()
    {
        TiXmlDocument doc;
        QVERIFY(MapDocument::Load(doc, MapDocument::MapFilePath()));
        // The copy goes to another path so that the shared map file stays as it is for the tests
        // that follow.
        const QString copy = m_dir.path() + QStringLiteral("/copy.info");
        QVERIFY(MapDocument::Save(doc, copy));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so indentation, attribute order and line ends all have
        // to survive the load and the save.
        QCOMPARE(file.readAll(), EMapTest::TwoMaps());
    }

    // A key is id * 1024 plus the channel, with 512 added for video. Channel 2 of device 7 gives 7
    // * 1024 + 512 + 2 = 7682 as video and 7170 as alarm input. A map link has no channel, so
    // 10003 gives 10003 * 1024 = 10243072.
    void keys_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fits");
        QTest::newRow("video channel 2 of device 7")
            << QByteArray("<IDEV id=\"7\" channel=\"2\" channelType=\"1\"/>") << 7682 << true;
        QTest::newRow("alarm input 2 of device 7")
            << QByteArray("<IDEV id=\"7\" channel=\"2\" channelType=\"0\"/>") << 7170 << true;
        QTest::newRow("link to map 10003") << QByteArray("<IIMG id=\"10003\"/>") << 10243072 << true;
        // The upper end of the range: 2097151 * 1024 + 512 + 511 = 2147483647, the largest 32-bit
        // int. One id more would overflow.
        QTest::newRow("largest id") << QByteArray("<IDEV id=\"2097151\" channel=\"511\" channelType=\"1\"/>")
                                    << 2147483647 << true;
        QTest::newRow("id too large")
            << QByteArray("<IDEV id=\"2097152\" channel=\"0\" channelType=\"1\"/>") << 0 << false;
        // A channel has nine bits, 0 to 511. Channel 512 would run into the video bit and give the
        // key of another hot spot.
        QTest::newRow("channel too large")
            << QByteArray("<IDEV id=\"7\" channel=\"512\" channelType=\"1\"/>") << 0 << false;
        QTest::newRow("negative channel")
            << QByteArray("<IDEV id=\"7\" channel=\"-1\" channelType=\"1\"/>") << 0 << false;
    }
    void keys()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, key);
        QFETCH(bool, fits);
        auto e = Element(xml.constData());
        QCOMPARE(MapDocument::KeyFits(e.get()), fits);
        // The key is compared just for elements that fit; KeyOf is not called for the others, so
        // KeyFits comes first here as a precondition.
        if (fits)
            QCOMPARE(MapDocument::KeyOf(e.get()), key);
    }

    // One scene with a hot spot of each sort: known and unknown devices, missing attributes, a map
    // link, an id beyond the range and an element of another name. The first four keep their place
    // in the table by key, not by document order.
    void loadsHotSpotsWithLabelsAndKeys()
    {
        SceneFixture f(false, "<SCENE id=\"10001\">"
                              "<IDEV id=\"7\" channel=\"0\" channelType=\"1\" posx=\"10\" posy=\"20\"/>"
                              "<IDEV id=\"7\" channel=\"3\" channelType=\"0\"/>"
                              "<IDEV id=\"8\" channel=\"1\"/>"
                              "<IDEV id=\"99\" channel=\"0\" channelType=\"1\"/>"
                              "<IIMG id=\"10002\" name=\"Floor 2\"/>"
                              "<IDEV channel=\"1\"/>"
                              "<IDEV id=\"3000000\" channel=\"0\"/>"
                              "<OTHER id=\"5\"/>"
                              "</SCENE>");
        const auto& items = f.scene->items();
        // Keys come in ascending order. The alarm input is 7 * 1024 + 3 = 7171 and the video
        // channel 7 * 1024 + 512 = 7680. Device 8 has no channelType, so its key lacks the 512 and
        // is 8 * 1024 + 1 = 8193, although its label reads like that of a video channel.
        QCOMPARE(items.keys(), QList<int>({7171, 7680, 8193, 101888, 10242048}));
        auto label = [&](int key) { return f.scene->item(key)->text(); };
        // Labels count channels from 1 while the file counts from 0: channel 0 reads "Gate:1" and
        // channel 3 ends in 4.
        QCOMPARE(label(7680), QStringLiteral("Gate:1"));
        QCOMPARE(label(7171),
                 QStringLiteral("Gate:") + Tr(QStringLiteral("Emap.Alarm Channel")) + QStringLiteral("4"));
        QCOMPARE(label(8193), QStringLiteral("10.0.0.8:2")); // no name: the address; no kind: video
        QCOMPARE(label(101888), QStringLiteral("99:1"));     // unknown device: its id
        QCOMPARE(label(10242048), Tr(QStringLiteral("Map")) + QStringLiteral(":Floor 2"));
        QCOMPARE(f.scene->item(7680)->pos(), QPointF(10, 20));
        // Without posx and posy a hot spot sits at the origin.
        QCOMPARE(f.scene->item(7171)->pos(), QPointF(0, 0));
        QCOMPARE(f.scene->item(10242048)->kind(), 2);
        // The hot spot without an id is drawn but not listed; the overflowing one is refused.
        int hotSpots = 0;
        // The qualified call is needed because CMapScene has its own items(), which returns the
        // table. The scene's list also holds the background picture, so the cast picks out the hot
        // spots.
        for (QGraphicsItem* i : f.scene->QGraphicsScene::items())
            hotSpots += dynamic_cast<CMapLabelItem*>(i) != nullptr;
        // Five from the table and the one without an id.
        QCOMPARE(hotSpots, 6);
        QCOMPARE(f.scene->sceneRect(), QRectF(-500, -500, 1800, 1600));
    }

    void addItemRefusesDuplicatesAndSelfLinks()
    {
        SceneFixture f(true);
        int updates = 0;
        connect(f.scene.get(), &CMapScene::updateItems, this, [&updates] { ++updates; });
        const int before = f.children();

        auto device = Element("<IDEV id=\"12\" channel=\"0\" channelType=\"1\"/>");
        // get() leaves the element with the unique_ptr until addItem has accepted it; a refused
        // one is then still freed by the test. After success it must be released, or it would be
        // deleted twice.
        QVERIFY(f.scene->addItem(device.get(), 40, 50));
        TiXmlElement* added = device.release(); // the document owns it now
        // The pointers are equal, so the element itself was linked into the scene's element and
        // not a copy.
        QCOMPARE(f.sceneElement->LastChild()->ToElement(), added);
        QCOMPARE(MapDocument::Int(added, "posx"), 40);
        QCOMPARE(MapDocument::Int(added, "posy"), 50);

        // The same id, channel and kind give the same key, 12 * 1024 + 512 = 12800, which is
        // already in the table; the other position does not matter.
        auto again = Element("<IDEV id=\"12\" channel=\"0\" channelType=\"1\"/>");
        QVERIFY(!f.scene->addItem(again.get(), 1, 1));
        // The scene shows map 10001, so this would be a link from the map to itself.
        auto self = Element("<IMG id=\"10001\" name=\"Ground floor\"/>");
        QVERIFY(!f.scene->addItem(self.get(), 1, 1));
        auto noId = Element("<IDEV channel=\"0\"/>");
        QVERIFY(!f.scene->addItem(noId.get(), 1, 1));
        auto overflow = Element("<IDEV id=\"7\" channel=\"600\" channelType=\"1\"/>");
        QVERIFY(!f.scene->addItem(overflow.get(), 1, 1));

        TiXmlDocument lib;
        lib.Parse("<IMG id=\"10005\" name=\"Cellar\" image=\"c.png\" desc=\"\" parentid=\"0\"/>");
        // This overload takes a picture entry that stays with its library. The scene writes a new
        // IIMG element with just id, position and name, and leaves out image, desc and parentid.
        QVERIFY(f.scene->addItem(lib.RootElement(), QPointF(7, 8)));
        const TiXmlElement* link = f.sceneElement->LastChild()->ToElement();
        TiXmlDocument linkDoc;
        // ToText needs a document, so a clone is linked into a temporary one, which owns and frees
        // it.
        linkDoc.LinkEndChild(link->Clone());
        QCOMPARE(QByteArray::fromStdString(XmlFile::ToText(linkDoc)),
                 QByteArray("<IIMG id=\"10005\" posx=\"7\" posy=\"8\" name=\"Cellar\" />\n"));
        QVERIFY(lib.RootElement()->Attribute("image")); // the picture entry is left as it was
        // Two accepted, four refused: the refused ones neither reach the document nor announce an
        // update.
        QCOMPARE(f.children(), before + 2);
        QCOMPARE(updates, 2);
    }

    void removeAllDeletesEveryElement()
    {
        SceneFixture f(true);
        QSignalSpy changed(f.scene.get(), &CMapScene::itemChanged);
        int updates = 0;
        connect(f.scene.get(), &CMapScene::updateItems, this, [&updates] { ++updates; });
        f.scene->removeItem(123); // not in the table: nothing
        QCOMPARE(changed.count(), 0);
        f.scene->removeAll();
        QCOMPARE(f.children(), 0);
        QVERIFY(f.scene->items().isEmpty());
        // Map 10001 of the two-map text has three hot spots, and each removal sends both signals
        // once; there is no single signal for the whole.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(updates, 3);
    }

    // A disconnect finds a device's hot spots as one range of the table: the range is what a walk
    // of the table finds for the id, with neighbouring ids and a map link of the same id about.
    void hotSpotsOfAnIdAreItsRangeOfTheTable_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change : {"loaded", "added", "removed", "deleted devices gone", "all removed"})
        {
            QTest::newRow(change) << QString::fromLatin1(change);
        }
    }

    // The ids sit side by side in the key order. Device 6 ends at 6 * 1024 + 512 + 511 = 7167, the
    // map link with id 7 has 7168, the two channels have 7171 and 7680, and device 8 begins at
    // 8192. A bound off by one would take in a neighbour or lose an end.
    void hotSpotsOfAnIdAreItsRangeOfTheTable()
    {
        QFETCH(QString, change);
        SceneFixture f(true, "<SCENE id=\"10001\">"
                             "<IDEV id=\"6\" channel=\"511\" channelType=\"1\"/>"
                             "<IDEV id=\"7\" channel=\"0\" channelType=\"1\"/>"
                             "<IDEV id=\"7\" channel=\"3\" channelType=\"0\"/>"
                             "<IDEV id=\"8\" channel=\"0\" channelType=\"0\"/>"
                             "<IIMG id=\"7\"/>"
                             "<IDEV id=\"2097151\" channel=\"511\" channelType=\"1\"/>"
                             "</SCENE>");
        if (change == QStringLiteral("added"))
        {
            // The last key of id 7: 7 * 1024 + 512 + 511 = 8191, right below the first of id 8.
            auto device = Element("<IDEV id=\"7\" channel=\"511\" channelType=\"1\"/>");
            QVERIFY(f.scene->addItem(device.release(), 1, 1));
        }
        else if (change == QStringLiteral("removed"))
        {
            // The key of alarm input 3 of device 7, 7171.
            f.scene->removeItem(7 * 1024 + 3);
        }
        else if (change == QStringLiteral("deleted devices gone"))
        {
            f.scene->removeDeletedDevices();
        }
        else if (change == QStringLiteral("all removed"))
        {
            f.scene->removeAll();
        }
        // Besides the ids in use, this asks for ids without hot spots and for both sides of the
        // valid range. For 2097151 the range ends at the largest int, so an end computed as (id +
        // 1) * 1024 would overflow; -1 and 2097152 have no keys and must give an empty list.
        for (int id : {-1, 0, 6, 7, 8, 9, 2097151, 2097152})
        {
            QList<CMapLabelItem*> walked;
            for (auto it = f.scene->items().cbegin(); it != f.scene->items().cend(); ++it)
            {
                if (MapDocument::IdOfKey(it.key()) == id)
                    walked << static_cast<CMapLabelItem*>(it.value());
            }
            // The lists are compared in order as well, so itemsOfId has to return the hot spots by
            // ascending key.
            QCOMPARE(f.scene->itemsOfId(id), walked);
        }
        if (change == QStringLiteral("loaded"))
        {
            QCOMPARE(f.scene->itemsOfId(7).size(), 3); // two channels and the map link
        }
    }

    void hotSpotsOfDeletedDevicesGo()
    {
        SceneFixture f(true,
                       "<SCENE id=\"10001\"><IDEV id=\"7\" channel=\"0\"/><IDEV id=\"99\" channel=\"0\"/>"
                       "<IIMG id=\"98\"/></SCENE>");
        f.scene->removeDeletedDevices();
        // Device 99 is not in the store and goes from both table and document. The link to map 98
        // stays with key 98 * 1024 = 100352: its id names a map, so it is not looked up among the
        // devices.
        QCOMPARE(f.scene->items().keys(), QList<int>({7168, 100352}));
        QCOMPARE(f.children(), 2);
    }

    void missingPictureIsRefused()
    {
        CMapScene scene(nullptr, false);
        QVERIFY(!scene.loadPicture(QStringLiteral("absent.png")));
        QVERIFY(scene.picture().isNull());
        QVERIFY(scene.loadPicture(QStringLiteral("floor2.png")));
        QVERIFY(scene.loadPicture(QStringLiteral("ground.png"))); // replaces the background
        // Only the second background is left; had the first not been taken out, there would be two
        // items.
        QCOMPARE(scene.QGraphicsScene::items().size(), 1);
    }

    // A FIFO or a device in the maps folder is refused without being opened for reading: the page
    // never waits on it (the watch would have to let the open through) nor reads it without end.
    void pictureThatIsNotARegularFileIsRefusedWithoutWaiting()
    {
        const QString folder = MapDocument::MapsFolder();
        FifoWatch watch(folder + QStringLiteral("/fifo.png"), std::chrono::seconds(20));
        QVERIFY(watch.Made());
        // Reading /dev/zero never reaches an end, so a reader that did not check the file type
        // first would not return.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.png")));
        CMapScene scene(nullptr, false);
        QVERIFY(!scene.loadPicture(QStringLiteral("fifo.png")));
        QVERIFY(!scene.loadPicture(QStringLiteral("zero.png")));
        QVERIFY(scene.picture().isNull());
        QVERIFY2(!watch.Released(), "the picture's open waited on the FIFO");
        QFile::remove(folder + QStringLiteral("/fifo.png"));
        QFile::remove(folder + QStringLiteral("/zero.png"));
    }

    // A picture of the maps folder that is a link, or lies below a folder link, leading out of the
    // folder is refused before the file it names is even opened; a link within the folder is fine.
    void pictureLinkedOutOfTheMapsFolderIsNotOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link");   // made in the maps folder
        QTest::addColumn<QString>("target"); // "<outside>" for the folder outside
        QTest::addColumn<bool>("shown");
        QTest::newRow("link to a picture outside") << "link.png"
                                                   << "link.png"
                                                   << "<outside>/plan.png" << false;
        QTest::newRow("folder link on the way") << "away/plan.png"
                                                << "away"
                                                << "<outside>" << false;
        QTest::newRow("link within the folder") << "alias.png"
                                                << "alias.png"
                                                << "ground.png" << true;
    }
    void pictureLinkedOutOfTheMapsFolderIsNotOpened()
    {
        QFETCH(QString, name);
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(bool, shown);
        QTemporaryDir outside;
        const QString picture = outside.filePath(QStringLiteral("plan.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QString linkPath = MapDocument::MapsFolder() + QLatin1Char('/') + link;
        QVERIFY(QFile::link(QString(target).replace(QStringLiteral("<outside>"), outside.path()), linkPath));
        // A failing check returns from the test at once, so the guard removes the link from the
        // shared folder on that path too.
        const auto removeLink = qScopeGuard([&linkPath] { QFile::remove(linkPath); });
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        // The watch is set after the picture was saved, otherwise the save's own open would
        // already be in the queue.
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(picture).constData(), IN_OPEN) >= 0);

        CMapScene scene(nullptr, false);
        // A refused picture is read twice, by loadPicture and by ReadPicture, and each must warn
        // once. An expected message that does not come fails the test, so the row that is shown
        // expects none.
        for (int read = 0; read < 2 && !shown; ++read)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("leads out of")));
        QCOMPARE(scene.loadPicture(name), shown);
        QCOMPARE(scene.picture().isNull(), !shown);
        QCOMPARE(MapDocument::ReadPicture(name).isNull(), !shown);
        char events[4096];
        // The descriptor is non-blocking: with no event queued, read returns -1 and sets EAGAIN
        // instead of waiting. This holds for the link within the folder too, as it leads to
        // ground.png and not to the watched picture.
        QCOMPARE(::read(watch, events, sizeof events), ssize_t(-1)); // the file outside was never opened
        QCOMPARE(errno, EAGAIN);
    }

    void itemGeometry()
    {
        SceneFixture editor(true);
        SceneFixture viewer(false);
        CMapLabelItem* e = editor.scene->item(7680);
        CMapLabelItem* v = viewer.scene->item(7680);
        // The width comes from the item's own font, so the expected rectangles hold with whatever
        // font the machine has. With w = 60 the bounds run from -10 to 90 and the close mark from
        // 70 to 86.
        const int w = QFontMetrics(e->font()).horizontalAdvance(e->text());
        QCOMPARE(e->boundingRect(), QRectF(-10, -21, w + 40, 26));
        QCOMPARE(e->textRect(), QRectF(12, -20, w, 21));
        QCOMPARE(e->iconPos(), QPointF(-8, -18));
        QCOMPARE(e->closeRect(), QRectF(w + 10, -18, 16, 16));
        // Only an editable scene offers the close mark; in the viewer its rectangle is empty and
        // cannot be hit.
        QVERIFY(v->closeRect().isEmpty());
        // The hot spot keeps its size on screen when the view zooms the map.
        QVERIFY(e->flags() & QGraphicsItem::ItemIgnoresTransformations);
    }

    // The item starts at (100, 120). A viewer's drag leaves it there and still counts as a click,
    // an editor's release reports a move even without any distance, and the close mark removes the
    // item without a click.
    void mouse_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("onClose");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QPoint>("finalPos");
        QTest::newRow("viewer click and drag")
            << false << false << QPoint(30, 10) << 1 << 0 << 0 << QPoint(100, 120);
        QTest::newRow("editor click in place")
            << true << false << QPoint() << 1 << 1 << 0 << QPoint(100, 120);
        QTest::newRow("editor drag") << true << false << QPoint(30, 10) << 1 << 1 << 0 << QPoint(130, 130);
        QTest::newRow("editor close mark") << true << true << QPoint() << 0 << 0 << 1 << QPoint(100, 120);
    }
    void mouse()
    {
        QFETCH(bool, editable);
        QFETCH(bool, onClose);
        QFETCH(QPoint, move);
        QFETCH(int, clicks);
        QFETCH(int, moved);
        QFETCH(int, removed);
        QFETCH(QPoint, finalPos);
        SceneFixture f(editable);
        TiXmlElement* element = f.scene->item(7680)->element();
        // A QPointer turns null when the item is destroyed, which lets the close row wait for the
        // deletion without touching a dangling pointer.
        QPointer<CMapLabelItem> item = f.scene->item(7680);
        QGraphicsView view(f.scene.get());
        view.resize(600, 500);
        view.show();
        view.centerOn(100, 120);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy clicked(item.data(), qOverload<int>(&CMapLabelItem::Clicked));
        QSignalSpy clickedItem(f.scene.get(), qOverload<void*>(&CMapScene::itemClicked));
        QSignalSpy movedSpy(item.data(), &CMapLabelItem::itemMoved);
        QSignalSpy removedSpy(item.data(), &CMapLabelItem::itemRmoved);
        // The point (20, -8) lies on the label text, to the right of the icon and away from the
        // close mark.
        const QPointF local = onClose ? item->closeRect().center() : QPointF(20, -8);
        const QPoint at = view.mapFromScene(item->mapToScene(local));
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
        if (!move.isNull())
        {
            // The event is built by hand so that it carries the left button as held down, which
            // makes it a drag and not a hover.
            QMouseEvent ev(QEvent::MouseMove, at + move, view.viewport()->mapToGlobal(at + move),
                           Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &ev);
        }
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at + move);
        QCOMPARE(clicked.count(), clicks);
        QCOMPARE(clickedItem.count(), clicks);
        QCOMPARE(movedSpy.count(), moved);
        QCOMPARE(removedSpy.count(), removed);
        if (removed)
        {
            QVERIFY(!f.scene->items().contains(7680));
            // The table drops the item during the mouse handling, but its deletion may need the
            // event loop, so the test keeps processing events until the pointer is null.
            QTRY_VERIFY(item.isNull());
            return;
        }
        QCOMPARE(item->pos().toPoint(), finalPos);
        if (editable)
        {
            // The new position must also be in the element, since a save writes the document and
            // not the items.
            QCOMPARE(MapDocument::Int(element, "posx"), finalPos.x());
            QCOMPARE(MapDocument::Int(element, "posy"), finalPos.y());
        }
    }

    // A right press, without a release, is enough for both signals: itemClicked carries the item's
    // pointer and itemRClicked its key. The spies name the overload because the signals exist with
    // different argument types.
    void rightClickIsRelayedAsClick()
    {
        SceneFixture f(false);
        QSignalSpy clickedItem(f.scene.get(), qOverload<void*>(&CMapScene::itemClicked));
        QSignalSpy rclickedKey(f.scene.get(), qOverload<int>(&CMapScene::itemRClicked));
        QGraphicsView view(f.scene.get());
        view.resize(600, 500);
        view.show();
        view.centerOn(300, 320);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CMapLabelItem* link = f.scene->item(10242048);
        QTest::mousePress(view.viewport(), Qt::RightButton, {},
                          view.mapFromScene(link->mapToScene(QPointF(20, -8))));
        QCOMPARE(clickedItem.count(), 1);
        QCOMPARE(clickedItem.first().first().value<void*>(), static_cast<void*>(link));
        QCOMPARE(rclickedKey.count(), 1);
    }

    void blinkAlternatesAndStops()
    {
        SceneFixture f(false);
        CMapLabelItem* item = f.scene->item(7680);
        QCOMPARE(item->textColor(), Qt::white);
        item->start();
        item->start(); // a second start keeps the one timer
        // The colours are polled with a generous limit instead of a fixed wait, so the test does
        // not depend on the exact blink interval.
        QTRY_COMPARE_WITH_TIMEOUT(item->textColor(), Qt::yellow, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(item->textColor(), Qt::green, 5000);
        item->stop();
        // stop() puts the white back at once, whatever colour the blinking had reached; no event
        // loop runs between the two lines.
        QCOMPARE(item->textColor(), Qt::white);
        QVERIFY(!item->blinking());
    }
};

QTEST_MAIN(tst_CMapScene)
#include "tst_CMapScene.moc"
