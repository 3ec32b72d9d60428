// Posts a million command records from 8 threads through the hub to the module threads and
// compares the time per record with a bare mutex-and-condition queue feeding one consumer.
#include "CLogicMdl.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int kThreads = 8;
constexpr int kRecords = 1000000;

std::atomic<int> g_handled{0};

class CCountingMdl : public CProcessBase
{
public:
    explicit CCountingMdl(CProcessBase* hub) : CProcessBase(hub, false) {}
    int HandleNotify(const ModuleMessage&) override
    {
        g_handled.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
};

double RunHub()
{
    CLogicMdl::ModuleFactories f;
    auto make = [](CProcessBase* hub) -> CProcessBase* { return new CCountingMdl(hub); };
    f.realPlay = f.login = f.configure = f.devTalk = f.playBack = make;
    CLogicMdl hub(f);
    const int codes[] = {161, 203, 276, 354, 404};
    g_handled = 0;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back(
            [&, t]
            {
                AppMessage m;
                m.nKind = MSG_KIND_NOTIFY;
                for (int i = t; i < kRecords; i += kThreads)
                {
                    m.nCode = codes[i % 5];
                    m.nParam1 = i;
                    hub.PostCommand(m);
                }
            });
    for (auto& p : posters)
        p.join();
    while (g_handled.load() < kRecords)
        QThread::usleep(100);
    return double(timer.nsecsElapsed()) / kRecords;
}

double RunBareQueue()
{
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<ModuleMessage> queue;
    std::atomic<int> handled{0};
    QElapsedTimer timer;
    timer.start();
    std::thread consumer(
        [&]
        {
            while (handled.load() < kRecords)
            {
                std::unique_lock<std::mutex> lock(mutex);
                cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return !queue.empty(); });
                while (!queue.empty())
                {
                    queue.pop_front();
                    handled.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back(
            [&, t]
            {
                AppMessage m;
                for (int i = t; i < kRecords; i += kThreads)
                {
                    m.nParam1 = i;
                    std::lock_guard<std::mutex> lock(mutex);
                    queue.push_back(ModuleMessage(m, MODULE_UI, MODULE_LOGIN));
                    cv.notify_one();
                }
            });
    for (auto& p : posters)
        p.join();
    consumer.join();
    return double(timer.nsecsElapsed()) / kRecords;
}
} // namespace

int main()
{
    const double bare = RunBareQueue();
    const double hub = RunHub();
    std::printf("records: %d from %d threads\n", kRecords, kThreads);
    std::printf("bare mutex+condition queue: %.1f ns/record\n", bare);
    std::printf("hub to module threads:      %.1f ns/record\n", hub);
    std::printf("ratio hub/bare:             %.2f\n", hub / bare);
    return 0;
}
