// The e-map editor page and its picture dialog: adding pictures (ids, the copy into the maps
// folder, unique names, errors), opening maps, drops and moves, Save with the operator-log line
// and the viewer's reload, Revert, the question on leaving, picture removal and map links.
#include "EMapTestEnv.h"
#include "tests/common/DeviceTreeNodes.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/LeftOutEntries.h"
#include "tests/common/XmlOutline.h"
#include "ui/emap/CEMapDlg.h"
#include "ui/emap/CEMapEditPage.h"
#include "ui/emap/CEditMapSources.h"
#include "ui/emap/CListWidgetWithDrag.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/CMapScene.h"
#include "ui/emap/CMapView.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/MyMimeData.h"

#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <tinyxml.h>

namespace
{
// Answers the picture dialog as an operator would: fills it and presses OK (or Cancel).
struct DialogAnswer
{
    QString file;
    QString name;
    QString description;
    // When set, the hook answers 0 before it touches a field, as if the operator had pressed
    // Cancel.
    bool cancel = false;
    // Counts the dialogs opened, cancelled ones too. A value of 0 shows that the page turned the
    // operator away before it opened the dialog.
    int runs = 0;
    DialogAnswer()
    {
        // The hook captures this and reads the fields when a dialog runs, so a test may change
        // file, name or cancel between two clicks. The object must stay alive, and in place, for
        // as long as the page can open a dialog.
        UiSeams::SetExecHook(
            [this](QDialog* dialog)
            {
                ++runs;
                auto* d = qobject_cast<CEditMapSources*>(dialog);
                // A dialog of another type is answered with 0 as well, so the cast result is never
                // used when null.
                if (!d || cancel)
                    return 0;
                // The file chooser is answered only during the browse click and the hook is
                // cleared right after, so a chooser opened later does not get this file by
                // accident.
                UiSeams::SetChooserHook([this](UiSeams::ChooserKind, const QString&, const QString&,
                                               const QString&) { return file; });
                d->on_browse_clicked();
                UiSeams::SetChooserHook({});
                d->mapName->setText(name);
                d->m_description->setPlainText(description);
                d->on_ok_clicked();
                // The result is 1 when OK went through and 0 when a field check or the copy
                // stopped it, so a bad answer looks like Cancel to the page.
                return d->result();
            });
    }
    // The hook outlives the test unless it is cleared here, and it would then call into a
    // destroyed object.
    ~DialogAnswer() { UiSeams::SetExecHook({}); }
};

// Saves a picture of one colour, w by 240 pixels, under the folder and returns its full path. One
// colour is enough for a test to tell from a single pixel which source a copy came from.
QString MakeOutsidePicture(const QTemporaryDir& dir, const QString& relative, Qt::GlobalColor colour,
                           int w = 320)
{
    const QString path = dir.path() + QLatin1Char('/') + relative;
    // The relative name may hold folders, as in a/plan.png, and QImage::save does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(w, 240, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path);
    return path;
}

// The records the page wrote into the user-interface queue since the last call.
QList<AppMessage> Posted()
{
    // TakeFirstMessage returns 0 for as long as it hands out a record, so the loop ends with the
    // queue empty. Calling it without using the result therefore just drops what is waiting.
    QList<AppMessage> out;
    AppMessage msg;
    while (CAppContext::GetInstance()->TakeFirstMessage(msg) == 0)
        out << msg;
    return out;
}

// Finds a channel row of the device tree by device id, channel counted from 0, and kind. Kind 0 is
// an alarm input, which the map file stores as channelType 0. The index is invalid when no row
// matches, so callers check it before they ask for mime data.
QModelIndex FindChannel(QAbstractItemModel* model, int devId, int channel, int kind)
{
    return DeviceTreeNodes::FindNodeWhere(model,
                                          [=](const Tree_Item_Node& node) {
                                              return node.Type == NODE_CHANNEL && node.ID == devId &&
                                                     node.Channel == channel && node.Extra == kind;
                                          });
}

// Looks a picture up by its shown name and returns the first match, or null when there is none.
// The list owns the entry, so the tests look it up again each time instead of keeping the pointer
// over a save or a removal.
CMyListWidgetItem* Entry(CEMapEditPage& page, const QString& name)
{
    for (int i = 0; i < page.mapSourceList->count(); ++i)
        if (page.mapSourceList->item(i)->text() == name)
            return dynamic_cast<CMyListWidgetItem*>(page.mapSourceList->item(i));
    return nullptr;
}
} // namespace

// The slots run in the order they are declared and share one data store and one maps folder on
// disk. A slot that depends on the folder's content must empty it first and then write the files
// it needs before it creates a page, because the page reads the map file as it is built.
class tst_CEMapEditPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the source pictures, which must lie outside the maps folder for the dialog to have
    // something to copy in. It lives as long as the test object, so the slots use different file
    // names.
    QTemporaryDir m_outside;

    // Removes the pictures and the map file together. A page built after this starts with the id
    // counter at 10000, whatever an earlier slot saved.
    void freshMapsFolder() { QDir(MapDocument::MapsFolder()).removeRecursively(); }

private slots:
    void initTestCase() { QVERIFY(EMapTest::LoadStore(m_dir)); }
    // Records left by the slot before would otherwise be counted by a test that checks how many
    // its own save posted.
    void init() { Posted(); }

    void pictureDialogChecksItsFields_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        // Both fields are empty here, yet only the warning about the path is expected: the path is
        // checked first and the first failure ends the check.
        QTest::newRow("nothing") << QString() << QString() << "Tip.The path of picture is empty!";
        QTest::newRow("no name") << "x.png" << QString() << "Tip.The name of picture is empty!";
        // Path and name are both filled, so this row gets past the field checks and fails in the
        // copy itself.
        QTest::newRow("unreadable file") << "/nonexistent/x.png"
                                         << "X"
                                         << "Tip.Copy picture failed!";
    }
    void pictureDialogChecksItsFields()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QString, warning);
        EMapTest::Questions questions;
        CEditMapSources dialog;
        // The path field is disabled for typing, but setText still works on it, so the test can
        // skip the file chooser.
        dialog.filepath->setText(file);
        dialog.mapName->setText(name);
        dialog.on_ok_clicked();
        QCOMPARE(questions.asked, QStringList({warning}));
        // Still 0, so a warning leaves the dialog unaccepted and nothing is handed to the page.
        QCOMPARE(dialog.result(), 0);
    }

    // A cancelled file chooser returns an empty string, which the stub imitates. The path chosen
    // before is dropped too, so a later OK would warn about an empty path instead of copying the
    // old picture.
    void browseCancelledClearsThePath()
    {
        CEditMapSources dialog;
        QVERIFY(!dialog.filepath->isEnabled());
        dialog.filepath->setText(QStringLiteral("old.png"));
        UiSeams::SetChooserHook([](UiSeams::ChooserKind, const QString&, const QString&, const QString&)
                                { return QString(); });
        dialog.on_browse_clicked();
        UiSeams::SetChooserHook({});
        QVERIFY(dialog.filepath->text().isEmpty());
    }

    // Three sources share the file name plan.png: red, blue, then red again. The first is copied
    // as plan.png, the second differs from it and becomes plan_1.png, and the third equals
    // plan.png and is given that name without a new copy.
    void sameFileNameGetsAUniqueCopy()
    {
        freshMapsFolder();
        const QString first = MakeOutsidePicture(m_outside, QStringLiteral("a/plan.png"), Qt::red);
        const QString second = MakeOutsidePicture(m_outside, QStringLiteral("b/plan.png"), Qt::blue);
        const QString again = MakeOutsidePicture(m_outside, QStringLiteral("c/plan.png"), Qt::red);
        QStringList names;
        for (const QString& source : {first, second, again})
        {
            CEditMapSources dialog;
            dialog.filepath->setText(source);
            dialog.mapName->setText(QStringLiteral("Plan ü"));
            dialog.on_ok_clicked();
            QCOMPARE(dialog.result(), 1);
            QCOMPARE(dialog.name, QStringLiteral("Plan ü"));
            // After OK, path holds the bare name inside the maps folder, not the source path. This
            // is the name that goes into the map file.
            names << dialog.path;
        }
        // Identical content reuses the file; a different picture never overwrites it.
        QCOMPARE(names, QStringList({QStringLiteral("plan.png"), QStringLiteral("plan_1.png"),
                                     QStringLiteral("plan.png")}));
        // The names alone would not show an overwritten file. PNG keeps colours exactly, so one
        // pixel proves that red stayed in plan.png and blue went to plan_1.png.
        QCOMPARE(QImage(MapDocument::MapsFolder() + QStringLiteral("/plan.png")).pixelColor(1, 1),
                 QColor(Qt::red));
        QCOMPARE(QImage(MapDocument::MapsFolder() + QStringLiteral("/plan_1.png")).pixelColor(1, 1),
                 QColor(Qt::blue));
    }

    void addingPicturesCountsIdsAndWritesOnlyOnSave()
    {
        freshMapsFolder();
        DialogAnswer answer;
        answer.file = MakeOutsidePicture(m_outside, QStringLiteral("ground.png"), Qt::darkCyan, 800);
        answer.name = QStringLiteral("Ground floor – ü");
        answer.description = QStringLiteral("first");
        CEMapEditPage page;
        QVERIFY(!page.changed());
        page.on_newMapSource_clicked();
        // With no map file the counter starts at 10000, so the first picture gets 10001. The
        // counter moves when the picture is added, not when the page is saved.
        QCOMPARE(page.idCounter(), 10001);
        QCOMPARE(page.mapSourceList->count(), 1);
        QVERIFY(page.changed());
        QVERIFY(!QFile::exists(MapDocument::MapFilePath()));
        answer.cancel = true;
        page.on_newMapSource_clicked();
        // A cancelled dialog uses up no id, so the next picture would still get 10002.
        QCOMPARE(page.idCounter(), 10001);

        QSignalSpy updated(&page, &CEMapEditPage::sig_updateMap);
        page.on_saveBtn_clicked();
        QCOMPARE(updated.count(), 1);
        QVERIFY(!page.changed());
        // The whole file is compared byte for byte, which pins the indent, the attribute order and
        // the UTF-8 text: e2 80 93 is the dash and c3 bc the ü. MAPINFO is empty because no hot
        // spot was placed on the new picture.
        QCOMPARE(
            EMapTest::ReadMapFile(),
            QByteArray(
                "<EMAPDATA>\n    <GlobalID id=\"10001\" />\n    <IMGINFO>\n"
                "        <IMG id=\"10001\" name=\"Ground floor \xe2\x80\x93 \xc3\xbc\" image=\"ground.png\" "
                "desc=\"first\" parentid=\"0\" />\n"
                "    </IMGINFO>\n    <MAPINFO />\n</EMAPDATA>\n"));
        // The queue was emptied before the slot began, so a single record means that adding a
        // picture and cancelling the dialog post nothing; only the save does.
        const QList<AppMessage> posted = Posted();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().nCode, int(UI_LOG_INFO));
        QCOMPARE(posted.first().nKind, int(MSG_KIND_NOTIFY));
        QCOMPARE(posted.first().nParam2, 10);
        QCOMPARE(QString::fromUtf8(posted.first().szText1), Tr(QStringLiteral("Tip.Edit emap configure!")));
    }

    // The next id is one above the largest of the stored counter, the picture ids, the map ids and
    // 10000. With counter 5 and pictures 10001 and 10002 that gives 10003; with counter -7 and no
    // pictures it gives 10001. The highest id ever given is 2147483646, and past it the page
    // refuses.
    void newPictureIdStartsAboveStoredIdsAndNeverWraps_data()
    {
        QTest::addColumn<QByteArray>("counter");
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<int>("expected"); // 0: refused
        const QByteArray twoPictures = "<IMGINFO><IMG id=\"10001\" image=\"a.png\"/><IMG id=\"10002\" "
                                       "image=\"b.png\"/></IMGINFO><MAPINFO/>";
        QTest::newRow("counter equal to a stored id") << QByteArray("10001") << twoPictures << 10003;
        QTest::newRow("counter below stored ids") << QByteArray("5") << twoPictures << 10003;
        QTest::newRow("negative counter") << QByteArray("-7") << twoPictures << 10003;
        QTest::newRow("negative counter, no pictures")
            << QByteArray("-7") << QByteArray("<IMGINFO/><MAPINFO/>") << 10001;
        // chopped(10) cuts the closing <MAPINFO/>, which is ten characters long, so that a MAPINFO
        // with a map can follow. Map 10040 has no picture any more but still counts: a new picture
        // with that id would take over the old map's hot spots.
        QTest::newRow("map of a removed picture")
            << QByteArray("10002") << twoPictures.chopped(10) + "<MAPINFO><SCENE id=\"10040\"/></MAPINFO>"
            << 10041;
        // 2147483645 + 1 is the last id that may be given. This is also the one row that goes on
        // to the second click at the end of the test.
        QTest::newRow("last id below the top") << QByteArray("2147483645") << twoPictures << 2147483646;
        QTest::newRow("counter at the top") << QByteArray("2147483646") << twoPictures << 0;
        QTest::newRow("counter at int's end") << QByteArray("2147483647") << twoPictures << 0;
        // The number does not fit an int. It must count as no id left and not wrap to some small
        // or negative value that looks free.
        QTest::newRow("counter past int's end") << QByteArray("99999999999") << twoPictures << 0;
        // The counter is low here, but the stored picture id leaves no room above it, so the
        // largest value decides and not the counter alone.
        QTest::newRow("stored id at int's end")
            << QByteArray("10000") << QByteArray("<IMGINFO><IMG id=\"2147483647\"/></IMGINFO><MAPINFO/>")
            << 0;
    }
    void newPictureIdStartsAboveStoredIdsAndNeverWraps()
    {
        QFETCH(QByteArray, counter);
        QFETCH(QByteArray, entries);
        QFETCH(int, expected);
        freshMapsFolder();
        QVERIFY(
            EMapTest::WriteMapFile("<EMAPDATA><GlobalID id=\"" + counter + "\"/>" + entries + "</EMAPDATA>"));
        DialogAnswer answer;
        answer.file = MakeOutsidePicture(m_outside, QStringLiteral("id.png"), Qt::darkCyan);
        answer.name = QStringLiteral("New");
        EMapTest::Questions questions;
        CEMapEditPage page;
        // Read after the page has loaded the file, so the refused rows can show that the click
        // left the counter as it was without knowing how an odd stored value is read.
        const int before = page.idCounter();
        page.on_newMapSource_clicked();
        if (expected == 0)
        {
            QCOMPARE(questions.asked, QStringList({QStringLiteral("Tip.No picture id left!")}));
            QCOMPARE(answer.runs, 0); // refused before anything is copied
            QCOMPARE(page.idCounter(), before);
            QVERIFY(!page.changed());
            return;
        }
        QVERIFY(questions.asked.isEmpty());
        QCOMPARE(page.idCounter(), expected);
        page.on_saveBtn_clicked();
        const QByteArray saved = EMapTest::ReadMapFile();
        // The counter and the new entry must both be saved with the id. If the counter stayed
        // behind and the picture were removed later, its id could be given a second time.
        QVERIFY(saved.contains("<GlobalID id=\"" + QByteArray::number(expected) + "\" />"));
        QVERIFY(saved.contains("<IMG id=\"" + QByteArray::number(expected) + "\" name=\"New\""));
        // Only an expected id of 2147483646 continues from here; the other rows have nothing more
        // to show.
        if (expected < 2147483646)
            return;
        // The id just given was the last one: the next picture is refused, with nothing wrapped.
        page.on_newMapSource_clicked();
        QCOMPARE(questions.asked, QStringList({QStringLiteral("Tip.No picture id left!")}));
        QCOMPARE(page.idCounter(), expected);
    }

    void pictureNamedOutsideTheMapsFolderShowsAsMissing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << QStringLiteral("../outside.png");
        // The name starts inside the folder but climbs out: sub/../../outside.png comes down to
        // ../outside.png. A check of the first characters alone would miss it.
        QTest::newRow("deeper climb") << QStringLiteral("sub/../../outside.png");
        // On Linux a backslash is an ordinary character of a file name, while on Windows it
        // separates folders. The name is refused either way, so a map file means the same on both.
        QTest::newRow("backslashes") << QStringLiteral("..\\outside.png");
        // The absolute path depends on the temporary folder, so the test puts it in place of this
        // marker.
        QTest::newRow("absolute path") << QStringLiteral("%1");
        QTest::newRow("drive letter") << QStringLiteral("C:/outside.png");
    }
    void pictureNamedOutsideTheMapsFolderShowsAsMissing()
    {
        QFETCH(QString, name);
        freshMapsFolder();
        // A real picture where each name points, outside the maps folder.
        const QString outside =
            QFileInfo(MapDocument::MapsFolder() + QStringLiteral("/../outside.png")).absoluteFilePath();
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The picture has to exist and be readable. Otherwise the climbing names would fail simply
        // because the file is missing, and the test would not show that the name itself is
        // refused.
        QVERIFY(image.save(outside));
        if (name == QStringLiteral("%1"))
            name = outside;
        QVERIFY(EMapTest::MakePicture(QStringLiteral("inside.png"), 40, 30));
        const QByteArray entry = "<IMG id=\"10002\" name=\"Outside\" image=\"" + name.toUtf8() + "\"/>";
        QVERIFY(EMapTest::WriteMapFile("<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO><IMG id=\"10001\" "
                                       "name=\"Inside\" image=\"inside.png\"/>" +
                                       entry + "</IMGINFO><MAPINFO/></EMAPDATA>"));
        // The message must be announced before the page loads the file, and QTest fails the row if
        // it never comes. The name is escaped because its dots and backslashes have a meaning in a
        // regular expression.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("map picture refused.*") +
                                                              QRegularExpression::escape(name)));
        CEMapEditPage page;
        QCOMPARE(page.mapSourceList->count(), 1);
        QCOMPARE(page.mapSourceList->item(0)->text(), QStringLiteral("Inside"));
        // Logged once: the same name again passes in silence.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("map picture refused")));
        // The scene refuses the name by itself, without a page around it, and still loads a
        // picture from inside the folder.
        CMapScene scene(nullptr, false);
        QVERIFY(!scene.loadPicture(name));
        QVERIFY(scene.loadPicture(QStringLiteral("inside.png")));
        // The picture lies beside the maps folder, where freshMapsFolder does not reach, so the
        // test has to remove it.
        QVERIFY(QFile::remove(outside));
    }

    void editorNeverWritesAPictureNameFromOutside()
    {
        freshMapsFolder();
        // The dialog comes back with a name it did not make (as a changed dialog might).
        UiSeams::SetExecHook(
            [](QDialog* dialog)
            {
                // Skips the dialog's own fields and copy, and returns 1 as after a good OK. The
                // page therefore has to check the name it receives instead of relying on the
                // dialog.
                auto* d = qobject_cast<CEditMapSources*>(dialog);
                d->path = QStringLiteral("../../userinfo.xml");
                d->name = QStringLiteral("Climb");
                return 1;
            });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("map picture refused")));
        CEMapEditPage page;
        page.on_newMapSource_clicked();
        UiSeams::SetExecHook({});
        // The refusal comes before an id is taken, so the counter stays at its start value and the
        // page has nothing to save.
        QCOMPARE(page.idCounter(), 10000);
        QVERIFY(!page.changed());
        // Save is pressed although nothing counts as changed: had the name slipped into the page's
        // data, it would turn up in the file.
        page.on_saveBtn_clicked();
        QVERIFY(!EMapTest::ReadMapFile().contains("userinfo.xml"));
        QVERIFY(!EMapTest::ReadMapFile().contains("<IMG "));
    }

    void buildsAMapByDropsAndMovesAndTheViewerReloads()
    {
        freshMapsFolder();
        QVERIFY(EMapTest::MakeTwoMaps());
        CEMapDlg viewer;
        CEMapEditPage page;
        // Connected before the save, because the signal is what makes the viewer read the file
        // again. Both live in one thread, so the viewer has reloaded by the time the save click
        // returns.
        connect(&page, &CEMapEditPage::sig_updateMap, &viewer, &CEMapDlg::onUpdateMap);
        page.resize(900, 700);
        page.show();
        // The drop and the mouse drag below use viewport positions, which need a window that has
        // been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.on_mapSourceList_itemActivated(Entry(page, QStringLiteral("Floor 2")));
        QCOMPARE(page.m_leMapName->text(), QStringLiteral("Floor 2"));
        CMapView* view = page.mapView();
        QCOMPARE(view->shownScene()->mapId(), 10002);

        // An alarm input of device 7 from the page's own tree.
        const QModelIndex row = FindChannel(page.deviceModel(), 7, 1, 0);
        QVERIFY(row.isValid());
        // The mime data belongs to the caller, and the drop only reads it, so the test frees it.
        std::unique_ptr<QMimeData> data(page.deviceModel()->mimeData({row}));
        QVERIFY(view->dropData(data.get(), page.m_deviceTreeView, view->mapFromScene(QPointF(150, 100))));
        QVERIFY(page.changed());
        // Hot spots are keyed by device id * 1024 plus the channel, and video channels add 512.
        // Alarm input 1 of device 7 is 7 * 1024 + 1 = 7169, while its video channel 0 would be
        // 7680.
        CMapLabelItem* alarm = view->shownScene()->item(7 * 1024 + 1);
        QVERIFY(alarm);

        // Drag the hot spot by the mouse.
        const QPoint at = view->mapFromScene(alarm->mapToScene(QPointF(20, -8)));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        // The event is built by hand so that it reports the left button as held, as a real drag
        // does. Without that the move would not count as dragging the hot spot.
        QMouseEvent move(QEvent::MouseMove, at + QPoint(40, 30),
                         view->viewport()->mapToGlobal(at + QPoint(40, 30)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at + QPoint(40, 30));
        // The label's real position is read back instead of adding 40 and 30 to the drop point,
        // since viewport and map units need not match. The file must hold the same whole numbers.
        const QPoint moved = alarm->pos().toPoint();
        QVERIFY(moved != QPoint(150, 100));

        page.on_saveBtn_clicked();
        const QByteArray file = EMapTest::ReadMapFile();
        QVERIFY2(
            file.contains(
                QStringLiteral("<IDEV id=\"7\" channel=\"1\" channelType=\"0\" posx=\"%1\" posy=\"%2\" />")
                    .arg(moved.x())
                    .arg(moved.y())
                    .toUtf8()),
            file.constData());
        // Floor 2 had one hot spot, so a second row in the viewer's tree shows that it has read
        // the file just saved.
        QCOMPARE(viewer.m_structureTree->topLevelItem(1)->childCount(), 2);
    }

    // A map file planted by hand, the editor opened on each of its maps and saved, as loaded or
    // after a hot spot is dropped: every element, attribute and value of the file is in the file
    // written, as Qt's own reader finds them.
    void savesKeepWhatTheMapFileHeld_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("treeRead");
        // Three files, each as loaded and with a drop, give six rows; the unread device tree below
        // is the seventh.
        for (const char* file : {"map-every-element.info", "map-spots-left-off.info",
                                 "map-what-this-version-does-not-read.info"})
        {
            for (const bool dropped : {false, true})
            {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                    QLatin1String(file),
                    dropped ? QStringLiteral("a hot spot dropped") : QStringLiteral("as loaded"))))
                    << QString::fromLatin1(file) << dropped << true;
            }
        }
        // Without a device tree every device is unknown, and no hot spot goes with its device.
        QTest::newRow("map-every-element.info, the device tree unread")
            << QStringLiteral("map-every-element.info") << false << false;
    }
    void savesKeepWhatTheMapFileHeld()
    {
        QFETCH(QString, file);
        QFETCH(bool, dropped);
        QFETCH(bool, treeRead);
        // Declared before the guard on purpose: locals are destroyed in reverse order, so the
        // store goes back to m_dir before this folder is deleted.
        QTemporaryDir unread;
        // A failed QVERIFY returns from the slot at once. The guard still logs the shared store
        // back in, so the slots after this one do not run on the broken device tree.
        const auto back = qScopeGuard([this] { StoreFixture::LogIn(m_dir.path()); });
        if (!treeRead)
        {
            QVERIFY(
                FixtureTree::CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/emap/users"), unread.path()));
            // DeviceInfo is never closed, so the file cannot be read whole. This is how the row
            // gets a store that knows no devices but is logged in all the same.
            QVERIFY(FixtureTree::WriteFile(unread.filePath(QStringLiteral("admin/data.xml")),
                                           "<GlobalID ID=\"20\" /><DeviceInfo>"));
            QVERIFY(StoreFixture::LogIn(unread.path()));
        }
        QCOMPARE(CDataCenter::GetInstance()->DevicesReadWhole(), treeRead);
        freshMapsFolder();
        QVERIFY(EMapTest::MakePicture(QStringLiteral("ground.png"), 800, 600));
        QVERIFY(EMapTest::MakePicture(QStringLiteral("floor2.png"), 400, 300, Qt::darkGreen));
        const QByteArray original =
            FixtureTree::ReadFile(QStringLiteral(VISTREL_TEST_FIXTURES "/emap/kept/") + file);
        QVERIFY(!original.isEmpty());
        QVERIFY(EMapTest::WriteMapFile(original));
        EMapTest::Questions questions;
        CEMapEditPage page;
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Each map is shown once so that the save has to write both from what the editor loaded.
        // Floor 2 comes last, so the drop below lands on it.
        for (const char* name : {"Ground floor", "Floor 2"})
        {
            QVERIFY(Entry(page, QLatin1String(name)));
            page.on_mapSourceList_itemActivated(Entry(page, QLatin1String(name)));
        }
        if (dropped)
        {
            CMapView* view = page.mapView();
            const QModelIndex row = FindChannel(page.deviceModel(), 12, 0, 0);
            QVERIFY(row.isValid());
            std::unique_ptr<QMimeData> data(page.deviceModel()->mimeData({row}));
            QVERIFY(view->dropData(data.get(), page.m_deviceTreeView, view->mapFromScene(QPointF(150, 100))));
        }
        page.on_saveBtn_clicked();
        QVERIFY2(questions.asked.isEmpty(), qPrintable(questions.asked.join(QLatin1Char('\n'))));
        const QByteArray saved = EMapTest::ReadMapFile();
        // The comparison goes one way: it lists what the original has and the saved file lacks.
        // The hot spot added by a drop is therefore no loss.
        const QStringList lost = XmlOutline::Lost(original, saved);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n')) + QLatin1Char('\n') + saved));
        // Checked in both directions, which works only while the planted files hold no alarm input
        // 0 of device 12 themselves.
        QCOMPARE(saved.contains(R"(<IDEV id="12" channel="0" channelType="0")"), dropped);
        LeftOutEntries::TakeUntold();
    }

    void revertRestoresTheSavedMap()
    {
        freshMapsFolder();
        QVERIFY(EMapTest::MakeTwoMaps());
        EMapTest::Questions questions;
        CEMapEditPage page;
        // Kept to compare after the reverts: the page must go on with the same model object, not
        // with an equal new one.
        CMyDeviceListModeModel* devices = page.deviceModel();
        page.on_backBtn_clicked(); // no map shown: nothing
        page.on_mapSourceList_itemActivated(Entry(page, QStringLiteral("Ground floor")));
        page.on_clearBtn_clicked();
        QVERIFY(page.changed());
        QVERIFY(page.mapView()->shownScene()->items().isEmpty());
        page.on_backBtn_clicked();
        page.on_backBtn_clicked(); // again: one context menu connection, one view
        QVERIFY(!page.changed());
        QCOMPARE(page.mapView()->shownScene()->mapId(), 10001);
        // The three are the video channel, the alarm input and the map link of the saved map. They
        // come back from the file, since the clear was never saved.
        QCOMPARE(page.mapView()->shownScene()->items().size(), 3);
        // No event loop runs in between, so an old view that was only marked for later deletion
        // would still be found here and make the count 2.
        QCOMPARE(page.findChildren<CMapView*>().size(), 1);
        // The device list follows the store by itself: the reload of the map file keeps it.
        QCOMPARE(page.deviceModel(), devices);
        QCOMPARE(page.findChildren<CMyDeviceListModeModel*>().size(), 1);
        QCOMPARE(EMapTest::ReadMapFile(), EMapTest::TwoMaps());
        QVERIFY(questions.asked.isEmpty());
    }

    void leavingAsksOnlyAfterChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        // The answer is what the question returns, 1 for OK and 0 for Cancel. Either way the page
        // ends up unchanged: OK writes the cleared map, Cancel loads the stored one again.
        QTest::newRow("OK saves") << 1 << true;
        QTest::newRow("Cancel reverts") << 0 << false;
    }
    void leavingAsksOnlyAfterChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        freshMapsFolder();
        QVERIFY(EMapTest::MakeTwoMaps());
        EMapTest::Questions questions;
        questions.answer = answer;
        CEMapEditPage page;
        // Nothing has been edited yet, so leaving must not ask.
        page.onShowWaringMesaage();
        QVERIFY(questions.asked.isEmpty());
        page.on_mapSourceList_itemActivated(Entry(page, QStringLiteral("Floor 2")));
        page.on_clearBtn_clicked();
        page.onShowWaringMesaage();
        QCOMPARE(questions.asked,
                 QStringList({QStringLiteral("Tip.The map setting has changed,do you want to save now?")}));
        QVERIFY(!page.changed());
        // One flag covers both rows: after OK the file differs and the shown map is empty, after
        // Cancel the file is as before and the hot spots are back.
        QCOMPARE(EMapTest::ReadMapFile() != EMapTest::TwoMaps(), saved);
        QCOMPARE(page.mapView()->shownScene()->items().isEmpty(), saved);
        page.onShowWaringMesaage();
        QCOMPARE(questions.asked.size(), 1);
    }

    // A save that fails must leave the page marked as changed, so the operator can try again and
    // is asked once more on leaving. The signal and the log line follow only a save that worked;
    // otherwise the viewer would reload and the log would report an edit that is not on disk.
    void failedSaveKeepsTheEditsAndLogsNothing()
    {
        freshMapsFolder();
        QVERIFY(EMapTest::MakeTwoMaps());
        EMapTest::Questions questions;
        CEMapEditPage page;
        page.on_mapSourceList_itemActivated(Entry(page, QStringLiteral("Floor 2")));
        page.on_clearBtn_clicked();
        QSignalSpy updated(&page, &CEMapEditPage::sig_updateMap);
        // The file's place is taken by a folder: the save cannot replace it.
        QVERIFY(QFile::remove(MapDocument::MapFilePath()));
        QVERIFY(QDir().mkpath(MapDocument::MapFilePath()));
        page.on_saveBtn_clicked();
        QCOMPARE(questions.asked, QStringList({QStringLiteral("Tip.Save emap failed!")}));
        QVERIFY(page.changed());
        QCOMPARE(updated.count(), 0);
        QVERIFY(Posted().isEmpty());
        questions.answer = 1;
        page.onShowWaringMesaage(); // OK, but the save fails again: still changed
        QVERIFY(page.changed());
        QVERIFY(QDir(MapDocument::MapFilePath()).removeRecursively());
    }

    void removingAPictureRemovesItsMap()
    {
        freshMapsFolder();
        QVERIFY(EMapTest::MakeTwoMaps());
        CEMapEditPage page;
        page.on_mapSourceList_itemActivated(Entry(page, QStringLiteral("Floor 2")));
        page.mapSourceList->setCurrentItem(Entry(page, QStringLiteral("Floor 2")));
        // Picks the first entry of the context menu, which removes the picture. value(0) gives
        // null for an empty menu where an index would be out of range.
        UiSeams::SetMenuHook([](QMenu* menu) { return menu->actions().value(0); });
        page.listItemRclicked(Entry(page, QStringLiteral("Floor 2")));
        UiSeams::SetMenuHook({});
        QVERIFY(page.changed());
        QVERIFY(!Entry(page, QStringLiteral("Floor 2")));
        // The removed map was the one on show, so the view must let go of its scene and not keep
        // pointing at it.
        QVERIFY(!page.mapView()->shownScene());
        QVERIFY(!page.mapView()->mapScene(10002));
        // Only the entry and its map go; the picture file stays in the folder.
        QVERIFY(QFile::exists(MapDocument::MapsFolder() + QStringLiteral("/floor2.png")));
        page.on_saveBtn_clicked();
        const QByteArray file = EMapTest::ReadMapFile();
        QVERIFY(!file.contains("<IMG id=\"10002\""));
        QVERIFY(!file.contains("<SCENE id=\"10002\""));
        QVERIFY(file.contains("<IIMG id=\"10002\"")); // links on other maps stay

        // Following that link with Ctrl offers to remove it.
        EMapTest::Questions questions;
        page.on_mapSourceList_itemActivated(Entry(page, QStringLiteral("Ground floor")));
        // A map link is keyed by the target map's id * 1024 with nothing added, so a link and a
        // hot spot of a device share one key space.
        CMapLabelItem* link = page.mapView()->shownScene()->item(10002 * 1024);
        page.mapItemClicked(link); // without Ctrl: nothing
        QVERIFY(questions.asked.isEmpty());
        // mapItemClicked gets only the item and no key state, so the page has to see the Ctrl
        // press as an event of its own before the click.
        QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        QApplication::sendEvent(&page, &ctrl);
        page.mapItemClicked(page.mapView()->shownScene()->item(7 * 1024 + 512)); // a device: nothing
        page.mapItemClicked(link);
        QCOMPARE(questions.asked, QStringList({QStringLiteral("Tip.Map source error!")}));
        // Looked up by key and not through the link pointer, because the label may have been
        // deleted by the click.
        QVERIFY(!page.mapView()->shownScene()->items().contains(10002 * 1024));
    }

    // The counterpart of the click on a broken link: picture 10002 still exists here, so the page
    // switches to its map and also updates the name field.
    void ctrlClickFollowsAMapLink()
    {
        freshMapsFolder();
        QVERIFY(EMapTest::MakeTwoMaps());
        CEMapEditPage page;
        page.on_mapSourceList_itemActivated(Entry(page, QStringLiteral("Ground floor")));
        QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        QApplication::sendEvent(&page, &ctrl);
        page.mapItemClicked(page.mapView()->shownScene()->item(10002 * 1024));
        QCOMPARE(page.mapView()->shownScene()->mapId(), 10002);
        QCOMPARE(page.m_leMapName->text(), QStringLiteral("Floor 2"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(&page, &release);
    }

    void pictureListDragCarriesTheEntry()
    {
        freshMapsFolder();
        QVERIFY(EMapTest::MakeTwoMaps());
        CEMapEditPage page;
        page.mapSourceList->setCurrentItem(Entry(page, QStringLiteral("Floor 2")));
        // The caller owns the returned data, as no drag takes it over here.
        std::unique_ptr<QMimeData> data(page.mapSourceList->dragData());
        QCOMPARE(data->text(), QStringLiteral("Floor 2"));
        QVERIFY(data->hasFormat(QStringLiteral("mydata")));
        // The data carries the address of the list entry, which means something only inside this
        // process. findEntry turns it back into an entry of this list, so the receiver does not
        // have to follow a bare pointer.
        QCOMPARE(page.mapSourceList->findEntry(static_cast<MyMimeData*>(data.get())->Pointer()),
                 Entry(page, QStringLiteral("Floor 2")));
        QCOMPARE(Entry(page, QStringLiteral("Floor 2"))->toolTip(), QStringLiteral("upstairs"));
    }
};

// Creates the QApplication that the widgets need before any slot runs. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_CEMapEditPage)
#include "tst_CEMapEditPage.moc"
