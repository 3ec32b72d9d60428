// Reads the channel names of a simulated device N times through the remote-configuration host's
// read callback (configuration handle, hub, configuration module, Marq plugin, simulated device,
// and the answer back through the user-interface message thread), and N times by calling the
// plugin's Kavo_GetDevConfig directly on the same device in the same run. Time per read of each
// road; the ratio is printed last.
#include "app/CAppContext.h"
#include "bench/common/BenchDevice.h"
#include "data/CDataCenter.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CSdkManager.h"
#include "plugins/common/Kavo.h"
#include "sim/configure/Configure.h"
#include "sim/simdevice/SimHub.h"
#include "ui/devmanage/CSubRemoteCfg.h"
#include "ui/mainwindow/CUiMessagePump.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace
{
constexpr int kReads = 300;
constexpr int kPort = 8300;
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const BenchDevice::Spec spec{"Marq", MARQ_DIR, 0, "Office", kPort, 1, 8};
    CNetSdkInterface* plugin = BenchDevice::LoadPlugin(temp, spec);
    void* library = dlopen(MARQ_FILE, RTLD_NOW | RTLD_NOLOAD);
    auto direct =
        library ? reinterpret_cast<Kavo_GetDevConfigFn>(dlsym(library, "Kavo_GetDevConfig")) : nullptr;
    if (!plugin || !direct)
    {
        std::fprintf(stderr, "the Marq plugin did not load\n");
        return 1;
    }
    const int login = BenchDevice::LogIn(temp, plugin, spec);
    if (login == 0)
        return 1;

    // The answers come back the way the main window takes them: its message thread and its pump.
    CAppContext* context = CAppContext::GetInstance();
    CUiMessagePump pump(context);
    context->LogicModel()->SetUiCallback(&CUiMessagePump::UiCallback, &pump);
    pump.Start();
    CSubRemoteCfg page(nullptr, ConfigureLibrary{});
    page.AttachPump(&pump);
    page.Refresh(1);

    // The block as the library hands it: the bare record.
    auto block = std::make_unique<RZ_CHANNELNAME_CFG>();
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kReads; ++i)
    {
        std::memset(block.get(), 0, sizeof(RZ_CHANNELNAME_CFG));
        failed += CSubRemoteCfg::GetConfigCallback(1, -1, 0, block.get(), &page, 0) == 0 ? 0 : 1;
    }
    const double hostNs = double(timer.nsecsElapsed()) / kReads;
    const bool hostNames = std::strcmp(block->entries[7].name, "CH08") == 0;

    auto names = std::make_unique<RZ_CHANNELNAME_CFG>();

    timer.restart();
    int refused = 0;
    for (int i = 0; i < kReads; ++i)
    {
        std::memset(names.get(), 0, sizeof(RZ_CHANNELNAME_CFG));
        refused += direct(login, 1, -1, nullptr, names.get(), 1000, 0, false) ? 0 : 1;
    }
    const double bareNs = double(timer.nsecsElapsed()) / kReads;
    const bool bareNames = std::strcmp(names->entries[7].name, "CH08") == 0;

    std::printf("reads through the host: %d, %d failed, names %s\n", kReads, failed,
                hostNames ? "read" : "wrong");
    std::printf("reads from the plugin directly: %d, %d refused, names %s\n", kReads, refused,
                bareNames ? "read" : "wrong");
    std::printf("host road %12.1f ns/read\n", hostNs);
    std::printf("bare call %12.1f ns/read\n", bareNs);
    std::printf("ratio %.2f\n", bareNs > 0 ? hostNs / bareNs : 0.0);
    pump.Stop();
    context->LogicModel()->SetUiCallback(nullptr, nullptr);
    context->DestroyLogicModel();
    plugin->Logout(login);
    CDataCenter::ReleaseInstance();
    return failed == 0 && refused == 0 && hostNames && bareNames ? 0 : 2;
}
