// The search result frame: rows and their links, playing and queueing one or several rows, the
// condition shown, switching between the device and the local results, and the header sizes.
#include "PlaybackTestEnv.h"

#include "ui/playback/CDownloadList.h"
#include "ui/playback/COpratingCell.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/playback/CSearchResultFrame.h"
#include "widgets/CPictureButton.h"
#include "widgets/CSplitter.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace PlaybackTest;

namespace
{
// Exercises the search result frame inside a real CPlayBackDlg, since playing and queueing reach
// beyond the frame itself. A test normally announces a search with slot_onSearched, fills the
// table with slot_InsertRecords, and then clicks the frame's buttons or a row's links. The effects
// are read from the table, from signal spies, from the dialog's download list and from the
// messages kept by the Catcher. Dialog and catcher are new for each test, but the device store is
// loaded once, so changes to a device must be undone.
const QDateTime kAt(QDate(2024, 3, 1), QTime(8, 5, 9));

// Debug lines outside the program's own categories: no rule of the program switches them off, so
// a release build prints them on standard output.
QStringList* g_uncategorised = nullptr;
// Qt takes a plain function as message handler, with no room for a captured list; that is why the
// target is a global pointer. Lines that do not match are dropped while the handler is installed.
void CatchUncategorised(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt gives "default" as the category of a plain qDebug() call, which tells such lines from
    // those of named categories.
    if (g_uncategorised && type == QtDebugMsg && qstrcmp(context.category, "default") == 0)
        g_uncategorised->append(text);
}
} // namespace

class SearchResultFrameTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Catcher> m_catch;
    std::unique_ptr<CPlayBackDlg> m_dlg;
    // Taken from m_dlg in init and not deleted here; use it only while that dialog exists.
    CSearchResultFrame* m_frame = nullptr;

    QTableWidget* Table() { return m_frame->m_tableWidget; }
    // Column 2 holds the widget with the row's links. The result is null if the cell holds no such
    // widget.
    COpratingCell* Cell(int row) { return qobject_cast<COpratingCell*>(Table()->cellWidget(row, 2)); }
    // Sets the check state directly, without a mouse click, so a test that needs the reaction to a
    // click calls slot_onTableCellClick itself.
    void CheckRow(int row) { Table()->item(row, 0)->setCheckState(Qt::Checked); }
    // Three files of channel 0 that start ten minutes apart, at 08:05:09, 08:15:09 and 08:25:09,
    // and last 60, 30 and 10 seconds.
    RZ_Record_Result_Info ThreeOf(int devId, bool pictures = false)
    {
        return Result({File(devId, 0, kAt, 60, 1, pictures),
                       File(devId, 0, kAt.addSecs(600), 30, 2, pictures),
                       File(devId, 0, kAt.addSecs(1200), 10, 3, pictures)});
    }

private slots:
    void initTestCase() { QVERIFY(LoadStore(m_dir)); }
    void init()
    {
        m_catch = std::make_unique<Catcher>();
        m_dlg = std::make_unique<CPlayBackDlg>(nullptr);
        m_frame = m_dlg->ResultFrame();
    }
    void cleanup()
    {
        m_dlg.reset();
        m_catch.reset();
        // The store outlives the test, so the limit set on device 5 is lifted here, even after a
        // failed check.
        EditDevice(5, [](DEVICE_INFO& d) { d.LimitFlag = 0; });
    }

    // The window's title bar names it (the test reads the keys, no language file is loaded).
    void frameHasATitle() { QCOMPARE(m_frame->title(), QStringLiteral("Playback.Search Result")); }

    void deviceResultGivesNumberedRowsWithBothLinks()
    {
        m_frame->slot_onSearched(5, 2, QStringLiteral("range"), 0);
        m_frame->slot_InsertRecords(ThreeOf(5));
        QCOMPARE(Table()->rowCount(), 3);
        // Rows are numbered from one, so row 2 shows "3".
        QCOMPARE(Table()->item(2, 0)->text(), QStringLiteral("3"));
        QCOMPARE(Table()->item(0, 1)->text(), QStringLiteral("08:05:09---08:06:09(60000)"));
        for (int row = 0; row < 3; ++row)
        {
            QVERIFY(Cell(row)->DownloadButton());
        }
        // The search named channel 2, counted from zero; the label counts from one.
        QCOMPARE(m_frame->m_lbChannel->text(), QStringLiteral("Door:3"));
        QCOMPARE(m_frame->m_lbTime->text(), QStringLiteral("range"));
        m_frame->slot_InsertRecords(Result({}));
        QCOMPARE(Table()->rowCount(), 3); // an empty result leaves the rows
    }

    // The links of a row stand whole in it: their text with its underline is not cut at the
    // bottom (a "Play" that reads "Plav").
    void rowLinksAreWhole()
    {
        m_frame->slot_onSearched(5, 2, QStringLiteral("range"), 0);
        m_frame->slot_InsertRecords(ThreeOf(5));
        m_frame->show();
        // Heights are settled by the layout once the window is really shown, so measuring any
        // earlier would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        for (QToolButton* link : {Cell(0)->PlayButton(), Cell(0)->DownloadButton()})
        {
            QVERIFY2(
                link->height() >= link->sizeHint().height(),
                qPrintable(
                    QStringLiteral("%1 high, needs %2").arg(link->height()).arg(link->sizeHint().height())));
        }
    }

    void restrictedDeviceOffersOnlyPicturesForDownload_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("recordings") << false;
        QTest::newRow("pictures") << true;
    }
    void restrictedDeviceOffersOnlyPicturesForDownload()
    {
        QFETCH(bool, pictures);
        // The limit is set before the rows go in, because the links are made together with the
        // rows.
        EditDevice(5, [](DEVICE_INFO& d) { d.LimitFlag = 1; });
        m_frame->slot_InsertRecords(ThreeOf(5, pictures));
        QCOMPARE(Cell(0)->DownloadButton() != nullptr, pictures);
        // "Down Selected" follows the same rule as the rows' links.
        CheckRow(0);
        CheckRow(1);
        m_frame->m_btnDownLoad->click();
        QCOMPARE(m_catch->asked, QStringList{pictures ? QStringLiteral("Tip.Insert to the download list!")
                                                      : QStringLiteral("Tip.Please select one record!")});
        QCOMPARE(m_dlg->DownloadList()->count(), pictures ? 2 : 0);
        QCOMPARE(m_catch->informed.size(), pictures ? 1 : 0); // nothing queued is a warning
    }

    // The rows are checked in the order 2, 1, but the files must follow the table: the first is
    // row 1's, starting 60 seconds after kAt. Device 6 and channel 3 come from row 2, though the
    // series begins with a file of device 5. Once recordings play, the frame hides.
    void playSelectedSendsOneSeriesInRowOrder()
    {
        m_frame->show();
        m_frame->slot_InsertRecords(Result({File(5, 0, kAt, 60, 1), File(5, 0, kAt.addSecs(60), 60, 1),
                                            File(6, 3, kAt.addSecs(120), 60, 1)}));
        QSignalSpy play(m_frame, &CSearchResultFrame::sig_startfilePlayback);
        CheckRow(2);
        CheckRow(1);
        m_frame->m_btnPlayAll->click();
        QCOMPARE(play.size(), 1);
        const auto series = play[0][0].value<Series_Play_Info_t>();
        QCOMPARE(series.files.size(), 2);
        QCOMPARE(series.files[0].startTime, qint32(kAt.addSecs(60).toSecsSinceEpoch()));
        QCOMPARE(series.deviceId, 6);
        QCOMPARE(series.channel, 3);
        QVERIFY(!m_frame->isVisible());
    }

    // Pictures take another way than recordings: the series carries a request id above zero and
    // the picture flags, holds just the clicked row's file, and leaves the frame open.
    void playOfPicturesFetchesWithAFreshIdAndStays()
    {
        m_frame->show();
        m_frame->slot_InsertRecords(ThreeOf(5, true));
        QSignalSpy play(m_frame, &CSearchResultFrame::sig_startfilePlayback);
        Cell(1)->PlayButton()->click();
        QCOMPARE(play.size(), 1);
        const auto series = play[0][0].value<Series_Play_Info_t>();
        QVERIFY(series.requestId > 0);
        QVERIFY(series.openPicture);
        QVERIFY(series.secondFlag);
        QCOMPARE(series.files.size(), 1);
        QVERIFY(m_frame->isVisible());
    }

    // Moving the mouse over the playback window and playing a row write no debug line that a
    // release build would print.
    void mouseMovesAndPlayPrintNothing()
    {
        m_frame->show();
        m_frame->slot_InsertRecords(ThreeOf(5, true));
        QStringList lines;
        // The list is set before the handler goes in, so no line is missed in between.
        g_uncategorised = &lines;
        const QtMessageHandler previous = qInstallMessageHandler(CatchUncategorised);
        // Declared after the list, so it runs first when the test ends: the old handler is back
        // before the list it wrote to is gone.
        const auto restore = qScopeGuard(
            [previous]
            {
                qInstallMessageHandler(previous);
                g_uncategorised = nullptr;
            });
        // A drag: without a button held, moves reach the window only while it tracks the mouse.
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), m_dlg->mapToGlobal(QPointF(40, 40)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so any line printed by the move is already in the list when
        // it returns.
        QCoreApplication::sendEvent(m_dlg.get(), &move);
        Cell(0)->PlayButton()->click();
        // Joined into one string, so a failure shows the text of the offending lines and not just
        // their number.
        QCOMPARE(lines.join(QLatin1Char('|')), QString());
    }

    // Both buttons must refuse separately, which is why the same message is expected twice.
    void nothingCheckedAsksForARecord()
    {
        m_frame->slot_InsertRecords(ThreeOf(5));
        QSignalSpy play(m_frame, &CSearchResultFrame::sig_startfilePlayback);
        m_frame->m_btnPlayAll->click();
        m_frame->m_btnDownLoad->click();
        QCOMPARE(play.size(), 0);
        QCOMPARE(m_catch->asked, (QStringList{QStringLiteral("Tip.Please select one record!"),
                                              QStringLiteral("Tip.Please select one record!")}));
    }

    void downloadOfTwoRowsQueuesTwoTasksWithOneMessage()
    {
        m_frame->slot_InsertRecords(ThreeOf(5));
        CheckRow(0);
        CheckRow(1);
        m_frame->m_btnDownLoad->click();
        QCOMPARE(m_dlg->DownloadList()->count(), 2);
        const Download_Task_Info* task = m_dlg->DownloadList()->TaskOfRow(1);
        QVERIFY(task);
        QCOMPARE(task->kind, 2);
        QVERIFY(task->byFile);
        // Two checked rows become two tasks of one file, where playing them would have made a
        // single series.
        QCOMPARE(task->files.size(), 1);
        // The second task belongs to row 1, whose file starts 600 seconds after kAt.
        QCOMPARE(task->files[0].startTime, qint32(kAt.addSecs(600).toSecsSinceEpoch()));
        QCOMPARE(m_catch->asked, QStringList{QStringLiteral("Tip.Insert to the download list!")});
        // A success: told with the information icon, not the warning one.
        QCOMPARE(m_catch->informed, QStringList{QStringLiteral("Tip.Insert to the download list!")});
    }

    void selectAllAndMultiChannelChecks()
    {
        m_frame->slot_InsertRecords(ThreeOf(5));
        m_frame->m_btnSelAll->click();
        for (int row = 0; row < 3; ++row)
        {
            QCOMPARE(Table()->item(row, 0)->checkState(), Qt::Checked);
        }
        // A new search clears the "select all" button but leaves the table alone until records
        // arrive.
        m_frame->slot_onSearched(5, 0, QStringLiteral("r"), 0);
        QVERIFY(!m_frame->m_btnSelAll->isChecked());
        QCOMPARE(Table()->item(2, 0)->checkState(), Qt::Checked); // the rows keep their checks
        // Going to several channels allows one checked row, so of the three checked rows the first
        // stays and the others are cleared.
        m_frame->slot_onMultiChecked(true);
        QCOMPARE(Table()->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(Table()->item(1, 0)->checkState(), Qt::Unchecked);
        CheckRow(2);
        // With rows 0 and 2 both checked, a click on row 2 makes it the one that counts and clears
        // row 0.
        m_frame->slot_onTableCellClick(2, 0);
        QCOMPARE(Table()->item(0, 0)->checkState(), Qt::Unchecked);
    }

    // Source 0 is the device and 1 the local files. The frame keeps a condition text for both, and
    // going back to the local side also brings its row back.
    void sourceSwitchKeepsEachSidesCondition()
    {
        m_frame->slot_onSearched(5, 0, QStringLiteral("device range"), 0);
        m_frame->slot_InsertRecords(ThreeOf(5));
        RZ_Record_Result_Info local = Result({File(6, 1, kAt, 60, 3)});
        local.entries[0].local = 1;
        m_frame->slot_onSearched(6, 1, QStringLiteral("local range"), 1);
        // The frame is never shown in this test, so isVisible() would be false in any case;
        // isHidden() tells whether the button itself was hidden.
        QVERIFY(m_frame->m_btnDownLoad->isHidden());
        m_frame->slot_InsertRecords(local);
        local.entries.clear(); // the panel's buffer goes; the frame keeps its own copy
        QCOMPARE(m_frame->Source(), 1);
        QCOMPARE(Table()->rowCount(), 1);
        QVERIFY(!Cell(0)->DownloadButton());

        QSignalSpy again(m_frame, &CSearchResultFrame::sig_ShowDevQueryResult);
        // Returning to the device side empties the table and emits the signal that asks for the
        // device result again. Setting the same source a second time emits nothing.
        m_frame->SetSource(0);
        QCOMPARE(Table()->rowCount(), 0);
        QCOMPARE(m_frame->m_lbTime->text(), QStringLiteral("device range"));
        QCOMPARE(again.size(), 1);
        m_frame->SetSource(0);
        QCOMPARE(again.size(), 1);
        m_frame->SetSource(1);
        QCOMPARE(Table()->rowCount(), 1);
        // Channel 1 of device 6 is shown counted from one.
        QCOMPARE(m_frame->m_lbChannel->text(), QStringLiteral("Yard:2"));
        QCOMPARE(m_frame->EntryOfRow(0)->channel, 1);
    }

    void splitterSizesTheColumns()
    {
        QList<int> sizes{80, 300, 250};
        m_frame->resizeHeader(sizes, true);
        QCOMPARE(Table()->columnWidth(0), 80);
        // The middle column gets one pixel more than its splitter part, 301 for 300, while the
        // outer two match exactly.
        QCOMPARE(Table()->columnWidth(1), 301);
        QCOMPARE(Table()->columnWidth(2), 250);
        // The bottom part follows the scroll area less 3 pixels, but never goes under 472: an area
        // of 600 gives 597, one of 400 gives 472.
        QCOMPARE(m_frame->bottom->width(), qMax(472, m_frame->scrollArea->width() - 3));
    }
};

QTEST_MAIN(SearchResultFrameTest)
#include "tst_CSearchResultFrame.moc"
