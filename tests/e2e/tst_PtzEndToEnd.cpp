// PTZ end to end, in one process under a real X display: the main window with its side panel, the
// simulated devices behind the Nauvo plugin (loaded as family 6, which keeps full cruise routes)
// and the Brontel plugin (loaded as family 2, which gets its own set-up dialog). The operator
// opens a channel, steers it with the pad, sets a preset in the set-up dialog and recalls it,
// edits a cruise route, and starts and stops the camera's functions; the simulated devices show
// every step.
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "device/bus/CSdkManager.h"
#include "sim/simdevice/SimHub.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CPtzFuncSetWidgetEx.h"
#include "ui/liveview/CPtzFunctionSetWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/PTZContralWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CElasticWnd.h"
#include "widgets/CPTZButtons.h"
#include "widgets/CPictureButton.h"
#include "widgets/CPushButton.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kDome = 10;    // Nauvo as family 6, four channels
constexpr int kBrontel = 13; // Brontel as family 2, eight channels
const std::string kDomeAddress = "192.168.1.64";
const std::string kBrontelAddress = "192.168.1.67";

// Asks the simulated hub anew on each call and hands back a copy, so the result is a snapshot. A
// wait has to call this inside the polled expression; polling a stored PtzState would never see a
// change.
simdev::PtzState Ptz(const std::string& address, int channel = 0)
{
    return simdev::SimHub::Instance().GetPtzState(address, channel);
}

// The point a test presses. For a button with a mask it is the centre of the mask's bounding box,
// because the visible shape may cover only part of the widget and the centre of the rectangle can
// fall outside it.
QPoint Inside(QWidget* button)
{
    return button->mask().isEmpty() ? button->rect().center() : button->mask().boundingRect().center();
}

// Press and release at one point with no wait between them. Tests that need the button held down
// send the two events themselves.
void Click(CPushButton* button)
{
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, Inside(button));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, Inside(button));
}

// The activity the data centre has stored for a channel, looked up by a key such as "10:0". A
// failed lookup gives -1, so a channel without parameters can't pass for an idle one, which reads
// 0.
int Activity(int devId, int channel)
{
    ChannelPtzParams p;
    return CDataCenter::GetInstance()->GetChannelPtzParams(QStringLiteral("%1:%2").arg(devId).arg(channel),
                                                           p) == 0
               ? p.Activity
               : -1;
}

// The preset numbers of one cruise route on the dome's channel 0, in the order the device holds
// them. A route that doesn't exist and a route without points both give an empty vector.
std::vector<int> Route(int route)
{
    std::vector<int> presets;
    // The copy has to stay in a named variable: the iterator below points into its map, and two
    // separate calls to Ptz() would give iterators of two different maps.
    const simdev::PtzState state = Ptz(kDomeAddress);
    auto it = state.cruises.find(route);
    if (it != state.cruises.end())
    {
        for (const simdev::PtzPoint& p : it->second)
        {
            presets.push_back(p.preset);
        }
    }
    return presets;
}

// The Nauvo and Brontel plugins of the runnable tree (its SDK folder `runSdk`) under the families
// this test needs.
bool WriteSdkFolder(const QString& runSdk, const QString& folder)
{
    // The XML is created last, after the links, so its presence means the folder was set up
    // before. A repeated call must stop here, because QFile::link fails when the link name already
    // exists.
    if (QFile::exists(folder + QStringLiteral("/SDKInfo.xml")))
    {
        return true;
    }
    // The folders are linked, not copied, and keep their names because the paths in the XML below
    // are relative to this folder.
    for (const char* sub : {"Nauvo", "Brontel", "common", "PlaySdk"})
    {
        if (!QFile::link(runSdk + QLatin1Char('/') + QLatin1String(sub),
                         folder + QLatin1Char('/') + QLatin1String(sub)))
        {
            return false;
        }
    }
    QFile info(folder + QStringLiteral("/SDKInfo.xml"));
    if (!info.open(QIODevice::WriteOnly))
    {
        return false;
    }
    // The fac values are the keys the plugins are loaded under: initTestCase asks for the SDKs of
    // 6 and 2. The file is flushed and closed when info goes out of scope, so it is complete
    // before the caller loads the folder.
    info.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<NetSDK>
    <Total Number="2">
        <NetSDKName path="Nauvo/Nauvo.dll" fac="6" Dirpath="Nauvo" Info="Nauvo" decode="0">
            <Filepath path="Nauvo/NetSdkModule.dll"/>
            <Filepath path="Nauvo/Orvalport.dll"/>
            <Filepath path="common/simdevice.dll"/>
        </NetSDKName>
        <NetSDKName path="Brontel/Brontel.dll" fac="2" Dirpath="Brontel" Info="Brontel" decode="0">
            <Filepath path="Brontel/hcnetsdk.dll"/>
            <Filepath path="common/simdevice.dll"/>
        </NetSDKName>
    </Total>
</NetSDK>
<PlaySDK>
    <Total Number="1">
        <PlaySDKName path="PlaySdk/VistrelPlay.dll" fac="0" Dirpath="PlaySdk"/>
    </Total>
</PlaySDK>
)");
    return true;
}
} // namespace

// The slots run in the order they are declared and share one running client, so later ones build
// on what earlier ones leave behind: the dome open in pane 0, presets 5 and 6 on it, and the
// set-up dialog still open for the cruise test. A slot can't be moved or run alone without
// recreating that state.
class tst_PtzEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Declared before m_client so that it is destroyed after it: the folder the plugins were
    // loaded from is removed only once the client is gone.
    QTemporaryDir m_sdk;
    std::unique_ptr<E2eClient> m_client;
    // This pointer and the next are borrowed from the client's main window. start() fills them in,
    // and they must not be used once the client is destroyed.
    PTZContralWidget* m_pad = nullptr;
    CRTMonitorOption* m_panel = nullptr;

    E2eClient::Options Options(std::function<void()> beforeWindow = {})
    {
        E2eClient::Options options;
        options.dataXml = QStringLiteral(VISTREL_TEST_FIXTURES "/liveview/ptz-e2e-data.xml");
        // The path is copied into a local so that the lambda holds its own string and doesn't
        // depend on this object.
        const QString sdk = m_sdk.path();
        options.beforeWindow = [sdk, beforeWindow]
        {
            // The fixture loaded the runnable tree's plugins; load two of them again under other keys.
            CSdkManager* sdks = CSdkManager::GetInstance();
            // A failed check returns from the lambda only, before anything is loaded from the
            // folder.
            QVERIFY(WriteSdkFolder(sdks->SdkFolderPath(), sdk));
            sdks->LoadAllSdkFrom(sdk);
            if (beforeWindow)
            {
                beforeWindow();
            }
        };
        // Questions asked through UiSeams get the answer 1 at once, so no step waits for a person.
        options.afterWindow = [](CMainWidget*)
        { UiSeams::SetAskHook([](const UiSeams::Question&) { return 1; }); };
        return options;
    }

    // Succeeds only when the client has started and the PTZ pad was found; a missing monitor page
    // leaves m_pad null and gives false. After a failed start m_client stays set, so
    // cleanupTestCase still stops it.
    bool start(const E2eClient::Options& options)
    {
        m_client = std::make_unique<E2eClient>();
        if (!m_client->Start(options))
        {
            qWarning() << m_client->Error();
            return false;
        }
        m_panel = qobject_cast<CRTMonitorOption*>(m_client->Main()->Page(CMainWidget::PageMonitorOption));
        m_pad = m_panel ? m_panel->ptzPad() : nullptr;
        return m_pad != nullptr;
    }

    // Opens a channel in a pane through the device tree and makes that pane the active one.
    void openInPane(int pane, int devId, int channel)
    {
        CAppContext* context = CAppContext::GetInstance();
        // The pane is chosen first and its activation waited for, because the double click below
        // names only the device and channel, not a pane.
        m_client->Screen()->slot_setActiveWnd(pane);
        QTRY_COMPARE_WITH_TIMEOUT(context->m_activeLivePane.load(), pane, kBoundMs);
        QVERIFY(m_client->DoubleClickChannel(devId, channel));
        QTRY_VERIFY_WITH_TIMEOUT(m_client->PaneLive(pane, devId, channel), kBoundMs);
        // Called again now that the pane has video, since it also waits for the direction pad,
        // which is disabled while there is nothing to steer.
        activate(pane);
    }
    void activate(int pane)
    {
        m_client->Screen()->slot_setActiveWnd(pane);
        QTRY_COMPARE_WITH_TIMEOUT(CAppContext::GetInstance()->m_activeLivePane.load(), pane, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_pad->directionPad()->isEnabled(), kBoundMs);
    }
    // Finds a button of the set-up dialog by its object name. The match is exact, so the strings
    // passed in must be spelled as in the form; an unknown name gives null.
    CPictureButton* exButton(const char* name) const
    {
        return m_pad->funcSetDialogEx()->findChild<CPictureButton*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        // Checked first because Options() takes the folder's path. When a check fails in this
        // slot, Qt Test skips the test slots but still runs cleanupTestCase.
        QVERIFY(m_sdk.isValid());
        QVERIFY(start(Options()));
        QVERIFY(CSdkManager::GetInstance()->GetNetSdk(6));
        QVERIFY(CSdkManager::GetInstance()->GetNetSdk(2));
        QVERIFY(m_panel->ptzSection()->isVisible());
    }
    void cleanupTestCase()
    {
        // Null when initTestCase failed before start() created the client.
        if (m_client)
        {
            m_client->Stop();
        }
    }

    void devicesGoOnline()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_client->Online(kDome, 4), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_client->Online(kBrontel, 8), kBoundMs);
        // No pane with video: nothing to steer.
        QVERIFY(!m_pad->directionPad()->isEnabled());
    }

    void padMovesTheCameraAndStopsOnRelease()
    {
        openInPane(0, kDome, 0);
        struct Step
        {
            CPushButton* button;
            // Picks the number out of the device state that this button should change.
            std::function<int(const simdev::PtzState&)> value;
            // The sign of the expected change; 0 accepts a change either way.
            int direction;
            const char* command;
        };
        CPTZButtons* pad = m_pad->directionPad();
        // The diagonal button is judged by the sum of pan and tilt, so one number covers both
        // axes: pan up by 2 and tilt up by 3 count as a move of 5.
        const Step steps[] = {
            {pad->m_btnUp, [](const simdev::PtzState& s) { return s.tilt; }, 1, "move"},
            {pad->m_btnDown, [](const simdev::PtzState& s) { return s.tilt; }, -1, "move"},
            {pad->m_btnLeft, [](const simdev::PtzState& s) { return s.pan; }, -1, "move"},
            {pad->m_btnRight, [](const simdev::PtzState& s) { return s.pan; }, 1, "move"},
            {pad->m_btnUpRight, [](const simdev::PtzState& s) { return s.pan + s.tilt; }, 1, "move"},
            {m_pad->zoomIn(), [](const simdev::PtzState& s) { return s.zoom; }, 1, "zoom"},
            {m_pad->zoomOut(), [](const simdev::PtzState& s) { return s.zoom; }, -1, "zoom"},
            {m_pad->focusFar(), [](const simdev::PtzState& s) { return s.focus; }, 0, "focus"},
            {m_pad->irisOpen(), [](const simdev::PtzState& s) { return s.iris; }, 1, "iris"},
            {m_pad->irisClose(), [](const simdev::PtzState& s) { return s.iris; }, -1, "iris"},
        };
        for (const Step& step : steps)
        {
            // Read afresh for each step, since the earlier steps have already moved the camera.
            const int before = step.value(Ptz(kDomeAddress));
            // The button stays down while the state is polled, because the command must be seen
            // with the camera still moving.
            QTest::mousePress(step.button, Qt::LeftButton, Qt::NoModifier, Inside(step.button));
            QVERIFY2(E2eClient::WaitFor(
                         [&]
                         {
                             const simdev::PtzState s = Ptz(kDomeAddress);
                             // With direction -1, a zoom going from 10 to 7 gives moved = -3, and
                             // -3 * -1 = 3 is above 0, so it passes; a change to 12 gives -2 and
                             // fails.
                             const int moved = step.value(s) - before;
                             return s.moving && s.lastCommand == step.command &&
                                    (step.direction == 0 ? moved != 0 : moved * step.direction > 0);
                         }),
                     step.command);
            QTest::mouseRelease(step.button, Qt::LeftButton, Qt::NoModifier, Inside(step.button));
            // Waiting for the stop also keeps the next step's starting value from being read in
            // mid-movement.
            QVERIFY2(E2eClient::WaitFor([] { return !Ptz(kDomeAddress).moving; }), step.command);
        }
    }

    void presetSetInTheDialogIsRecalledFromThePad()
    {
        QTest::mouseClick(m_pad->setupButton(), Qt::LeftButton);
        CPtzFuncSetWidgetEx* dialog = m_pad->funcSetDialogEx();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kBoundMs);
        QVERIFY(!m_pad->functionSetDialog()->isVisible());
        QVERIFY(dialog->form().m_tableTrace->isVisible()); // family 6: the full cruise table
        // The camera is moved right after each preset is stored, so that it ends up away from both
        // positions and the recall below has a distance to cover.
        for (int preset : {5, 6})
        {
            dialog->form().m_spinPoint->setValue(preset);
            dialog->form().m_editName->setText(preset == 5 ? QStringLiteral("Door") : QString());
            QTest::mouseClick(exButton("m_btnAddPoint"), Qt::LeftButton);
            // The device must hold the preset before the camera moves on, or a later position
            // could be stored.
            QTRY_VERIFY_WITH_TIMEOUT(Ptz(kDomeAddress).presets.count(preset) == 1, kBoundMs);
            Click(m_pad->directionPad()->m_btnRight);
            QTRY_VERIFY_WITH_TIMEOUT(!Ptz(kDomeAddress).moving, kBoundMs);
        }
        // The answer names the preset in the pad's list.
        QTRY_COMPARE_WITH_TIMEOUT(m_pad->presetList()->itemText(4), QStringLiteral("5-Door"), kBoundMs);
        // An empty name was set as the preset's number.
        QTRY_COMPARE_WITH_TIMEOUT(m_pad->presetList()->itemText(5), QStringLiteral("6-6"), kBoundMs);

        const std::vector<int> kept = Ptz(kDomeAddress).presets.at(5);
        // Without this difference the recall check below would pass even if the camera never
        // moved.
        QVERIFY(Ptz(kDomeAddress).pan != kept[0]);
        m_pad->presetList()->setCurrentIndex(4);
        Click(m_pad->recallButton());
        QTRY_COMPARE_WITH_TIMEOUT(Ptz(kDomeAddress).pan, kept[0], kBoundMs);
        QCOMPARE(Ptz(kDomeAddress).lastCommand, std::string("preset-goto"));
    }

    void cruisePointsInTheTableMatchTheDeviceRoute()
    {
        // The dialog is still open from the preset test, and the route is built from the two
        // presets stored there.
        CPtzFuncSetWidgetEx* dialog = m_pad->funcSetDialogEx();
        QVERIFY(dialog->isVisible());
        const auto& ui = dialog->form();
        ui.m_spinTrace->setValue(1);
        ui.m_editName_2->setText(QStringLiteral("4"));
        ui.m_editSpeed->setText(QStringLiteral("3"));
        for (int preset : {5, 6})
        {
            ui.m_spinPoint2->setValue(preset);
            QTest::mouseClick(exButton("m_btnAddPoint_2"), Qt::LeftButton);
            // One row more per point: preset 5 gives 5 - 4 = 1 row and preset 6 gives 2. Waiting
            // here keeps the second click from overtaking the first answer.
            QTRY_COMPARE_WITH_TIMEOUT(ui.m_tableTrace->rowCount(), preset - 4, kBoundMs);
        }
        // Read without a further wait, so the table may gain its row only after the device has the
        // point.
        QCOMPARE(Route(1), (std::vector<int>{5, 6}));
        // The 4 typed into m_editName_2 above comes back as the point's dwell.
        QCOMPARE(Ptz(kDomeAddress).cruises.at(1).front().dwell, 4);

        // The last point is the selected one: delete it.
        QTest::mouseClick(exButton("m_btnDelPoint_2"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui.m_tableTrace->rowCount(), 1, kBoundMs);
        QCOMPARE(Route(1), std::vector<int>{5});
        QTest::mouseClick(exButton("m_btnClear"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui.m_tableTrace->rowCount(), 0, kBoundMs);
        QVERIFY(Route(1).empty());
    }

    void scanAndAutoPanFollowTheAnswers()
    {
        // Line-scan limits come from the dialog.
        QTest::mouseClick(exButton("m_btnSetLeft"), Qt::LeftButton);
        QTest::mouseClick(exButton("m_btnSetRignt"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            Ptz(kDomeAddress).functions.count(22) && Ptz(kDomeAddress).functions.count(23), kBoundMs);
        // Hidden here because the next test expects this dialog to be closed while the other one
        // is open.
        m_pad->funcSetDialogEx()->hide();

        CPushButton* scan = m_pad->scanToggle();
        Click(scan);
        // Each click is followed from the device to the stored activity and then to the button,
        // which shows as checked once the answer has come in.
        QTRY_VERIFY_WITH_TIMEOUT(Ptz(kDomeAddress).functions.count(24) == 1, kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(Activity(kDome, 0), 1, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(scan->isChecked(), kBoundMs);
        Click(scan);
        QTRY_VERIFY_WITH_TIMEOUT(Ptz(kDomeAddress).functions.count(25) == 1, kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(Activity(kDome, 0), 0, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!scan->isChecked(), kBoundMs);

        CPushButton* centre = m_pad->directionPad()->m_btnCenter;
        Click(centre);
        QTRY_VERIFY_WITH_TIMEOUT(Ptz(kDomeAddress).autoPan, kBoundMs);
        // The stored activity tells the functions apart: 1 for the line scan, 4 for auto pan and,
        // in the next test, 2 for the pattern.
        QTRY_COMPARE_WITH_TIMEOUT(Activity(kDome, 0), 4, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(centre->isChecked(), kBoundMs);
        Click(centre);
        QTRY_VERIFY_WITH_TIMEOUT(!Ptz(kDomeAddress).autoPan, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!centre->isChecked(), kBoundMs);
    }

    void familyTwoDeviceGetsItsDialogPatternLightAndWiper()
    {
        // Pane 1 is used so that the dome stays open in pane 0 for the switch between panes at the
        // end.
        openInPane(1, kBrontel, 0);
        QTest::mouseClick(m_pad->setupButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_pad->functionSetDialog()->isVisible(), kBoundMs);
        QVERIFY(!m_pad->funcSetDialogEx()->isVisible());
        m_pad->functionSetDialog()->hide();

        simdev::SimHub& hub = simdev::SimHub::Instance();
        // Earlier calls are dropped so that the count of exactly one below belongs to this click
        // alone.
        hub.ClearCalls();
        CPushButton* pattern = m_pad->patternToggle();
        Click(pattern);
        QTRY_COMPARE_WITH_TIMEOUT(hub.CallsOf("NET_DVR_PTZTrack").size(), size_t(1), kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(Activity(kBrontel, 0), 2, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(pattern->isChecked(), kBoundMs);
        Click(pattern);
        QTRY_COMPARE_WITH_TIMEOUT(Activity(kBrontel, 0), 0, kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!pattern->isChecked(), kBoundMs);
        // Stopping the pattern reaches the device as a "move" command. It can be read at once
        // because the activity has already gone back to 0.
        QCOMPARE(Ptz(kBrontelAddress).lastCommand, std::string("move"));

        Click(m_pad->lightToggle());
        Click(m_pad->wiperToggle());
        QTRY_VERIFY_WITH_TIMEOUT(Ptz(kBrontelAddress).light && Ptz(kBrontelAddress).wiper, kBoundMs);
        Click(m_pad->wiperToggle());
        QTRY_VERIFY_WITH_TIMEOUT(!Ptz(kBrontelAddress).wiper, kBoundMs);
        // Switching the wiper off must leave the light on, as the pane check below needs a light
        // that is on.
        QVERIFY(Ptz(kBrontelAddress).light);

        // Another pane and back: the switches show what the device was told.
        activate(0);
        // The dome's light was never switched on, so the same button has to show unchecked for
        // pane 0.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pad->lightToggle()->isChecked(), kBoundMs);
        activate(1);
        QTRY_VERIFY_WITH_TIMEOUT(m_pad->lightToggle()->isChecked(), kBoundMs);
        QVERIFY(!m_pad->wiperToggle()->isChecked());
        Click(m_pad->lightToggle());
        QTRY_VERIFY_WITH_TIMEOUT(!Ptz(kBrontelAddress).light, kBoundMs);
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(tst_PtzEndToEnd)
#include "tst_PtzEndToEnd.moc"
