// The message pump: answers reach their receivers only together with their saved requests,
// records keep their order, receivers run on the message thread, and what the main window does
// with a record reaches widgets on the user-interface thread.
#include "MainWindowTestUtil.h"

#include "tests/common/RestWakes.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/CUiMessagePump.h"

#include <QMutex>
#include <QThread>

namespace
{
// One call of a handler: the two records it was given and the thread it ran on.
struct Delivery
{
    AppMessage saved;
    AppMessage msg;
    // Read inside the handler, so it names the thread that delivered, not the one that posted.
    QThread* thread = nullptr;
};

// Collects deliveries from the message thread.
class Recorder
{
public:
    // The returned handler holds only a pointer to this recorder, so it must not be called once
    // the recorder is gone.
    CUiMessagePump::Handler Handler()
    {
        return [this](const AppMessage& saved, const AppMessage& msg)
        {
            // The message thread appends here while the test thread polls Count().
            QMutexLocker lock(&m_mutex);
            m_deliveries.append({saved, msg, QThread::currentThread()});
        };
    }
    // Returns a copy made under the lock, so a test can walk the list while further deliveries are
    // still appended.
    QList<Delivery> Deliveries()
    {
        QMutexLocker lock(&m_mutex);
        return m_deliveries;
    }
    // Leaves the locking to Deliveries(); taking m_mutex here as well would deadlock, as a QMutex
    // is not recursive.
    int Count() { return Deliveries().size(); }

private:
    QMutex m_mutex;
    QList<Delivery> m_deliveries;
};

// Requests and notifications leave seq at 0, since the pump numbers a request when it is posted.
// An answer must be given the nSeq of the request it belongs to.
AppMessage Record(int kind, int code, int seq = 0)
{
    AppMessage msg;
    msg.nKind = kind;
    msg.nCode = code;
    msg.nSeq = seq;
    return msg;
}

// A started pump on the application context whose live-video notifications go to a recorder.
struct LivePump
{
    CUiMessagePump pump{CAppContext::GetInstance()};
    Recorder recorder;
    LivePump()
    {
        // Set before the thread starts, so no record can be taken while the route still lacks its
        // receiver.
        pump.SetHandler(CUiMessagePump::RouteRealPlayNotify, recorder.Handler());
        pump.Start();
    }
};

// Empties the queue of the application context, which the tests of this program share.
// TakeFirstMessage returns 0 for as long as it hands out a record; the first other result ends the
// loop.
void DrainQueue()
{
    AppMessage msg;
    while (CAppContext::GetInstance()->TakeFirstMessage(msg) == 0)
    {
    }
}
} // namespace

// The tests drive the pump in two ways. Some post to the context's queue and let the message
// thread deliver, so they wait with a time limit; routes and failedStopRecordClearsFlag call
// DispatchMessage on the test's own thread and can check the result at once.
class MessagePumpTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. A record left by an earlier
    // one would otherwise be delivered to the next pump and upset its exact counts.
    void init() { DrainQueue(); }
    void responseOnlyWithItsRequest();
    void orderKept();
    void sleepsUntilARecordOrItsStop();
    void routes_data();
    void routes();
    void failedStopRecordClearsFlag();
    void mainWindowReachesWidgetsOnGuiThread_data();
    void mainWindowReachesWidgetsOnGuiThread();
};

// Four records are queued before the pump starts: an answer with an unknown number, the right
// answer, the same answer again and a notification. Only the second may reach the live handler,
// and it must bring the saved request with device 42.
void MessagePumpTest::responseOnlyWithItsRequest()
{
    CAppContext* context = CAppContext::GetInstance();
    CUiMessagePump pump(context);
    QList<AppMessage> sent;
    // Takes the place of sending: requests handed to PostMessage end up in this list, before the
    // call returns.
    pump.SetCommandSink([&](const AppMessage& msg) { sent << msg; });
    Recorder live;
    Recorder sentinel;
    pump.SetHandler(CUiMessagePump::RouteRealPlayResponse, live.Handler());
    pump.SetHandler(CUiMessagePump::RouteRealPlayNotify, sentinel.Handler());

    AppMessage request = Record(MSG_KIND_REQUEST, 152);
    request.nDeviceId = 42;
    // The pump writes the new number into the caller's own record, which is how the test can build
    // an answer that matches.
    pump.PostMessage(request);
    QVERIFY(request.nSeq != 0);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().nSeq, request.nSeq);
    AppMessage second = Record(MSG_KIND_REQUEST, 153);
    pump.PostMessage(second);
    QVERIFY(second.nSeq != request.nSeq); // a fresh number each time

    AppMessage answer = Record(MSG_KIND_RESPONSE, 152, request.nSeq);
    answer.nResult = 0;
    context->PostMessage(Record(MSG_KIND_RESPONSE, 152, request.nSeq + 1000)); // never asked
    context->PostMessage(answer);
    context->PostMessage(answer); // answered already
    // Last in the queue on purpose: records are handled in order, so once the sentinel has this
    // one, the three answers before it have been delivered or dropped and the count of the live
    // handler is final.
    context->PostMessage(Record(MSG_KIND_NOTIFY, UI_DEVICE_STATE));
    pump.Start();
    QTRY_COMPARE_WITH_TIMEOUT(sentinel.Count(), 1, 10000);
    pump.Stop();
    const QList<Delivery> got = live.Deliveries();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().saved.nDeviceId, 42);
    QCOMPARE(got.first().saved.nCode, 152);
    QCOMPARE(got.first().msg.nSeq, request.nSeq);
    QVERIFY(got.first().thread != QThread::currentThread());
}

// Each record carries its place, 0 to 199, in nParam1. A lost record shows as a count that never
// reaches 200, a swapped one as a number that differs from its index.
void MessagePumpTest::orderKept()
{
    LivePump live;
    // Posted while the pump drains.
    for (int i = 0; i < 200; ++i)
    {
        AppMessage msg = Record(MSG_KIND_NOTIFY, UI_OPEN_VIDEO_RESULT);
        msg.nParam1 = i;
        CAppContext::GetInstance()->PostMessage(msg);
    }
    QTRY_COMPARE_WITH_TIMEOUT(live.recorder.Count(), 200, 10000);
    live.pump.Stop();
    const QList<Delivery> got = live.recorder.Deliveries();
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i).msg.nParam1, i);
}

// The message thread has no duty of its own: at rest it sleeps until a record is posted, which wakes
// it, as its stop does.
void MessagePumpTest::sleepsUntilARecordOrItsStop()
{
    LivePump live;
    CUiMessagePump& pump = live.pump;
    for (const RestVerdict& v :
         WatchAtRest({{"message thread", [&] { return pump.Wakes(); }}}, kShortRestWatchMs))
        QVERIFY2(v.timedWakes <= v.allowed, "the message thread woke with nothing to do");
    // Taken after the watch and just before the post, so that the comparison below spans this one
    // record.
    const WakeCount::Counts before = pump.Wakes();
    CAppContext::GetInstance()->PostMessage(Record(MSG_KIND_NOTIFY, UI_DEVICE_STATE));
    QTRY_COMPARE_WITH_TIMEOUT(live.recorder.Count(), 1, 10000);
    QVERIFY(WokenByCall(before, pump.Wakes()));
    // A stop that did not wake the thread would leave it to the bound of its wait: a timed wake.
    const quint64 timed = pump.Wakes().timed;
    pump.Stop();
    QVERIFY(!pump.IsRunning());
    QCOMPARE(pump.Wakes().timed, timed);
}

// Kind and code together choose the route. Neighbouring codes mark where one route ends and the
// next begins: 261, 262 and 263 go to three different receivers, and 407 is dropped while 408 goes
// to playback.
void MessagePumpTest::routes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("route"); // -1: dropped
    QTest::newRow("152 live") << 1 << 152 << int(CUiMessagePump::RouteRealPlayResponse);
    QTest::newRow("155 dropped") << 1 << 155 << -1;
    QTest::newRow("202 live") << 1 << 202 << int(CUiMessagePump::RouteRealPlayResponse);
    QTest::newRow("252 option panel") << 1 << 252 << int(CUiMessagePump::RouteMonitorConfigResult);
    QTest::newRow("258 option panel") << 1 << 258 << int(CUiMessagePump::RouteMonitorConfigResult);
    QTest::newRow("261 option panel") << 1 << 261 << int(CUiMessagePump::RouteMonitorConfigResult);
    QTest::newRow("262 remote get") << 1 << 262 << int(CUiMessagePump::RouteRemoteConfigGet);
    QTest::newRow("263 remote set") << 1 << 263 << int(CUiMessagePump::RouteRemoteConfigSet);
    QTest::newRow("273 configure") << 1 << 273 << int(CUiMessagePump::RouteConfigureResponse);
    QTest::newRow("274 device net") << 1 << 274 << int(CUiMessagePump::RouteDeviceNetResult);
    QTest::newRow("275 over net") << 1 << 275 << int(CUiMessagePump::RouteDeviceOverNetResult);
    QTest::newRow("353 talk") << 1 << 353 << int(CUiMessagePump::RouteRealPlayResponse);
    QTest::newRow("407 dropped") << 1 << 407 << -1;
    QTest::newRow("408 playback") << 1 << 408 << int(CUiMessagePump::RoutePlaybackResponse);
    QTest::newRow("n1 live") << 2 << 1 << int(CUiMessagePump::RouteRealPlayNotify);
    QTest::newRow("n2 alarm") << 2 << 2 << int(CUiMessagePump::RouteAlarmPush);
    QTest::newRow("n5 log") << 2 << 5 << int(CUiMessagePump::RouteLogInfo);
    QTest::newRow("n7 playback") << 2 << 7 << int(CUiMessagePump::RoutePlaybackEvent);
    QTest::newRow("n9 search") << 2 << 9 << int(CUiMessagePump::RouteSearchResult);
    QTest::newRow("n13 decode") << 2 << 13 << int(CUiMessagePump::RouteDecodeError);
    QTest::newRow("n15 colour") << 2 << 15 << int(CUiMessagePump::RouteVideoColor);
    QTest::newRow("n16 sound") << 2 << 16 << int(CUiMessagePump::RouteRealPlayNotify);
    QTest::newRow("n17 dropped") << 2 << 17 << -1;
    // Code 152 has a route with kind 1, so here the kind alone is the reason for the drop.
    QTest::newRow("kind 0 ignored") << 0 << 152 << -1;
}

// A recorder sits on every route, so a record delivered to the wrong receiver, or to two, is
// noticed as well as a missing one. With route -1 no index matches and each recorder must stay
// empty.
void MessagePumpTest::routes()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(int, route);
    CAppContext* context = CAppContext::GetInstance();
    CUiMessagePump pump(context);
    pump.SetCommandSink([](const AppMessage&) {});
    std::array<Recorder, CUiMessagePump::RouteCount> recorders;
    for (int r = 0; r < CUiMessagePump::RouteCount; ++r)
        pump.SetHandler(CUiMessagePump::Route(r), recorders[r].Handler());
    AppMessage msg = Record(kind, code);
    // An answer without a pending request is dropped whatever its code. The request is therefore
    // posted for the dropped codes too, so that 155 and 407 are refused for their code and not for
    // a missing request.
    if (kind == MSG_KIND_RESPONSE)
    {
        AppMessage request = Record(MSG_KIND_REQUEST, code);
        pump.PostMessage(request);
        msg.nSeq = request.nSeq;
    }
    pump.DispatchMessage(msg);
    for (int r = 0; r < CUiMessagePump::RouteCount; ++r)
        QCOMPARE(recorders[r].Count(), r == route ? 1 : 0);
    if (kind == MSG_KIND_RESPONSE)
    {
        // Delivered or dropped, the request has left the pending store.
        AppMessage saved;
        // The result -1 means that nothing is stored under this number.
        QCOMPARE(context->TakeRequest(msg.nSeq, saved), -1);
    }
}

// No handler is set, so it is the pump's own dispatch that must clear the flag. It has to do so on
// a failed answer too, or the channel would go on counting as recording.
void MessagePumpTest::failedStopRecordClearsFlag()
{
    TestInstallation installation;
    CUiMessagePump pump(CAppContext::GetInstance());
    pump.SetCommandSink([](const AppMessage&) {});
    CDataCenter* data = CDataCenter::GetInstance();
    // The key is device and channel, matching nDeviceId 7 and nParam1 2 of the request below. The
    // flag is set first so that the final check can fail.
    data->SetChannelRecording(QStringLiteral("7:2"), true);
    AppMessage stop = Record(MSG_KIND_REQUEST, MSG_STOP_RECORD);
    stop.nDeviceId = 7;
    stop.nParam1 = 2;
    pump.PostMessage(stop);
    // The answer carries neither device nor channel; they can only come from the saved request
    // found through its number.
    AppMessage answer = Record(MSG_KIND_RESPONSE, MSG_STOP_RECORD, stop.nSeq);
    answer.nResult = -1; // the channel did not record
    pump.DispatchMessage(answer);
    QVERIFY(!data->IsChannelRecording(QStringLiteral("7:2")));
}

// The rows come in pairs that differ in one parameter. For code 13, nParam1 picks the pane: 74 is
// still a live pane, while 75 is playback pane 0. For code 5, nParam2 decides: 10 gives an
// operator log line, 2 an alarm notice. Their signals carry no pane, so -1 is the untouched
// starting value.
void MessagePumpTest::mainWindowReachesWidgetsOnGuiThread_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("param1");
    QTest::addColumn<int>("param2");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("pane");
    QTest::newRow("decode password, live pane 74") << 13 << 74 << 0 << "live" << 74;
    QTest::newRow("decode password, playback pane 0") << 13 << 75 << 0 << "playback" << 0;
    QTest::newRow("operator log line") << 5 << 3 << 10 << "operate" << -1;
    QTest::newRow("alarm notice") << 5 << 3 << 2 << "alarm" << -1;
}

// The record takes the whole way: from the context's queue through the window's own pump, which
// the test does not start itself, to one of four signals.
void MessagePumpTest::mainWindowReachesWidgetsOnGuiThread()
{
    QFETCH(int, code);
    QFETCH(int, param1);
    QFETCH(int, param2);
    QFETCH(QString, signal);
    QFETCH(int, pane);
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    CMainWidget::Options options;
    options.loadPlugins = false;
    options.startBackup = false;
    options.storageIndex = false;
    CMainWidget main(nullptr, options);
    main.Pump().SetCommandSink([](const AppMessage&) {});
    QString got;
    int gotPane = -1;
    QThread* thread = nullptr;
    // As the context object of the connections it makes Qt run the lambdas on its own thread,
    // queued when a signal is emitted on another one, so the variables they write need no lock. It
    // is declared after those variables and so goes, with its connections, before they do.
    QObject receiver; // lives on the user-interface thread
    connect(&main, &CMainWidget::sig_SetWndMessage, &receiver,
            [&](int n, int, QString text)
            {
                got = QStringLiteral("live");
                gotPane = n;
                thread = QThread::currentThread();
                QVERIFY(!text.isEmpty());
            });
    connect(&main, &CMainWidget::sig_SetPlaybackWndMessage, &receiver,
            [&](int n, QString)
            {
                got = QStringLiteral("playback");
                gotPane = n;
                thread = QThread::currentThread();
            });
    connect(&main, &CMainWidget::sig_InsertOperateInfo, &receiver,
            [&](long, QString)
            {
                got = QStringLiteral("operate");
                thread = QThread::currentThread();
            });
    connect(&main, &CMainWidget::sig_InsertAlarmInfo, &receiver,
            [&](long)
            {
                got = QStringLiteral("alarm");
                thread = QThread::currentThread();
            });
    // The login line of the constructor went out already; only the record below counts.
    QCoreApplication::processEvents();
    got.clear();
    // Also serves as the sign of arrival that the wait below looks for, so it must be null before
    // the record is posted.
    thread = nullptr;
    AppMessage msg = Record(MSG_KIND_NOTIFY, code);
    msg.nParam1 = param1;
    msg.nParam2 = param2;
    CAppContext::GetInstance()->PostMessage(msg);
    // The waiting macro keeps the event loop running, without which a queued signal would not be
    // delivered to this thread.
    QTRY_VERIFY_WITH_TIMEOUT(thread != nullptr, 10000);
    QCOMPARE(got, signal);
    QCOMPARE(gotPane, pane);
    QCOMPARE(thread, QThread::currentThread());
}

// Creates the QApplication that the main window's widgets need before they can be built.
QTEST_MAIN(MessagePumpTest)
#include "tst_MessagePump.moc"
