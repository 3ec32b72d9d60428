// The two PTZ set-up dialogs: the request each button posts, the gate on answers and what each
// answer does to the tables and lists, the last-point rule of family 6, a dialog whose pane no
// longer shows its channel, numbers typed outside a field's range, and the title.
#include "LiveTestEnv.h"

#include "ui/liveview/CPtzFuncSetWidgetEx.h"
#include "ui/liveview/CPtzFunctionSetWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CEladticTitle.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <cstring>
#include <memory>

using namespace LiveTest;

namespace
{
// Drives the dialogs CPtzFuncSetWidgetEx and CPtzFunctionSetWidget against the CDataCenter store,
// with a recording service in place of the live video service and an ask hook in place of message
// boxes. A test usually fills the store, loads a dialog with SetChannel, then either presses
// buttons and reads the posted requests, or hands an answer to OnConfigResult and reads the
// tables. The store, the panes and the recorded lists are shared between tests, so init() puts
// them back to a known state before each one. Loading can itself post reads, which is why many
// tests clear the posted list after SetChannel.
constexpr int kPane = 3;
constexpr int kDevice = 5;
constexpr int kChannel = 2;
// The store's key for presets and routes is device, colon, channel: device 5 and channel 2 give
// "5:2". Change it together with kDevice and kChannel, or the stored data no longer belongs to the
// channel the dialogs load.
const QString kKey = QStringLiteral("5:2");

// Builds a preset from a zeroed record. The numbers are narrowed to eight bits, so 256 would
// become 0. strncpy fills at most the whole name field and adds no terminator to a name that long.
PtzPresetInfo Preset(int number, const char* name, int speed, int dwell)
{
    PtzPresetInfo p{};
    p.preset = quint8(number);
    p.speed = quint8(speed);
    p.dwell = quint8(dwell);
    std::strncpy(p.name, name, sizeof(p.name));
    return p;
}

// Appends one point to a route of the loaded channel. Speed 2 and dwell 3 are fixed, and the
// row-click test expects exactly these values in the edit fields. An open dialog does not show the
// new point until its route is loaded again.
void StorePoint(int route, int index, int preset)
{
    PtzCruisePoint point{};
    point.RouteNo = quint16(route);
    point.Point.index = quint8(index);
    point.Point.preset = quint8(preset);
    point.Point.speed = 2;
    point.Point.dwell = 3;
    CDataCenter::GetInstance()->AddPtzTourPoint(kKey, point);
}

// Writes the family straight into the stored device record, so it has to run before SetChannel for
// a dialog to load with it. The pointer taken from GetDevice is given back with Release.
void SetFamily(int devId, int fac)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    QVERIFY(dev);
    dev->DevFac = fac;
    dev->Release();
}

// Reads one table column from top to bottom. A cell without an item yields "-", which keeps it
// distinct from a cell whose text is empty.
QStringList Column(const QTableWidget* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
    {
        out << (table->item(r, column) ? table->item(r, column)->text() : QStringLiteral("-"));
    }
    return out;
}

// Lists the texts in the order the operator sees them, so a comparison also checks the order.
QStringList Entries(const QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
    {
        out << list->itemText(i);
    }
    return out;
}

// Turns a request into its answer by copying it. Pane, device, channel, route and preset words
// stay as sent, which is what the dialogs match against. Result 0 stands for success, and the gate
// test passes -1 for a refusal.
AppMessage Answer(const AppMessage& request, int result = 0)
{
    AppMessage answer = request;
    answer.nKind = MSG_KIND_RESPONSE;
    answer.nResult = result;
    return answer;
}
} // namespace

// Qt Test runs the private slots in the order of their declaration and calls init() before each
// test, and for a data-driven test before each row.
class tst_PtzSetupDialog : public QObject
{
    Q_OBJECT

private:
    // A member rather than a local, so the folder the store was loaded from lasts as long as the
    // test object.
    QTemporaryDir m_dir;
    RecordingService m_service;
    QStringList m_asked;
    QStringList m_shown; // the texts of the questions and messages, as shown
    // The value the ask hook returns to whoever asks; it stays 1 in all the tests.
    int m_answer = 1;

    // A request of a dialog for the loaded channel, as its buttons build them.
    static AppMessage Request(int code)
    {
        // The pane travels in nSaveKey and the channel in nParam1. The remaining words are filled
        // by the test that needs them.
        AppMessage m;
        m.nCode = code;
        m.nParam1 = kChannel;
        m.nDeviceId = kDevice;
        m.nSaveKey = kPane;
        return m;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
        // Installed before a dialog is created, since loading a channel may already post requests.
        // The service is handed over as a plain pointer to a member of this object.
        ILiveVideoService::Set(&m_service);
        UiSeams::SetAskHook(
            [this](const UiSeams::Question& q)
            {
                // Keeps both the untranslated key and the finished text: the key shows which
                // message was asked, the text shows that its placeholders were filled in.
                m_asked << q.textKey;
                m_shown << q.text;
                return m_answer;
            });
    }
    void cleanupTestCase()
    {
        // Hook and service both point into this object, so they are detached before it is
        // destroyed.
        UiSeams::ResetHooks();
        ILiveVideoService::Set(nullptr);
        CDataCenter::ReleaseInstance();
    }
    // Also called by hand inside two tests that loop over device families, so each pass starts as
    // clean as a separate test would.
    void init()
    {
        ResetLivePanes();
        OpenPane(kPane, kDevice, kChannel);
        CDataCenter* data = CDataCenter::GetInstance();
        data->ClearPtzPresets();
        data->ClearPtzTours();
        // Family 4 is the default because the first dialog then shows its full cruise editor. A
        // test that wants another family must set it after init(), or this line overwrites it.
        SetFamily(kDevice, 4);
        m_service.calls.clear();
        m_service.posted.clear();
        m_asked.clear();
        m_shown.clear();
    }

    void buttonPostsRequest_data();
    void buttonPostsRequest();
    void answersPassTheGateOnly_data();
    void answersPassTheGateOnly();
    void cruiseAnswersChangeTheShownRouteOnly();
    void familySixDeletesTheLastPointOnly();
    void deletingThePointAtIndexZeroLeavesNothingToDelete();
    void loadingShowsTheCruiseEditorForFamiliesFourAndSix();
    void familyTwoDialogLoadsWhatTheStoreLacks();
    void familyTwoPresetsFollowTheAnswers();
    void familyTwoCruiseNeedsAKnownPresetAndARow();
    void familyTwoSectionsOpenOneAtATime();
    void dialogOfAClosedPanePostsNothing();
    void presetNamesFromDevicesStayInTheirField();
    void answersFromAnotherThreadReachTheTable();
    void numbersOutsideTheRangeAreRefusedWithTheRange_data();
    void numbersOutsideTheRangeAreRefusedWithTheRange();
    void numberLeftInItsFieldIsRefusedOnlyByTheButton();
    void bothDialogsHaveATitle();
};

// Each button of both dialogs: the fields that the form holds, and the record it posts.
void tst_PtzSetupDialog::buttonPostsRequest_data()
{
    QTest::addColumn<bool>("familyTwo");
    QTest::addColumn<QString>("button");
    // Maps a widget's object name to a value whose meaning depends on the widget: a number for a
    // spin box, text for a line edit, an entry index for a combo box, a row for a table.
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QList<int>>("expected"); // code, P1, P2, P3, P7, P8, P9
    QTest::addColumn<QByteArray>("text");

    const QString accented = QString(20, QChar(0xE9)); // 40 bytes of UTF-8
    // With no name typed, the preset number itself is sent as the name, here "7". P2 and P3 are 5
    // although no field was set for them; in the other dialog these words carry speed and dwell.
    QTest::newRow("set preset, empty name") << false << "m_btnAddPoint" << QVariantMap{{"m_spinPoint", 7}}
                                            << QList<int>{253, kChannel, 5, 5, 7, 0, 0} << QByteArray("7");
    QTest::newRow("set preset, named")
        << false << "m_btnAddPoint" << QVariantMap{{"m_spinPoint", 12}, {"m_editName", "Gate"}}
        << QList<int>{253, kChannel, 5, 5, 12, 0, 0} << QByteArray("Gate");
    // Each of these characters takes two bytes, so the expected 15 characters make 30 bytes. A
    // sixteenth would make 32, the full length of a preset's name field, leaving no room for a
    // terminator. The cut must fall between characters, never inside one.
    QTest::newRow("set preset, long name cut on a character")
        << false << "m_btnAddPoint" << QVariantMap{{"m_spinPoint", 2}, {"m_editName", accented}}
        << QList<int>{253, kChannel, 5, 5, 2, 0, 0} << accented.left(15).toUtf8();
    QTest::newRow("delete preset") << false << "m_btnDelPoint" << QVariantMap{{"m_spinPoint", 4}}
                                   << QList<int>{254, kChannel, 0, 0, 4, 0, 0} << QByteArray("4");
    // An empty dwell is sent as 1 in P7, and a speed that is no number as 0 in P8. Route 3 holds
    // no points in the store, so the new point gets index 0 in P9.
    QTest::newRow("add point, empty dwell, speed no number")
        << false << "m_btnAddPoint_2"
        << QVariantMap{{"m_spinTrace", 3}, {"m_spinPoint2", 9}, {"m_editName_2", ""}, {"m_editSpeed", "x"}}
        << QList<int>{256, kChannel, 3, 9, 1, 0, 0} << QByteArray();
    // The test stores points with index 0 and 1 on route 2, so the next free index, 2, goes into
    // P9. Dwell 12 and speed 6 go into P7 and P8.
    QTest::newRow("add point after the route's two")
        << false << "m_btnAddPoint_2"
        << QVariantMap{{"m_spinTrace", 2}, {"m_spinPoint2", 9}, {"m_editName_2", "12"}, {"m_editSpeed", "6"}}
        << QList<int>{256, kChannel, 2, 9, 12, 6, 2} << QByteArray();
    // No row is clicked here: switching to route 2 selects its last point, so P9 is index 1.
    QTest::newRow("delete the selected point")
        << false << "m_btnDelPoint_2" << QVariantMap{{"m_spinTrace", 2}, {"m_spinPoint2", 9}}
        << QList<int>{257, kChannel, 2, 9, 0, 0, 1} << QByteArray();
    QTest::newRow("clear route") << false << "m_btnClear" << QVariantMap{{"m_spinTrace", 6}}
                                 << QList<int>{258, kChannel, 6, 0, 0, 0, 0} << QByteArray();
    // This dialog has its own fields for speed and dwell, so P2 is 7 and P3 is 20 instead of the
    // fixed fives.
    QTest::newRow("two: set preset with speed and dwell")
        << true << "m_btnAddPoint"
        << QVariantMap{{"m_spinPoint", 3}, {"m_spinSpeed", 7}, {"m_spinTime", 20}, {"m_editName", "Door"}}
        << QList<int>{253, kChannel, 7, 20, 3, 0, 0} << QByteArray("Door");
    QTest::newRow("two: delete preset") << true << "m_btnDelPoint" << QVariantMap{{"m_spinPoint", 9}}
                                        << QList<int>{254, kChannel, 0, 0, 9, 0, 0} << QByteArray("9");
    // The value 1 is an index into the combo box. The stored presets are 4 and 9, so entry 1 sends
    // preset 9 in P3. Dwell, speed and index stay 0 in this dialog.
    QTest::newRow("two: add point of the listed preset")
        << true << "m_btnAddPoint_2" << QVariantMap{{"m_spinTrace", 2}, {"m_cmbPointNum", 1}}
        << QList<int>{256, kChannel, 2, 9, 0, 0, 0} << QByteArray();
    // Row 0 of route 2 holds preset 4, and the request names the point by that preset in P3, not
    // by a point index.
    QTest::newRow("two: delete the current row's point")
        << true << "m_btnDelPoint_2" << QVariantMap{{"m_spinTrace", 2}, {"m_tableTrace", 0}}
        << QList<int>{257, kChannel, 2, 4, 0, 0, 0} << QByteArray();
    QTest::newRow("two: clear route") << true << "m_btnClear" << QVariantMap{{"m_spinTrace", 5}}
                                      << QList<int>{258, kChannel, 5, 0, 0, 0, 0} << QByteArray();
}

void tst_PtzSetupDialog::buttonPostsRequest()
{
    QFETCH(bool, familyTwo);
    QFETCH(QString, button);
    QFETCH(QVariantMap, fields);
    QFETCH(QList<int>, expected);
    QFETCH(QByteArray, text);

    CDataCenter* data = CDataCenter::GetInstance();
    // Presets and routes are stored before the dialog loads, so that loading posts no reads and
    // the button's request is the only one. Points on route 2 are enough for this, although the
    // dialog opens on route 1.
    PtzPresetList presets{};
    presets.count = 2;
    presets.presets[0] = Preset(4, "Hall", 3, 6);
    presets.presets[1] = Preset(9, "", 2, 4);
    data->SetPtzPresets(kKey, presets);
    StorePoint(2, 0, 4);
    StorePoint(2, 1, 9);
    std::unique_ptr<CPtzSetupDialog> dialog;
    if (familyTwo)
    {
        auto* two = new CPtzFunctionSetWidget;
        two->SetChannel(kPane, kDevice, kChannel);
        dialog.reset(two);
    }
    else
    {
        auto* ex = new CPtzFuncSetWidgetEx;
        ex->SetChannel(kPane, kDevice, kChannel);
        dialog.reset(ex);
    }
    QVERIFY(m_service.posted.isEmpty()); // everything was stored
    // QVariantMap iterates in key order, and some rows rely on it: "m_spinTrace" sorts before
    // "m_tableTrace", so the route is switched and its table refilled before a row is made
    // current. In the reverse order the chosen row would be lost when the table reloads.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
    {
        QObject* field = dialog->findChild<QObject*>(it.key());
        // Fields are found by object name, so a widget renamed in the form fails here with the
        // name it was looked up by.
        QVERIFY2(field, qPrintable(it.key()));
        if (auto* spin = qobject_cast<QSpinBox*>(field))
        {
            spin->setValue(it.value().toInt());
        }
        else if (auto* edit = qobject_cast<QLineEdit*>(field))
        {
            edit->setText(it.value().toString());
        }
        else if (auto* list = qobject_cast<QComboBox*>(field))
        {
            list->setCurrentIndex(it.value().toInt());
        }
        else if (auto* table = qobject_cast<QTableWidget*>(field))
        {
            // Makes the row current without a click; the delete button of this dialog reads the
            // current row.
            table->setCurrentCell(it.value().toInt(), 0);
        }
    }
    auto* clicked = dialog->findChild<CPictureButton*>(button);
    QVERIFY(clicked);
    clicked->click();

    // Exactly one request per press, neither none nor a second one after it.
    QCOMPARE(m_service.posted.size(), 1);
    const AppMessage& m = m_service.posted.first();
    QCOMPARE(m.nKind, int(MSG_KIND_REQUEST));
    QCOMPARE((QList<int>{m.nCode, m.nParam1, m.nParam2, m.nParam3, m.nParam7, m.nParam8, m.nParam9}),
             expected);
    QCOMPARE(m.nDeviceId, kDevice);
    QCOMPARE(m.nSaveKey, kPane);
    QCOMPARE(QByteArray(m.szText1), text);
    // These two carry nothing in any of the requests, so they must keep their empty defaults.
    QCOMPARE(m.nParam4, 0);
    QCOMPARE(QByteArray(m.szText2), QByteArray());
}

void tst_PtzSetupDialog::answersPassTheGateOnly_data()
{
    // Each row after the first changes a single value of the accepted one, so a failing row names
    // the check that let its answer through or held it back.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("pane");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("paneOpen");
    QTest::addColumn<bool>("applied");
    QTest::newRow("accepted") << 0 << kPane << kDevice << kChannel << true << true;
    QTest::newRow("refused by the device") << -1 << kPane << kDevice << kChannel << true << false;
    QTest::newRow("another pane") << 0 << kPane + 1 << kDevice << kChannel << true << false;
    QTest::newRow("another device") << 0 << kPane << 6 << kChannel << true << false;
    QTest::newRow("another channel") << 0 << kPane << kDevice << 0 << true << false;
    QTest::newRow("pane closed meanwhile") << 0 << kPane << kDevice << kChannel << false << false;
}

void tst_PtzSetupDialog::answersPassTheGateOnly()
{
    QFETCH(int, result);
    QFETCH(int, pane);
    QFETCH(int, device);
    QFETCH(int, channel);
    QFETCH(bool, paneOpen);
    QFETCH(bool, applied);
    CPtzFuncSetWidgetEx ex;
    CPtzFunctionSetWidget two;
    ex.SetChannel(kPane, kDevice, kChannel);
    two.SetChannel(kPane, kDevice, kChannel);
    if (!paneOpen)
    {
        // The pane closes after both dialogs have loaded, as it would if the operator closed the
        // video while a request was under way.
        ResetLivePanes();
    }
    // Request and answer both carry the pane, device and channel of the row, so what decides is
    // the comparison with the dialog's own channel, not a mismatch between the two messages.
    AppMessage point = Request(MSG_PTZ_ADD_CRUISE_POINT);
    point.nSaveKey = pane;
    point.nDeviceId = device;
    point.nParam1 = channel;
    // Route 1 is the one shown after loading. With another route the table would stay empty even
    // for an accepted answer.
    point.nParam2 = 1;
    point.nParam3 = 8;
    AppMessage preset = point;
    preset.nCode = MSG_PTZ_SET_PRESET;
    // A preset answer carries the preset number in P7, while a cruise point carries its preset in
    // P3.
    preset.nParam7 = 8;
    ex.OnConfigResult(point, Answer(point, result));
    two.OnConfigResult(preset, Answer(preset, result));
    // The store is empty at this point, so both tables start without rows and an applied answer
    // adds exactly one.
    QCOMPARE(ex.form().m_tableTrace->rowCount(), applied ? 1 : 0);
    QCOMPARE(two.form().m_tablePoint->rowCount(), applied ? 1 : 0);
}

void tst_PtzSetupDialog::cruiseAnswersChangeTheShownRouteOnly()
{
    CPtzFuncSetWidgetEx ex;
    ex.SetChannel(kPane, kDevice, kChannel); // family 4: the table is shown, route 1
    QCOMPARE(m_service.posted.size(), 1);    // no routes stored: read them
    QCOMPARE(m_service.posted.first().nCode, int(MSG_PTZ_GET_CRUISE));

    // Adding to an empty table sends point index 0; the answer shows it.
    ex.form().m_btnAddPoint_2->click();
    // Taken from the end of the list, because the read posted by loading still stands first.
    const AppMessage add = m_service.posted.last();
    QCOMPARE(add.nParam9, 0);
    ex.OnConfigResult(add, Answer(add));
    // Column 3 of this table holds the point index.
    QCOMPARE(Column(ex.form().m_tableTrace, 3), QStringList{"0"});
    // The same answer for route 2 while route 1 is shown must leave the table alone; otherwise
    // points of different routes would mix in one table.
    AppMessage other = add;
    other.nParam2 = 2;
    ex.OnConfigResult(other, Answer(other));
    QCOMPARE(ex.form().m_tableTrace->rowCount(), 1);

    // The store's route comes back when the route number changes and after a read.
    StorePoint(2, 0, 4);
    StorePoint(2, 1, 6);
    // Changing the number reloads the table from the store and selects the last point, here index
    // 1 of the two.
    ex.form().m_spinTrace->setValue(2);
    QCOMPARE(Column(ex.form().m_tableTrace, 0), (QStringList{"4", "6"}));
    QCOMPARE(ex.SelectedPoint(), 1);
    // Storing the point does not touch the table by itself. The answer to the route read makes the
    // dialog load the shown route again, which brings in the third row.
    StorePoint(2, 2, 7);
    ex.OnConfigResult(Request(MSG_PTZ_GET_CRUISE), Answer(Request(MSG_PTZ_GET_CRUISE)));
    QCOMPARE(Column(ex.form().m_tableTrace, 0), (QStringList{"4", "6", "7"}));

    // A row click fills the fields; clearing another route changes nothing, this one empties.
    ex.slot_OnListSelected(0, 0);
    // The expected dwell 3 and speed 2 are the fixed values of StorePoint; m_editName_2 is the
    // field that holds the dwell.
    QCOMPARE(ex.form().m_spinPoint2->value(), 4);
    QCOMPARE(ex.form().m_editName_2->text(), QStringLiteral("3"));
    QCOMPARE(ex.form().m_editSpeed->text(), QStringLiteral("2"));
    QCOMPARE(ex.SelectedPoint(), 0);
    AppMessage clear = Request(MSG_PTZ_CLEAR_CRUISE);
    // Route 2 is on screen, so an answer that clears route 1 must keep all three rows.
    clear.nParam2 = 1;
    ex.OnConfigResult(clear, Answer(clear));
    QCOMPARE(ex.form().m_tableTrace->rowCount(), 3);
    clear.nParam2 = 2;
    ex.OnConfigResult(clear, Answer(clear));
    QCOMPARE(ex.form().m_tableTrace->rowCount(), 0);
}

void tst_PtzSetupDialog::familySixDeletesTheLastPointOnly()
{
    // Family 6 is the restricted case, and family 4 runs the same steps to show that the
    // restriction does not apply to it.
    for (int family : {6, 4})
    {
        init();
        SetFamily(kDevice, family);
        StorePoint(1, 0, 4);
        StorePoint(1, 1, 5);
        StorePoint(1, 2, 6);
        CPtzFuncSetWidgetEx ex;
        ex.SetChannel(kPane, kDevice, kChannel);
        QCOMPARE(ex.form().m_tableTrace->rowCount(), 3);
        // Selects the first of three points. Family 6 must refuse to delete it, family 4 must send
        // the request at once.
        ex.slot_OnListSelected(0, 0);
        ex.form().m_btnDelPoint_2->click();
        if (family == 6)
        {
            QCOMPARE(m_asked, QStringList{"Tip.Error,You can only delete the last point!"});
            // Nothing was posted by loading either, since the route was already stored. The count
            // of 1 below therefore belongs to the deletion alone.
            QVERIFY(m_service.posted.isEmpty());
            ex.slot_OnListSelected(2, 0);
            ex.form().m_btnDelPoint_2->click();
        }
        QCOMPARE(m_service.posted.size(), 1);
        const AppMessage del = m_service.posted.first();
        QCOMPARE(del.nCode, int(MSG_PTZ_DEL_CRUISE_POINT));
        // Family 6 ends up deleting index 2, the last point, and family 4 deletes index 0, the one
        // selected first.
        const int index = family == 6 ? 2 : 0;
        QCOMPARE(del.nParam9, index);
        ex.OnConfigResult(del, Answer(del));
        QCOMPARE(ex.form().m_tableTrace->rowCount(), 2);
        // The selection moves to the index before the deleted one: 2 becomes 1 for family 6, and 0
        // becomes -1 for family 4, which means no selection.
        QCOMPARE(ex.SelectedPoint(), index - 1);
    }
}

void tst_PtzSetupDialog::deletingThePointAtIndexZeroLeavesNothingToDelete()
{
    // Both points use preset 4, so only the point index tells them apart. A deletion matched by
    // preset would remove both rows.
    StorePoint(1, 0, 4);
    StorePoint(1, 1, 4);
    CPtzFuncSetWidgetEx ex;
    ex.SetChannel(kPane, kDevice, kChannel);
    ex.slot_OnListSelected(0, 0);
    ex.form().m_btnDelPoint_2->click();
    const AppMessage del = m_service.posted.last();
    ex.OnConfigResult(del, Answer(del));
    // After index 0 the selection is -1 although a row is left. That row keeps its index 1 and is
    // not renumbered.
    QCOMPARE(ex.SelectedPoint(), -1);
    QCOMPARE(Column(ex.form().m_tableTrace, 3), QStringList{"1"});
    m_service.posted.clear();
    // With no selection a second press must send nothing, rather than a request for index -1 or
    // for a point nobody chose.
    ex.form().m_btnDelPoint_2->click();
    QVERIFY(m_service.posted.isEmpty());
}

void tst_PtzSetupDialog::loadingShowsTheCruiseEditorForFamiliesFourAndSix()
{
    // Pairs a family with whether the full cruise editor is expected.
    const QList<QPair<int, bool>> cases = {{1, false}, {3, false}, {4, true}, {6, true}};
    for (const auto& [family, full] : cases)
    {
        init();
        SetFamily(kDevice, family);
        CPtzFuncSetWidgetEx ex;
        ex.SetChannel(kPane, kDevice, kChannel);
        QCOMPARE(ex.DeviceFac(), family);
        // The dialog is never shown, so isVisible() would be false for all of these. isVisibleTo()
        // tells whether a widget would appear if the dialog were shown.
        for (QWidget* w :
             std::initializer_list<QWidget*>{ex.form().m_lbTime, ex.form().m_editName_2, ex.form().m_lbSpeed,
                                             ex.form().m_editSpeed, ex.form().m_tableTrace})
        {
            QCOMPARE(w->isVisibleTo(&ex), full);
        }
        // The route number and the clear button stay for each family listed, as a route can be
        // cleared without its points being displayed.
        QVERIFY(ex.form().m_spinTrace->isVisibleTo(&ex));
        QVERIFY(ex.form().m_btnClear->isVisibleTo(&ex));
        // The routes are read from the device only where the table can show them, so families 1
        // and 3 post nothing.
        QCOMPARE(m_service.posted.size(), full ? 1 : 0);
    }
}

void tst_PtzSetupDialog::familyTwoDialogLoadsWhatTheStoreLacks()
{
    CPtzFunctionSetWidget two;
    two.SetChannel(kPane, kDevice, kChannel);
    // With an empty store both lists are missing: the presets are asked for first, then the cruise
    // routes.
    QCOMPARE(m_service.posted.size(), 2);
    QCOMPARE(m_service.posted[0].nCode, int(MSG_PTZ_COMMAND_10));
    QCOMPARE(m_service.posted[1].nCode, int(MSG_PTZ_GET_CRUISE));
    for (const AppMessage& m : m_service.posted)
    {
        QCOMPARE((QList<int>{m.nParam1, m.nDeviceId, m.nSaveKey}), (QList<int>{kChannel, kDevice, kPane}));
    }

    // With both stored: nothing posted, tables from the store; a point of an unknown preset is left out.
    m_service.posted.clear();
    PtzPresetList presets{};
    presets.count = 2;
    presets.presets[0] = Preset(4, "Hall", 3, 6);
    presets.presets[1] = Preset(9, "", 2, 4);
    CDataCenter::GetInstance()->SetPtzPresets(kKey, presets);
    // Point indexes 0, 1 and 2 use presets 9, 77 and 4. Only 9 and 4 are in the preset list, so
    // the route table ends up with two rows, in point order and not sorted by preset.
    StorePoint(1, 0, 9);
    StorePoint(1, 1, 77);
    StorePoint(1, 2, 4);
    two.SetChannel(kPane, kDevice, kChannel);
    QVERIFY(m_service.posted.isEmpty());
    // Preset 9 was stored without a name, so its number is shown instead. The route table repeats
    // the same fallback further down.
    QCOMPARE(Column(two.form().m_tablePoint, 1), (QStringList{"Hall", "9"}));
    // Column 2 is the dwell and column 3 the speed, the reverse of their order in the arguments of
    // Preset().
    QCOMPARE(Column(two.form().m_tablePoint, 2), (QStringList{"6", "4"}));
    QCOMPARE(Column(two.form().m_tablePoint, 3), (QStringList{"3", "2"}));
    QCOMPARE(Entries(two.form().m_cmbPointNum), (QStringList{"4", "9"}));
    QCOMPARE(Column(two.form().m_tableTrace, 0), (QStringList{"9", "4"}));
    QCOMPARE(Column(two.form().m_tableTrace, 1), (QStringList{"9", "Hall"}));

    // The device's preset list, once read, fills the table.
    CDataCenter::GetInstance()->SetPtzPreset(kKey, Preset(12, "Dock", 1, 1));
    // The answer carries no presets itself; it tells the dialog to read the store again, where
    // preset 12 was put just before.
    two.OnConfigResult(Request(MSG_PTZ_COMMAND_10), Answer(Request(MSG_PTZ_COMMAND_10)));
    QCOMPARE(Column(two.form().m_tablePoint, 0), (QStringList{"4", "9", "12"}));
}

void tst_PtzSetupDialog::familyTwoPresetsFollowTheAnswers()
{
    // Preset 3 appears twice on the route, with preset 5 between, so that clearing preset 3 has to
    // remove two rows which are not neighbours.
    StorePoint(1, 0, 3);
    StorePoint(1, 1, 5);
    StorePoint(1, 2, 3);
    // Stored as 5, then 3, so the expectations below can tell the stored order from a numeric one.
    CDataCenter::GetInstance()->SetPtzPreset(kKey, Preset(5, "Five", 1, 1));
    CDataCenter::GetInstance()->SetPtzPreset(kKey, Preset(3, "Three", 1, 1));
    CPtzFunctionSetWidget two;
    two.SetChannel(kPane, kDevice, kChannel);
    QCOMPARE(two.form().m_tableTrace->rowCount(), 3);

    // In a set-preset message P7 is the preset number, P2 the speed, P3 the dwell and the text the
    // name.
    AppMessage set = Request(MSG_PTZ_SET_PRESET);
    set.nParam7 = 3;
    set.nParam2 = 7;
    set.nParam3 = 20;
    std::strcpy(set.szText1, "Lobby");
    two.OnConfigResult(set, Answer(set));
    // Two answers for the known preset 3 must change its row in place. The tables keep two rows in
    // the order 5, 3, and the later name, "Front", wins.
    AppMessage rename = set;
    std::strcpy(rename.szText1, "Front");
    two.OnConfigResult(rename, Answer(rename));
    QCOMPARE(Column(two.form().m_tablePoint, 0), (QStringList{"5", "3"}));
    QCOMPARE(Column(two.form().m_tablePoint, 1), (QStringList{"Five", "Front"}));
    QCOMPARE(Column(two.form().m_tablePoint, 2), (QStringList{"1", "20"}));
    QCOMPARE(Column(two.form().m_tablePoint, 3), (QStringList{"1", "7"}));
    QCOMPARE(Entries(two.form().m_cmbPointNum), (QStringList{"5", "3"}));

    AppMessage add = Request(MSG_PTZ_SET_PRESET);
    // Preset 8 is new and its message has no text, so a row and a list entry are added and the
    // number serves as its name.
    add.nParam7 = 8;
    two.OnConfigResult(add, Answer(add));
    QCOMPARE(Column(two.form().m_tablePoint, 1).last(), QStringLiteral("8"));
    QCOMPARE(Entries(two.form().m_cmbPointNum), (QStringList{"5", "3", "8"}));

    AppMessage clear = Request(MSG_PTZ_CLEAR_PRESET);
    // Clearing preset 3 reaches three places: its row, its list entry and its points on the shown
    // route. The route 3, 5, 3 shrinks to the single 5.
    clear.nParam7 = 3;
    two.OnConfigResult(clear, Answer(clear));
    QCOMPARE(Column(two.form().m_tablePoint, 0), (QStringList{"5", "8"}));
    QCOMPARE(Entries(two.form().m_cmbPointNum), (QStringList{"5", "8"}));
    QCOMPARE(Column(two.form().m_tableTrace, 0), QStringList{"5"});

    // A point of the shown route appears from the store; deleting removes every row of its preset.
    AppMessage point = Request(MSG_PTZ_ADD_CRUISE_POINT);
    point.nParam2 = 1;
    point.nParam3 = 5;
    two.OnConfigResult(point, Answer(point));
    // The same preset may stand on a route more than once, so the second point of preset 5 gets a
    // row of its own.
    QCOMPARE(Column(two.form().m_tableTrace, 0), (QStringList{"5", "5"}));
    AppMessage del = point;
    del.nCode = MSG_PTZ_DEL_CRUISE_POINT;
    // The deletion names only preset 5 and no index, so both rows go.
    two.OnConfigResult(del, Answer(del));
    QCOMPARE(two.form().m_tableTrace->rowCount(), 0);
}

void tst_PtzSetupDialog::familyTwoCruiseNeedsAKnownPresetAndARow()
{
    CPtzFunctionSetWidget two;
    two.SetChannel(kPane, kDevice, kChannel);
    // Drops the two reads that loading posted. The store has no presets and no route, so the
    // preset list and the route table are both empty, and neither button has anything to send.
    m_service.posted.clear();
    two.form().m_btnAddPoint_2->click();
    two.form().m_btnDelPoint_2->click();
    QVERIFY(m_service.posted.isEmpty());
}

void tst_PtzSetupDialog::familyTwoSectionsOpenOneAtATime()
{
    CPtzFunctionSetWidget two;
    two.SetChannel(kPane, kDevice, kChannel);
    const auto& ui = two.form();
    // Gives the state of both sections as a pair, preset first and cruise second. It uses
    // isVisibleTo() because the dialog itself is not shown.
    auto open = [&]
    { return QPair<bool, bool>(ui.m_widgetPreset->isVisibleTo(&two), ui.m_widgetTrace->isVisibleTo(&two)); };
    QCOMPARE(open(), qMakePair(true, false));
    QTest::mouseClick(ui.m_lbTour, Qt::LeftButton);
    QCOMPARE(open(), qMakePair(false, true));
    QVERIFY(ui.m_lbTour->isChecked() && !ui.m_lbPreset->isChecked());
    // A second click on the open section's header must not close it or drop its check mark, or no
    // section would be open.
    QTest::mouseClick(ui.m_lbTour, Qt::LeftButton);
    QCOMPARE(open(), qMakePair(false, true));
    QVERIFY(ui.m_lbTour->isChecked());
    QTest::mouseClick(ui.m_lbPreset, Qt::LeftButton);
    QCOMPARE(open(), qMakePair(true, false));
    QVERIFY(ui.m_lbPreset->isChecked() && !ui.m_lbTour->isChecked());

    // A device gone from the store keeps the cruise section shut.
    two.SetChannel(kPane, 99, kChannel);
    QTest::mouseClick(ui.m_lbTour, Qt::LeftButton);
    QCOMPARE(open(), qMakePair(true, false));
    // The header must not stay checked after the refused click, as the preset section is still the
    // open one.
    QVERIFY(!ui.m_lbTour->isChecked());
}

void tst_PtzSetupDialog::dialogOfAClosedPanePostsNothing()
{
    CPtzFuncSetWidgetEx ex;
    CPtzFunctionSetWidget two;
    ex.SetChannel(kPane, kDevice, kChannel);
    two.SetChannel(kPane, kDevice, kChannel);
    m_service.posted.clear();
    // The pane now shows another channel.
    OpenPane(kPane, kDevice, kChannel + 1);
    // Both dialogs still hold channel 2 while pane 3 now shows channel 3. A press has to notice
    // this, or a request would go to a camera the operator no longer sees.
    for (CPtzSetupDialog* dialog : std::initializer_list<CPtzSetupDialog*>{&ex, &two})
    {
        for (CPictureButton* button : dialog->findChildren<CPictureButton*>())
        {
            // Buttons whose names start this way emit sig_btnClicked instead of posting a request.
            // They are left out here and pressed on their own below.
            if (!button->objectName().startsWith(QLatin1String("m_btnSet")) &&
                !button->objectName().startsWith(QLatin1String("m_btnSt")))
            {
                button->click();
            }
        }
    }
    QVERIFY(m_service.posted.isEmpty());
    // Loading for a pane without video asks the device nothing either.
    ResetLivePanes();
    // The store lacks both presets and routes for this channel, which with an open pane would post
    // two reads.
    two.SetChannel(kPane, kDevice, kChannel);
    QVERIFY(m_service.posted.isEmpty());

    // The line-scan and pattern buttons emit their codes with stop flag 0.
    QSignalSpy codes(&ex, &CPtzSetupDialog::sig_btnClicked);
    // The names must match the object names in the form letter for letter, "m_btnSetRignt"
    // included, since the result of findChild is used without a check.
    for (const char* name : {"m_btnSetLeft", "m_btnSetRignt", "m_btnStartSet", "m_btnStopSet"})
    {
        ex.findChild<CPictureButton*>(name)->click();
    }
    // No pane is open at this point, and the codes are emitted all the same: the dialog does not
    // hold them back.
    QCOMPARE(codes.size(), 4);
    QList<int> sent;
    for (const QList<QVariant>& c : codes)
    {
        QCOMPARE(c[1].toInt(), 0);
        sent << c[0].toInt();
    }
    // The codes are compared in the order of the presses, so two swapped buttons would show up.
    QCOMPARE(sent, (QList<int>{42, 43, 46, 47}));
}

void tst_PtzSetupDialog::presetNamesFromDevicesStayInTheirField()
{
    PtzPresetInfo full = Preset(2, "", 1, 1);
    // Fills all 32 bytes, so the dialog has to stop at the end of the field by itself. Reading on
    // to the next zero byte would bring in whatever follows the name.
    std::memset(full.name, 'A', sizeof(full.name)); // no terminator in the field
    PtzPresetInfo broken = Preset(3, "<b>x</b>\xff\xfe", 1, 1);
    CDataCenter::GetInstance()->SetPtzPreset(kKey, full);
    CDataCenter::GetInstance()->SetPtzPreset(kKey, broken);
    CPtzFunctionSetWidget two;
    two.SetChannel(kPane, kDevice, kChannel);
    const QStringList names = Column(two.form().m_tablePoint, 1);
    QCOMPARE(names[0], QString(32, QLatin1Char('A')));
    // The tags must arrive in the cell as plain characters, neither interpreted nor stripped.
    QVERIFY(names[1].startsWith(QStringLiteral("<b>x</b>")));
    // The eight characters of "<b>x</b>" plus one replacement for each of the bytes 0xFF and 0xFE,
    // neither of which can occur in UTF-8, make 10.
    QCOMPARE(names[1].size(), 10); // two replacement characters
}

void tst_PtzSetupDialog::answersFromAnotherThreadReachTheTable()
{
    CPtzFuncSetWidgetEx ex;
    ex.SetChannel(kPane, kDevice, kChannel);
    AppMessage add = Request(MSG_PTZ_ADD_CRUISE_POINT);
    add.nParam2 = 1;
    add.nParam3 = 6;
    // The lambda uses ex and add by reference, so the thread has to finish before they go out of
    // scope; the wait below sees to that.
    std::unique_ptr<QThread> thread(QThread::create([&] { ex.OnConfigResult(add, Answer(add)); }));
    thread->start();
    // Waiting blocks this thread without running its event loop, so a queued call cannot have been
    // delivered when the row count is read next.
    QVERIFY(thread->wait(5000));
    QCOMPARE(ex.form().m_tableTrace->rowCount(), 0); // not yet: queued to this thread
    // Runs the event loop while it polls, which lets the queued answer through.
    QTRY_COMPARE_WITH_TIMEOUT(ex.form().m_tableTrace->rowCount(), 1, 5000);
}

void tst_PtzSetupDialog::numbersOutsideTheRangeAreRefusedWithTheRange_data()
{
    QTest::addColumn<bool>("familyTwo");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button"); // a button that reads the field
    // Kept as text, since an empty field and numbers with too many digits have to be typed as
    // well.
    QTest::addColumn<QString>("typed");
    // True commits the text with Return before the button is pressed; false leaves it uncommitted
    // in the field.
    QTest::addColumn<bool>("byReturn");
    QTest::addColumn<QString>("message"); // empty: taken
    QTest::addColumn<int>("param");       // the request word that carries the field: 2, 3 or 7
    // The test loads no language file: the message shows the key with the field's label key and
    // the range filled in.
    const QString preset = QStringLiteral("PTZ.PTZ.PointNum takes a whole number from 1 to 256.");
    // "PTZ.PTZ.PointNum" is no slip: the first "PTZ." belongs to the key of the message, the
    // second to the label key put in for %1.
    QTest::newRow("preset too many digits") << false << "m_spinPoint"
                                            << "m_btnAddPoint"
                                            << "99999" << false << preset << 7;
    QTest::newRow("preset 0, by Return") << false << "m_spinPoint"
                                         << "m_btnAddPoint"
                                         << "0" << true << preset << 7;
    QTest::newRow("preset minus, delete") << false << "m_spinPoint"
                                          << "m_btnDelPoint"
                                          << "-4" << false << preset << 7;
    QTest::newRow("route 9, clear") << false << "m_spinTrace"
                                    << "m_btnClear"
                                    << "9" << false << "PTZ.PTZ.Tour NO. takes a whole number from 1 to 8."
                                    << 2;
    QTest::newRow("point's preset 300, add")
        << false << "m_spinPoint2"
        << "m_btnAddPoint_2"
        << "300" << true << "PTZ.PTZ.Preset takes a whole number from 1 to 256." << 3;
    QTest::newRow("two: preset too many digits") << true << "m_spinPoint"
                                                 << "m_btnAddPoint"
                                                 << "99999" << false << preset << 7;
    QTest::newRow("two: preset 0, by Return") << true << "m_spinPoint"
                                              << "m_btnAddPoint"
                                              << "0" << true << preset << 7;
    // One above the top of the range, so this row catches a limit that is off by one.
    QTest::newRow("two: speed 16") << true << "m_spinSpeed"
                                   << "m_btnAddPoint"
                                   << "16" << false << "PTZ.PTZ.Speed takes a whole number from 1 to 15."
                                   << 2;
    // An empty field counts as no number and is refused like one outside the range, not replaced
    // by a default.
    QTest::newRow("two: dwell empty")
        << true << "m_spinTime"
        << "m_btnAddPoint"
        << "" << false << "PTZ.PTZ.StayTime takes a whole number from 1 to 255." << 3;
    // An accepted number that was never committed with Return must still be the one sent, not the
    // older value of the box.
    QTest::newRow("preset in range, still in the field") << false << "m_spinPoint"
                                                         << "m_btnAddPoint"
                                                         << "42" << false << "" << 7;
    QTest::newRow("two: preset in range, by Return") << true << "m_spinPoint"
                                                     << "m_btnAddPoint"
                                                     << "200" << true << "" << 7;
}

void tst_PtzSetupDialog::numbersOutsideTheRangeAreRefusedWithTheRange()
{
    QFETCH(bool, familyTwo);
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(bool, byReturn);
    QFETCH(QString, message);
    QFETCH(int, param);

    std::unique_ptr<CPtzSetupDialog> dialog;
    if (familyTwo)
    {
        auto* two = new CPtzFunctionSetWidget;
        two->SetChannel(kPane, kDevice, kChannel);
        dialog.reset(two);
    }
    else
    {
        auto* ex = new CPtzFuncSetWidgetEx;
        ex->SetChannel(kPane, kDevice, kChannel);
        dialog.reset(ex);
    }
    m_service.posted.clear(); // what loading asked for
    dialog->show();
    dialog->activateWindow();
    // Focus and key input depend on the active window, so the test waits for it before it types.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    auto* box = dialog->findChild<QSpinBox*>(field);
    QVERIFY(box);
    auto* pressed = dialog->findChild<CPictureButton*>(button);
    QVERIFY(pressed);
    // The value a refusal must bring back, and the one a later press sends.
    const int before = box->value();
    box->setFocus();
    QVERIFY(box->hasFocus());
    // Emptied with real key presses rather than setValue(), which would bring the number into
    // range and skip the check under test.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), typed); // what is typed is shown, nothing dropped
    if (byReturn)
    {
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Picks the request word named by the row: 2 and 3 give P2 and P3, anything else P7.
    const auto sentField = [&param](const AppMessage& m) {
        return param == 2 ? m.nParam2 : param == 3 ? m.nParam3 : m.nParam7;
    };
    if (message.isEmpty())
    {
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(m_asked, QStringList());
        QCOMPARE(box->value(), typed.toInt());
        QCOMPARE(m_service.posted.size(), 1);
        QCOMPARE(sentField(m_service.posted.first()), typed.toInt());
        return;
    }
    const QString key = QStringLiteral("PTZ.%1 takes a whole number from %2 to %3.");
    if (byReturn)
    {
        // Refused on Return: the box shows its value again, and a press then sends that value.
        QCOMPARE(m_asked, QStringList({key}));
        QCOMPARE(box->text(), QString::number(before));
        QTest::mouseClick(pressed, Qt::LeftButton);
        // Still one question after the press: the refused text is gone from the box, so the button
        // finds a number in range.
        QCOMPARE(m_asked, QStringList({key}));
        QCOMPARE(m_service.posted.size(), 1);
        QCOMPARE(sentField(m_service.posted.first()), before);
    }
    else
    {
        // Pressed with the text still in the field: refused, and nothing is sent.
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(m_asked, QStringList({key}));
        QCOMPARE(m_service.posted.size(), 0);
    }
    // One message in either case, with label and range filled in.
    QCOMPARE(m_shown, QStringList({message}));
    QCOMPARE(box->value(), before);
    QCOMPARE(box->text(), QString::number(before));
}

// Going to another window and opening a pop-up with a number outside its field's range says
// nothing and keeps the number in the field; the button that reads it refuses it with the range
// and sends nothing.
void tst_PtzSetupDialog::numberLeftInItsFieldIsRefusedOnlyByTheButton()
{
    CPtzFuncSetWidgetEx dialog;
    dialog.SetChannel(kPane, kDevice, kChannel);
    m_service.posted.clear();
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* box = dialog.findChild<QSpinBox*>(QStringLiteral("m_spinPoint"));
    QVERIFY(box);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, QStringLiteral("300"));

    // A second top-level window takes the activation away, so the field loses focus with 300 still
    // in it.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The field must have the focus again before the menu opens, or the pop-up would not test a
    // focus loss.
    QVERIFY(box->hasFocus());
    QMenu menu(&dialog);
    menu.addAction(QStringLiteral("Copy"));
    menu.popup(dialog.mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.close();
    // Neither loss of focus may ask anything or put the old number back.
    QCOMPARE(m_asked, QStringList());
    QCOMPARE(box->text(), QStringLiteral("300"));

    QTest::mouseClick(dialog.findChild<CPictureButton*>(QStringLiteral("m_btnAddPoint")), Qt::LeftButton);
    QCOMPARE(m_asked, QStringList({QStringLiteral("PTZ.%1 takes a whole number from %2 to %3.")}));
    QCOMPARE(m_shown, QStringList({QStringLiteral("PTZ.PTZ.PointNum takes a whole number from 1 to 256.")}));
    QVERIFY(m_service.posted.isEmpty());
    // After the refusal the box shows its last valid value, 1, and the typed 300 is gone.
    QCOMPARE(box->text(), QStringLiteral("1"));
}

// The title bar of either dialog names it; without language files the key shows.
void tst_PtzSetupDialog::bothDialogsHaveATitle()
{
    // Neither dialog has had SetChannel called, so the title must already be set by construction.
    CPtzFuncSetWidgetEx ex;
    CPtzFunctionSetWidget two;
    QCOMPARE(ex.title(), QStringLiteral("PTZ.Setup"));
    QCOMPARE(two.title(), QStringLiteral("PTZ.Setup"));
}

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_PtzSetupDialog)
#include "tst_PtzSetupDialog.moc"
