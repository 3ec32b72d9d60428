// The remote-configuration host: the library double records its calls and fires the callbacks on
// demand with plain buffers, as the library does; the configuration handle posts through the main
// window's pump, whose records the test answers as the configuration module would (by the block's
// id, using the library's memory in place, from another thread).
#include "DevManageTestEnv.h"

#include "device/CConfigureHandle.h"
#include "device/bus/ConfigBlockStore.h"
#include "device/bus/DeviceRef.h"
#include "sim/configure/Configure.h"
#include "ui/devmanage/CSubRemoteCfg.h"
#include "ui/mainwindow/CUiMessagePump.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace DevManageTest;

namespace
{
// The library double: every call in order, and the callbacks it was given.
struct LibraryDouble
{
    QStringList calls;
    QWidget* host = nullptr;
    // The page hands these over through SetCallbackFunc. Tests call them directly, which puts the
    // test in the library's place as the caller.
    ConfigureGetCallback get = nullptr;
    ConfigureSetCallback set = nullptr;
    void* user = nullptr;
    QString language;
    // Runs in step with moveRects: each MoveWindow call adds one entry to both, so equal indexes
    // describe the same call.
    QList<bool> hostVisibleAtMove;
    QList<QRect> moveRects;
};
// Global because the library functions below capture nothing and find it by name. init replaces it
// before a page is built, so calls of an earlier test do not linger.
LibraryDouble g_lib;

// Each function notes its name first and then reports success, so the page goes through its whole
// start-up and the call list shows the order.
ConfigureLibrary DoubleLibrary()
{
    ConfigureLibrary lib;
    lib.Language = [](QString file)
    {
        g_lib.calls << QStringLiteral("Language");
        g_lib.language = file;
        return true;
    };
    lib.Init = [](QWidget* host)
    {
        g_lib.calls << QStringLiteral("Init");
        g_lib.host = host;
        return true;
    };
    lib.SetCallbackFunc = [](void* get, void* set, unsigned long user)
    {
        g_lib.calls << QStringLiteral("SetCallbackFunc");
        // The callbacks arrive as untyped pointers and get their signatures back here, which lets
        // the tests call them with checked arguments.
        g_lib.get = reinterpret_cast<ConfigureGetCallback>(get);
        g_lib.set = reinterpret_cast<ConfigureSetCallback>(set);
        g_lib.user = reinterpret_cast<void*>(user);
        return true;
    };
    lib.Refresh = []
    {
        g_lib.calls << QStringLiteral("Refresh");
        return true;
    };
    lib.MoveWindow = [](QRect* rect, bool)
    {
        g_lib.calls << QStringLiteral("MoveWindow");
        // Sampled at the moment of the call, because a later look at the host could not tell
        // whether it had been shown before or after the move.
        g_lib.hostVisibleAtMove << (g_lib.host && !g_lib.host->isHidden());
        g_lib.moveRects << (rect ? *rect : QRect());
        return true;
    };
    lib.UnInit = []
    {
        g_lib.calls << QStringLiteral("UnInit");
        return true;
    };
    return lib;
}

// Performs a read the way the library would, passing the registered user value. The condition
// travels as an integer that holds an address, with 0 for none.
int Read(int command, int channel, intptr_t condition, void* buffer, int subType = 0)
{
    return g_lib.get(command, channel, condition, buffer, g_lib.user, subType);
}

// Copies `size` bytes of lent memory, or gives an empty array when the memory was taken back.
QByteArray Bytes(const BorrowedRef& block, int size)
{
    QByteArray bytes;
    // When the memory has been taken back, Use does not run the function, so the array stays
    // empty. That is how tests tell a closed loan from an open one.
    block->Use(
        [&](void* data)
        {
            bytes = QByteArray(static_cast<const char*>(data), size);
            return true;
        });
    return bytes;
}
void Fill(const BorrowedRef& block, char fill, int size)
{
    // The check covers Use itself: filling a block whose loan has ended marks the test as failed
    // instead of passing unnoticed.
    QVERIFY(block->Use(
        [&](void* data)
        {
            std::memset(data, fill, size_t(size));
            return true;
        }));
}

// Hands the message the page logs when its wait gives up to a test's hook, then to Qt's handler.
std::function<void()> g_onWaitGivenUp;
QtMessageHandler g_qtHandler = nullptr;
void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The hook fires on the text alone and on the thread that logs, which is the page's thread
    // while it sits in its callback. The message is still handed on below, so the test log loses
    // nothing.
    if (g_onWaitGivenUp && text.contains(QStringLiteral("in time")))
    {
        g_onWaitGivenUp();
    }
    g_qtHandler(type, context, text);
}
} // namespace

// A test calls a library callback. The page turns it into a request through CConfigureHandle,
// whose poster sends it to the pump and then runs m_module. The module answers by dispatching a
// response, which ends the page's wait, and the callback returns that result. The test thus plays
// both the library and the configuration module.
class tst_CSubRemoteCfg : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QuietMain> m_main;
    CSubRemoteCfg* m_page = nullptr;
    // What the module does with each posted request: fill or read its block, answer or not.
    std::function<void(const AppMessage& request)> m_module;
    // The requests in the order posted. An empty list proves that a callback was settled without
    // asking the device.
    QList<AppMessage> m_requests;

    CUiMessagePump& Pump() { return m_main->get()->Pump(); }

    // The answer of the configuration module, through the pump as its message thread delivers it.
    void Answer(const AppMessage& request, int result, int seq = -1)
    {
        // Starting from a copy of the request keeps its code and sequence number, by which the
        // answer finds its request. A seq of 0 or more overrides the number; the default -1 leaves
        // it.
        AppMessage answer = request;
        answer.nKind = MSG_KIND_RESPONSE;
        answer.nResult = result;
        if (seq >= 0)
        {
            answer.nSeq = seq;
        }
        Pump().DispatchMessage(answer);
    }
    void AnswerFromThread(const AppMessage& request, int result)
    {
        // Joined at once, so when this returns the answer has passed through the pump. The page
        // may not have begun to wait by then, and it has to cope with that.
        std::thread([this, request, result] { Answer(request, result); }).join();
    }
    // Looks a lent block up by the id a request carries. The result can be empty, as it is for the
    // condition of a read that has none, so it must be tested before use.
    static BorrowedRef Block(int id) { return ConfigBlockStore::GetInstance()->TakeBorrowed(id); }

private slots:
    void initTestCase()
    {
        // The page is built by the main window as usual but is given the double instead of the
        // real library. It is attached to the pump here, without which the answers would not reach
        // it.
        CMainWidget::RegisterPageFactory(CMainWidget::PageRemoteCfg,
                                         [](CMainWidget* parent) -> QWidget*
                                         {
                                             auto* page = new CSubRemoteCfg(parent, DoubleLibrary());
                                             page->AttachPump(&parent->Pump());
                                             return page;
                                         });
    }
    void init()
    {
        // Must come before the page is opened further down, because opening it already calls the
        // library and those calls are under test.
        g_lib = LibraryDouble();
        QVERIFY(LoadStore(m_dir));
        m_main = std::make_unique<QuietMain>();
        m_requests.clear();
        m_module = nullptr;
        CConfigureHandle::GetInstance()->SetPoster(
            [this](AppMessage& msg)
            {
                // Posted before it is stored, so the copy the tests answer from is the record as
                // it went out, sequence number included. m_module runs last and still inside the
                // posting call, which means before the page starts to wait.
                m_main->get()->PostMessage(msg);
                m_requests << msg;
                if (m_module)
                {
                    m_module(msg);
                }
            });
        // The reference is held by DeviceRef for the rest of init, so the raw pointer passed to
        // the slot stays valid throughout the call.
        DeviceRef dev(CDataCenter::GetInstance()->GetDevice(5));
        QVERIFY(dev);
        m_main->get()->slot_ShowRemoteConfigure(dev.get());
        m_page = qobject_cast<CSubRemoteCfg*>(m_main->get()->Page(CMainWidget::PageRemoteCfg));
        QVERIFY(m_page);
    }
    void cleanup()
    {
        // The poster captures this object and uses m_main, so it is taken away before the window
        // is destroyed.
        CConfigureHandle::GetInstance()->SetPoster({});
        UiSeams::ResetHooks();
        m_main.reset();
        m_page = nullptr;
    }

    void hostsTheLibraryOnceAndPointsItAtEachDevice()
    {
        // Language comes before Init, and the callbacks are in place before the first Refresh,
        // since a refresh may already make the library ask for data. A later device repeats just
        // the last three calls.
        QCOMPARE(g_lib.calls,
                 (QStringList{"Language", "Init", "SetCallbackFunc", "Refresh", "MoveWindow", "MoveWindow"}));
        QCOMPARE(g_lib.host, static_cast<QWidget*>(m_page));
        QCOMPARE(g_lib.user, static_cast<void*>(m_page));
        QCOMPARE(m_page->DeviceId(), 5);
        QCOMPARE(g_lib.hostVisibleAtMove, (QList<bool>{true, true}));
        QCOMPARE(g_lib.moveRects.last(), m_page->geometry());

        DeviceRef other(CDataCenter::GetInstance()->GetDevice(6));
        m_main->get()->slot_ShowRemoteConfigure(other.get());
        QCOMPARE(m_main->get()->Page(CMainWidget::PageRemoteCfg), static_cast<QWidget*>(m_page));
        QCOMPARE(g_lib.calls.count(QStringLiteral("Init")), 1);
        QCOMPARE(g_lib.calls.count(QStringLiteral("Refresh")), 2);
        // The first opening made six calls, so the list from index 6 on belongs to the second
        // device. That gives nine in all, and the null device below must leave it at nine.
        QCOMPARE(g_lib.calls.mid(6), (QStringList{"Refresh", "MoveWindow", "MoveWindow"}));
        QCOMPARE(m_page->DeviceId(), 6);
        m_main->get()->slot_ShowRemoteConfigure(nullptr);
        QCOMPARE(g_lib.calls.size(), 9);

        // Destroying the main window destroys the page with it, and the library must be shut down
        // exactly once on that path.
        m_main.reset();
        QCOMPARE(g_lib.calls.count(QStringLiteral("UnInit")), 1);
    }

    void deviceFiguresComeFromTheDeviceRecord()
    {
        {
            // The figures differ from their neighbours so that a mix-up of offsets shows.
            // TalkChannel is set to 9 as a probe: no word of the block may contain it. The inner
            // scope releases the device before the read.
            DeviceRef dev(CDataCenter::GetInstance()->GetDevice(5));
            dev->TotalChannel = 4;
            dev->AlarmChannel = 2;
            dev->AlarmOutChannel = 1;
            dev->AudioChannel = 3;
            dev->DigitChannel = 7;
            dev->TalkChannel = 9;
            dev->DevType = 4;
            dev->P2PConfigFlag = 1;
            dev->LimitFlag = 5;
        }
        quint8 buffer[40];
        // Filled with a pattern so that the zeros expected below can only come from the page
        // writing them.
        std::memset(buffer, 0xAB, sizeof buffer);
        QCOMPARE(Read(0, 0, 0, buffer), 0);
        auto word = [&buffer](int offset)
        {
            qint32 v;
            std::memcpy(&v, buffer + offset, 4);
            return v;
        };
        // Five 32-bit words at offsets 0 to 16 hold the total, alarm, alarm-out, audio and digital
        // channel counts. The words at 20, 24 and 28 are zero.
        QCOMPARE((QList<qint32>{word(0), word(4), word(8), word(12), word(16)}),
                 (QList<qint32>{4, 2, 1, 3, 7}));
        QCOMPARE((QList<qint32>{word(20), word(24), word(28)}), (QList<qint32>{0, 0, 0}));
        // The P2P flag is a single byte at offset 32. Three zero bytes follow it, which puts
        // LimitFlag on the next four-byte boundary at 36 and makes the block 40 bytes long.
        QCOMPARE(buffer[32], quint8(1));
        QCOMPARE((QList<int>{buffer[33], buffer[34], buffer[35]}), (QList<int>{0, 0, 0}));
        QCOMPARE(word(36), 5);
        QVERIFY(m_requests.isEmpty());

        // A device gone from the store: nothing is sent, nothing is written.
        m_page->Refresh(999);
        // The pattern is laid again because the successful read above overwrote it. Finding it
        // intact in the first byte shows that the failed read left the buffer alone.
        std::memset(buffer, 0xAB, sizeof buffer);
        QCOMPARE(Read(0, 0, 0, buffer), -1);
        QCOMPARE(buffer[0], quint8(0xAB));
        QVERIFY(m_requests.isEmpty());
    }

    // Any command but the figures read goes to the device with the library's own buffer, which the
    // module reads or fills in place; a read's condition is the library's condition bytes.
    void readsAndWritesLendTheLibrarysBufferToTheModule_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withCondition");
        QTest::newRow("channel names read") << 1 << false << 4224 << false;
        QTest::newRow("network read") << 41 << false << 112 << false;
        QTest::newRow("device identity read") << 7 << false << 128 << false;
        QTest::newRow("read with a condition") << 144 << false << 10500 << true;
        // Sizes as odd as 3 here and 70000 for the unknown write show that a command without a
        // known block is passed on all the same, with no size needed from a table.
        QTest::newRow("command of no known block, read") << 1234 << false << 3 << true;
        QTest::newRow("channel names write") << 1 << true << 4224 << false;
        QTest::newRow("device identity write") << 7 << true << 128 << false;
        QTest::newRow("command of no known block, write") << 999 << true << 70000 << false;
        // Command 0 is special for reads only, which the device record answers. As a write it goes
        // to the device like the others.
        QTest::newRow("figures write") << 0 << true << 40 << false;
    }
    void readsAndWritesLendTheLibrarysBufferToTheModule()
    {
        QFETCH(int, command);
        QFETCH(bool, write);
        QFETCH(int, size);
        QFETCH(bool, withCondition);
        // The library's memory, each block of exactly its size.
        auto buffer = std::make_unique<char[]>(size_t(size));
        std::memset(buffer.get(), 0x11, size_t(size));
        char condition[32];
        // The bytes 1 to 32 all differ, so a shifted or shortened condition would be noticed.
        for (int i = 0; i < 32; ++i)
        {
            condition[i] = char(i + 1);
        }
        void* seenBuffer = nullptr;
        QByteArray seen;
        const void* seenCondition = nullptr;
        QByteArray conditionBytes;
        m_module = [&](const AppMessage& request)
        {
            BorrowedRef block = Block(request.nParam5);
            QVERIFY(block);
            block->Use(
                [&](void* data)
                {
                    seenBuffer = data;
                    return true;
                });
            // Taken before the block is filled, so it shows what the library had put there: 0x11
            // for a read as well as for a write.
            seen = Bytes(block, size);
            if (!write)
            {
                BorrowedRef cond = Block(request.nParam6);
                QCOMPARE(bool(cond), withCondition);
                if (cond)
                {
                    cond->Use(
                        [&](void* data)
                        {
                            seenCondition = data;
                            return true;
                        });
                    conditionBytes = Bytes(cond, 32);
                }
                // The fill has to come before the answer, because the answer ends the wait and
                // with it the loan of the buffer.
                Fill(block, '\x5A', size);
            }
            AnswerFromThread(request, 0);
        };
        const int result = write ? g_lib.set(command, 3, buffer.get(), g_lib.user, 2)
                                 : Read(command, 3, withCondition ? reinterpret_cast<intptr_t>(condition) : 0,
                                        buffer.get(), 2);
        QCOMPARE(result, 0);
        QCOMPARE(m_requests.size(), 1);
        const AppMessage& r = m_requests.first();
        // Code 263 is posted for a write and 262 for a read. The library's own command travels
        // apart from it in nParam7, the channel 3 in nParam2 and the sub-type 2 in nParam1.
        QCOMPARE(r.nCode, write ? 263 : 262);
        QCOMPARE(r.nKind, int(MSG_KIND_REQUEST));
        QCOMPARE(r.nDeviceId, 5);
        QCOMPARE(r.nParam2, 3);
        QCOMPARE(r.nParam7, command);
        QCOMPARE(r.nParam1, 2);
        // No copy: the module had the library's own memory.
        QCOMPARE(seenBuffer, static_cast<void*>(buffer.get()));
        QCOMPARE(seen, QByteArray(size, '\x11'));
        if (write)
        {
            QCOMPARE(QByteArray(buffer.get(), size), QByteArray(size, '\x11'));
        }
        else
        {
            QCOMPARE(seenCondition, withCondition ? static_cast<const void*>(condition) : nullptr);
            QCOMPARE(conditionBytes, withCondition ? QByteArray(condition, 32) : QByteArray());
            QCOMPARE(QByteArray(buffer.get(), size), QByteArray(size, '\x5A'));
        }
        QCOMPARE(m_page->LastResult(), 0);
        // Neither the buffer nor the condition may stay registered once the callback is back, or
        // later requests would add to what is left over.
        QCOMPARE(ConfigBlockStore::GetInstance()->Count(), size_t(0));
    }

    void refusesWhatItCannotSendWithoutARequest()
    {
        // A missing buffer is an error, -1, whereas a missing user value further down gives 0. In
        // both cases no request may go out.
        QCOMPARE(Read(1, -1, 0, nullptr), -1);
        QCOMPARE(g_lib.set(1, -1, nullptr, g_lib.user, 0), -1);
        // No user value: nothing to ask, and nothing done.
        QByteArray buffer(4224, '\x44');
        QCOMPARE(g_lib.get(1, -1, 0, buffer.data(), nullptr, 0), 0);
        QCOMPARE(g_lib.get(0, 0, 0, buffer.data(), nullptr, 0), 0);
        QCOMPARE(g_lib.set(1, -1, buffer.data(), nullptr, 0), 0);
        QCOMPARE(buffer, QByteArray(4224, '\x44'));
        QVERIFY(m_requests.isEmpty());
    }

    void aFailedAnswerIsReturnedAndLeavesTheBuffer()
    {
        m_module = [this](const AppMessage& request) { AnswerFromThread(request, -1); };
        QByteArray buffer(4224, '\x22');
        // The module answers without touching the block, so the buffer keeps its bytes. The second
        // half uses 7 to show that a result other than 0 and -1 comes back as it is.
        QCOMPARE(Read(1, -1, 0, buffer.data()), -1);
        QCOMPARE(buffer, QByteArray(4224, '\x22'));
        m_module = [this](const AppMessage& request) { AnswerFromThread(request, 7); };
        QCOMPARE(g_lib.set(41, -1, buffer.data(), g_lib.user, 0), 7);
    }

    // Whatever the outcome, the library's memory is taken back before the callback returns: a
    // module that comes late finds nothing, one at work in it is waited for.
    void theLibrarysMemoryIsTakenBackBeforeTheCallbackReturns()
    {
        // These references outlive the callback on purpose. They keep the block objects alive but
        // not the loan, so Use must refuse them afterwards.
        BorrowedRef kept;
        BorrowedRef keptCondition;
        m_module = [&](const AppMessage& request)
        {
            kept = Block(request.nParam5);
            keptCondition = Block(request.nParam6);
            AnswerFromThread(request, 0);
        };
        qint32 condition = 9;
        QByteArray buffer(112, '\0');
        QCOMPARE(Read(41, -1, reinterpret_cast<intptr_t>(&condition), buffer.data()), 0);
        QVERIFY(kept && keptCondition);
        QVERIFY(!kept->Use([](void*) { return true; }));
        QVERIFY(!keptCondition->Use([](void*) { return true; }));
        m_module = [&](const AppMessage& request)
        {
            kept = Block(request.nParam5);
            AnswerFromThread(request, -1);
        };
        QCOMPARE(g_lib.set(41, -1, buffer.data(), g_lib.user, 0), -1);
        QVERIFY(!kept->Use([](void*) { return true; }));

        // No answer in time while the module is in the middle of the plugin call: the callback
        // returns only after that call is done with the buffer.
        m_page->SetWaitLimitMs(50);
        // Two signals fix the order of events: entered tells that the module is inside the buffer,
        // and release lets it go on once the page has given up waiting.
        std::promise<void> entered;
        std::promise<void> release;
        std::thread module;
        m_module = [&](const AppMessage& request)
        {
            kept = Block(request.nParam5);
            module = std::thread(
                [&, block = kept]
                {
                    block->Use(
                        [&](void* data)
                        {
                            entered.set_value();
                            // The wait has a limit so that a page that never logs its message
                            // makes the test fail instead of hanging it.
                            release.get_future().wait_for(std::chrono::seconds(20));
                            // This write happens after the page's wait has run out. Finding 0x6B
                            // in the buffer as soon as the callback returns proves that the
                            // callback held back until the module was done.
                            std::memset(data, 0x6B, 112);
                            return true;
                        });
                });
            // The plugin call is under way before the page starts waiting.
            entered.get_future().wait_for(std::chrono::seconds(20));
        };
        // The previous handler is kept so that WatchMessages can pass messages on and so that it
        // can be put back after the read.
        g_qtHandler = qInstallMessageHandler(WatchMessages);
        g_onWaitGivenUp = [&] { release.set_value(); };
        const int result = Read(41, -1, 0, buffer.data());
        g_onWaitGivenUp = nullptr;
        qInstallMessageHandler(g_qtHandler);
        // The result stays -1 even though the module did fill the buffer in the end: the wait was
        // given up, and no answer came.
        QCOMPARE(result, -1);
        QCOMPARE(buffer, QByteArray(112, '\x6B'));
        module.join();
        QVERIFY(!kept->Use([](void*) { return true; }));
    }

    void anAnswerToAnotherRequestLeavesTheWaitRunning()
    {
        AppMessage posted;
        m_module = [&](const AppMessage& request) { posted = request; };
        bool otherDelivered = false;
        // The timer can fire only because the page runs an event loop while it waits. The read
        // further down starts that loop, so this code executes in the middle of the callback.
        QTimer::singleShot(50,
                           [&]
                           {
                               // An older request's number, then a number never awaited.
                               std::thread(
                                   [&]
                                   {
                                       // Neither number is the awaited one. The results -5 and -6
                                       // are distinctive: if either call ended the wait, the read
                                       // would return it instead of the 0 sent 100 ms later.
                                       m_page->OnGetResult(posted.nSeq - 1, -5);
                                       m_page->OnSetResult(posted.nSeq + 7, -6);
                                   })
                                   .join();
                               otherDelivered = true;
                               QTimer::singleShot(100, [&] { AnswerFromThread(posted, 0); });
                           });
        QByteArray buffer(112, '\0');
        QCOMPARE(Read(41, -1, 0, buffer.data()), 0);
        QVERIFY(otherDelivered);
    }

    void anAnswerBeforeTheLoopStartsStillEndsIt()
    {
        // The module answers on its thread before the posting call has even returned.
        m_module = [this](const AppMessage& request) { AnswerFromThread(request, 3); };
        // A lost early answer would leave the page waiting the full 60 seconds. The bound of 30
        // seconds below tells that case from an answer that was kept for the wait, with room for a
        // slow machine.
        m_page->SetWaitLimitMs(60000);
        QElapsedTimer clock;
        clock.start();
        QByteArray buffer(112, '\0');
        QCOMPARE(Read(41, -1, 0, buffer.data()), 3);
        QVERIFY(clock.elapsed() < 30000);
    }

    void noAnswerInTimeGivesMinusOneAndALateAnswerIsHarmless()
    {
        AppMessage posted;
        m_module = [&](const AppMessage& request) { posted = request; };
        // Nobody answers in this test, so the limit is shortened to keep both waits brief.
        m_page->SetWaitLimitMs(200);
        QByteArray buffer(4224, '\x33');
        QCOMPARE(Read(1, -1, 0, buffer.data()), -1);
        QCOMPARE(buffer, QByteArray(4224, '\x33'));
        // The late answer ends no later wait.
        AnswerFromThread(posted, 0);
        AppMessage second;
        m_module = [&](const AppMessage& request) { second = request; };
        // The late answer carried 0. A result of -1 here shows that it was not saved up and taken
        // for the second request, which has a sequence number of its own.
        QCOMPARE(Read(1, -1, 0, buffer.data()), -1);
        QVERIFY(second.nSeq != posted.nSeq);
    }

    void aCallbackWhileOneWaitsGetsMinusOneAtOnce()
    {
        AppMessage posted;
        m_module = [&](const AppMessage& request) { posted = request; };
        int nested = 0;
        // Fires while the outer read is waiting, so both inner calls enter the page a second time
        // on the same thread.
        QTimer::singleShot(50,
                           [&]
                           {
                               QByteArray inner(4224, '\0');
                               nested = Read(1, -1, 0, inner.data());
                               // Packs both results into one number: a read of -1 and a write of
                               // -1 give -1 * 10 - 1 = -11.
                               nested = nested * 10 + g_lib.set(1, -1, inner.data(), g_lib.user, 0);
                               // Answering the outer request last shows that the refused calls did
                               // not disturb its wait, which still ends with 0.
                               AnswerFromThread(posted, 0);
                           });
        QByteArray buffer(112, '\0');
        QCOMPARE(Read(41, -1, 0, buffer.data()), 0);
        QCOMPARE(nested, -11);
        // One request in all: the inner calls were turned away before anything was posted.
        QCOMPARE(m_requests.size(), 1);
    }
};

QTEST_MAIN(tst_CSubRemoteCfg)
#include "tst_CSubRemoteCfg.moc"
