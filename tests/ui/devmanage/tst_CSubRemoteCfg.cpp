// The remote-configuration host: the library double records its calls and fires the callbacks on
// demand; the configuration handle posts through the main window's pump, whose records the test
// answers as the configuration module would (by the block's id, from another thread).
#include "DevManageTestEnv.h"

#include "device/CConfigureHandle.h"
#include "device/bus/ConfigBlockStore.h"
#include "device/bus/DeviceRef.h"
#include "sim/configure/Configure.h"
#include "ui/devmanage/CSubRemoteCfg.h"
#include "ui/mainwindow/CUiMessagePump.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <thread>

using namespace DevManageTest;

namespace
{
// The library double: every call in order, and the callbacks it was given.
struct LibraryDouble
{
    QStringList calls;
    QWidget* host = nullptr;
    ConfigureGetCallback get = nullptr;
    ConfigureSetCallback set = nullptr;
    void* user = nullptr;
    QString language;
    QList<bool> hostVisibleAtMove;
    QList<QRect> moveRects;
};
LibraryDouble g_lib;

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

int Read(int command, int channel, int condition, void* buffer, int subType = 0)
{
    return g_lib.get(command, channel, condition, buffer, g_lib.user, subType);
}

// A buffer as the library hands it: the head with `size`, the block filled with `fill`, and
// `extra` bytes of the library's own after it.
QByteArray Sized(int size, char fill, int extra = 0)
{
    ConfigureBlockHead head{uint32_t(size), 0};
    return QByteArray(reinterpret_cast<const char*>(&head), sizeof head) + QByteArray(size, fill) +
           QByteArray(extra, '\x7E');
}
} // namespace

class tst_CSubRemoteCfg : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QuietMain> m_main;
    CSubRemoteCfg* m_page = nullptr;
    // What the module does with each posted request: fill or read its block, answer or not.
    std::function<void(const AppMessage& request)> m_module;
    QList<AppMessage> m_requests;

    CUiMessagePump& Pump() { return m_main->get()->Pump(); }

    // The answer of the configuration module, through the pump as its message thread delivers it.
    void Answer(const AppMessage& request, int result, int seq = -1)
    {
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
        std::thread([this, request, result] { Answer(request, result); }).join();
    }
    static ConfigBlock Block(int id) { return ConfigBlockStore::GetInstance()->Take(id); }

private slots:
    void initTestCase()
    {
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
        g_lib = LibraryDouble();
        QVERIFY(LoadStore(m_dir));
        m_main = std::make_unique<QuietMain>();
        m_requests.clear();
        m_module = nullptr;
        CConfigureHandle::GetInstance()->SetPoster(
            [this](AppMessage& msg)
            {
                m_main->get()->PostMessage(msg);
                m_requests << msg;
                if (m_module)
                {
                    m_module(msg);
                }
            });
        DeviceRef dev(CDataCenter::GetInstance()->GetDevice(5));
        QVERIFY(dev);
        m_main->get()->slot_ShowRemoteConfigure(dev.get());
        m_page = qobject_cast<CSubRemoteCfg*>(m_main->get()->Page(CMainWidget::PageRemoteCfg));
        QVERIFY(m_page);
    }
    void cleanup()
    {
        CConfigureHandle::GetInstance()->SetPoster({});
        UiSeams::ResetHooks();
        m_main.reset();
        m_page = nullptr;
    }

    void hostsTheLibraryOnceAndPointsItAtEachDevice()
    {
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
        QCOMPARE(g_lib.calls.mid(6), (QStringList{"Refresh", "MoveWindow", "MoveWindow"}));
        QCOMPARE(m_page->DeviceId(), 6);
        m_main->get()->slot_ShowRemoteConfigure(nullptr);
        QCOMPARE(g_lib.calls.size(), 9);

        m_main.reset();
        QCOMPARE(g_lib.calls.count(QStringLiteral("UnInit")), 1);
    }

    void deviceFiguresComeFromTheDeviceRecord()
    {
        {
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
        std::memset(buffer, 0xAB, sizeof buffer);
        QCOMPARE(Read(0, 0, 0, buffer), 0);
        auto word = [&buffer](int offset)
        {
            qint32 v;
            std::memcpy(&v, buffer + offset, 4);
            return v;
        };
        QCOMPARE((QList<qint32>{word(0), word(4), word(8), word(12), word(16)}),
                 (QList<qint32>{4, 2, 1, 3, 7}));
        QCOMPARE((QList<qint32>{word(20), word(24), word(28)}), (QList<qint32>{0, 0, 0}));
        QCOMPARE(buffer[32], quint8(1));
        QCOMPARE((QList<int>{buffer[33], buffer[34], buffer[35]}), (QList<int>{0, 0, 0}));
        QCOMPARE(word(36), 5);
        QVERIFY(m_requests.isEmpty());

        // A device gone from the store: nothing is sent, nothing is written.
        m_page->Refresh(999);
        std::memset(buffer, 0xAB, sizeof buffer);
        QCOMPARE(Read(0, 0, 0, buffer), -1);
        QCOMPARE(buffer[0], quint8(0xAB));
        QVERIFY(m_requests.isEmpty());
    }

    // Any command but the figures read goes to the device, with the block its head sizes.
    void readsAndWritesTravelAsRequestsWithTheBlockTheirHeadSizes_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("size");
        QTest::newRow("channel names read") << 1 << false << 4224;
        QTest::newRow("network read") << 41 << false << 112;
        QTest::newRow("device identity read") << 7 << false << 128;
        QTest::newRow("command of no known block, read") << 1234 << false << 3;
        QTest::newRow("channel names write") << 1 << true << 4224;
        QTest::newRow("device identity write") << 7 << true << 128;
        QTest::newRow("command of no known block, write") << 999 << true << 70000;
        QTest::newRow("figures write") << 0 << true << 40;
    }
    void readsAndWritesTravelAsRequestsWithTheBlockTheirHeadSizes()
    {
        QFETCH(int, command);
        QFETCH(bool, write);
        QFETCH(int, size);
        QByteArray seen;
        QByteArray condition;
        m_module = [&](const AppMessage& request)
        {
            ConfigBlock block = Block(request.nParam5);
            QVERIFY(block);
            seen = *block;
            if (!write)
            {
                ConfigBlock cond = Block(request.nParam6);
                QVERIFY(cond);
                condition = *cond;
                std::memset(block->data(), 0x5A, size_t(block->size()));
            }
            AnswerFromThread(request, 0);
        };
        // Bytes past the block tell whether more than the block was copied.
        QByteArray buffer = Sized(size, '\x11', 5);
        const int result = write ? g_lib.set(command, 3, buffer.data(), g_lib.user, 2)
                                 : Read(command, 3, 0x01020304, buffer.data(), 2);
        QCOMPARE(result, 0);
        QCOMPARE(m_requests.size(), 1);
        const AppMessage& r = m_requests.first();
        QCOMPARE(r.nCode, write ? 263 : 262);
        QCOMPARE(r.nKind, int(MSG_KIND_REQUEST));
        QCOMPARE(r.nDeviceId, 5);
        QCOMPARE(r.nParam2, 3);
        QCOMPARE(r.nParam7, command);
        QCOMPARE(r.nParam1, 2);
        QCOMPARE(seen, QByteArray(size, '\x11'));
        if (write)
        {
            QCOMPARE(buffer, Sized(size, '\x11', 5));
        }
        else
        {
            const qint32 value = 0x01020304;
            QCOMPARE(condition, QByteArray(reinterpret_cast<const char*>(&value), 4));
            QCOMPARE(buffer, Sized(size, '\x5A', 5));
        }
        QCOMPARE(m_page->LastResult(), 0);
    }

    void refusesWhatItCannotSendWithoutARequest()
    {
        // A head without a size, or one past any block a device serves.
        for (const quint32 size : {0u, (64u << 20)})
        {
            QByteArray buffer = Sized(0, '\0', 8192);
            std::memcpy(buffer.data(), &size, sizeof size);
            QCOMPARE(Read(7, 0, 0, buffer.data()), -1);
            QCOMPARE(g_lib.set(7, 0, buffer.data(), g_lib.user, 0), -1);
        }
        QCOMPARE(Read(1, -1, 0, nullptr), -1);
        QCOMPARE(g_lib.set(1, -1, nullptr, g_lib.user, 0), -1);
        // No user value: no page to ask.
        QByteArray buffer = Sized(4224, '\0');
        QCOMPARE(g_lib.get(1, -1, 0, buffer.data(), nullptr, 0), -1);
        QCOMPARE(g_lib.set(1, -1, buffer.data(), nullptr, 0), -1);
        QVERIFY(m_requests.isEmpty());
    }

    void aFailedAnswerIsReturnedAndLeavesTheBuffer()
    {
        m_module = [this](const AppMessage& request) { AnswerFromThread(request, -1); };
        QByteArray buffer = Sized(4224, '\x22');
        QCOMPARE(Read(1, -1, 0, buffer.data()), -1);
        QCOMPARE(buffer, Sized(4224, '\x22'));
        m_module = [this](const AppMessage& request) { AnswerFromThread(request, 7); };
        QCOMPARE(g_lib.set(41, -1, buffer.data(), g_lib.user, 0), 7);
    }

    void anAnswerToAnotherRequestLeavesTheWaitRunning()
    {
        AppMessage posted;
        m_module = [&](const AppMessage& request) { posted = request; };
        bool otherDelivered = false;
        QTimer::singleShot(50,
                           [&]
                           {
                               // An older request's number, then a number never awaited.
                               std::thread(
                                   [&]
                                   {
                                       m_page->OnGetResult(posted.nSeq - 1, -5);
                                       m_page->OnSetResult(posted.nSeq + 7, -6);
                                   })
                                   .join();
                               otherDelivered = true;
                               QTimer::singleShot(100, [&] { AnswerFromThread(posted, 0); });
                           });
        QByteArray buffer = Sized(112, '\0');
        QCOMPARE(Read(41, -1, 0, buffer.data()), 0);
        QVERIFY(otherDelivered);
    }

    void anAnswerBeforeTheLoopStartsStillEndsIt()
    {
        // The module answers on its thread before the posting call has even returned.
        m_module = [this](const AppMessage& request) { AnswerFromThread(request, 3); };
        m_page->SetWaitLimitMs(60000);
        QElapsedTimer clock;
        clock.start();
        QByteArray buffer = Sized(112, '\0');
        QCOMPARE(Read(41, -1, 0, buffer.data()), 3);
        QVERIFY(clock.elapsed() < 30000);
    }

    void noAnswerInTimeGivesMinusOneAndALateAnswerIsHarmless()
    {
        AppMessage posted;
        m_module = [&](const AppMessage& request) { posted = request; };
        m_page->SetWaitLimitMs(200);
        QByteArray buffer = Sized(4224, '\x33');
        QCOMPARE(Read(1, -1, 0, buffer.data()), -1);
        QCOMPARE(buffer, Sized(4224, '\x33'));
        // The late answer ends no later wait.
        AnswerFromThread(posted, 0);
        AppMessage second;
        m_module = [&](const AppMessage& request) { second = request; };
        QCOMPARE(Read(1, -1, 0, buffer.data()), -1);
        QVERIFY(second.nSeq != posted.nSeq);
    }

    void aCallbackWhileOneWaitsGetsMinusOneAtOnce()
    {
        AppMessage posted;
        m_module = [&](const AppMessage& request) { posted = request; };
        int nested = 0;
        QTimer::singleShot(50,
                           [&]
                           {
                               QByteArray inner = Sized(4224, '\0');
                               nested = Read(1, -1, 0, inner.data());
                               nested = nested * 10 + g_lib.set(1, -1, inner.data(), g_lib.user, 0);
                               AnswerFromThread(posted, 0);
                           });
        QByteArray buffer = Sized(112, '\0');
        QCOMPARE(Read(41, -1, 0, buffer.data()), 0);
        QCOMPARE(nested, -11);
        QCOMPARE(m_requests.size(), 1);
    }
};

QTEST_MAIN(tst_CSubRemoteCfg)
#include "tst_CSubRemoteCfg.moc"
