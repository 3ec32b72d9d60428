// The alarm information dialog: which notices each filter shows and how, seen marks, the trim of
// its lists, the log writes and the two log searches with their checks.
#include "AlarmTestEnv.h"

#include "core/CInitLanguage.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "tests/common/StoreEdits.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace
{
// Expected texts are built from the same translation keys the dialog uses, so the comparisons hold
// in whichever language is loaded.
QString T(const char* key)
{
    return Tr(QString::fromLatin1(key));
}

// Registers a notice in the application context and returns its id, which is what the dialog's
// slots take; the slots look the notice up by that id, so it has to be registered first. Type 10
// is an operator line and gets kind 0, the other types kind 1. Channel and type are narrowed to
// quint8, so pass values from 0 to 255. The default time is evaluated at each call, not once for
// the run.
int Notice(int devId, int channel, int type, qint64 time = QDateTime::currentSecsSinceEpoch())
{
    AlarmNoticeEntry e;
    e.nDevId = devId;
    e.nInput = quint8(channel);
    e.nAlarmType = quint8(type);
    e.nKind = type == 10 ? 0 : 1;
    e.nTime = time;
    return CAppContext::GetInstance()->AcquireAlarmNotice(e);
}

// The log database the dialog itself writes to: tests put rows in through it for the searches, and
// read back through it what the slots have logged.
CProcessInfoDb* Db()
{
    return CDataCenter::GetInstance()->LogDatabase();
}
} // namespace

// Drives the dialog through its slots and its own widgets, mostly without showing it. The store in
// m_dir is loaded once, and rows written to its logs outlive the test that wrote them. So tests
// that count log rows take a day of their own, and a new one should do the same. A test that logs
// in elsewhere has to log in to m_dir again before it ends.
class tst_CAlarmNoticeWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Collects the messages the dialog puts up during one test. It is made anew before each test
    // and dropped after it, so a message from an earlier test can't satisfy or spoil a check on
    // asked.
    std::unique_ptr<AlarmTest::Questions> m_questions;

    // Calls the change slot itself after setting the index: a combo box sends no change signal
    // when the index is already the current one, and the channel list would then not be filled for
    // the device. For a device that isn't listed, FindDeviceItem gives -1, which leaves the box
    // with no choice.
    void SelectDevice(CAlarmNoticeWidget& w, int devId)
    {
        w.m_cmbDevice->setCurrentIndex(w.FindDeviceItem(devId));
        w.slot_cmbDevChange(w.m_cmbDevice->currentIndex());
    }
    // Takes seconds since the epoch and shows them as local time in the two fields the searches
    // read. The end is not part of the range, as the operator search test shows.
    void SetRange(CAlarmNoticeWidget& w, qint64 start, qint64 end)
    {
        w.m_timeBeg->setDateTime(QDateTime::fromSecsSinceEpoch(start));
        w.m_timeEnd->setDateTime(QDateTime::fromSecsSinceEpoch(end));
    }

private slots:
    void initTestCase() { QVERIFY(AlarmTest::LoadStore(m_dir)); }
    void init() { m_questions = std::make_unique<AlarmTest::Questions>(); }
    void cleanup() { m_questions.reset(); }

    // Choosing the log search shows its panel inside the window as it stands: the window stays
    // where the operator put it and keeps its size, and the panel's fields fit in it.
    void logSearchKeepsTheWindowWhereAndAsLargeAsItWas()
    {
        QWidget main;
        main.setGeometry(100, 80, 1200, 800);
        main.show();
        CAlarmNoticeWidget w(&main);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Moves the dialog away from where it opened, so that a dialog placed anew by the click or
        // by the second show would differ from the stored geometry.
        w.move(w.pos() + QPoint(37, 23));
        QCoreApplication::processEvents();
        const QRect before = w.geometry();
        w.m_btnSearch->click();
        QCoreApplication::processEvents();
        QVERIFY(w.widget_2->isVisible());
        QCOMPARE(w.geometry(), before);
        // A panel that needs more width than the window has would be cut or would force the window
        // wider at the next layout, even if the geometry has not changed yet.
        QVERIFY2(w.minimumSizeHint().width() <= before.width(),
                 qPrintable(QString::number(w.minimumSizeHint().width())));
        // Hidden and shown again: in the same place.
        w.hide();
        w.show();
        QCoreApplication::processEvents();
        QCOMPARE(w.geometry(), before);
    }

    // What the notice bar's title does: the dialog opens centred on the main window (as far as
    // the screen allows: the test screen is narrower than the dialog), also after Escape closed
    // it and the main window moved; once open, the title brings it back to the front from behind
    // the main window where the operator left it.
    void titleOpensTheDialogCentredAndInFront()
    {
        QWidget main;
        main.setGeometry(20, 30, 700, 500);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        CAlarmNoticeWidget w(&main);
        // Vertically the two centres may differ by one pixel, since integer halves of an odd and
        // an even height don't meet. Horizontally a dialog wider than the screen can't be centred:
        // it then has to start at the screen's left edge and still cover the main window's centre.
        // The top left corner must be on the screen in both cases, so the title bar can be
        // reached.
        const auto centred = [&]
        {
            const QRect d = w.frameGeometry();
            const QRect m = main.frameGeometry();
            const QRect screen = w.screen()->availableGeometry();
            const bool onScreen =
                d.left() >= screen.left() && (d.right() <= screen.right() || d.left() == screen.left());
            return qAbs(d.center().y() - m.center().y()) <= 1 && onScreen && d.left() <= m.center().x() &&
                   d.right() >= m.center().x() && screen.contains(d.topLeft());
        };
        w.ShowInFront();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(centred());
        QTRY_VERIFY(w.isActiveWindow());

        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // The main window goes 40 pixels right and down while the dialog is closed. A dialog that
        // came back at its old place would be 40 pixels off vertically and fail the one pixel
        // limit in centred().
        main.move(60, 70);
        QCoreApplication::processEvents();
        w.ShowInFront();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(centred());
        QTRY_VERIFY(w.isActiveWindow());

        // From here the dialog stays open. Calling ShowInFront on an open dialog may activate it
        // but must not centre it again, so it is first moved off the centre and that position is
        // kept for the comparison.
        w.move(w.pos() + QPoint(40, 30));
        QCoreApplication::processEvents();
        const QPoint left = w.pos();
        main.activateWindow();
        QTRY_VERIFY(main.isActiveWindow());
        w.ShowInFront();
        QTRY_VERIFY(w.isActiveWindow());
        QCOMPARE(w.pos(), left);
    }

    // Filters 0 to 5 are motion, alarm input, video loss, other, operator lines and log search.
    // Their numbers don't follow the alarm types: motion is type 1 under filter 0, alarm input is
    // type 0 under filter 1.
    void filterDecidesWhichNoticeBecomesARow_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rows");
        QTest::newRow("motion under motion") << 0 << 1 << 1;
        QTest::newRow("video loss under motion") << 0 << 3 << 0;
        QTest::newRow("video loss under loss") << 2 << 3 << 1;
        QTest::newRow("input under input") << 1 << 0 << 1;
        QTest::newRow("shelter under other") << 3 << 2 << 1;
        QTest::newRow("disk full under other") << 3 << 4 << 1;
        QTest::newRow("disconnect under other") << 3 << 7 << 1;
        QTest::newRow("motion under operator lines") << 4 << 1 << 0;
        QTest::newRow("motion under search") << 5 << 1 << 0;
    }
    void filterDecidesWhichNoticeBecomesARow()
    {
        QFETCH(int, filter);
        QFETCH(int, type);
        QFETCH(int, rows);
        CAlarmNoticeWidget w;
        w.slot_ChangeBtnSelect(filter);
        const int id = Notice(5, 1, type);
        w.slot_InsertOneAlarmToTalbe(id);
        QCOMPARE(w.m_tableAlarm->rowCount(), rows);
        // Kept whatever the filter: choosing the filter that shows it lists it.
        QCOMPARE(w.AlarmListIds(), QList<qint32>{id});
        // The filter that shows the type: 1 goes to 0, 0 to 1, 3 to 2 and the rest to 3. For video
        // loss under the motion filter this means no row at first, then one row after the change
        // to filter 2, built from the kept list.
        const int shows = type == 1 ? 0 : type == 0 ? 1 : type == 3 ? 2 : 3;
        w.slot_ChangeBtnSelect(shows);
        QCOMPARE(w.m_tableAlarm->rowCount(), 1);
        // The first cell of a row carries the notice id in kIdRole. Clicks and the trim tests find
        // the notice of a row through it.
        QCOMPARE(w.m_tableAlarm->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).toLongLong(), qint64(id));
    }

    void operatorLinesAreRowsOnlyUnderTheirFilter()
    {
        CAlarmNoticeWidget w;
        for (int filter = 0; filter <= 5; ++filter)
        {
            w.slot_ChangeBtnSelect(filter);
            const int before = w.m_tableAlarm->rowCount();
            w.slot_InsertOneSysInfo(Notice(0, 0, 10), QStringLiteral("[admin]line %1").arg(filter));
            // Compares the growth, not the total: on the change to filter 4 the table is rebuilt
            // with the four lines kept under filters 0 to 3, and the new one makes five. The line
            // added under filter 5 is the sixth, seen after the change back.
            QCOMPARE(w.m_tableAlarm->rowCount() - before, filter == 4 ? 1 : 0);
        }
        w.slot_ChangeBtnSelect(4);
        QCOMPARE(w.m_tableAlarm->rowCount(), 6);
        QCOMPARE(w.m_tableAlarm->item(0, 1)->text(), QStringLiteral("[admin]line 5")); // newest on top
    }

    // Channels are stored from 0 and shown from 1, so channel 2 reads as [3]. Disk full is given
    // channel 3 to show that a stored channel is left out for that type. A notice of a deleted
    // device still makes a row, with its time and an empty description.
    void descriptionNamesDeviceChannelAndType_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        const QString hall = T("Alarm.Device") + QStringLiteral("[Hall recorder].");
        QTest::newRow("shelter, first channel")
            << 5 << 0 << 2 << hall + T("Alarm.Channel") + QStringLiteral("[1].") + T("Alarm.Shelter");
        QTest::newRow("disk full has no channel") << 5 << 3 << 4 << hall + T("Alarm.DiskFul");
        QTest::newRow("disconnect has no channel") << 5 << 0 << 7 << hall + T("Alarm.Disconnect");
        QTest::newRow("unnamed device shows its address")
            << 7 << 2 << 1
            << T("Alarm.Device") + QStringLiteral("[10.0.0.7].") + T("Alarm.Channel") +
                   QStringLiteral("[3].") + T("Alarm.Motion");
        QTest::newRow("deleted device") << 99 << 0 << 1 << QString();
    }
    void descriptionNamesDeviceChannelAndType()
    {
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(int, type);
        QFETCH(QString, text);
        CAlarmNoticeWidget w;
        // Picks a filter under which the row appears: the types in the table other than motion
        // belong to "other".
        w.slot_ChangeBtnSelect(type == 1 ? 0 : 3);
        const qint64 time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toSecsSinceEpoch();
        w.slot_InsertOneAlarmToTalbe(Notice(device, channel, type, time));
        QCOMPARE(w.m_tableAlarm->rowCount(), 1);
        // A live notice shows the time of day alone; rows of a log search show the date too.
        QCOMPARE(w.m_tableAlarm->item(0, 0)->text(), QStringLiteral("05:06:07"));
        QCOMPARE(w.m_tableAlarm->item(0, 1)->text(), text);
        QCOMPARE(w.m_tableAlarm->item(0, 1)->foreground().color(), QColor(Qt::red));
    }

    void clickMarksANoticeSeenAndTheRebuildKeepsIt()
    {
        CAlarmNoticeWidget w;
        const int first = Notice(5, 0, 1);
        w.slot_InsertOneAlarmToTalbe(first);
        w.slot_InsertOneAlarmToTalbe(Notice(5, 1, 1));
        // New rows go in at the top, so the notice added first is now row 1.
        w.slot_CellClicked(1, 1); // the older row, any column
        QCOMPARE(w.m_tableAlarm->item(1, 0)->foreground().color(), QColor(Qt::black));
        QCOMPARE(w.m_tableAlarm->item(1, 1)->foreground().color(), QColor(Qt::black));
        QCOMPARE(w.m_tableAlarm->item(0, 0)->foreground().color(), QColor(Qt::red));
        // The seen mark has to reach the registry and not just the colours of the row: ShowPage
        // below builds the rows again from the registered notices, and the black text would
        // otherwise turn red.
        AlarmNoticeEntry entry;
        QVERIFY(CAppContext::GetInstance()->FindAlarmNotice(first, entry));
        QCOMPARE(entry.nRead, quint8(1));
        w.ShowPage(0);
        QCOMPARE(w.m_tableAlarm->item(1, 1)->foreground().color(), QColor(Qt::black));
        // A released notice's row changes nothing when clicked.
        CAppContext::GetInstance()->ReleaseAlarmNotice(
            w.m_tableAlarm->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).toInt());
        // The row still holds the id of the notice released just before, so the click finds
        // nothing to mark and the colour stays red.
        w.slot_CellClicked(0, 0);
        QCOMPARE(w.m_tableAlarm->item(0, 0)->foreground().color(), QColor(Qt::red));
    }

    // Both slots get an id the registry does not hold. Neither a row nor an entry in the kept
    // lists may come of it, since later rebuilds and trims look up what the lists name.
    void unknownNoticeIsIgnored()
    {
        CAlarmNoticeWidget w;
        w.slot_InsertOneAlarmToTalbe(987654);
        w.slot_InsertOneSysInfo(987654, QStringLiteral("x"));
        QCOMPARE(w.m_tableAlarm->rowCount(), 0);
        QVERIFY(w.AlarmListIds().isEmpty());
        QCOMPARE(w.OperationListSize(), 0);
    }

    // From 500 notices the worker removes 250, the seen ones first, and releases them.
    void fiveHundredthNoticeTrimsSeenOnesFirst()
    {
        CAlarmNoticeWidget w;
        // Under the search filter a motion notice makes no row, so this test is about the kept
        // list and the registry alone; the next one covers the rows.
        w.slot_ChangeBtnSelect(5);
        QList<int> ids;
        // Stops one short of the limit: 499 notices must not start the worker, and the one added
        // after the marks does.
        for (int i = 0; i < 499; ++i)
        {
            ids << Notice(5, 0, 1);
            w.slot_InsertOneAlarmToTalbe(ids.last());
        }
        QVERIFY(!w.TrimRunning());
        QCOMPARE(w.AlarmListIds().size(), 499);
        CAppContext* context = CAppContext::GetInstance();
        // Ten notices from the middle are marked seen. By age alone they would survive, as the
        // oldest 250 are those at 0 to 249, so their removal proves that seen ones go first.
        for (int i = 300; i < 310; ++i)
        {
            context->MarkAlarmNoticeRead(ids[i]);
        }
        ids << Notice(5, 0, 1);
        w.slot_InsertOneAlarmToTalbe(ids.last());
        // The trim runs on a worker, so the list may be read for its result once this wait has
        // succeeded.
        QVERIFY(w.WaitTrim(10000));
        const QList<qint32> left = w.AlarmListIds();
        QCOMPARE(left.size(), 250);
        AlarmNoticeEntry entry;
        for (int i = 300; i < 310; ++i)
        {
            QVERIFY(!left.contains(ids[i]));
            QVERIFY(!context->FindAlarmNotice(ids[i], entry));
        }
        // Then the oldest unseen: 240 of them.
        QVERIFY(!left.contains(ids[239]));
        // Ten seen ones leave 250 - 10 = 240 to take from the oldest unseen, which are those at 0
        // to 239. What stays is 240 to 299 and 310 to 499, 60 + 190 = 250 notices, still in the
        // order they came in.
        QCOMPARE(left.first(), qint32(ids[240]));
        QVERIFY(context->FindAlarmNotice(ids[240], entry));
        QCOMPARE(left.last(), qint32(ids.last()));
    }

    // A dialog left hidden under a filter keeps a row for each notice it shows; the trim takes the
    // rows of the notices it releases with them, so rows stay within the list and name only
    // notices the registry still holds.
    void rowsGoWithTheNoticesTheTrimReleases_data()
    {
        QTest::addColumn<int>("filter");
        QTest::newRow("motion alarms") << 0;
        QTest::newRow("operator lines") << 4;
    }
    void rowsGoWithTheNoticesTheTrimReleases()
    {
        QFETCH(int, filter);
        CAlarmNoticeWidget w;
        w.slot_ChangeBtnSelect(filter);
        int newest = 0;
        for (int i = 0; i < CAlarmNoticeWidget::kTrimFrom; ++i)
        {
            // Operator lines are registered as type 10 without a device, motion alarms as type 1
            // of device 5. The two kinds go into separate lists, and each has to be trimmed
            // together with its rows.
            newest = Notice(filter == 4 ? 0 : 5, 0, filter == 4 ? 10 : 1);
            if (filter == 4)
            {
                w.slot_InsertOneSysInfo(newest, QStringLiteral("[admin]line %1").arg(i));
            }
            else
            {
                w.slot_InsertOneAlarmToTalbe(newest);
            }
        }
        QVERIFY(w.WaitTrim(10000));
        const int kept = CAlarmNoticeWidget::kTrimFrom - CAlarmNoticeWidget::kTrimCount;
        // The end of the worker doesn't mean that the rows are gone. The count is polled, which
        // also lets events run, until the table is down to 500 - 250 = 250 rows.
        QTRY_COMPARE_WITH_TIMEOUT(w.m_tableAlarm->rowCount(), kept, 10000);
        AlarmNoticeEntry entry;
        for (int row = 0; row < kept; ++row)
        {
            // Looks up the notice of each remaining row in the registry. A right row count alone
            // would not show that the wrong rows had been removed.
            const int id = int(w.m_tableAlarm->item(row, 0)->data(CAlarmNoticeWidget::kIdRole).toLongLong());
            QVERIFY2(CAppContext::GetInstance()->FindAlarmNotice(id, entry),
                     qPrintable(QString::number(row)));
        }
        QCOMPARE(w.m_tableAlarm->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).toLongLong(), qint64(newest));
    }

    void noticesAndLinesAreWrittenToTheLogs()
    {
        CAlarmNoticeWidget w;
        const qint64 base = QDateTime(QDate(2026, 1, 10), QTime(8, 0, 0)).toSecsSinceEpoch();
        w.slot_InsertOneAlarmToTalbe(Notice(7, 2, 3, base));
        // A text longer than the field is cut at a character boundary, in the table and the log.
        const QString longText = QString(200, QChar(0x00e9)); // 400 bytes of UTF-8
        w.slot_InsertOneSysInfo(Notice(0, 0, 10, base + 1), longText);

        AlarmLogQuery q;
        q.device = 7;
        q.channel = 2;
        q.alarmType = 3;
        q.start = base;
        q.end = base + 10;
        q.limit = 10;
        std::vector<AlarmLogRow> rows;
        // No event is processed between the slots and this query, so what they wrote has to be
        // readable at once, not just after a return to the event loop.
        QCOMPARE(Db()->QueryAlarms(q, rows), 1);
        QCOMPARE(rows[0].time, base);
        std::vector<OperationLogRow> lines;
        QCOMPARE(Db()->QueryOperations(QString(), base, base + 10, lines, 10), 1);
        // Each character takes two bytes in UTF-8, so the 127 kept make 254 bytes; one more would
        // need 256. The cut must not leave half a character at the end of the stored text.
        QCOMPARE(lines[0].text, QString(127, QChar(0x00e9)).toUtf8());
    }

    // A burst of notices (a part of a site dropping at once) reaches the alarm log in one commit,
    // one sync of the file while the interface thread waits, not one a notice.
    void aBurstOfNoticesReachesTheLogInOneCommit()
    {
        CAlarmNoticeWidget w;
        // Lets work left over from building the dialog finish first, so that its writes don't
        // count as part of the burst.
        QCoreApplication::processEvents();
        const QString inspect = QStringLiteral("burst-inspect");
        {
            // A second connection to the same file, used to look at its write-ahead log from
            // outside. The inner scope ends this handle early: removeDatabase at the end expects
            // no handle or query of the connection to be alive.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), inspect);
            db.setDatabaseName(Db()->FilePath());
            QVERIFY(db.open());
        }
        const auto logFrames = [&](const char* mode)
        {
            QSqlQuery q(QSqlDatabase::database(inspect, false));
            return q.exec(QStringLiteral("PRAGMA wal_checkpoint(%1)").arg(QLatin1String(mode))) && q.next()
                       ? q.value(1).toInt()
                       : -1;
        };
        // TRUNCATE empties the write-ahead log, so the frames counted later come from the burst.
        // The check also fails if the database doesn't use such a log, where the count would mean
        // nothing.
        QCOMPARE(logFrames("TRUNCATE"), 0);
        const qint64 base = QDateTime(QDate(2026, 5, 1), QTime(3, 0, 0)).toSecsSinceEpoch();
        for (int i = 0; i < 100; ++i)
        {
            w.slot_InsertOneAlarmToTalbe(Notice(5, 0, 7, base + i));
        }
        // The pending commit gets its turn when control returns to the event loop; counting the
        // frames before that could miss it.
        QCoreApplication::processEvents();
        const int frames = logFrames("PASSIVE");
        // A commit that changes the file adds at least one frame, one for each page written. A
        // hundred single commits would give 100 or more, while one commit writes each changed page
        // about once.
        QVERIFY2(frames >= 0 && frames < 20, qPrintable(QString::number(frames))); // a commit a notice: 100
        std::vector<AlarmLogRow> rows;
        QCOMPARE(Db()->QueryAlarms(AlarmLogQuery{QString(), 5, 0, 7, base, base + 100, 200}, rows), 100);
        QSqlDatabase::removeDatabase(inspect);
    }

    void alarmSearchShowsTheOldestTwoHundredNewestOnTop()
    {
        CAlarmNoticeWidget w;
        const qint64 base = QDateTime(QDate(2026, 2, 1), QTime(0, 0, 0)).toSecsSinceEpoch();
        for (int i = 0; i < 205; ++i)
        {
            QVERIFY(Db()->InsertAlarm(AlarmLogRow{5, 1, 1, base + i}));
        }
        // Checks the channel filter through the limit: if this row were counted, the 200 oldest
        // would end at base + 198 and the time expected in the top row would be wrong.
        QVERIFY(Db()->InsertAlarm(AlarmLogRow{5, 2, 1, base + 1})); // another channel
        w.slot_ChangeBtnSelect(5);
        SelectDevice(w, 5);
        w.m_cmbAlarmType->setCurrentIndex(1);
        w.m_cmbChannel->setCurrentIndex(1);
        SetRange(w, base, base + 3600);
        // Of the 205 rows from base to base + 204 the search takes the first 200, so the last five
        // are left out. They are listed in reverse, which puts base + 199 in row 0.
        QCOMPARE(w.SearchAlarmLog(), 200);
        QCOMPARE(w.m_tableAlarm->rowCount(), 200);
        QCOMPARE(w.m_tableAlarm->item(0, 0)->text(),
                 QDateTime::fromSecsSinceEpoch(base + 199).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        QCOMPARE(w.m_tableAlarm->item(0, 0)->foreground().color(), QColor(Qt::red));
        // A row from the log has no notice behind it, so it carries no id, and a click on it has
        // nothing to mark as seen.
        QVERIFY(!w.m_tableAlarm->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).isValid());
        QCOMPARE(w.m_tableAlarm->item(0, 1)->text(), T("Alarm.Device") + QStringLiteral("[Hall recorder].") +
                                                         T("Alarm.Channel") + QStringLiteral("[2].") +
                                                         T("Alarm.Motion"));
        QVERIFY(m_questions->asked.isEmpty());
    }

    void typesWithoutChannelSearchEveryChannel()
    {
        CAlarmNoticeWidget w;
        const qint64 base = QDateTime(QDate(2026, 2, 2), QTime(0, 0, 0)).toSecsSinceEpoch();
        QVERIFY(Db()->InsertAlarm(AlarmLogRow{5, 0, 4, base}));
        QVERIFY(Db()->InsertAlarm(AlarmLogRow{5, 3, 4, base + 1}));
        w.slot_ChangeBtnSelect(5);
        SelectDevice(w, 5);
        w.m_cmbAlarmType->setCurrentIndex(4);
        QVERIFY(!w.m_cmbChannel->isEnabled());
        // The box can still be set by code while it is disabled. The rows lie on channels 0 and 3,
        // so a search that used the chosen channel 1 would find none instead of two.
        w.m_cmbChannel->setCurrentIndex(1);
        SetRange(w, base, base + 10);
        QCOMPARE(w.SearchAlarmLog(), 2);
        QCOMPARE(w.m_tableAlarm->item(0, 1)->text(),
                 T("Alarm.Device") + QStringLiteral("[Hall recorder].") + T("Alarm.DiskFul"));
    }

    // The dialog opens ready to search: the default type (alarm input) with the store's devices
    // listed, the first of them chosen, and its alarm inputs as the channels.
    void searchRunsWithWhatTheDialogOpensWith()
    {
        // The dialog has to list the devices in the order of these ids, and the first one decides
        // the expected channel count. GetDevice hands out a held device, so it is released as soon
        // as the count is read.
        const QList<qint32> ids = CDataCenter::GetInstance()->DeviceIds();
        QVERIFY(!ids.isEmpty());
        DEVICE_INFO* first = CDataCenter::GetInstance()->GetDevice(ids.first());
        QVERIFY(first);
        const int inputs = first->AlarmChannel;
        first->Release();
        // Without an input the channel box would be empty and the search could not be run as the
        // dialog opens.
        QVERIFY(inputs > 0);
        CAlarmNoticeWidget w;
        // An alarm in the middle of the day the dialog opens with: the day is taken as it opens, so
        // the search finds it also when the test runs over midnight.
        const qint64 noon = QDateTime(w.m_timeBeg->date(), QTime(12, 0)).toSecsSinceEpoch();
        QVERIFY(Db()->InsertAlarm(AlarmLogRow{ids.first(), 0, 0, noon}));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Two buttons with similar names: m_btnSearch opens the search panel, m_btSearch below
        // runs the search.
        w.m_btnSearch->click();
        QCOMPARE(w.m_cmbDevice->count(), ids.size());
        for (int i = 0; i < ids.size(); ++i)
        {
            QCOMPARE(w.m_cmbDevice->itemData(i).toInt(), ids[i]);
        }
        QCOMPARE(w.m_cmbDevice->currentIndex(), 0);
        QCOMPARE(w.m_cmbAlarmType->currentData().toInt(), 0);
        QCOMPARE(w.m_cmbChannel->count(), inputs);
        QCOMPARE(w.m_cmbChannel->currentIndex(), 0);
        w.m_btSearch->click();
        QCOMPARE(m_questions->asked, QStringList());
        // Other tests log notices with the current time, so more rows than the one inserted here
        // may be found.
        QVERIFY(w.m_tableAlarm->rowCount() >= 1);
        // Clears the alarm log of this device, rows of earlier tests included. Tests that follow
        // have to insert what they look for.
        QVERIFY(Db()->DeleteDeviceAlarms(ids.first()));
    }

    // The rows also fix the order of the checks. "No device" has an empty range as well, yet the
    // device message comes, so the device is checked before the time. The operator search has no
    // device either and gets the time message, so it doesn't ask for one.
    void searchChecksComeBeforeTheQuery_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("device");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        QTest::newRow("no device") << 0 << false << 0 << QStringLiteral("Tip.Please select one device!");
        QTest::newRow("alarm, start equals end")
            << 0 << true << 0 << QStringLiteral("Tip.Please make sure the search time is right!");
        QTest::newRow("operator, start equals end")
            << 1 << false << 0 << QStringLiteral("Tip.Please make sure the search time is right!");
        QTest::newRow("nothing found") << 0 << true << 60 << QStringLiteral("Tip.No log info!");
    }
    void searchChecksComeBeforeTheQuery()
    {
        QFETCH(int, kind);
        QFETCH(bool, device);
        QFETCH(int, length);
        QFETCH(QString, message);
        CAlarmNoticeWidget w;
        w.slot_ChangeBtnSelect(5);
        w.slot_btnSearchInfo(kind);
        if (device)
        {
            SelectDevice(w, 7);
        }
        else
        {
            w.m_cmbDevice->clear(); // an empty device list
        }
        // A day long before those the other tests log on, so a range of 60 seconds passes the
        // checks and still finds nothing.
        const qint64 start = QDateTime(QDate(2001, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
        SetRange(w, start, start + length);
        w.slot_btnSearchClicked();
        // Comparing the whole list proves that a failed check ends the search: a second message,
        // such as the one for an empty result, would fail here.
        QCOMPARE(m_questions->asked, QStringList{message});
        QCOMPARE(w.m_tableAlarm->rowCount(), 0);
    }

    void operatorSearchListsLinesOfTheRange()
    {
        CAlarmNoticeWidget w;
        const qint64 base = QDateTime(QDate(2026, 2, 3), QTime(0, 0, 0)).toSecsSinceEpoch();
        QVERIFY(Db()->InsertOperation(base, QByteArray("first")));
        QVERIFY(Db()->InsertOperation(base + 5, QByteArray("second")));
        // Lies exactly on the end of the range set below. The expected two rows show that the
        // start belongs to the range and the end does not.
        QVERIFY(Db()->InsertOperation(base + 10, QByteArray("outside")));
        w.slot_ChangeBtnSelect(5);
        w.slot_btnSearchInfo(1);
        QVERIFY(!w.m_cmbDevice->isEnabled());
        // The dialog is not shown in this test, so isVisible would be false for its children in
        // either case. isHidden tells whether the widget itself was hidden.
        QVERIFY(w.m_cmbAlarmType->isHidden());
        QVERIFY(w.m_cmbChannel->isHidden());
        QVERIFY(w.widget_3->isHidden());
        SetRange(w, base, base + 10);
        QCOMPARE(w.SearchOperatorLog(), 2);
        QCOMPARE(w.m_tableAlarm->item(0, 1)->text(), QStringLiteral("second"));
        QCOMPARE(w.m_tableAlarm->item(1, 1)->text(), QStringLiteral("first"));
    }

    void channelListFollowsTheAlarmType()
    {
        CAlarmNoticeWidget w;
        w.slot_ChangeBtnSelect(5);
        SelectDevice(w, 5); // 4 channels, 2 alarm inputs; type 0 decides at first
        QCOMPARE(w.m_cmbChannel->count(), 2);
        w.m_cmbAlarmType->setCurrentIndex(1);
        QCOMPARE(w.m_cmbChannel->count(), 4);
        w.m_cmbChannel->setCurrentIndex(3);
        w.m_cmbAlarmType->setCurrentIndex(2); // between two non-zero codes: no refill
        // Channel 3 still being chosen proves that the list was not filled again, which would have
        // reset the choice.
        QCOMPARE(w.m_cmbChannel->currentIndex(), 3);
        w.m_cmbAlarmType->setCurrentIndex(5);
        QVERIFY(!w.m_cmbChannel->isEnabled());
        w.m_cmbAlarmType->setCurrentIndex(0);
        QVERIFY(w.m_cmbChannel->isEnabled());
        // Back at type 0 the list is filled with the two alarm inputs again, so the earlier choice
        // of index 3 no longer exists.
        QCOMPARE(w.m_cmbChannel->count(), 2);
        QCOMPARE(w.m_cmbChannel->itemText(1), QStringLiteral("2"));
        // The text counts from 1 for the operator, the data from 0 as the log stores it; the
        // searches need the data.
        QCOMPARE(w.m_cmbChannel->itemData(1).toInt(), 1);
    }

    void deviceListFollowsTheStore()
    {
        CAlarmNoticeWidget w;
        QCOMPARE(w.m_cmbDevice->count(), 4);
        QCOMPARE(w.m_cmbDevice->itemText(w.FindDeviceItem(7)), QStringLiteral("10.0.0.7"));
        w.slot_addDevice(5); // already there
        // The store has no device 99, so there is nothing to list and the count stays at four.
        w.slot_addDevice(99);
        QCOMPARE(w.m_cmbDevice->count(), 4);
        const qint64 base = QDateTime(QDate(2026, 2, 4), QTime(0, 0, 0)).toSecsSinceEpoch();
        QVERIFY(Db()->InsertAlarm(AlarmLogRow{42, 0, 1, base}));
        // The log rows are removed by device id and not through the list, so a device missing from
        // the list leaves none behind.
        w.slot_delDevice(42, 0); // not in the list: its rows go all the same
        AlarmLogQuery q;
        q.device = 42;
        q.alarmType = 1;
        q.start = base;
        q.end = base + 1;
        q.limit = 5;
        std::vector<AlarmLogRow> rows;
        QCOMPARE(Db()->QueryAlarms(q, rows), 0);
        w.slot_delDevice(9, 2);
        // The answer for a device that is not listed, and the same value a combo box uses for no
        // choice.
        QCOMPARE(w.FindDeviceItem(9), -1);
    }

    // The device list finds a device's row through its index: after each change of the site the
    // index gives the row a walk of the list gives, for every stored device and for those gone.
    void deviceIndexFollowsEveryChange_data() { StoreEdits::AddStepRows(); }

    void deviceIndexFollowsEveryChange()
    {
        QFETCH(int, step);
        // The steps edit the store, so each runs on a store of its own and the shared one keeps
        // its four devices for the other tests.
        QTemporaryDir dir;
        QVERIFY(AlarmTest::LoadStore(dir));
        auto w = std::make_unique<CAlarmNoticeWidget>();
        // The first listed device: a change of it moves every later row.
        QList<qint32> ids{5, 4242};
        // The store is changed first and the dialog told afterwards, since its slots read the
        // device from the store.
        switch (StoreEdits::Step(step))
        {
        case StoreEdits::AddDevice:
        {
            const qint32 id = StoreEdits::Add(2, "10.0.0.50");
            QVERIFY(id > 0);
            w->slot_addDevice(id);
            ids << id;
            break;
        }
        case StoreEdits::DeleteDevice:
            QVERIFY(StoreEdits::Remove(5));
            w->slot_delDevice(5, 2);
            QCOMPARE(w->m_cmbDevice->count(), 3);
            break;
        case StoreEdits::RenameDevice:
            QVERIFY(StoreEdits::Rename(5, "Renamed recorder"));
            w->slot_UpDateDevice(5);
            QCOMPARE(w->m_cmbDevice->itemText(w->FindDeviceItem(5)), QStringLiteral("Renamed recorder"));
            break;
        case StoreEdits::MoveDevice:
            QVERIFY(StoreEdits::Move(5, 0));
            w->slot_UpDateDevice(5);
            break;
        // No slot is called here: an entry in a video group leaves the device list as it is, and
        // the index must still be right.
        case StoreEdits::VideoGroupEntry:
            QVERIFY(StoreEdits::AddVideoEntry(5, 1));
            break;
        case StoreEdits::Rebuild:
            QVERIFY(StoreEdits::Relogin(dir.path()));
            // The login loads the store anew, so the dialog is built again from it, index
            // included.
            w = std::make_unique<CAlarmNoticeWidget>();
            break;
        }
        // A device added after the change lands behind the rows the change left.
        const qint32 later = StoreEdits::Add(2, "10.0.0.51");
        QVERIFY(later > 0);
        w->slot_addDevice(later);
        ids << later << CDataCenter::GetInstance()->DeviceIds();
        for (qint32 id : std::as_const(ids))
        {
            // findData walks the list and serves as the reference. It gives -1 for ids that are
            // gone or were not there, such as 4242 or the deleted 5, and the index has to agree on
            // those too.
            QCOMPARE(w->FindDeviceItem(id), w->m_cmbDevice->findData(id));
        }
        for (int row = 0; row < w->m_cmbDevice->count(); ++row)
        {
            // The other direction: each row's id must lead back to that same row. After a delete
            // of the first device, an index whose rows had not moved up by one would fail here.
            QCOMPARE(w->FindDeviceItem(w->m_cmbDevice->itemData(row).toInt()), row);
        }
        // The dialog goes before the login replaces the store it was built on. Logging in to m_dir
        // again is needed for the tests after this one, as this test's directory is deleted on
        // return.
        w.reset();
        QVERIFY(AlarmTest::Login(m_dir));
    }

    void administratorSearchesEveryUsersLogs()
    {
        CAlarmNoticeWidget w;
        QVERIFY(!w.m_cmbUser->isHidden());
        QStringList users;
        for (int i = 0; i < w.m_cmbUser->count(); ++i)
        {
            users << w.m_cmbUser->itemText(i);
        }
        // The extra parentheses keep the commas of the list from being read as separate macro
        // arguments.
        QCOMPARE(users,
                 (QStringList{QStringLiteral("admin"), QStringLiteral("bob"), QStringLiteral("carol")}));
    }

    void otherUsersSearchOnlyTheirOwnLogs()
    {
        QTemporaryDir dir;
        // Logs in as a user other than the administrator, on a separate store. The dialog then
        // offers no choice of user: the box is hidden and also empty, so no other name can be
        // taken from it.
        QVERIFY(AlarmTest::LoadStore(dir, QStringLiteral("bob")));
        {
            CAlarmNoticeWidget w;
            QVERIFY(w.m_cmbUser->isHidden());
            QCOMPARE(w.m_cmbUser->count(), 0);
        }
        // Runs after the inner scope has destroyed the dialog, and brings back the shared store
        // and its user.
        QVERIFY(AlarmTest::Login(m_dir));
    }
};

// Makes the application object the widgets need and runs the private slots in the order they are
// declared, with init and cleanup around each test row.
QTEST_MAIN(tst_CAlarmNoticeWidget)
#include "tst_CAlarmNoticeWidget.moc"
