// The playback window: answers and events arrive on another thread and reach the result frame,
// the day time bar, the panes and the message boxes on the GUI thread; the search goes on channel
// after channel; page buttons and pane stops.
#include "PlaybackTestEnv.h"

#include "media/MediaFileNames.h"
#include "panegrid/CTessel.h"
#include "tests/common/ScopedVariable.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CDownloadList.h"
#include "ui/playback/CLocalRecordSearchWidget.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/playback/CSearchResultFrame.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"
#include "widgets/CTopMoveWiget.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextCharFormat>
#include <QThread>
#include <QTimeEdit>
#include <QTreeWidget>

#include <functional>

#include <unistd.h>

using namespace PlaybackTest;

namespace
{
// Runs `work` on a thread of its own, as the main window's message thread would.
void FromOtherThread(const std::function<void()>& work)
{
    QThread* thread = QThread::create(work);
    thread->start();
    thread->wait(5000);
    delete thread;
}

const QDate kDay = QDate::currentDate();
} // namespace

class PlayBackDlgTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Catcher> m_catch;
    std::unique_ptr<CPlayBackDlg> m_dlg;

    CDevRecordSearchWidget* Panel() { return m_dlg->DeviceRecordPanel(); }
    QTableWidget* Rows() { return m_dlg->ResultFrame()->m_tableWidget; }
    void Check(long devId, int channel)
    {
        Panel()->CheckBoxOf(Panel()->ChannelItem(devId, channel))->click();
    }
    // Searches the checked channels of today and gives the posted queries.
    QList<AppMessage> Search()
    {
        Panel()->m_calendar->setSelectedDate(kDay);
        Panel()->m_timeBeg->setTime(QTime(0, 0));
        Panel()->m_timeEnd->setTime(QTime(23, 59, 59));
        Panel()->m_btnSearch->click();
        return m_catch->Of(MSG_QUERY_RECORD);
    }
    // The plugin's answer as the playback module stores it, then the answer on the message thread.
    void Answer(const AppMessage& query, int result, const QVector<Record_File_Info>& files)
    {
        if (result == 0)
        {
            CPlaybackRegistry::GetInstance()->SetTask(query.nParam1, Result(files));
        }
        CPlayBackDlg* dlg = m_dlg.get();
        FromOtherThread([dlg, query, result]
                        { dlg->OnWorkerResponse(query, PlaybackTest::Answer(query, result)); });
    }
    quint32 Cell(const QTime& t) { return m_dlg->TimeBar()[size_t(QTime(0, 0).secsTo(t))]; }
    // A picture of device 5 found in a search, to be fetched for viewing in pane 0.
    static Series_Play_Info_t DevicePicture()
    {
        Series_Play_Info_t series;
        series.deviceId = 5;
        series.paneIndex = 0;
        series.secondFlag = true;
        series.files = {File(5, 0, QDateTime(kDay, QTime(9, 0)), 1, 1, true)};
        return series;
    }
    // A file playback of two files started in pane 0 through the handle.
    int StartTwoFiles()
    {
        Series_Play_Info_t series;
        series.deviceId = 5;
        series.channel = 0;
        series.paneIndex = 0;
        series.files = {File(5, 0, QDateTime(kDay, QTime(9, 0)), 5, 1),
                        File(5, 0, QDateTime(kDay, QTime(9, 10)), 5, 1)};
        m_dlg->slot_StartFilePlayback(series);
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        return context->PlaybackPane(0)->nPlayID;
    }

private slots:
    void initTestCase() { QVERIFY(LoadStore(m_dir)); }
    void init()
    {
        ResetPanes();
        m_catch = std::make_unique<Catcher>();
        m_dlg = std::make_unique<CPlayBackDlg>(nullptr);
        for (long id : {5L, 6L})
        {
            m_dlg->slot_InsertDev(id, 0);
        }
    }
    void cleanup()
    {
        m_dlg.reset();
        m_catch.reset();
        ResetPanes();
    }

    // A device moved to another group moves in both trees, and the group it left empty goes.
    void movedDeviceMovesInBothTrees()
    {
        m_dlg->ToolBox()->setCurrentItem(1);
        m_dlg->show();
        CLocalRecordSearchWidget* local = m_dlg->LocalRecordPanel();
        QVERIFY(local->FindDeviceItem(6, 4));
        EditDevice(6, [](DEVICE_INFO& d) { d.OrgID = 11; });
        auto back = qScopeGuard([] { EditDevice(6, [](DEVICE_INFO& d) { d.OrgID = 4; }); });
        m_dlg->slot_UpDateDevice(6);
        QVERIFY(Panel()->FindDeviceItem(6, 11));
        QVERIFY(local->FindDeviceItem(6, 11));
        QVERIFY(!Panel()->Items().Group(4));
        QVERIFY(!local->Items().Group(4));
    }

    // The first channel's files fill the table and the day bar in the colours of their types; the
    // further channels are asked one after another, and a later empty answer changes nothing.
    void answersFromTheMessageThreadDriveTheSearch()
    {
        Check(5, 0);
        Check(5, 1);
        Check(5, 2);
        QSignalSpy enabled(Panel(), &CDevRecordSearchWidget::sig_EnableSearch);
        auto queries = Search();
        QCOMPARE(queries.size(), 1);
        Answer(queries[0], 0,
               {File(5, 0, QDateTime(kDay, QTime(8, 0)), 60, 1),
                File(5, 0, QDateTime(kDay, QTime(9, 0)), 30, 4),
                File(5, 0, QDateTime(kDay, QTime(10, 0)), 30, 2)});
        QTRY_COMPARE(Rows()->rowCount(), 3);
        QCOMPARE(Cell(QTime(8, 0, 30)), CPlaybackHandle::RecordColor(1));
        QCOMPARE(Cell(QTime(9, 0, 0)), CPlaybackHandle::RecordColor(4));
        QCOMPARE(Cell(QTime(10, 0, 29)), CPlaybackHandle::RecordColor(2));
        QCOMPARE(Cell(QTime(10, 0, 30)), CPlayBackDlg::kGreyCell);
        QCOMPARE(m_dlg->TimeBarDevice(), 5);

        queries = m_catch->Of(MSG_QUERY_RECORD);
        QCOMPARE(queries.size(), 2);
        Answer(queries[1], 0, {});
        QTRY_COMPARE(m_catch->Of(MSG_QUERY_RECORD).size(), 3);
        QCOMPARE(Rows()->rowCount(), 3);
        QVERIFY(m_catch->asked.isEmpty());
        QCOMPARE(m_dlg->TimeBarChannel(), 1);
        QCOMPARE(Cell(QTime(8, 0, 30)), CPlaybackHandle::RecordColor(1));

        Answer(m_catch->Of(MSG_QUERY_RECORD)[2], -1, {});
        QTRY_COMPARE(enabled.size(), 1);
        QCOMPARE(m_catch->asked, QStringList{QStringLiteral("Tip.Query Failed")});
        Record_Query_Cond c;
        // An empty answer keeps its condition for play by time.
        QCOMPARE(CPlaybackRegistry::GetInstance()->GetSession(queries[1].nParam1, c), 0);
        QCOMPARE(CPlaybackRegistry::GetInstance()->GetSession(m_catch->Of(MSG_QUERY_RECORD)[2].nParam1, c),
                 -1);
    }

    // A first channel without records, or whose search failed (a device whose plugin has no record
    // search refuses it), leaves no rows of the search before under its header.
    void firstAnswerWithoutRecordsClearsAndTells_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("recordings") << false << 0 << QStringLiteral("Tip.No record");
        QTest::newRow("pictures") << true << 0 << QStringLiteral("Tip.No Picture");
        QTest::newRow("refused") << false << -1 << QStringLiteral("Tip.Query Failed");
    }
    void firstAnswerWithoutRecordsClearsAndTells()
    {
        QFETCH(bool, pictures);
        QFETCH(int, result);
        QFETCH(QString, message);
        Check(6, 0);
        auto queries = Search();
        Answer(queries[0], 0, {File(6, 0, QDateTime(kDay, QTime(1, 0)), 60, 3)});
        QTRY_COMPARE(Rows()->rowCount(), 1);
        if (pictures)
        {
            Panel()->m_radioPicture->click();
        }
        queries = Search();
        Answer(queries.last(), result, {});
        QTRY_COMPARE(m_catch->asked, QStringList{message});
        QCOMPARE(Rows()->rowCount(), 0);
        QCOMPARE(Cell(QTime(1, 0, 10)), CPlayBackDlg::kGreyCell);
    }

    void staleAnswerIsDroppedAndItsDataErased()
    {
        Check(5, 0);
        const AppMessage old = Search().last();
        CPlaybackRegistry::GetInstance()->SetTask(old.nParam1,
                                                  Result({File(5, 0, QDateTime(kDay, QTime(8, 0)), 60, 1)}));
        const AppMessage current = Search().last();
        QVERIFY(current.nParam1 != old.nParam1);
        // The old query's condition went with the new search; one kept by someone still counts
        // as stale.
        Record_Query_Cond c{};
        c.deviceId = 5;
        CPlaybackRegistry::GetInstance()->SetSession(old.nParam1, c);
        QSignalSpy enabled(Panel(), &CDevRecordSearchWidget::sig_EnableSearch);
        Answer(old, 0, {File(5, 0, QDateTime(kDay, QTime(8, 0)), 60, 1)});
        QTRY_COMPARE(enabled.size(), 1);
        QCOMPARE(Rows()->rowCount(), 0);
        QCOMPARE(Cell(QTime(8, 0, 10)), CPlayBackDlg::kGreyCell);
        RZ_Record_Result_Info r;
        QCOMPARE(CPlaybackRegistry::GetInstance()->GetTask(old.nParam1, r), -1);
        QCOMPARE(CPlaybackRegistry::GetInstance()->GetSession(old.nParam1, c), -1);
        QCOMPARE(m_catch->Of(MSG_QUERY_RECORD).size(), 2); // a stale answer asks for no next channel
    }

    void timeLineStaysWhileAnotherChannelPlaysByTime()
    {
        CAppContext* context = CAppContext::GetInstance();
        {
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* pane = context->PlaybackPane(0);
            pane->nPlayType = 2;
            pane->bTimeBar = true;
            pane->nDevID = 6;
            pane->nChannel = 3;
        }
        Check(5, 0);
        Answer(Search().last(), 0, {File(5, 0, QDateTime(kDay, QTime(8, 0)), 60, 1)});
        QTRY_COMPARE(Rows()->rowCount(), 1);
        QCOMPARE(Cell(QTime(8, 0, 10)), CPlayBackDlg::kGreyCell);
    }

    // A picture fetched from a device goes into a folder of this run that only this user can
    // enter; a folder or link set up in advance under a foreseeable name is not used.
    void devicePicturesGoToAPrivateFolder()
    {
        QTemporaryDir tmp;
        QTemporaryDir elsewhere;
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
        const QString user = CDataCenter::GetInstance()->CurrentUserName();
        QVERIFY(QFile::link(elsewhere.path(), tmp.filePath(QStringLiteral("vistrel-pictures-") + user)));

        const Series_Play_Info_t series = DevicePicture();
        m_dlg->slot_StartFilePlayback(series);
        m_dlg->slot_StartFilePlayback(series);
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);

        const QList<AppMessage> fetches = m_catch->Of(MSG_START_PLAYBACK);
        QCOMPARE(fetches.size(), 2);
        const QString first = QString::fromUtf8(fetches[0].szText1);
        const QFileInfo folder(QFileInfo(first).absolutePath());
        QCOMPARE(QFileInfo(QString::fromUtf8(fetches[1].szText1)).absolutePath(), folder.filePath());
        QVERIFY2(folder.isDir() && !folder.isSymLink(), qPrintable(first));
        QCOMPARE(folder.canonicalFilePath(), folder.absoluteFilePath());
        QCOMPARE(folder.ownerId(), uint(geteuid()));
        QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // A TMPDIR that names no folder this user may write in, or a relative one, which Qt takes in the
    // current folder (the program's): the picture is not fetched, nothing is made anywhere, and the
    // operator is told why.
    void devicePicturesNeedAUsableTemporaryFolder_data()
    {
        QTest::addColumn<QString>("tmpdir"); // in the current folder when relative
        QTest::addColumn<bool>("absolute");  // TMPDIR is the current folder's path joined to it
        QTest::newRow("relative, a folder") << QStringLiteral("tmp") << false;
        QTest::newRow("relative, nothing") << QStringLiteral("missing") << false;
        QTest::newRow("absolute, nothing") << QStringLiteral("missing") << true;
        QTest::newRow("absolute, a file") << QStringLiteral("file") << true;
        QTest::newRow("absolute, a folder that cannot be written") << QStringLiteral("locked") << true;
    }
    void devicePicturesNeedAUsableTemporaryFolder()
    {
        QFETCH(QString, tmpdir);
        QFETCH(bool, absolute);
        if (tmpdir == QLatin1String("locked") && geteuid() == 0)
            QSKIP("root writes in any folder");
        QTemporaryDir current;
        QVERIFY(QDir(current.path()).mkdir(QStringLiteral("tmp")));
        QVERIFY(QDir(current.path()).mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(current.filePath(QStringLiteral("locked")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile file(current.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QStringList before = QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QString oldCurrent = QDir::currentPath();
        QDir::setCurrent(current.path());
        {
            ScopedVariable variable("TMPDIR",
                                    QFile::encodeName(absolute ? current.filePath(tmpdir) : tmpdir));
            m_dlg->slot_StartFilePlayback(DevicePicture());
        }
        QDir::setCurrent(oldCurrent);

        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 0);
        QCOMPARE(m_catch->asked, QStringList{QStringLiteral("Tip.The picture has no folder to go to!")});
        QCOMPARE(QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(QDir(current.filePath(QStringLiteral("tmp"))).isEmpty());
    }

    // Play on a picture of this client's own opens it with the desktop's viewer; when no program
    // shows it, or there is no picture, the operator is told so with its path.
    void pictureThatNothingShowsIsToldWithItsPath_data()
    {
        QTest::addColumn<bool>("stored");  // the picture is on the disk
        QTest::addColumn<bool>("viewer");  // the desktop has a program that shows it
        QTest::addColumn<QString>("told"); // the box's key; none when the picture shows
        QTest::newRow("shown") << true << true << QString();
        QTest::newRow("no viewer") << true << false
                                   << QStringLiteral("Tip.No program here shows the picture!");
        QTest::newRow("no picture") << false << true << QStringLiteral("Tip.The picture was not fetched!");
    }
    void pictureThatNothingShowsIsToldWithItsPath()
    {
        QFETCH(bool, stored);
        QFETCH(bool, viewer);
        QFETCH(QString, told);
        QTemporaryDir pictures;
        const QString path = pictures.filePath(QStringLiteral("Door_1_0CapTime_20240301_080509.jpg"));
        if (stored)
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("\xff\xd8\xff\xd9", 4) == 4);
        }
        // Texts that show where their argument goes.
        QVERIFY(QDir(pictures.path()).mkpath(QStringLiteral("lang/bin")) &&
                QDir(pictures.path()).mkpath(QStringLiteral("lang/Language")));
        QFile language(pictures.filePath(QStringLiteral("lang/Language/English.ini")));
        QVERIFY(language.open(QIODevice::WriteOnly));
        language.write("[Info]\nLanguage=English\nAuthor=test\n[String]\n"
                       "Tip.No program here shows the picture!=nothing shows %1\n"
                       "Tip.The picture was not fetched!=no picture at %1\n");
        language.close();
        QFile settings(pictures.filePath(QStringLiteral("lang/Config.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write("[Basic]\nLanguage=English\n") > 0);
        settings.close();
        CInitLanguage::ReleaseInstance();
        const auto untranslated = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });
        CInitLanguage::GetInstance()->Init(pictures.filePath(QStringLiteral("lang/bin")));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(settings.fileName()));

        QStringList opened;
        UiSeams::SetOpenHook([&opened, viewer](const QUrl& url)
                             { return (opened << url.toLocalFile(), viewer); });
        QList<UiSeams::Question> asked;
        UiSeams::SetAskHook([&asked](const UiSeams::Question& q) { return (asked << q, 1); });
        Series_Play_Info_t series;
        series.deviceId = 5;
        series.secondFlag = true;
        series.files = {File(5, 0, QDateTime(kDay, QTime(9, 0)), 1, 1, true)};
        series.files[0].local = 1;
        QVERIFY(CopyPathBuffer(path, series.files[0].fileName, sizeof series.files[0].fileName));
        m_dlg->slot_StartFilePlayback(series);

        QCOMPARE(opened, stored ? QStringList{path} : QStringList());
        QCOMPARE(asked.size(), told.isEmpty() ? 0 : 1);
        if (!told.isEmpty())
        {
            QCOMPARE(asked[0].textKey, told);
            QCOMPARE(asked[0].text, Tr(told).arg(path));
            QVERIFY2(asked[0].text.endsWith(QLatin1Char(' ') + path), qPrintable(asked[0].text));
        }
        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 0); // nothing to fetch: it is the client's own
    }

    // Play in the result frame starts the series in the active pane; the progress of the file
    // moves the slider of the active pane only, not within two seconds of a seek, and the end of
    // the first file goes on with the second.
    void fileProgressAndTheNextFile()
    {
        const int playId = StartTwoFiles();
        QVERIFY(playId > 0);
        QCOMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 1);
        CPlayBackDlg* dlg = m_dlg.get();
        const auto answerStart = [this, dlg]
        {
            const AppMessage start = m_catch->Of(MSG_START_PLAYBACK).last();
            FromOtherThread([dlg, start] { dlg->OnWorkerResponse(start, PlaybackTest::Answer(start, 0)); });
        };
        answerStart();
        QSignalSpy pose(m_dlg.get(), &CPlayBackDlg::sig_wndPose);
        FromOtherThread([dlg, playId] { dlg->OnWorkerEvent(Event(3, 0, playId, 500)); });
        QTRY_COMPARE(pose.size(), 1);
        QCOMPARE(pose[0][1].toULongLong(), 500ull);
        QCOMPARE(pose[0][2].toBool(), false);

        const QDateTime now = QDateTime::currentDateTime();
        UiSeams::SetClockHook([now] { return now; });
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            context->PlaybackPane(0)->nSeekTime = qint32(now.toSecsSinceEpoch() - 1);
        }
        FromOtherThread([dlg, playId] { dlg->OnWorkerEvent(Event(3, 0, playId, 600)); });
        FromOtherThread([dlg, playId] { dlg->OnWorkerEvent(Event(3, 0, playId, 10000)); });
        QTRY_COMPARE(m_catch->Of(MSG_START_PLAYBACK).size(), 2);
        QCOMPARE(pose.size(), 1); // no slider move within two seconds of a seek
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).last().nDeviceId, 0); // not the last file
        Series_Play_Info_t series;
        QVERIFY(CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(playId, series));
        QCOMPARE(series.fileIndex, 1);

        // The first file's second end report, before the next start is answered, changes nothing.
        FromOtherThread([dlg, playId] { dlg->OnWorkerEvent(Event(3, 0, playId, 10000)); });
        answerStart();
        QTRY_VERIFY(CAppContext::GetInstance()->PlaybackPane(0)->bStarted);
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), 1);
        FromOtherThread([dlg, playId] { dlg->OnWorkerEvent(Event(3, 0, playId, 10000)); });
        QTRY_COMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), 2);
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).last().nDeviceId, 1); // the last file ends the series
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        QCOMPARE(context->PlaybackPane(0)->nPlayType, 0);
    }

    void progressOfAnotherPaneMovesNothing()
    {
        const int playId = StartTwoFiles();
        m_dlg->slot_onActiveWnd(3);
        QSignalSpy pose(m_dlg.get(), &CPlayBackDlg::sig_wndPose);
        m_dlg->OnWorkerEvent(Event(3, 0, playId, 500));
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(pose.size(), 0);
    }

    void timePlaybackEndsAtOrPastItsEnd_data()
    {
        QTest::addColumn<int>("past");
        QTest::addColumn<bool>("stops");
        QTest::newRow("before the end") << -1 << false;
        QTest::newRow("at the end") << 0 << true;
        QTest::newRow("past the end") << 3 << true;
    }
    void timePlaybackEndsAtOrPastItsEnd()
    {
        QFETCH(int, past);
        QFETCH(bool, stops);
        NetPlayInfo info;
        info.deviceId = 5;
        info.paneIndex = 0;
        info.rangeStart = qint32(QDateTime(kDay, QTime(0, 0)).toSecsSinceEpoch());
        info.playStart = info.rangeStart + 3600;
        info.rangeEnd = info.rangeStart + 7200;
        const int playId = CPlaybackHandle::GetInstance()->StartPlaybackByTime(info, 0);
        CPlayBackDlg* dlg = m_dlg.get();
        const int value = info.rangeEnd + past;
        FromOtherThread([dlg, playId, value] { dlg->OnWorkerEvent(Event(3, 1, playId, value)); });
        // A marker event behind it tells when the first has been handled.
        FromOtherThread([dlg] { dlg->ShowWndMessage(8, QString()); });
        QSignalSpy marker(m_dlg.get(), &CPlayBackDlg::sig_SetWndMessage);
        QTRY_COMPARE(marker.size(), 1);
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), stops ? 1 : 0);
        CPlaybackHandle::GetInstance()->StopAllPane();
    }

    void decodePasswordMessageOnlyForABusyPane()
    {
        QSignalSpy message(m_dlg.get(), &CPlayBackDlg::sig_SetWndMessage);
        CPlayBackDlg* dlg = m_dlg.get();
        FromOtherThread([dlg] { dlg->ShowWndMessage(2, QStringLiteral("password")); });
        QTRY_COMPARE(message.size(), 1);
        QCOMPARE(message[0][1].toString(), QString());
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            context->PlaybackPane(2)->nPlayType = 2;
        }
        FromOtherThread([dlg] { dlg->ShowWndMessage(2, QStringLiteral("password")); });
        QTRY_COMPARE(message.size(), 2);
        QCOMPARE(message[1][0].toInt(), 2);
        QCOMPARE(message[1][1].toString(), QStringLiteral("password"));
    }

    void seekAnswerReturnsThePaneToNormalPlay()
    {
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* pane = context->PlaybackPane(4);
            pane->nPlayType = 2;
            pane->nSpeed = 4096;
            pane->nPlayStatus = 2;
            pane->bPosPending = true;
        }
        AppMessage seek;
        seek.nCode = MSG_SEEK_PLAYBACK;
        seek.nParam8 = 4;
        seek.nParam4 = -1;
        QSignalSpy speed(m_dlg.get(), &CPlayBackDlg::sig_SetSpeedInfo);
        QSignalSpy button(m_dlg.get(), &CPlayBackDlg::sig_SetWndBtnStatus);
        CPlayBackDlg* dlg = m_dlg.get();
        FromOtherThread([dlg, seek] { dlg->OnWorkerResponse(seek, PlaybackTest::Answer(seek, 0)); });
        QTRY_COMPARE(speed.size(), 1);
        QCOMPARE(speed[0][1].toInt(), 1024);
        QCOMPARE(button.size(), 1);
        QCOMPARE(button[0][2].toInt(), 0);
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* pane = context->PlaybackPane(4);
        QCOMPARE(pane->nSpeed, 1024);
        QCOMPARE(pane->nPlayStatus, 1);
        QVERIFY(!pane->bPosPending);
    }

    void stopButtonStopsThePane()
    {
        StartTwoFiles();
        QSignalSpy reset(m_dlg.get(), &CPlayBackDlg::sig_ResetWndBtnStatus);
        m_dlg->slot_BtnClicked(0, BTN_STOP);
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), 1);
        QCOMPARE(reset.size(), 1);
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        QCOMPARE(context->PlaybackPane(0)->nPlayType, 0);
    }

    void pageButtons_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("own page") << 1;
        QTest::newRow("devices") << 3;
    }
    void pageButtons()
    {
        QFETCH(int, id);
        m_dlg->ShowAt(QRect(10, 10, 1046, 772), false);
        StartTwoFiles();
        QSignalSpy page(m_dlg.get(), &CPlayBackDlg::sig_changeMainPage);
        m_dlg->slot_btnClicked(id);
        const bool own = id == 1;
        QCOMPARE(m_dlg->isVisible(), own);
        QCOMPARE(page.size(), own ? 0 : 1);
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), own ? 0 : 1);
        QVERIFY(m_dlg->tabpage_PlayBack->isChecked());
    }

    // The window is a frameless window of its own, laid exactly over the area it is given, with its
    // title bar and the maximise button in the state the main window passes on.
    void showAtLaysTheWindowOverTheArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << QRect(20, 30, 1046, 772) << false;
        QTest::newRow("maximised") << QRect(0, 0, 1280, 960) << true;
    }
    void showAtLaysTheWindowOverTheArea()
    {
        QFETCH(QRect, area);
        QFETCH(bool, maximised);
        QVERIFY(m_dlg->isWindow());
        QVERIFY(m_dlg->windowFlags().testFlag(Qt::FramelessWindowHint));
        m_dlg->ShowAt(area, false);
        m_dlg->SetMaxBtnChecked(maximised);
        QVERIFY(m_dlg->isVisible());
        QCOMPARE(m_dlg->geometry(), area);
        for (QWidget* w : std::initializer_list<QWidget*>{m_dlg->topWiget, m_dlg->TextLogoWidget, m_dlg->left,
                                                          m_dlg->Minibtn, m_dlg->maxBtn, m_dlg->closeBtn})
        {
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        }
        QCOMPARE(m_dlg->maxBtn->isChecked(), maximised);
        QCOMPARE(m_dlg->maxBtn->pictureIndex(), maximised ? 4 : 0);
        QVERIFY(!m_dlg->tabpage_fullScreen->isChecked());
    }

    // The system buttons sit inside the title bar, at its right end, where the operator sees them.
    void systemButtonsSitAtTheRightOfTheTitleBar()
    {
        m_dlg->ShowAt(QRect(0, 0, 1046, 772), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_dlg->sysButton->geometry().right(), m_dlg->m_topWidget->width() - 2,
                                  5000);
        const QRect bar = m_dlg->m_topWidget->rect();
        for (QWidget* b : std::initializer_list<QWidget*>{m_dlg->Minibtn, m_dlg->maxBtn, m_dlg->closeBtn})
        {
            const QRect inBar(b->mapTo(m_dlg->m_topWidget, QPoint(0, 0)), b->size());
            QVERIFY2(!inBar.isEmpty() && bar.contains(inBar), qPrintable(b->objectName()));
        }
    }

    // Maximise takes the screen's free area and a second click gives the area back; minimise
    // minimises the window; close stops the panes and hides it.
    void systemButtonsActOnTheWindow()
    {
        const QRect area(20, 30, 1046, 772);
        m_dlg->ShowAt(area, false);
        m_dlg->maxBtn->click();
        QCOMPARE(m_dlg->geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        m_dlg->maxBtn->click();
        QCOMPARE(m_dlg->geometry(), area);
        m_dlg->Minibtn->click();
        QVERIFY(m_dlg->isMinimized());
        m_dlg->ShowAt(area, false);
        StartTwoFiles();
        m_dlg->closeBtn->click();
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_catch->Of(MSG_STOP_PLAYBACK).size(), 1);
    }

    // Opened again while another window is in front of it (the main window, brought forward by
    // an alarm or the window manager), the page comes back in front and takes the keyboard; also
    // after it was minimised.
    void showAtBringsTheWindowBackInFront()
    {
        const QRect area(20, 30, 1046, 772);
        m_dlg->ShowAt(area, false);
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        QWidget front;
        front.setGeometry(area);
        front.show();
        front.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&front));
        m_dlg->ShowAt(area, false);
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        m_dlg->Minibtn->click();
        front.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&front));
        m_dlg->ShowAt(area, false);
        QVERIFY(!m_dlg->isMinimized());
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    }

    // Both calendars open on today of the shared clock, with today's own cell selected in the view
    // even where the operator's language starts the week on another day than the process's locale,
    // and today's mark leaves the selection visible.
    void calendarsSelectTodayOfTheClock()
    {
        const QDate today(2026, 3, 4);
        UiSeams::SetClockHook([today] { return QDateTime(today, QTime(0, 30)); });
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // weeks begin on Monday
        m_dlg = std::make_unique<CPlayBackDlg>(nullptr);
        QLocale::setDefault(before);
        UiSeams::SetClockHook({});
        for (QCalendarWidget* calendar : {Panel()->m_calendar, m_dlg->LocalRecordPanel()->m_calendar})
        {
            QCOMPARE(calendar->selectedDate(), today);
            auto* view = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
            QVERIFY(view);
            const QModelIndexList selected = view->selectionModel()->selectedIndexes();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected[0].data().toInt(), today.day());
            QCOMPARE(calendar->dateTextFormat(today).background().style(), Qt::NoBrush);
            // A click on another day and back on today selects today again.
            calendar->setSelectedDate(today.addDays(-1));
            calendar->setSelectedDate(today);
            QCOMPARE(view->selectionModel()->selectedIndexes().value(0).data().toInt(), today.day());
        }
    }

    // The search results open over the playback window and inside it, wherever the window is.
    void searchResultsOpenInsideTheWindow_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("usual") << QRect(272, 150, 1056, 700);
        QTest::newRow("corner") << QRect(0, 0, 1046, 772);
        QTest::newRow("small") << QRect(40, 30, 800, 600);
    }
    void searchResultsOpenInsideTheWindow()
    {
        QFETCH(QRect, area);
        m_dlg->ShowAt(area, false);
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
        Panel()->m_btnSearchResult->click();
        CSearchResultFrame* frame = m_dlg->ResultFrame();
        QVERIFY(frame->isVisible());
        QCoreApplication::processEvents();
        QVERIFY2(area.contains(frame->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(frame->x())
                                                                       .arg(frame->y())
                                                                       .arg(frame->width())
                                                                       .arg(frame->height())));
        frame->hide();
    }

    // Under the application's style sheet, at the window's usual size, both calendars show every
    // week of the month whole, the last row too.
    void calendarsShowTheirLastRowWhole()
    {
        QFile file(QStringLiteral(VISTREL_SOURCE_DIR "/resources/Style.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString style = QString::fromUtf8(file.readAll());
        style.replace(QStringLiteral("../Resources"), QStringLiteral(VISTREL_SOURCE_DIR "/resources"));
        qApp->setStyleSheet(style);
        m_dlg = std::make_unique<CPlayBackDlg>(nullptr);
        m_dlg->ShowAt(QRect(0, 0, 1046, 772), false);
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
        int page = 0;
        for (QCalendarWidget* calendar : {Panel()->m_calendar, m_dlg->LocalRecordPanel()->m_calendar})
        {
            m_dlg->ToolBox()->setCurrentItem(page++);
            QCoreApplication::processEvents();
            auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
            QVERIFY(view);
            const int last = view->model()->rowCount() - 1;
            QVERIFY2(view->rowViewportPosition(last) + view->rowHeight(last) <= view->viewport()->height(),
                     qPrintable(QStringLiteral("%1 + %2 > %3")
                                    .arg(view->rowViewportPosition(last))
                                    .arg(view->rowHeight(last))
                                    .arg(view->viewport()->height())));
        }
        m_dlg.reset();
        qApp->setStyleSheet(QString());
    }

    // While a file plays, its progress bar is labelled with the times of day the file covers.
    void fileProgressBarShowsTimesOfDay()
    {
        StartTwoFiles();
        m_dlg->Grid()->SetActiveWnd(0);
        m_dlg->slot_SetWndPose(0, 500, false);
        const QStringList labels = m_dlg->Grid()->ProgressLabels();
        QCOMPARE(labels.size(), CPlayBackDlg::kProgressLabels);
        QCOMPARE(labels.first(), QStringLiteral("09:00:00"));
        QCOMPARE(labels.last(), QStringLiteral("09:00:05"));
        QCOMPARE(CPlayBackDlg::DayLabels(0, 0, 5), QStringList());
    }

    void downloadPageSwapsTheDisplay()
    {
        m_dlg->ToolBox()->setCurrentItem(2);
        QCOMPARE(m_dlg->DisplayWidget(), static_cast<QWidget*>(m_dlg->DownloadList()));
        m_dlg->ToolBox()->setCurrentItem(0);
        QCOMPARE(m_dlg->DisplayWidget(), static_cast<QWidget*>(m_dlg->Grid()));
    }
};

QTEST_MAIN(PlayBackDlgTest)
#include "tst_CPlayBackDlg.moc"
