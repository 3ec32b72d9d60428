// Sends N press/release pairs (up, start and stop) from the PTZ pad's slot through the live-video
// handle, the hub, the configuration module and the Nauvo plugin to a simulated device, waiting
// until every command is answered, and compares the time per command with calling the plugin's
// Kavo_SendPtzCtrl directly on the same device with the same commands, in rounds that alternate the
// two sides. Nothing on either road merges repeated commands: each side's presses are counted where
// they arrive, by how far they tilted the simulated dome (every press tilts it by its speed). The
// median ratio is printed last.
#include "app/CAppContext.h"
#include "bench/common/BenchDevice.h"
#include "data/CDataCenter.h"
#include "device/bus/CLogicMdl.h"
#include "device/bus/CSdkManager.h"
#include "sim/simdevice/SimHub.h"
#include "plugins/common/Kavo.h"
#include "ui/liveview/PTZContralWidget.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <vector>

namespace
{
constexpr int kPairs = 10000; // press/release pairs a side a round
constexpr int kRounds = 3;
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
    // The modules' per-command debug lines would be most of the time measured.
    QLoggingCategory::setFilterRules(QStringLiteral("vistrel.*.debug=false"));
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

    // Presses that reached the dome, from how far it tilted: one press, sent directly, tells how far
    // a press tilts it.
    auto tilt = [] { return simdev::SimHub::Instance().GetPtzState("127.0.0.1", 0).tilt; };
    PTZContralWidget pad;
    Ptz_Ctrl_Param param{};
    param.P0 = param.P1 = context->m_ptzSpeed.load();
    const int before = tilt();
    param.stop = 0;
    direct(login, 0, KAVO_PTZ_TILT_UP, &param, nullptr, 0, false);
    param.stop = 1;
    direct(login, 0, KAVO_PTZ_TILT_UP, &param, nullptr, 0, false);
    const int speed = std::max(1, tilt() - before);
    std::vector<double> ratios;
    bool complete = true;
    std::printf("%5s %10s %10s %10s %10s %14s %14s %7s\n", "round", "pad sent", "answered", "pad moved",
                "bare moved", "pad ns/cmd", "bare ns/cmd", "ratio");
    for (int round = 0; round < kRounds; ++round)
    {
        // The pad's road: slot, handle, hub, configuration module, plugin, device; every command answered.
        g_answers = 0;
        int tilt0 = tilt();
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
        const int padMoved = (tilt() - tilt0) / speed;

        // The bare road: the plugin's export called directly with the same commands.
        tilt0 = tilt();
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
        const int bareMoved = (tilt() - tilt0) / speed;
        complete =
            complete && answered == 2 * kPairs && refused == 0 && padMoved == kPairs && bareMoved == kPairs;
        ratios.push_back(bareNs > 0 ? padNs / bareNs : 0.0);
        std::printf("%5d %10d %10d %10d %10d %14.1f %14.1f %7.2f\n", round + 1, 2 * kPairs, answered,
                    padMoved, bareMoved, padNs, bareNs, ratios.back());
        std::fflush(stdout);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("each side: %d presses and %d releases a round; presses that moved the dome are counted\n",
                kPairs, kPairs);
    std::printf("median ratio pad road / bare call: %.2f\n", ratios[ratios.size() / 2]);
    hub->SetUiCallback(nullptr, nullptr);
    context->DestroyLogicModel();
    plugin->Logout(login);
    CDataCenter::ReleaseInstance();
    return complete ? 0 : 2;
}
