// Recording across a device that drops for a few seconds, end to end: the demo's devices, the main
// window and the simulated devices in one process under a real X display. The Front Recorder's first
// channel is opened from the tree into the last pane of the first page, which moves the active pane
// onto the next page, and the Gate Camera into a monitoring plan's tour pane; the tool bar's "Record
// all" records both. Both devices then leave the network for a while: each recording ends at the
// drop and goes on in a new file once the pane's video is back, the REC marks return, the operator
// log tells the drop and the resume once per device, and every file is indexed and can be decoded.
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/bus/CPlaySdkInterface.h"
#include "device/bus/CSdkManager.h"
#include "panegrid/CMonitorToolBar.h"
#include "panegrid/CTessel.h"
#include "sim/simdevice/SimHub.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CLiveHandleBridge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <limits>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kFront = 10; // the demo's Front Recorder, 4 channels
const char* const kFrontAddress = "192.168.1.64";
constexpr int kGate = 11; // the demo's Gate Camera, one channel
const char* const kGateAddress = "192.168.1.65";
constexpr int kTourPane = 0;
constexpr int kLastPaneOfPage = 3; // of the four panes a page shows at first
constexpr int kPlanPurpose = 3;
constexpr int kAwayMs = 6000;
constexpr int kDecodePort = 120; // a play-library port none of the client's panes uses

// The index's rows of a channel's manual recordings, whenever they were recorded.
QStringList IndexedPaths(int devId, int channel)
{
    Record_File_Info rows[16] = {};
    const int n = E2eClient::IndexedFiles(*CStorageIndex::GetInstance(), false, devId, channel, 4, 0,
                                          std::numeric_limits<qint32>::max(), rows, 16);
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << QFileInfo(TextOfField(rows[i].fileName, sizeof rows[i].fileName)).canonicalFilePath();
    paths.sort();
    return paths;
}

// The play library decodes at least one picture of the file.
bool Decodes(const QString& path)
{
    static std::atomic<int> pictures{0};
    pictures = 0;
    for (CPlaySdkInterface* sdk : CSdkManager::GetInstance()->PlaySdkList())
    {
        const auto counted = [](int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, void*)
        { ++pictures; };
        if (!sdk->OpenFileEx(kDecodePort, QFile::encodeName(path).constData(), nullptr, counted, nullptr))
            continue;
        sdk->StartPlay(kDecodePort, 0);
        const bool decoded = E2eClient::WaitFor([] { return pictures.load() > 0; });
        sdk->StopPlay(kDecodePort);
        sdk->CloseFile(kDecodePort);
        if (decoded)
            return true;
    }
    return false;
}
} // namespace

class tst_RecordResumeEndToEnd : public QObject
{
    Q_OBJECT

private:
    E2eClient m_client;
    QStringList m_log;

    bool Recording(int devId) const
    {
        return CDataCenter::GetInstance()->IsChannelRecording(QStringLiteral("%1:0").arg(devId));
    }
    // Panes showing their "REC" mark.
    int RecordMarksShown() const
    {
        int shown = 0;
        for (const QLabel* mark :
             m_client.Screen()->grid()->findChildren<QLabel*>(QStringLiteral("RecordMark")))
            shown += mark->isHidden() ? 0 : 1;
        return shown;
    }
    QToolButton* ToolButton(const char* name) const
    {
        return m_client.Screen()->grid()->MonitorToolBar()->findChild<QToolButton*>(QLatin1String(name));
    }
    int Rows(const QString& device, const char* words) const
    {
        int n = 0;
        for (const QString& row : m_log)
            n += row.startsWith(QStringLiteral("[%1]").arg(device)) && row.contains(QLatin1String(words));
        return n;
    }
    void Screenshot(const char* name)
    {
        m_client.Main()->grab().save(
            QStringLiteral(VISTREL_SCREENSHOT_DIR "/record-resume-%1.png").arg(QLatin1String(name)));
    }

private slots:
    void initTestCase()
    {
        E2eClient::Options options;
        options.windowOptions = [](CMainWidget::Options& window) { window.storageIndex = true; };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        connect(m_client.Main(), &CMainWidget::sig_InsertOperateInfo, this,
                [this](long, QString text) { m_log << text; });
        QVERIFY(
            E2eClient::WaitFor([this] { return m_client.Online(kFront, 4) && m_client.Online(kGate, 0); }));
    }

    void cleanupTestCase()
    {
        simdev::SimHub& sim = simdev::SimHub::Instance();
        for (const char* address : {kFrontAddress, kGateAddress})
        {
            simdev::DeviceConfig device;
            if (sim.FindDevice(address, &device))
            {
                device.away.clear();
                sim.AddDevice(device);
            }
        }
        m_client.Stop();
    }

    // "Record all" records every open pane, also when the active pane lies past the page shown.
    void recordAllRecordsEveryPaneWhateverPaneIsActive()
    {
        CAppContext* context = CAppContext::GetInstance();
        // As a running monitoring plan opens its panes (sub-stream, the plan's purpose).
        CLiveHandleBridge::Instance()->OpenVideo(kGate, 0, 2, kTourPane, kPlanPurpose, 0);
        QVERIFY(m_client.WaitVideo(kTourPane));
        m_client.Main()->SetActiveWnd(kLastPaneOfPage);
        QVERIFY(E2eClient::WaitFor([&] { return context->m_activeLivePane.load() == kLastPaneOfPage; }));
        QVERIFY(m_client.DoubleClickChannel(kFront, 0));
        QVERIFY(m_client.WaitVideo(kLastPaneOfPage));
        QVERIFY(m_client.PaneLive(kLastPaneOfPage, kFront, 0));
        QCOMPARE(context->m_activeLivePane.load(), kLastPaneOfPage + 1);
        QCOMPARE(m_client.Screen()->grid()->CurrentPage(), 0);

        QToolButton* recordAll = ToolButton("RecordAllButton");
        QVERIFY(recordAll && recordAll->isEnabled());
        QTest::mouseClick(recordAll, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Recording(kFront) && Recording(kGate), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(RecordMarksShown() == 2, kBoundMs);
    }

    // Both devices leave the network for a while: each recording goes on in a new file once its
    // pane's video is back, told once at the drop and once at the resume.
    void recordingEndedByADropResumesWhenTheDeviceIsBack()
    {
        const QString folder = CDataCenter::GetInstance()->Settings().Storage.HandleRecordPath;
        // Each file holds pictures by now: a file closed before its first one is removed.
        const auto grownFiles = [&](const QStringList& except)
        {
            int grown = 0;
            for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
                grown += !except.contains(file.fileName()) && file.size() > 4096;
            return grown;
        };
        QVERIFY(E2eClient::WaitFor([&] { return grownFiles({}) == 2; }));
        const QStringList before = QDir(folder).entryList(QDir::Files);
        simdev::SimHub& sim = simdev::SimHub::Instance();
        const int64_t from = sim.SimulationMs();
        const int64_t until = from + kAwayMs;
        for (const char* address : {kFrontAddress, kGateAddress})
        {
            simdev::DeviceConfig device;
            QVERIFY(sim.FindDevice(address, &device));
            device.away = {simdev::AwayTime{from, until}};
            sim.AddDevice(device);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Recording(kFront) && !Recording(kGate), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(RecordMarksShown() == 0, kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(QStringLiteral("Front Recorder"), "Recording interrupted"), 1,
                                  kBoundMs);
        QCOMPARE(Rows(QStringLiteral("Gate Camera"), "Recording interrupted"), 1);
        Screenshot("away");

        QVERIFY(E2eClient::WaitFor([&] { return sim.SimulationMs() >= until; }, kAwayMs + kBoundMs));
        QElapsedTimer answering;
        answering.start();
        QTRY_VERIFY_WITH_TIMEOUT(Recording(kFront) && Recording(kGate), kBoundMs);
        qInfo("both recordings went on %lld ms after the devices answered again", answering.elapsed());
        QTRY_VERIFY_WITH_TIMEOUT(RecordMarksShown() == 2, kBoundMs);
        QVERIFY(m_client.PaneLive(kTourPane, kGate, 0));
        QVERIFY(m_client.PaneLive(kLastPaneOfPage, kFront, 0));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(QStringLiteral("Front Recorder"), "Recording resumed"), 1, kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(QStringLiteral("Gate Camera"), "Recording resumed"), 1, kBoundMs);
        QVERIFY(m_client.WaitVideo(kTourPane));
        QVERIFY(m_client.WaitVideo(kLastPaneOfPage));
        Screenshot("resumed");

        // The new files: one more for each channel, which grows.
        QVERIFY(E2eClient::WaitFor([&] { return grownFiles(before) == 2; }));
        QTest::mouseClick(ToolButton("StopAllRecordButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!Recording(kFront) && !Recording(kGate), kBoundMs);
        for (int devId : {kFront, kGate})
        {
            QVERIFY2(E2eClient::WaitFor([&] { return IndexedPaths(devId, 0).size() == 2; }),
                     qPrintable(IndexedPaths(devId, 0).join(QLatin1Char(' ')) + QStringLiteral(" of ") +
                                QDir(folder).entryList(QDir::Files).join(QLatin1Char(' '))));
            for (const QString& path : IndexedPaths(devId, 0))
                QVERIFY2(Decodes(path), qPrintable(path));
        }
        QCOMPARE(Rows(QStringLiteral("Front Recorder"), "Recording interrupted"), 1);
        QCOMPARE(Rows(QStringLiteral("Gate Camera"), "Recording interrupted"), 1);
        QCOMPARE(Rows(QStringLiteral("Front Recorder"), "Recording resumed"), 1);
        QCOMPARE(Rows(QStringLiteral("Gate Camera"), "Recording resumed"), 1);
    }
};

QTEST_MAIN(tst_RecordResumeEndToEnd)
#include "tst_RecordResumeEndToEnd.moc"
