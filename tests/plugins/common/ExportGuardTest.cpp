// The manager lifetime and exception guard that the three plugins' exports share.
#include "ExportGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

Q_LOGGING_CATEGORY(lcGuardTest, "vistrel.test.exportguard")

namespace
{
std::atomic<int> g_alive{0};

struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
};

class TestManager
{
public:
    TestManager() { ++g_alive; }
    ~TestManager() { --g_alive; }
    static std::shared_ptr<TestManager> Instance() { return s_manager.Get(); }
    static void Destroy() { s_manager.Destroy(); }

    // Blocks inside the export until the test lets it go.
    int Wait(Gate& gate)
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.entered = true;
        gate.cv.notify_all();
        gate.cv.wait(lock, [&] { return gate.release; });
        return m_value;
    }

    static PluginExport::SharedManager<TestManager> s_manager;
    int m_value = 42;
};
PluginExport::SharedManager<TestManager> TestManager::s_manager;

template <typename T, typename F> T Guarded(T failure, F&& body)
{
    return PluginExport::Guarded<TestManager>(lcGuardTest(), failure, std::forward<F>(body));
}
} // namespace

TEST(ExportGuard, UnInitDuringARunningExportEndsTheManagerOnlyWhenTheExportReturns)
{
    Gate gate;
    int result = 0;
    std::thread exportCall([&] { result = Guarded(-1, [&](TestManager* m) { return m->Wait(gate); }); });
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
    }
    TestManager::Destroy(); // Kavo_UnInitSDK while the export still runs
    EXPECT_EQ(g_alive.load(), 1);
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.release = true;
    }
    gate.cv.notify_all();
    exportCall.join();
    EXPECT_EQ(result, 42); // the export finished on a live manager
    EXPECT_EQ(g_alive.load(), 0);

    // The next export after the uninitialisation gets a fresh manager.
    EXPECT_EQ(Guarded(-1, [](TestManager* m) { return m->m_value; }), 42);
    TestManager::Destroy();
    EXPECT_EQ(g_alive.load(), 0);
}

TEST(ExportGuard, ExceptionsBecomeTheFailureValue)
{
    EXPECT_EQ(Guarded(-7, [](TestManager*) -> int { throw std::runtime_error("boom"); }), -7);
    EXPECT_FALSE(Guarded(false, [](TestManager*) -> bool { throw 3; }));
    TestManager::Destroy();
}
