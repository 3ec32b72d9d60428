// The monitoring plans: the task list with its working copies, the editor with one window table
// per window filled by drops from its channel tree, the running-task lock, MonitorScheme.xml and
// the operator-log records; and the TV wall's tour channel tree, which takes drops the same way.
#include "PlanTestEnv.h"

#include "app/Startup.h"

#include "core/CInitLanguage.h"
#include "core/LeftOutEntries.h"
#include "data/UnwrittenFiles.h"
#include "data/XMLMonitorScheme.h"
#include "tests/common/XmlOutline.h"
#include "ui/plans/CMonitorPlanTable.h"
#include "ui/plans/CMonitorPlanWidget.h"
#include "ui/plans/CMonitorTaskList.h"
#include "ui/plans/CMyTreeForChTour.h"
#include "ui/plans/PlanSupport.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CMyListItem.h"
#include "widgets/CMyTableItem.h"
#include "widgets/CPictureButton.h"
#include "widgets/CPushButton.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include <cerrno>

using namespace PlanTest;

namespace
{
// Two tasks of four windows, with only the windows in use listed. Window numbers here count from 1
// while GetWindow counts from 0, and channel numbers count from 0 while the tables show them from
// 1. Device 99 is the one the device tree lacks. The idCreator is the last id given, so the next
// new task gets 3.
const QByteArray kScheme = R"(<?xml version="1.0" encoding="UTF-8" ?>
<MonitorScheme>
    <Tasks idCreator="2">
        <Task id="1" name="Lobby" windows="4">
            <Window wndNO="1">
                <Channel id="5" no="0" subStream="1" timeSpan="20" presetPos="0" />
            </Window>
            <Window wndNO="2">
                <Channel id="8" no="0" subStream="2" timeSpan="30" presetPos="0" />
            </Window>
            <Window wndNO="3">
                <Channel id="99" no="0" subStream="1" timeSpan="30" presetPos="0" />
            </Window>
        </Task>
        <Task id="2" name="Yard" windows="4">
            <Window wndNO="1">
                <Channel id="7" no="0" subStream="1" timeSpan="15" presetPos="0" />
            </Window>
        </Task>
    </Tasks>
</MonitorScheme>
)";

// The expected text of one table row, in the order of the columns that RowTexts gives. The channel
// number is the one shown, so channel 0 of a device is written as 1 here.
QString Row(qint32 dev, const QString& name, int channelNo, int stay, int stream)
{
    return QStringLiteral("%1|%2|%3|%4|%5").arg(dev).arg(name).arg(channelNo).arg(stay).arg(stream);
}

QStringList Rows(const CMonitorPlanTable* table)
{
    QStringList rows;
    for (const QStringList& r : table->RowTexts())
    {
        rows << r.join(QLatin1Char('|'));
    }
    return rows;
}

// "dev:channel:stream:stay" for every channel of a task window.
QStringList Channels(const XMLTask* task, int window)
{
    QStringList out;
    // The window index counts from 0. A null task or an absent window gives an empty list just as
    // an empty window does, so cases that care about the difference check GetWindowCount as well.
    XMLWindow* w = task ? task->GetWindow(window) : nullptr;
    // The window itself remembers how far the walk has come, so two walks over the same window
    // must not be nested.
    for (XMLChannel* c = w ? w->GetFirstChannel() : nullptr; c; c = w->GetNextChannel())
    {
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(c->m_devId)
                   .arg(c->m_channelNo)
                   .arg(c->m_subStream)
                   .arg(c->m_timeSpan);
    }
    return out;
}
} // namespace

class tst_MonitorPlans : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listHoldsCopiesInSchemeOrder();
    void selectingATaskShowsItsChannelsInEveryWindow();
    void storedTaskNameIsDrawnAsText();
    void storedNameLongerThanItsRecordIsShownCutAndKeptWhole();
    void dropsAddRowsWithTheStayAndStreamShownAtTheDrop();
    void dropsFromOutsideTheDeviceViewsAreIgnored_data();
    void dropsFromOutsideTheDeviceViewsAreIgnored();
    void runningTaskIsLocked();
    void stayTimeKeepsTenSecondsWithoutHoursOrMinutes();
    void windowCountChangesTheViewAndTheSavedTask();
    void clearEmptiesTheShownWindows();
    void newTaskIsNamedCheckedAndStored_data();
    void newTaskIsNamedCheckedAndStored();
    void saveAllStoresEveryTaskOnceInListOrder();
    void saveAllLeavesTheRunningTaskAlone();
    void deletingTasks();
    void failedWritesAreReported();
    void aRefusedWriteNamesTheFileAndTheTaskReachesItLater();
    void spentTaskIdsRefuseNewTasks();
    void operatorLogTextIsCutAtACharacter();
    void tourTreeTakesDropsOnlyWhenReady();
    void savesKeepWhatThePlanFileHeld_data();
    void savesKeepWhatThePlanFileHeld();

private:
    // The store with the plans given; with treeRead clear its device tree does not read.
    void start(const QByteArray& scheme = kScheme, bool treeRead = true);
    // Drops channels, given as pairs of device id and channel counted from 0, on the table of a
    // window counted from 1. The result tells whether the drop was taken, not whether rows were
    // added: a locked task takes it and adds none.
    bool drop(int window, const QList<QPair<int, int>>& channels);
    // Asked for anew at each call, because cleanup releases the data center and the next case
    // loads another.
    XMLMonitorScheme* scheme() const { return CDataCenter::GetInstance()->MonitorScheme(); }
    QString schemeFile() const { return UserFile(*m_dir, QStringLiteral("MonitorScheme.xml")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_host;
    // The list and the editor are children of m_host and go with it, so cleanup only clears these
    // two pointers.
    CMonitorTaskList* m_list = nullptr;
    CMonitorPlanWidget* m_editor = nullptr;
    // The text keys of the question boxes in the order they came up. Cases clear it between steps
    // to see only what the next step asks.
    QStringList m_asked;
    int m_answer = 1;
};

void tst_MonitorPlans::init()
{
    m_asked.clear();
    m_answer = 1;
    RecordQuestions(m_asked, m_answer);
    // A fixed clock gives the operator-log records a known time, which the cases compare with
    // nParam7.
    UiSeams::SetClockHook([] { return QDateTime::fromSecsSinceEpoch(1700000100); });
    // The running tour is kept in the application-wide context, so a value left by one case would
    // lock a task in the next.
    CAppContext::GetInstance()->m_tourRunning = 0;
    CAppContext::GetInstance()->m_tourName = QString();
}

void tst_MonitorPlans::cleanup()
{
    // The widgets go first because they still use the device model and the store; those follow,
    // and the directory with the files goes last.
    m_host.reset();
    m_list = nullptr;
    m_editor = nullptr;
    CMyDeviceListModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
    // Messages nobody took would otherwise be counted by the next case.
    TakePosted();
    m_dir.reset();
    UiSeams::ResetHooks();
    // What a refused save kept is for its own case's files, gone now.
    for (const UnwrittenFiles::Notice& notice : UnwrittenFiles::Kept())
        UnwrittenFiles::Written(notice.path);
    // Both notice lists outlive the store, and taking them empties them, so the next case sees
    // only its own notices.
    UnwrittenFiles::TakeUntold();
    LeftOutEntries::TakeUntold();
    CAppContext::GetInstance()->m_tourRunning = 0;
    CAppContext::GetInstance()->m_tourName = QString();
}

void tst_MonitorPlans::start(const QByteArray& schemeText, bool treeRead)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QList<QPair<QString, QByteArray>> files{{QStringLiteral("MonitorScheme.xml"), schemeText}};
    if (!treeRead)
    {
        // The DeviceInfo element is opened but not closed, so the device tree fails to read while
        // the plan file beside it stays intact.
        files.append({QStringLiteral("data.xml"), QByteArray("<GlobalID ID=\"20\" /><DeviceInfo>")});
    }
    // The store has to be loaded before the widgets are made, since the list and the channel tree
    // fill themselves from it without a further call here.
    QVERIFY(LoadStore(*m_dir, files));
    m_host = std::make_unique<QWidget>();
    m_host->resize(1200, 700);
    m_list = new CMonitorTaskList(m_host.get());
    m_list->setGeometry(0, 0, 200, 700);
    m_editor = new CMonitorPlanWidget(m_host.get());
    m_editor->setGeometry(200, 0, 1000, 700);
    // This links the list's selection and the editor's saves. Without it, selecting an entry would
    // leave the editor disabled and the editor's saveAll signal would not reach the list.
    PlanPages::ConnectMonitorSection(m_list, m_editor);
    m_host->show();
    m_editor->treeView->expandAll();
    // Anything posted while loading is thrown away, so a case counts only the messages of its own
    // actions.
    TakePosted();
}

bool tst_MonitorPlans::drop(int window, const QList<QPair<int, int>>& channels)
{
    // The mime data belongs to this function and lives until the drop has returned. The channel
    // tree is passed as the source, as in a real drag from it.
    std::unique_ptr<QMimeData> data = ChannelDrag(m_editor->treeView, channels);
    return m_editor->WindowTable(window)->DropData(data.get(), m_editor->treeView);
}

void tst_MonitorPlans::listHoldsCopiesInSchemeOrder()
{
    start();
    QCOMPARE(m_list->count(), 2);
    QCOMPARE(m_list->itemAt(0)->text(), QStringLiteral("Lobby"));
    QCOMPARE(m_list->itemAt(1)->text(), QStringLiteral("Yard"));
    XMLTask* copy = CMonitorTaskList::RecordOf(m_list->itemAt(0));
    // The entry must hold an object of its own: edits go into the copy and reach the scheme only
    // with a save.
    QVERIFY(copy && copy != scheme()->GetTask(1));
    QCOMPARE(copy->GetID(), 1);
    // Index 1 is the window stored as number 2, holding channel 0 of device 8 on stream 2 for 30
    // seconds.
    QCOMPARE(Channels(copy, 1), QStringList{QStringLiteral("8:0:2:30")});
    QVERIFY(!m_editor->isEnabled());
}

void tst_MonitorPlans::selectingATaskShowsItsChannelsInEveryWindow()
{
    start();
    m_list->setCurrentIndex(0);
    QVERIFY(m_editor->isEnabled());
    QCOMPARE(m_editor->WindowCount(), 4);
    QCOMPARE(m_editor->WndNumComboBox->currentText(), QStringLiteral("4"));
    // Tab 0 is the overview of all windows and tab n belongs to window n, so four windows make
    // five tabs.
    QCOMPARE(m_editor->WindowTabs()->count(), 5);
    QCOMPARE(m_editor->TaskNameEdit->text(), QStringLiteral("Lobby"));
    // The name can be typed only while a task is new; once stored it is shown but locked.
    QVERIFY(!m_editor->TaskNameEdit->isEnabled());
    QCOMPARE(Rows(m_editor->WindowTable(1)), QStringList{Row(5, QStringLiteral("Hall recorder"), 1, 20, 1)});
    QCOMPARE(Rows(m_editor->WindowTable(2)), QStringList{Row(8, QStringLiteral("Gate camera"), 1, 30, 2)});
    // A channel of a deleted device gets no row.
    QVERIFY(Rows(m_editor->WindowTable(3)).isEmpty());
    QCOMPARE(m_editor->ShownTable(), m_editor->Overview());

    m_list->setCurrentIndex(1);
    QCOMPARE(Rows(m_editor->WindowTable(1)), QStringList{Row(7, QStringLiteral("10.0.0.7"), 1, 15, 1)});
    // The task shown before had a row in window 2. Selecting a task must empty the tables it has
    // no channels for, not merely fill the others.
    QVERIFY(Rows(m_editor->WindowTable(2)).isEmpty());

    // Showing one window puts its table in the centre and reloads it from the task.
    m_editor->WindowTabs()->setCurrentIndex(1);
    QCOMPARE(m_editor->ShownTable(), m_editor->WindowTable(1));
    QVERIFY(m_editor->WindowTable(1)->isVisible());
    // The reload has to replace the rows; appending them would show the same channel twice.
    QCOMPARE(Rows(m_editor->WindowTable(1)).size(), 1);
}

void tst_MonitorPlans::storedTaskNameIsDrawnAsText()
{
    // The client's palette and style sheet, in which a field out of use draws its text grey.
    QTemporaryDir root;
    // The palette and style sheet loaders are given only the bin directory, so the resources are
    // linked next to it, laid out as for the installed client.
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("bin")));
    QVERIFY(QFile::link(QStringLiteral(VISTREL_SOURCE_DIR "/resources"),
                        root.filePath(QStringLiteral("Resources"))));
    const QString appDir = root.filePath(QStringLiteral("bin"));
    const QPalette palette = qApp->palette();
    qApp->setPalette(ApplicationPalette(appDir));
    qApp->setStyleSheet(ApplicationStyleSheet(appDir));
    // Palette and style sheet belong to the whole application. The guard puts them back even when
    // a failed check leaves the case early, so later cases are drawn as before.
    const auto restore = qScopeGuard(
        [&]
        {
            qApp->setStyleSheet(QString());
            qApp->setPalette(palette);
        });
    start();
    // A field in use beside it, with the same name: its text is drawn in the normal text colour.
    auto* inUse = new QLineEdit(QStringLiteral("Lobby"), m_host.get());
    inUse->setGeometry(0, 0, 150, 30);
    inUse->show();
    m_list->setCurrentIndex(0);
    QVERIFY(!m_editor->TaskNameEdit->isEnabled());
    QCOMPARE(m_editor->TaskNameEdit->text(), QStringLiteral("Lobby"));

    // The brightest pixel of each field is its text, drawn on the dark field.
    const auto brightest = [](QWidget* field)
    {
        // The widget is rendered into an image, and the pixel with the highest grey value is
        // taken. This works only with light text on a dark field, which the client's palette
        // gives.
        const QImage image = field->grab().toImage();
        QColor best(Qt::black);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > qGray(best.rgb()))
                    best = QColor::fromRgb(image.pixel(x, y));
        return best;
    };
    const QColor text = brightest(inUse);
    const QColor name = brightest(m_editor->TaskNameEdit);
    // The method is tested on the field in use first: its brightest pixel must be exactly the
    // palette's text colour, or the comparison below would mean nothing.
    QCOMPARE(text, qApp->palette().color(QPalette::Active, QPalette::Text));
    // The disabled field may differ by up to 8 of 255 grey steps, which leaves room for the
    // rendering but not for a clearly greyed name.
    QVERIFY2(qAbs(qGray(name.rgb()) - qGray(text.rgb())) <= 8,
             qPrintable(name.name() + QStringLiteral(" against ") + text.name()));
}

// A stored name longer than the task's record holds: the list shows it cut after its last whole
// letter, the editor shows it whole, and saves of the task, by itself or with all, keep it whole.
void tst_MonitorPlans::storedNameLongerThanItsRecordIsShownCutAndKeptWhole()
{
    const QString ellipsis(QChar(0x2026));
    // 63 bytes: what the record holds.
    const QString part = QStringLiteral("Night tour of the loading bays, the north gate and the car park");
    // Five bytes more than the record holds, 68 in all, so both the record's copy and a name check
    // on the 64-byte field would show up as a loss or a refusal.
    const QString whole = part + QStringLiteral(" east");
    QByteArray file = kScheme;
    file.replace("name=\"Lobby\"", "name=\"" + whole.toUtf8() + '"');
    start(file);
    QCOMPARE(m_list->itemAt(0)->text(), part + ellipsis);
    m_list->setCurrentIndex(0);
    QCOMPARE(m_editor->TaskNameEdit->text(), whole);
    // With the cursor at the start, the field shows the beginning of a name too long for it rather
    // than its end.
    QCOMPARE(m_editor->TaskNameEdit->cursorPosition(), 0);
    // The drop gives the save a real change to write, so the name is tested on a task that is
    // rebuilt and not just passed through.
    QVERIFY(drop(1, {{8, 0}}));
    QVERIFY(m_editor->SaveTask());
    // The length limit applies to names typed for new tasks. A stored task with a longer name must
    // save without a question.
    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char('\n'))));
    QCOMPARE(Channels(scheme()->GetTask(1), 0).size(), 2);
    // The closing quote and the next attribute are part of the text searched for, so a name cut
    // short in the file would not match.
    QVERIFY(ReadFile(schemeFile()).contains("name=\"" + whole.toUtf8() + "\" windows"));
    QCOMPARE(m_list->itemAt(0)->text(), part + ellipsis);
    QVERIFY(m_list->onSaveTasks());
    QVERIFY(ReadFile(schemeFile()).contains("name=\"" + whole.toUtf8() + "\" windows"));
    // StoredName gives the full text from the file, while the record behind GetName has room for
    // 63 bytes only.
    QCOMPARE(QString::fromUtf8(scheme()->GetTask(1)->StoredName()), whole);
}

void tst_MonitorPlans::dropsAddRowsWithTheStayAndStreamShownAtTheDrop()
{
    start();
    m_list->setCurrentIndex(0);
    m_editor->minSpin->setValue(1);
    // Setting the value from code does not count as an edit, so the slot is called directly. It
    // lowers the minimum of the seconds to 0; without it the next line would leave 10 and the stay
    // would be 70 seconds instead of 60.
    m_editor->onHourMinSpanEdited();
    m_editor->secSpin->setValue(0);
    m_editor->StreamTypeComboBox->setCurrentIndex(1);
    QSignalSpy changed(m_editor->WindowTable(2), &CMonitorPlanTable::sig_itemChanged);
    // Channel 1 of device 5 is dropped twice in one go. Duplicates are allowed, as a tour may
    // visit a channel more than once, so three channels give three rows and three signals.
    QVERIFY(drop(2, {{5, 1}, {9, 0}, {5, 1}}));
    QCOMPARE(changed.size(), 3);
    const QStringList rows = Rows(m_editor->WindowTable(2));
    // The stored row keeps its 30 seconds, and the new ones take the 60 seconds and stream 2 set
    // above. Combo index 1 stands for stream 2, and channel 1 is shown as 2.
    QCOMPARE(rows, (QStringList{Row(8, QStringLiteral("Gate camera"), 1, 30, 2),
                                Row(5, QStringLiteral("Hall recorder"), 2, 60, 2),
                                Row(9, QStringLiteral("Dome"), 1, 60, 2),
                                Row(5, QStringLiteral("Hall recorder"), 2, 60, 2)}));
    // The map is sorted by row key and new rows get higher keys, so the last entry is the row
    // added last.
    const CMyTableItem* row = m_editor->WindowTable(2)->rowMap().last();
    QCOMPARE(row->headerLabels().mid(6), (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("8000")}));

    // Later changes of the editor's values leave the rows alone; the task follows the tables,
    // all windows of it, and drops the deleted device's channel.
    m_editor->StreamTypeComboBox->setCurrentIndex(0);
    XMLTask* task = m_editor->Task();
    QCOMPARE(Channels(task, 1), (QStringList{QStringLiteral("8:0:2:30"), QStringLiteral("5:1:2:60"),
                                             QStringLiteral("9:0:2:60"), QStringLiteral("5:1:2:60")}));
    QCOMPARE(Channels(task, 0), QStringList{QStringLiteral("5:0:1:20")});
    // The task is rebuilt from the table rows. The channel of device 99 has no row, so it
    // disappears from the record with the first change, even though the drop went to another
    // window.
    QVERIFY(Channels(task, 2).isEmpty());
    // Window 4 has no channels, yet it still counts: the number comes from the combo box and not
    // from the windows in use.
    QCOMPARE(task->GetWindowCount(), 4);

    // Removing a row rebuilds the window as well.
    bool removed = false;
    // The table answers through the second argument whether it removed the row; a locked table
    // leaves it false.
    m_editor->WindowTable(2)->remove(m_editor->WindowTable(2)->rowMap().firstKey(), removed);
    QVERIFY(removed);
    QCOMPARE(Channels(task, 1).size(), 3);
    QVERIFY(m_asked.isEmpty());
}

void tst_MonitorPlans::dropsFromOutsideTheDeviceViewsAreIgnored_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("no source") << 0;
    QTest::newRow("source not a view") << 1;
    QTest::newRow("view of another model") << 2;
    QTest::newRow("address the model does not own") << 3;
    QTest::newRow("other format") << 4;
    QTest::newRow("damaged records") << 5;
}

void tst_MonitorPlans::dropsFromOutsideTheDeviceViewsAreIgnored()
{
    QFETCH(int, kind);
    start();
    m_list->setCurrentIndex(1);
    // Each kind starts from a valid drag and spoils one thing: the source, the data, or in kind 2
    // both together. A refusal can thus be traced to that one check.
    std::unique_ptr<QMimeData> data = ChannelDrag(m_editor->treeView, {{5, 0}});
    QObject* source = m_editor->treeView;
    QObject notAView;
    QStandardItemModel otherModel;
    QTreeView otherView;
    // A node on the stack that looks like a real channel of device 5. Only the fact that the
    // device model does not own its address tells it apart, so the drop must check ownership
    // before it reads the node.
    Tree_Item_Node stranger;
    stranger.Type = NODE_CHANNEL;
    stranger.ID = 5;
    auto* item = new QStandardItem(QStringLiteral("crafted"));
    item->setData(NodeValue(&stranger), kNodeRole);
    otherModel.appendRow(item);
    otherView.setModel(&otherModel);
    switch (kind)
    {
    case 0:
        source = nullptr;
        break;
    case 1:
        source = &notAView;
        break;
    case 2:
        data.reset(otherModel.mimeData({item->index()}));
        source = &otherView;
        break;
    case 3:
        // The forged data comes with the genuine tree as its source, so checking the source alone
        // would let it through.
        data.reset(otherModel.mimeData({item->index()}));
        break;
    case 4:
        data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("5"));
        break;
    case 5:
        // The format is right but three bytes are too few even for the row number of the first
        // record, so reading must stop without yielding a channel.
        data->setData(QLatin1String(PlanSupport::ItemModelFormat()), QByteArray("\x00\x00\x00", 3));
        break;
    }
    QVERIFY(!m_editor->WindowTable(1)->DropData(data.get(), source));
    // The one row is the channel that Yard already had in window 1; neither the table nor the
    // record may have gained anything.
    QCOMPARE(Rows(m_editor->WindowTable(1)).size(), 1);
    QCOMPARE(Channels(m_editor->Task(), 0).size(), 1);
}

void tst_MonitorPlans::runningTaskIsLocked()
{
    start();
    // Saving once puts the file into the form the program itself writes. The later comparison byte
    // by byte would otherwise fail on layout alone.
    QVERIFY(scheme()->Save() == 0);
    const QByteArray fileBefore = ReadFile(schemeFile());
    CAppContext::GetInstance()->m_tourRunning = 1;
    // The running task is recognised by its name, so the name set here has to match the entry
    // selected below.
    CAppContext::GetInstance()->m_tourName = QStringLiteral("Lobby");
    m_list->setCurrentIndex(0);
    QVERIFY(!m_editor->TablesEditable());
    const QString stop = QStringLiteral("Tip.Please first stop the task!");

    // A drop is taken (the move cursor) and answered with the warning; nothing changes.
    QVERIFY(drop(1, {{8, 0}}));
    QCOMPARE(m_asked, QStringList{stop});
    QCOMPARE(Rows(m_editor->WindowTable(1)).size(), 1);
    bool removed = false;
    m_editor->WindowTable(1)->remove(m_editor->WindowTable(1)->rowMap().firstKey(), removed);
    QVERIFY(!removed);
    QCOMPARE(Rows(m_editor->WindowTable(1)).size(), 1);

    // Saving is refused before the scheme is touched: a later write by any path stores nothing.
    m_editor->WndNumComboBox->setCurrentIndex(0);
    m_asked.clear();
    QSignalSpy renamed(m_editor, &CMonitorPlanWidget::taskNameChanged);
    QVERIFY(!m_editor->SaveTask());
    QCOMPARE(m_asked, QStringList{stop});
    QCOMPARE(renamed.size(), 0);
    // The combo box was set to one window before the refused save. Four windows here show that the
    // new count did not reach the scheme.
    QCOMPARE(scheme()->GetTask(1)->GetWindowCount(), 4);
    // This writes whatever the scheme holds in memory, so a change that slipped in before the
    // refusal would show up in the file.
    QVERIFY(scheme()->Save() == 0);
    QCOMPARE(ReadFile(schemeFile()), fileBefore);
    QVERIFY(TakePosted().isEmpty());

    // Nor can it be deleted.
    m_asked.clear();
    m_list->removeItem(m_list->itemAt(0));
    QCOMPARE(m_asked, QStringList{stop});
    QCOMPARE(m_list->count(), 2);
    QVERIFY(scheme()->GetTask(1));

    // Stopped, the lock goes at the next selection.
    CAppContext::GetInstance()->m_tourRunning = 0;
    CAppContext::GetInstance()->m_tourName = QString();
    // Entry 0 is still selected, and setting the same index again would be no change. Going to the
    // other entry and back makes the editor read the running state again.
    m_list->setCurrentIndex(1);
    m_list->setCurrentIndex(0);
    QVERIFY(m_editor->TablesEditable());
    QVERIFY(m_editor->WindowTable(1)->IsEditable());
}

void tst_MonitorPlans::stayTimeKeepsTenSecondsWithoutHoursOrMinutes()
{
    start();
    m_list->setCurrentIndex(0);
    // With no hours and no minutes a stay is at least 10 seconds, held by the minimum of the
    // seconds field.
    QCOMPARE(m_editor->secSpin->minimum(), 10);
    m_editor->minSpin->setValue(1);
    m_editor->onHourMinSpanEdited();
    m_editor->secSpin->setValue(0);
    QCOMPARE(m_editor->StayTimeText(), QStringLiteral("60"));
    m_editor->minSpin->setValue(0);
    m_editor->onHourMinSpanEdited();
    // The seconds stood at 0, which was fine beside one minute. Once the minutes are 0 as well,
    // the slot restores the minimum and the field rises to 10.
    QCOMPARE(m_editor->secSpin->value(), 10);
    QCOMPARE(m_editor->StayTimeText(), QStringLiteral("10"));
    m_editor->hourSpin->setValue(23);
    m_editor->minSpin->setValue(59);
    m_editor->secSpin->setValue(59);
    // The longest stay is 23 * 3600 + 59 * 60 + 59 = 86399 seconds, one short of a day.
    QCOMPARE(m_editor->StayTimeText(), QStringLiteral("86399"));
    QCOMPARE(m_editor->StreamType(), 1);
}

void tst_MonitorPlans::windowCountChangesTheViewAndTheSavedTask()
{
    start();
    m_list->setCurrentIndex(0);
    m_editor->WndNumComboBox->setCurrentIndex(2); // 9
    QCOMPARE(m_editor->WindowTabs()->count(), 10);
    QCOMPARE(m_editor->TableCount(), 9);
    m_editor->WndNumComboBox->setCurrentIndex(1); // 4
    QCOMPARE(m_editor->WindowTabs()->count(), 5);
    // Showing fewer windows removes tabs but keeps the tables already made, so the count stays at
    // nine.
    QCOMPARE(m_editor->TableCount(), 9);
    // The task keeps its windows until a row changes; then it follows the count shown.
    m_editor->WndNumComboBox->setCurrentIndex(0); // 1
    QCOMPARE(m_editor->Task()->GetWindowCount(), 4);
    QVERIFY(drop(1, {{8, 0}}));
    QCOMPARE(m_editor->Task()->GetWindowCount(), 1);
    // The dropped channel has the editor's starting values, 10 seconds and stream 1. The record
    // shrinks to window 1 alone because the drop rebuilds it from the count now shown.
    QCOMPARE(Channels(m_editor->Task(), 0),
             (QStringList{QStringLiteral("5:0:1:20"), QStringLiteral("8:0:1:10")}));

    // A save applies the count shown, also without a row change.
    m_list->setCurrentIndex(1);
    m_editor->WndNumComboBox->setCurrentIndex(2);
    QVERIFY(m_editor->SaveTask());
    // No row was touched here. The save itself has to raise the count from 4 to 9 and keep the
    // channel already there.
    QCOMPARE(scheme()->GetTask(2)->GetWindowCount(), 9);
    QCOMPARE(Channels(scheme()->GetTask(2), 0), QStringList{QStringLiteral("7:0:1:15")});
    QVERIFY(ReadFile(schemeFile()).contains("name=\"Yard\" windows=\"9\""));
}

void tst_MonitorPlans::clearEmptiesTheShownWindows()
{
    start();
    m_list->setCurrentIndex(0);
    // Clearing works on what the current tab shows. Tab 2 is window 2, index 1 in the record, so
    // window 1 keeps its channel.
    m_editor->WindowTabs()->setCurrentIndex(2);
    m_editor->clearBtn->click();
    QVERIFY(Rows(m_editor->WindowTable(2)).isEmpty());
    QVERIFY(Channels(m_editor->Task(), 1).isEmpty());
    QCOMPARE(Channels(m_editor->Task(), 0).size(), 1);
    // On the overview tab the same button empties all the windows shown.
    m_editor->WindowTabs()->setCurrentIndex(0);
    m_editor->clearBtn->click();
    QVERIFY(Channels(m_editor->Task(), 0).isEmpty());
    // Only the record in memory changed.
    QCOMPARE(Channels(scheme()->GetTask(1), 0).size(), 1);
}

void tst_MonitorPlans::newTaskIsNamedCheckedAndStored_data()
{
    QTest::addColumn<QString>("name");
    // An empty refusal marks a name that is accepted; otherwise it is the key of the message
    // expected.
    QTest::addColumn<QString>("refusal");
    const QString tooLong = QStringLiteral("Tip.Task name is empty or longer than 64!");
    QTest::newRow("new name") << QStringLiteral("Gate") << QString();
    // The longest name that fits: 63 bytes and the closing zero fill the 64-byte field.
    QTest::newRow("63 characters") << QString(63, QLatin1Char('n')) << QString();
    QTest::newRow("empty") << QString() << tooLong;
    QTest::newRow("64 characters") << QString(64, QLatin1Char('n')) << tooLong;
    // 22 characters of three bytes each do not fit the 64-byte field.
    QTest::newRow("64 bytes of UTF-8") << QString(22, QChar(0x76D1)) << tooLong;
    QTest::newRow("name of a stored task")
        << QStringLiteral("Yard") << QStringLiteral("Tip.This task has exits!");
}

void tst_MonitorPlans::newTaskIsNamedCheckedAndStored()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    start();
    const QByteArray fileBefore = ReadFile(schemeFile());
    m_list->newItemButton()->click();
    QCOMPARE(m_list->count(), 3);
    QCOMPARE(m_list->currentIndex(), 2);
    // The list entry and the name field start with different texts, and the entry takes over the
    // typed name only after a successful save.
    QCOMPARE(m_list->itemAt(2)->text(), Tr(QStringLiteral("List.new Item")));
    QVERIFY(m_editor->IsNewTask());
    QVERIFY(m_editor->TaskNameEdit->isEnabled());
    QCOMPARE(m_editor->TaskNameEdit->text(), Tr(QStringLiteral("New MonitorTask")));
    QCOMPARE(m_editor->WindowCount(), 1);
    QVERIFY(drop(1, {{9, 0}}));
    m_editor->TaskNameEdit->setText(name);
    m_editor->OKBtn->click();
    // A refused name changes nothing: the entry keeps its text, the scheme still has two tasks,
    // the file is the same byte for byte and no log record is posted.
    if (!refusal.isEmpty())
    {
        QCOMPARE(m_asked, QStringList{refusal});
        QCOMPARE(m_list->itemAt(2)->text(), Tr(QStringLiteral("List.new Item")));
        QCOMPARE(scheme()->TaskCount(), 2);
        QCOMPARE(ReadFile(schemeFile()), fileBefore);
        QVERIFY(TakePosted().isEmpty());
        return;
    }
    QVERIFY(m_asked.isEmpty());
    QCOMPARE(m_list->itemAt(2)->text(), name);
    QVERIFY(!m_editor->IsNewTask());
    QVERIFY(!m_editor->TaskNameEdit->isEnabled());
    // The file's idCreator is 2, so the first task created gets 3.
    XMLTask* stored = scheme()->GetTask(3);
    QVERIFY(stored);
    QCOMPARE(QString::fromUtf8(stored->GetName()), name);
    // The entry's own record must take over the new id, since the next save uses it to find the
    // stored task instead of adding another.
    QCOMPARE(m_editor->Task()->GetID(), 3);
    QCOMPARE(Channels(stored, 0), QStringList{QStringLiteral("9:0:1:10")});
    QVERIFY(ReadFile(schemeFile()).contains("id=\"3\""));
    const QList<AppMessage> posted = TakePosted();
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted[0].nCode, 5);
    QCOMPARE(posted[0].nKind, 2);
    QCOMPARE(posted[0].nParam2, 10);
    QCOMPARE(posted[0].nParam7, 1700000100);
    QCOMPARE(TextOf(posted[0]),
             Tr(QStringLiteral("Tip.Add new monitor task")) + QStringLiteral("[%1]").arg(name));

    // Saved again it is a stored task: edited in place, logged as an edit.
    QVERIFY(drop(1, {{8, 0}}));
    QVERIFY(m_editor->SaveTask());
    // Still three tasks, so the second save changed the stored one. A drop and a save without a
    // name check on itself must not be refused as a duplicate either.
    QCOMPARE(scheme()->TaskCount(), 3);
    QCOMPARE(Channels(scheme()->GetTask(3), 0).size(), 2);
    // With nothing posted, value(0) gives an empty message and the comparison fails cleanly, where
    // indexing the list would read past its end.
    QCOMPARE(TextOf(TakePosted().value(0)),
             Tr(QStringLiteral("Tip.Edit monitor task")) + QStringLiteral("[%1]").arg(name));
}

void tst_MonitorPlans::saveAllStoresEveryTaskOnceInListOrder()
{
    start();
    // Two new entries are made, at positions 2 and 3. The later one is saved first, so ids follow
    // the order of saving and not the order of the list.
    m_list->newItemButton()->click();
    m_editor->TaskNameEdit->setText(QStringLiteral("First"));
    m_list->newItemButton()->click();
    m_editor->TaskNameEdit->setText(QStringLiteral("Second"));
    QVERIFY(m_editor->SaveTask()); // the later entry on its own: id 3
    QCOMPARE(CMonitorTaskList::RecordOf(m_list->itemAt(3))->GetID(), 3);
    // Edits of a stored task wait in its entry until saved.
    CMonitorTaskList::RecordOf(m_list->itemAt(1))->GetWindow(0)->ClearChannels();
    m_list->setCurrentIndex(2);
    // The name is typed again, as the editor has shown another entry since.
    m_editor->TaskNameEdit->setText(QStringLiteral("First"));
    QSignalSpy saveAll(m_editor, &CMonitorPlanWidget::saveAll);
    m_editor->saveAllBtn->click();
    // The editor first stores the task it shows and then asks the list, by this signal, to store
    // them all.
    QCOMPARE(saveAll.size(), 1);
    // Two stored tasks and two new ones. The shown task has already been stored when the list runs
    // over it, so a fifth task would mean that it was created twice.
    QCOMPARE(scheme()->TaskCount(), 4);
    QStringList names;
    QList<int> ids;
    for (XMLTask* t = scheme()->FirstTask(); t; t = scheme()->NextTask())
    {
        names << QString::fromUtf8(t->GetName());
        ids << t->GetID();
    }
    // Tasks stand in the scheme in the order they were created: "Second" got id 3 from its own
    // save and "First" got 4 from this one.
    QCOMPARE(names, (QStringList{QStringLiteral("Lobby"), QStringLiteral("Yard"), QStringLiteral("Second"),
                                 QStringLiteral("First")}));
    QCOMPARE(ids, (QList<int>{1, 2, 3, 4}));
    QVERIFY(Channels(scheme()->GetTask(2), 0).isEmpty());
    // A separate scheme object reads the file back, so the check covers what was written and not
    // just what is in memory. Load answers 0 on success.
    XMLMonitorScheme reread;
    QCOMPARE(reread.Load(schemeFile().toUtf8().constData()), 0);
    QCOMPARE(reread.TaskCount(), 4);
    QCOMPARE(reread.IdCreator(), 4);

    // A name error saves nothing and does not ask the list.
    m_list->newItemButton()->click();
    m_editor->TaskNameEdit->clear();
    m_editor->saveAllBtn->click();
    // The count is still the one signal from before: the empty name stops the editor before it
    // asks the list.
    QCOMPARE(saveAll.size(), 1);
    QCOMPARE(scheme()->TaskCount(), 4);
}

void tst_MonitorPlans::saveAllLeavesTheRunningTaskAlone()
{
    start();
    CAppContext::GetInstance()->m_tourRunning = 1;
    CAppContext::GetInstance()->m_tourName = QStringLiteral("Yard");
    // The record is changed directly, past the editor's lock, to see that the list makes its own
    // check for the running task when it saves.
    CMonitorTaskList::RecordOf(m_list->itemAt(1))->GetWindow(0)->ClearChannels();
    CMonitorTaskList::RecordOf(m_list->itemAt(0))->GetWindow(0)->ClearChannels();
    // Skipping the running task is not a failure: the call returns true, warns once and stores the
    // other tasks.
    QVERIFY(m_list->onSaveTasks());
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Please first stop the task!")});
    // Yard keeps its channel in the scheme although its copy was emptied, while the same edit to
    // Lobby goes through.
    QCOMPARE(Channels(scheme()->GetTask(2), 0).size(), 1);
    QVERIFY(Channels(scheme()->GetTask(1), 0).isEmpty());
}

void tst_MonitorPlans::deletingTasks()
{
    start();
    const QByteArray fileBefore = ReadFile(schemeFile());
    // A new entry that was never saved goes without a trace.
    m_list->newItemButton()->click();
    m_list->removeItem(m_list->itemAt(2));
    QCOMPARE(m_list->count(), 2);
    QCOMPARE(ReadFile(schemeFile()), fileBefore);
    QVERIFY(TakePosted().isEmpty());

    // A stored task leaves the scheme and the file at once, with one log line; the editor shows
    // the neighbour, or nothing once the list is empty.
    m_list->setCurrentIndex(0);
    m_list->removeItem(m_list->itemAt(0));
    QVERIFY(!scheme()->GetTask(1));
    QVERIFY(!ReadFile(schemeFile()).contains("Lobby"));
    const QList<AppMessage> posted = TakePosted();
    QCOMPARE(posted.size(), 1);
    QCOMPARE(TextOf(posted[0]), Tr(QStringLiteral("Tip.Del monitor task")) + QStringLiteral("[Lobby]"));
    // The next entry moves up into the place of the one removed and becomes the task shown.
    QCOMPARE(m_editor->TaskNameEdit->text(), QStringLiteral("Yard"));
    m_list->removeItem(m_list->itemAt(0));
    QCOMPARE(m_list->count(), 0);
    QVERIFY(!m_editor->isEnabled());
    QVERIFY(!m_editor->Task());
}

void tst_MonitorPlans::failedWritesAreReported()
{
    start();
    // From here on no write of the plan file succeeds. The path is occupied by a directory, as the
    // next case relies on.
    QVERIFY(BlockFile(schemeFile()));
    const QString failed = QStringLiteral("Tip.Save monitor task failed!");
    m_list->setCurrentIndex(0);
    QVERIFY(!m_editor->SaveTask());
    QCOMPARE(m_asked, QStringList{failed});
    QVERIFY(!m_list->onSaveTasks());
    m_asked.clear();
    m_list->removeItem(m_list->itemAt(1));
    // Deleting a stored task writes the file at once, so it reports the same failure as a save,
    // and no log record claims a deletion.
    QCOMPARE(m_asked, QStringList{failed});
    QVERIFY(TakePosted().isEmpty());
}

// The page's box names the file and why the disk refused it, and the main window has nothing more
// to tell of it; the new task stays in use and reaches the file once it can be written.
void tst_MonitorPlans::aRefusedWriteNamesTheFileAndTheTaskReachesItLater()
{
    start();
    // The shipped texts, which fill in the file and the reason.
    const QString settings = m_dir->path() + QStringLiteral("/language.ini");
    QVERIFY(WriteFile(settings, "[Basic]\nLanguage=English\n"));
    // The language object is a singleton and may already hold other texts, so it is released
    // before it is set up with the shipped ones.
    CInitLanguage::ReleaseInstance();
    CInitLanguage::GetInstance()->Init(QStringLiteral(VISTREL_RUN_DIR "/bin"));
    QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(settings));
    // Releasing it at the end keeps the English texts from reaching later cases, also when a check
    // fails early.
    const auto language = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });
    QVERIFY(BlockFile(schemeFile()));
    QString text;
    // This replaces the recorder set in init, because the case needs the full text of the box and
    // not only its key.
    UiSeams::SetAskHook(
        [this, &text](const UiSeams::Question& q)
        {
            m_asked << q.textKey;
            text = q.text;
            return 1;
        });
    m_list->newItemButton()->click();
    m_editor->TaskNameEdit->setText(QStringLiteral("Gate"));
    QVERIFY(!m_editor->SaveTask());
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Save monitor task failed!")});
    QVERIFY(text.startsWith(Tr(QStringLiteral("Tip.Save monitor task failed!"))));
    QVERIFY(text.contains(QDir::toNativeSeparators(schemeFile())));
    // Opening a directory for writing gives EISDIR, so the system's wording for that error must
    // appear as the reason.
    QVERIFY(text.contains(qt_error_string(EISDIR)));
    // The box has told the user already, so no notice may remain that the main window would show a
    // second time.
    QVERIFY(UnwrittenFiles::TakeUntold().isEmpty());
    // A failed write does not undo the creation: the task is in the scheme, and only the file
    // lacks it.
    QVERIFY(scheme()->GetTaskByName("Gate"));

    // Removing the directory frees the path, and the retry can then write what was kept from the
    // refused save.
    QVERIFY(QDir(schemeFile()).removeRecursively());
    QVERIFY(UnwrittenFiles::WriteAgain());
    QVERIFY(ReadFile(schemeFile()).contains("name=\"Gate\""));
}

void tst_MonitorPlans::spentTaskIdsRefuseNewTasks()
{
    QByteArray spent = kScheme;
    // 2147483647 is the largest signed 32-bit value. One more would overflow, so creating a task
    // must be refused instead of giving out a wrapped id.
    spent.replace("idCreator=\"2\"", "idCreator=\"2147483647\"");
    start(spent);
    const QByteArray fileBefore = ReadFile(schemeFile());
    const QString refused = QStringLiteral("Tip.Create task failed!");
    // From the editor: the new entry stays new, nothing is stored.
    m_list->newItemButton()->click();
    m_editor->TaskNameEdit->setText(QStringLiteral("Gate"));
    QVERIFY(!m_editor->SaveTask());
    QCOMPARE(m_asked, QStringList{refused});
    QVERIFY(m_editor->IsNewTask());
    // A task that has not been stored carries the id -1, and a refused creation must leave it so.
    QCOMPARE(m_editor->Task()->GetID(), -1);
    QCOMPARE(scheme()->TaskCount(), 2);
    QCOMPARE(ReadFile(schemeFile()), fileBefore);
    QVERIFY(TakePosted().isEmpty());

    // From the list: the stored tasks are written, the new entry keeps its record and is reported.
    m_asked.clear();
    // The result covers the writing of the stored tasks, which succeeds. The entry that got no id
    // is reported by its own message.
    QVERIFY(m_list->onSaveTasks());
    QCOMPARE(m_asked, QStringList{refused});
    QCOMPARE(scheme()->TaskCount(), 2);
    XMLTask* record = CMonitorTaskList::RecordOf(m_list->itemAt(2));
    QVERIFY(record);
    QCOMPARE(record->GetID(), -1);
    // The typed name stays in the entry's record, so the user's work is still there after the
    // refusal.
    QCOMPARE(QString::fromUtf8(record->GetName()), QStringLiteral("Gate"));
    m_list->removeItem(m_list->itemAt(2));
    QCOMPARE(m_list->count(), 2);
}

void tst_MonitorPlans::operatorLogTextIsCutAtACharacter()
{
    UiSeams::SetClockHook([] { return QDateTime::fromSecsSinceEpoch(42); });
    TakePosted();
    PlanSupport::PostOperatorLog(QString(200, QChar(0x76D1)));
    const QList<AppMessage> posted = TakePosted();
    QCOMPARE(posted.size(), 1);
    const QByteArray text(posted[0].szText1);
    // 200 characters of three bytes make 600 bytes. The cut comes at 255, which is exactly 85
    // whole characters, and leaves no broken one at the end.
    QCOMPARE(text.size(), 255);
    QCOMPARE(QString::fromUtf8(text), QString(85, QChar(0x76D1)));
    QCOMPARE(posted[0].nParam7, 42);
}

void tst_MonitorPlans::tourTreeTakesDropsOnlyWhenReady()
{
    start();
    CMyTreeForChTour tree;
    QList<Tree_Item_Node*> dropped;
    connect(&tree, &CMyTreeForChTour::itemDroped, this,
            [&dropped](Tree_Item_Node* node) { dropped << node; });
    std::unique_ptr<QMimeData> data = ChannelDrag(m_editor->treeView, {{5, 2}, {8, 0}});
    // Without a selected channel the tour tree refuses the drop and says why; the flag set below
    // stands for that selection.
    QVERIFY(!tree.DropData(data.get(), m_editor->treeView));
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Please select a channel!")});
    tree.m_bChannelSelected = true;
    // Being ready does not lift the check of the source: a drop without one is still refused.
    QVERIFY(!tree.DropData(data.get(), nullptr));
    QVERIFY(tree.DropData(data.get(), m_editor->treeView));
    // The signal comes once for each channel, in the order of the drag, and hands out node
    // pointers. They are used here while the device model still lives.
    QCOMPARE(dropped.size(), 2);
    const Tree_Item_Node* first = dropped[0];
    const Tree_Item_Node* second = dropped[1];
    QVERIFY(first && second);
    QCOMPARE(first->ID, 5);
    // The node carries the channel counted from 0, as in the drag, and not the number shown to the
    // user.
    QCOMPARE(first->Channel, 2);
    QCOMPARE(second->ID, 8);
}

namespace
{
// How a case saves the plans: the first task as shown, every task, or the first task after one
// channel dropped into its first window.
enum class PlanSave
{
    Shown,
    All,
    AfterADrop,
};
} // namespace

// A plan file planted by hand, the page opened on its first task and saved: every element, attribute
// and value of the file is in the file written, as Qt's own reader finds them; what the page leaves
// out of use is told.
void tst_MonitorPlans::savesKeepWhatThePlanFileHeld_data()
{
    QTest::addColumn<QString>("file");
    // The way of saving travels as an int and is turned back into a PlanSave by the case.
    QTest::addColumn<int>("save");
    // Whether the page must report the file as holding entries it leaves out of use, such as a
    // window listed twice.
    QTest::addColumn<bool>("told");
    QTest::addColumn<bool>("treeRead");
    const struct
    {
        const char* file;
        bool told;
    } files[] = {
        {"MonitorScheme-every-element.xml", false},
        {"MonitorScheme-presets.xml", false},
        {"MonitorScheme-window-listed-twice.xml", true},
        {"MonitorScheme-task-id-twice.xml", true},
        {"MonitorScheme-window-count-not-offered.xml", false},
        {"MonitorScheme-channel-left-out.xml", true},
        {"MonitorScheme-what-this-version-does-not-read.xml", false},
    };
    const struct
    {
        PlanSave save;
        const char* name;
    } saves[] = {
        {PlanSave::Shown, "saved as shown"},
        {PlanSave::All, "all saved"},
        {PlanSave::AfterADrop, "saved after a drop"},
    };
    // Every file is saved in each of the three ways, 7 * 3 = 21 rows, and the row below adds one
    // without a device tree.
    for (const auto& f : files)
        for (const auto& s : saves)
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.file), QLatin1String(s.name))))
                << QString::fromLatin1(f.file) << int(s.save) << f.told << true;
    // Without a device tree no channel has a row, and none goes with its device.
    QTest::newRow("MonitorScheme-every-element.xml, the device tree unread")
        << QStringLiteral("MonitorScheme-every-element.xml") << int(PlanSave::All) << false << false;
}

void tst_MonitorPlans::savesKeepWhatThePlanFileHeld()
{
    QFETCH(QString, file);
    QFETCH(int, save);
    QFETCH(bool, told);
    QFETCH(bool, treeRead);
    const QByteArray original = ReadFile(QStringLiteral(VISTREL_TEST_FIXTURES "/plans/kept/") + file);
    // A fixture that could not be read would have nothing to lose, and the case would pass without
    // testing anything.
    QVERIFY(!original.isEmpty());
    start(original, treeRead);
    // Makes sure that the broken device file had its effect, or that the normal one was read in
    // full, before the result is judged.
    QCOMPARE(CDataCenter::GetInstance()->DevicesReadWhole(), treeRead);
    m_list->setCurrentIndex(0);
    switch (PlanSave(save))
    {
    case PlanSave::Shown:
        QVERIFY(m_editor->SaveTask());
        break;
    case PlanSave::All:
        // The same order as the button for saving all: the shown task first, then the list, which
        // goes over that task again.
        QVERIFY(m_editor->SaveTask());
        QVERIFY(m_list->onSaveTasks());
        break;
    case PlanSave::AfterADrop:
        QVERIFY(drop(1, {{9, 0}}));
        QVERIFY(m_editor->SaveTask());
        // Shows that the drop reached the file, so the comparison below is made on a window that
        // was really rebuilt.
        QVERIFY(ReadFile(schemeFile()).contains(R"(<Channel id="9" no="0")"));
        break;
    }
    // None of these files may raise a question or a refusal, not even one with a window count that
    // the combo box does not offer.
    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char('\n'))));
    // Only what the original had and the new file lacks counts as lost, so the channel added by
    // the drop does no harm.
    const QStringList lost = XmlOutline::Lost(original, ReadFile(schemeFile()));
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n'))));
    QStringList toldFiles;
    for (const LeftOutEntries::File& f : LeftOutEntries::TakeUntold())
        toldFiles << f.path;
    // Checked in both directions: a file with entries left out must be reported, and one that is
    // used in full must not be.
    QCOMPARE(toldFiles.contains(schemeFile()), told);
}

QTEST_MAIN(tst_MonitorPlans)
#include "tst_MonitorPlans.moc"
