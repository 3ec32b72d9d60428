// Sends N press/release pairs (up, start and stop) from the PTZ pad's slot through the live-video
// handle, the hub, the configuration module and the Nauvo plugin to a simulated device, waiting
// until every command is answered, and compares the time per command with calling the plugin's
// Kavo_SendPtzCtrl directly on the same device in the same run. The ratio is printed last.
#include "app/CAppContext.h"
#include "bench/common/BenchDevice.h"
#include "data/CDataCenter.h"
#include "device/CLogicMdl.h"
#include "device/CSdkManager.h"
#include "plugins/common/Kavo.h"
#include "sim/simdevice/SimHub.h"
#include "ui/liveview/PTZContralWidget.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>

namespace
{
constexpr int kPairs = 20000;
constexpr int kPort = 8200;
constexpr int kWaitMs = 120000;

std::atomic<int> g_answers{0};

int CountAnswers(ModuleMessage* record, void*)
{
    if (record && record->msg.nKind == MSG_KIND_RESPONSE && record->msg.nCode == MSG_PTZ_DIRECTION)
        g_answers.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const BenchDevice::Spec spec{"Nauvo", NAUVO_DIR, 1, "Dome", kPort, 2, 1};
    CNetSdkInterface* plugin = BenchDevice::LoadPlugin(temp, spec);
    void* library = dlopen(NAUVO_FILE, RTLD_NOW | RTLD_NOLOAD);
    auto direct =
        library ? reinterpret_cast<Kavo_SendPtzCtrlFn>(dlsym(library, "Kavo_SendPtzCtrl")) : nullptr;
    if (!plugin || !direct)
    {
        std::fprintf(stderr, "the Nauvo plugin did not load\n");
        return 1;
    }
    const int login = BenchDevice::LogIn(temp, plugin, spec);
    if (login == 0)
        return 1;
    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* pane = context->LivePane(0);
        pane->nDevID = 1;
        pane->nChannel = 0;
        pane->nPlayType = 1;
        pane->nPlayStatus = 1;
    }
    context->m_activeLivePane = 0;
    CLogicMdl* hub = context->LogicModel();
    hub->SetUiCallback(&CountAnswers, nullptr);

    // The pad's road: slot, handle, hub, configuration module, plugin, device; every command answered.
    PTZContralWidget pad;
    simdev::SimHub::Instance().ClearCalls();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPairs; ++i)
    {
        pad.slot_btnClicked(0, 0);
        pad.slot_btnClicked(0, 1);
    }
    QDeadlineTimer deadline(kWaitMs);
    while (g_answers.load() < 2 * kPairs && !deadline.hasExpired())
        QThread::usleep(200);
    const double padNs = double(timer.nsecsElapsed()) / (2.0 * kPairs);
    const int answered = g_answers.load();
    const size_t reached = simdev::SimHub::Instance().CallsOf("NET_SDK_PTZControl").size();

    // The bare road: the plugin's export called directly with the same parameters.
    Ptz_Ctrl_Param param{};
    param.P0 = param.P1 = context->m_ptzSpeed.load();
    timer.restart();
    int refused = 0;
    for (int i = 0; i < kPairs; ++i)
    {
        param.stop = 0;
        refused += direct(login, 0, KAVO_PTZ_TILT_UP, &param, nullptr, 0, false) ? 0 : 1;
        param.stop = 1;
        refused += direct(login, 0, KAVO_PTZ_TILT_UP, &param, nullptr, 0, false) ? 0 : 1;
    }
    const double bareNs = double(timer.nsecsElapsed()) / (2.0 * kPairs);

    std::printf("commands through the pad: %d sent, %d answered, %zu reached the device\n", 2 * kPairs,
                answered, reached);
    std::printf("commands to the plugin directly: %d sent, %d refused\n", 2 * kPairs, refused);
    std::printf("pad road  %10.1f ns/command\n", padNs);
    std::printf("bare call %10.1f ns/command\n", bareNs);
    std::printf("ratio %.2f\n", bareNs > 0 ? padNs / bareNs : 0.0);
    hub->SetUiCallback(nullptr, nullptr);
    context->DestroyLogicModel();
    plugin->Logout(login);
    CDataCenter::ReleaseInstance();
    return answered == 2 * kPairs && refused == 0 ? 0 : 2;
}
