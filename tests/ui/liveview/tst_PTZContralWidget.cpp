// The PTZ pad and its side-panel section: press and release pairs, latching toggles, what the
// PTZ send makes of the pad's codes, toggles set from the channel's PTZ record without sending,
// typed presets, preset names, the set-up button, answers from the message thread, and the PTZ
// right.
#include "LiveTestEnv.h"

#include "device/CRealPlayHandle.h"
#include "ui/liveview/CPtzFuncSetWidgetEx.h"
#include "ui/liveview/CPtzFunctionSetWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/liveview/PTZContralWidget.h"
#include "widgets/CElasticWnd.h"
#include "widgets/CMySlider.h"
#include "widgets/CPTZButtons.h"
#include "widgets/CPushButton.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <cstring>
#include <memory>

using namespace LiveTest;

namespace
{
// The tests open their video in this pane; each one also has to tell the pad about it through
// UpdateActiveWnd or the panel's RefreshActiveWnd.
constexpr int kPane = 1;
constexpr int kFamilyOne = 5;   // device 5: family 1, four channels
constexpr int kFamilyThree = 6; // device 6: family 3

// A button with a mask may not cover the centre of its own rectangle, so the click point is then
// taken from the middle of the mask's bounds.
QPoint Inside(CPushButton* button)
{
    return button->mask().isEmpty() ? button->rect().center() : button->mask().boundingRect().center();
}

void Press(CPushButton* button)
{
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, Inside(button));
}

// A null point means "release where it was pressed". QPoint(0, 0) is null as well, so the top left
// corner cannot be asked for; (-40, -40) is used as given and lies outside the button.
void Release(CPushButton* button, QPoint at = QPoint())
{
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, at.isNull() ? Inside(button) : at);
}

// Writes the record under the key "device:channel", so device 6 and channel 3 become "6:3". The
// pad is not told: it takes the record in at the next UpdateActiveWnd or at a matching answer.
void StoreParams(int devId, int channel, int activity, bool light, bool wiper)
{
    ChannelPtzParams p;
    p.Activity = activity;
    p.LightOn = light ? 1 : 0;
    p.WiperOn = wiper ? 1 : 0;
    CDataCenter::GetInstance()->SetChannelPtzParams(QStringLiteral("%1:%2").arg(devId).arg(channel), p);
}

// Builds the request that OnConfigResult gets back together with its answer. The tests pass an
// empty answer, so the toggles can only move by the request's device, channel and command and by
// the stored record.
AppMessage Sequence(int devId, int channel, int command)
{
    AppMessage m;
    m.nCode = MSG_PTZ_SEQUENCE;
    m.nDeviceId = devId;
    m.nParam1 = channel;
    m.nParam2 = command;
    return m;
}
} // namespace

// Drives the pad with mouse and key events and checks what comes out at the other end: calls
// caught by the recording service, messages caught by the handle's poster, or the state of the
// widgets. Every test, and every data row, gets a new pad on closed panes, while the store and the
// recording service last for the whole run. A test therefore opens a pane, stores a record if it
// needs one, and only then calls UpdateActiveWnd, because that call is where the pad reads both.
class tst_PTZContralWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Registered by plain pointer in initTestCase, so it has to be taken out again before this
    // object goes. It keeps the calls in order until init clears them.
    RecordingService m_service;
    std::unique_ptr<PTZContralWidget> m_pad;

    // Each entry is the argument list of one call: the pad's code first, then 0 for a press or a
    // toggle going on and 1 for a release or a toggle going off.
    QList<QList<qint64>> ptzSent() const
    {
        QList<QList<qint64>> out;
        for (const Call& c : m_service.calls)
        {
            if (c.name == QLatin1String("SendPtzCtrl"))
            {
                out << c.args;
            }
        }
        return out;
    }
    CPushButton* button(const QString& name) const
    {
        // The map is built anew on each call because init replaces the pad, and with it all these
        // buttons. A name that is not listed gives a null pointer.
        CPTZButtons* pad = m_pad->directionPad();
        const QMap<QString, CPushButton*> all = {{"up", pad->m_btnUp},
                                                 {"down", pad->m_btnDown},
                                                 {"left", pad->m_btnLeft},
                                                 {"right", pad->m_btnRight},
                                                 {"up-left", pad->m_btnUpLeft},
                                                 {"up-right", pad->m_btnUpRight},
                                                 {"down-left", pad->m_btnDownLeft},
                                                 {"down-right", pad->m_btnDownRight},
                                                 {"centre", pad->m_btnCenter},
                                                 {"zoom+", m_pad->zoomIn()},
                                                 {"zoom-", m_pad->zoomOut()},
                                                 {"focus+", m_pad->focusFar()},
                                                 {"focus-", m_pad->focusNear()},
                                                 {"iris+", m_pad->irisOpen()},
                                                 {"iris-", m_pad->irisClose()},
                                                 {"recall", m_pad->recallButton()},
                                                 {"cruise", m_pad->cruiseToggle()},
                                                 {"scan", m_pad->scanToggle()},
                                                 {"pattern", m_pad->patternToggle()},
                                                 {"light", m_pad->lightToggle()},
                                                 {"wiper", m_pad->wiperToggle()}};
        return all.value(name);
    }
    // A pane with video of a family-3 channel is the active one: the pad is enabled.
    void showChannel(int channel = 0)
    {
        // The pane must have its channel before UpdateActiveWnd runs; with a closed pane the pad
        // would stay disabled and the clicks that follow would send nothing.
        OpenPane(kPane, kFamilyThree, channel);
        CAppContext::GetInstance()->m_activeLivePane = kPane;
        m_pad->UpdateActiveWnd(kPane);
    }
    QList<bool> toggles() const
    {
        // The order is cruise, scan, pattern, auto pan, light, wiper. The first four show the
        // record's Activity, at most one at a time: 3 is cruise, 1 scan, 2 pattern and 4 auto pan.
        // The last two show the flags LightOn and WiperOn.
        return {m_pad->cruiseToggle()->isChecked(),  m_pad->scanToggle()->isChecked(),
                m_pad->patternToggle()->isChecked(), m_pad->directionPad()->m_btnCenter->isChecked(),
                m_pad->lightToggle()->isChecked(),   m_pad->wiperToggle()->isChecked()};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
        ILiveVideoService::Set(&m_service);
    }
    void init()
    {
        // The panes are closed before the pad is built, so that it starts with nothing to steer;
        // enabledStatesFollowTheActivePane relies on this.
        ResetLivePanes();
        CDataCenter::GetInstance()->ClearPtzPresets();
        m_pad = std::make_unique<PTZContralWidget>();
        // Cleared after the pad is built, so that a test counts only what its own steps cause.
        m_service.calls.clear();
        m_service.posted.clear();
    }
    // Destroys the pad after each test, so it is gone before cleanupTestCase takes the service out
    // and releases the data centre.
    void cleanup() { m_pad.reset(); }
    void cleanupTestCase()
    {
        ILiveVideoService::Set(nullptr);
        CDataCenter::ReleaseInstance();
    }

    void momentaryButtonsSendPressAndRelease_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        // The codes are the pad's own, not those of the final record. The straight directions are
        // 0 to 3 and the diagonals 32 to 35, so a code cannot be worked out from a button's place
        // on the pad.
        const QList<QPair<const char*, int>> rows = {
            {"up", 0},        {"down", 1},       {"left", 2},        {"right", 3}, {"up-left", 32},
            {"up-right", 33}, {"down-left", 34}, {"down-right", 35}, {"zoom+", 4}, {"zoom-", 5},
            {"focus+", 6},    {"focus-", 7},     {"iris+", 8},       {"iris-", 9}, {"recall", 11}};
        for (const auto& [name, code] : rows)
        {
            QTest::newRow(name) << QString::fromLatin1(name) << code;
        }
    }
    void momentaryButtonsSendPressAndRelease()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        showChannel();
        CPushButton* b = button(name);
        QVERIFY(b);
        Press(b);
        // The press alone must already have sent its call, for example {4, 0, 0} for "zoom+",
        // since the movement starts while the button is held.
        QCOMPARE(ptzSent(), (QList<QList<qint64>>{{code, 0, 0}}));
        // Dragged off before the release: the stop still goes out.
        Release(b, QPoint(-40, -40));
        QCOMPARE(ptzSent(), (QList<QList<qint64>>{{code, 0, 0}, {code, 1, 0}}));
        // These buttons must not latch: a checked state left behind would look like a movement
        // still running.
        QVERIFY(!b->isChecked());
    }

    void togglesLatchOnRelease_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("centre: auto pan") << "centre" << 40;
        QTest::newRow("cruise") << "cruise" << 14;
        QTest::newRow("scan") << "scan" << 44;
        QTest::newRow("pattern") << "pattern" << 48;
        QTest::newRow("light") << "light" << 16;
        QTest::newRow("wiper") << "wiper" << 15;
    }
    void togglesLatchOnRelease()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        showChannel();
        CPushButton* b = button(name);
        Press(b);
        // Unlike the momentary buttons, a toggle sends nothing on the press; its state changes,
        // and is sent, on the release.
        QVERIFY(ptzSent().isEmpty());
        Release(b);
        QVERIFY(b->isChecked());
        Press(b);
        Release(b);
        QVERIFY(!b->isChecked());
        // Two full clicks make exactly two calls. For cruise they are {14, 0, 0} when it latches
        // and {14, 1, 0} when it is taken off.
        QCOMPARE(ptzSent(), (QList<QList<qint64>>{{code, 0, 0}, {code, 1, 0}}));
    }

    // Through the live-video handle: what reaches the command layer for each pad code.
    void ptzSendBuildsTheRecord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("activity");
        QTest::addColumn<QList<int>>("records"); // per record: code, P2, P3, P8; press then release
        // Directions go out as message 259 with the pad code in P2 and the slider's 11 in P3. P8
        // is 0 for the press and 1 for the release, so one click makes two records of four
        // numbers.
        QTest::newRow("up, speed from the slider") << "up" << 0 << QList<int>{259, 0, 11, 0, 259, 0, 11, 1};
        QTest::newRow("zoom in") << "zoom+" << 0 << QList<int>{260, 4, 11, 0, 260, 4, 11, 1};
        // Only four numbers are expected: the pad calls the send on the release too, but no second
        // record may come of it. P3 holds the preset here, not the speed.
        QTest::newRow("recall on press only, preset 1") << "recall" << 0 << QList<int>{261, 11, 1, 0};
        QTest::newRow("cruise 1 starts") << "cruise" << 0 << QList<int>{261, 14, 1, 0};
        // Light and wiper share command 53 and differ only in P3: the pad's code 16 becomes
        // auxiliary 2, and its code 15 becomes auxiliary 1.
        QTest::newRow("light on, auxiliary 2") << "light" << 0 << QList<int>{261, 53, 2, 0};
        QTest::newRow("wiper on, auxiliary 1") << "wiper" << 0 << QList<int>{261, 53, 1, 0};
        QTest::newRow("scan starts") << "scan" << 0 << QList<int>{261, 44, 1, 0};
        // The stored activity decides between start and stop. With Activity 1 the scan is running,
        // so the pad's code 44 goes out as 45; the row above, with Activity 0, keeps 44.
        QTest::newRow("scan running: stop code") << "scan" << 1 << QList<int>{261, 45, 1, 0};
        QTest::newRow("pattern running: stop code") << "pattern" << 2 << QList<int>{261, 49, 1, 0};
        QTest::newRow("auto pan running: stop code") << "centre" << 4 << QList<int>{261, 41, 0, 0};
    }
    void ptzSendBuildsTheRecord()
    {
        QFETCH(QString, name);
        QFETCH(int, activity);
        QFETCH(QList<int>, records);
        QList<AppMessage> posted;
        CRealPlayHandle::GetInstance()->SetPoster([&posted](AppMessage& m) { posted << m; });
        // With the recording service taken out, the pad's sends run through the real handle and
        // end in the poster set above.
        ILiveVideoService::Set(nullptr);
        // A failed check leaves the function at once, so the restoring is tied to the scope. The
        // guard is declared after the list the poster writes to and therefore runs before that
        // list is destroyed.
        const auto restore = qScopeGuard(
            [this]
            {
                ILiveVideoService::Set(&m_service);
                CRealPlayHandle::GetInstance()->SetPoster({});
            });
        // Stored before the channel is shown, so that a running scan, pattern or auto pan already
        // has its toggle checked and the click takes it off.
        StoreParams(kFamilyThree, 3, activity, false, false);
        showChannel(3);
        m_pad->speedSlider()->setValue(11);
        // The signal is also raised by hand, so the pad hears the speed 11 even if setValue found
        // the slider there already.
        emit m_pad->speedSlider()->valueChanged(11);
        CPushButton* b = button(name);
        Press(b);
        Release(b);
        QList<int> got;
        for (const AppMessage& m : posted)
        {
            QCOMPARE((QList<int>{m.nDeviceId, m.nParam1}), (QList<int>{kFamilyThree, 3}));
            // The records are flattened into one list, four numbers each, so a missing or an extra
            // record fails the comparison as surely as a wrong value.
            got << m.nCode << m.nParam2 << m.nParam3 << m.nParam8;
        }
        QCOMPARE(got, records);
    }

    void enabledStatesFollowTheActivePane()
    {
        // Built while the active pane shows nothing: nothing to steer.
        QVERIFY(!m_pad->directionPad()->isEnabled());
        // These three only choose values and send nothing themselves, so they stay usable in every
        // case below, even with the pane closed.
        QList<QWidget*> always = {m_pad->speedSlider(), m_pad->presetList(), m_pad->cruiseList()};
        QList<QWidget*> moves = {m_pad->directionPad(), m_pad->zoomIn(), m_pad->irisClose(),
                                 m_pad->recallButton(), m_pad->setupButton()};
        QList<QWidget*> lower = {m_pad->cruiseToggle(), m_pad->scanToggle(), m_pad->patternToggle(),
                                 m_pad->lightToggle(), m_pad->wiperToggle()};
        auto states = [](const QList<QWidget*>& ws)
        {
            QList<bool> out;
            for (QWidget* w : ws)
            {
                out << w->isEnabled();
            }
            return out;
        };
        // Moving needs just an open pane, while the toggles also depend on the family: family 1
        // gets the moves without the toggles, family 3 gets both, and a closed pane gets neither.
        const struct
        {
            int devId;
            bool open;
            bool moving;
            bool toggles;
        } cases[] = {{kFamilyOne, true, true, false},
                     {kFamilyThree, true, true, true},
                     {kFamilyThree, false, false, false},
                     {4242, true, true, true}}; // a device gone from the store counts as family 2
        for (const auto& c : cases)
        {
            // Closes the pane left open by the case before; without it the case with open set to
            // false would still find a channel there.
            ResetLivePanes();
            if (c.open)
            {
                OpenPane(kPane, c.devId, 0);
            }
            m_pad->UpdateActiveWnd(kPane);
            QCOMPARE(states(moves), QList<bool>(moves.size(), c.moving));
            QCOMPARE(states(lower), QList<bool>(lower.size(), c.toggles));
            QCOMPARE(states(always), QList<bool>(always.size(), true));
        }
    }

    void togglesFollowTheChannelRecordWithoutSending()
    {
        OpenPane(kPane, kFamilyThree, 1);
        CAppContext::GetInstance()->m_activeLivePane = kPane;
        // Activity 1 with the light on has to check scan and light and nothing else.
        StoreParams(kFamilyThree, 1, 1, true, false);
        m_pad->UpdateActiveWnd(kPane);
        QCOMPARE(toggles(), (QList<bool>{false, true, false, false, true, false}));
        // The new record replaces the old one as a whole, so scan and light must go off again
        // while auto pan and wiper come on.
        StoreParams(kFamilyThree, 1, 4, false, true);
        m_pad->UpdateActiveWnd(kPane);
        QCOMPARE(toggles(), (QList<bool>{false, false, false, true, false, true}));

        // Answers: the activity toggles follow the stored state, the switches their flags.
        StoreParams(kFamilyThree, 1, 3, true, true);
        // Command 14 concerns an activity, so cruise follows the stored 3 but the light stays
        // unchecked although the record has it on. The answer to command 53 is what brings the
        // light in.
        m_pad->OnConfigResult(Sequence(kFamilyThree, 1, 14), AppMessage());
        QCOMPARE(toggles(), (QList<bool>{true, false, false, false, false, true}));
        m_pad->OnConfigResult(Sequence(kFamilyThree, 1, 53), AppMessage());
        QCOMPARE(toggles(), (QList<bool>{true, false, false, false, true, true}));
        // A refused scan start left the state: the scan toggle the operator checked goes back.
        Press(m_pad->scanToggle());
        Release(m_pad->scanToggle());
        QVERIFY(m_pad->scanToggle()->isChecked());
        // The stored activity is still 3, so this answer unchecks scan and leaves cruise checked.
        m_pad->OnConfigResult(Sequence(kFamilyThree, 1, 44), AppMessage());
        QCOMPARE(toggles(), (QList<bool>{true, false, false, false, true, true}));
        // Answers for a channel the active pane no longer shows move nothing; nor do moves.
        StoreParams(kFamilyThree, 2, 2, false, false);
        m_pad->OnConfigResult(Sequence(kFamilyThree, 2, 48), AppMessage());
        m_pad->OnConfigResult(Sequence(kFamilyThree, 1, 11), AppMessage());
        QCOMPARE(toggles(), (QList<bool>{true, false, false, false, true, true}));
        // A closed pane unchecks everything.
        ResetLivePanes();
        m_pad->UpdateActiveWnd(kPane);
        QCOMPARE(toggles(), QList<bool>(6, false));
        // Setting toggles from a record must not look like a click: a send from there would give
        // the device a command nobody asked for.
        QCOMPARE(ptzSent().size(), 1); // only the operator's scan click
    }

    void presetNamesBelongToTheShownChannel()
    {
        QComboBox* list = m_pad->presetList();
        CDataCenter* data = CDataCenter::GetInstance();
        PtzPresetInfo named{};
        named.preset = 3;
        std::strcpy(named.name, "Gate");
        PtzPresetInfo plain{};
        plain.preset = 4;
        PtzPresetInfo outside{};
        // Preset 0 lies outside the list, which runs from 1 to 255. It must neither add an entry
        // nor shift the others, which the count of 255 below confirms.
        outside.preset = 0;
        std::strcpy(outside.name, "Zero");
        for (const PtzPresetInfo& p : {named, plain, outside})
        {
            data->SetPtzPreset(QStringLiteral("6:0"), p);
        }
        OpenPane(kPane, kFamilyThree, 0);
        m_pad->UpdateActiveWnd(kPane);
        // Preset n stands at index n - 1, so preset 3 is item 2. A stored preset without a name,
        // such as 4, shows its bare number.
        QCOMPARE(list->itemText(2), QStringLiteral("3-Gate"));
        QCOMPARE(list->itemText(3), QStringLiteral("4"));
        QCOMPARE(list->count(), 255);
        QVERIFY(m_service.posted.isEmpty());

        // Another channel without stored presets shows plain numbers; only family 2 is asked.
        OpenPane(kPane, kFamilyThree, 1);
        m_pad->UpdateActiveWnd(kPane);
        QCOMPARE(list->itemText(2), QStringLiteral("3"));
        QVERIFY(m_service.posted.isEmpty());
        DEVICE_INFO* dev = data->GetDevice(kFamilyThree);
        // Changes the shared device object itself, so the family is put back to 3 right after the
        // one call that needs it, before any check can leave the function.
        dev->DevFac = 2;
        m_pad->UpdateActiveWnd(kPane);
        dev->DevFac = 3;
        dev->Release();
        QCOMPARE(m_service.posted.size(), 1);
        const AppMessage& read = m_service.posted.first();
        QCOMPARE((QList<int>{read.nCode, read.nKind, read.nParam1, read.nParam4, read.nDeviceId}),
                 (QList<int>{252, 0, 1, 1, kFamilyThree}));

        // A preset answer for the active pane's channel refreshes the names from the store.
        named.preset = 5;
        // The name goes into the store first; the answer only triggers the reading, so the other
        // order would show the old list.
        data->SetPtzPreset(QStringLiteral("6:1"), named);
        AppMessage set;
        set.nCode = MSG_PTZ_SET_PRESET;
        set.nDeviceId = kFamilyThree;
        set.nParam1 = 1;
        CAppContext::GetInstance()->m_activeLivePane = kPane;
        m_pad->OnConfigResult(set, AppMessage());
        QCOMPARE(list->itemText(4), QStringLiteral("5-Gate"));
        ResetLivePanes();
        m_pad->UpdateActiveWnd(kPane);
        // With the pane closed the names go as well, so that a name of the last channel is not
        // taken for one of the next.
        QCOMPARE(list->itemText(4), QStringLiteral("5"));
    }

    void typedNumbersSelectPresetAndCruise()
    {
        CAppContext* context = CAppContext::GetInstance();
        // A new pad starts from preset 1, cruise 1 and speed 8. The set-up before each test brings
        // the shared preset back to 1: this test leaves it at 3 and the next one expects 1.
        QCOMPARE(context->m_ptzPreset.load(), 1);
        QCOMPARE(context->m_ptzCruise.load(), 1);
        QCOMPARE(m_pad->GetSpeed(), 8);
        QComboBox* presets = m_pad->presetList();
        QStringList asked;
        const int answer = 1;
        // Questions are noted by text key and answered with 1 instead of opening a box that would
        // hold up the test.
        RecordQuestions(asked, answer);
        // A number outside 1..255, or no number, keeps the preset and is refused with the range.
        const QString refused = QStringLiteral("PTZ.The preset number must be from %1 to %2.");
        struct Typed
        {
            QString text;
            int preset;
            bool refused;
        };
        // The rows build on each other, as a refused entry keeps the last accepted preset: after
        // "7" both "abc" and "300" leave 7, and after "12" both "99999" and "-7" leave 12.
        const QList<Typed> typed = {{"7", 7, false},  {"abc", 7, true},  {"300", 7, true},
                                    {"0", 7, true},   {"12", 12, false}, {"99999", 12, true},
                                    {"-7", 12, true}, {"99", 99, false}, {"255", 255, false}};
        for (const Typed& t : typed)
        {
            asked.clear();
            // The field still holds the number of the row before; without emptying it, the typed
            // digits would be added to that.
            presets->lineEdit()->selectAll();
            QTest::keyClick(presets->lineEdit(), Qt::Key_Delete);
            QTest::keyClicks(presets->lineEdit(), t.text);
            QTest::keyClick(presets->lineEdit(), Qt::Key_Return);
            QCOMPARE(context->m_ptzPreset.load(), t.preset);
            QCOMPARE(m_pad->GetPreset(), t.preset);
            // After a refusal the field must show the preset in force again, not the refused text.
            QCOMPARE(presets->currentText(), QString::number(t.preset));
            QCOMPARE(asked, t.refused ? QStringList{refused} : QStringList());
        }
        // A named entry confirmed as the list shows it stays that preset.
        presets->setItemText(2, QStringLiteral("3-Gate"));
        presets->setCurrentIndex(2);
        asked.clear();
        QTest::keyClick(presets->lineEdit(), Qt::Key_Return);
        QCOMPARE(context->m_ptzPreset.load(), 3);
        QVERIFY(asked.isEmpty());
        UiSeams::ResetHooks();
        // Confirming typed text must not append entries, or the link between index and preset
        // number would break.
        QCOMPARE(presets->count(), 255);
        QComboBox* cruises = m_pad->cruiseList();
        cruises->lineEdit()->setText(QStringLiteral("70"));
        QTest::keyClick(cruises->lineEdit(), Qt::Key_Return);
        QCOMPARE(context->m_ptzCruise.load(), 70);
        QCOMPARE(m_pad->GetCruise(), 70);
    }

    // A preset typed but not confirmed waits while the operator goes to another window or opens
    // the list's pop-up; the recall button, which reads it, takes it or refuses it. A refused
    // number recalls nothing and is told once the button is up again.
    void recallTakesOrRefusesTheTypedPreset()
    {
        showChannel();
        CAppContext* context = CAppContext::GetInstance();
        QComboBox* presets = m_pad->presetList();
        QStringList asked;
        const int answer = 1;
        RecordQuestions(asked, answer);
        // The hook notes questions in the local list, so it is removed on every way out of this
        // function.
        const auto reset = qScopeGuard([] { UiSeams::ResetHooks(); });
        m_pad->show();
        m_pad->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pad.get()));
        // Types without pressing Return, so the text stands in the field unconfirmed, which is the
        // state this test is about.
        const auto type = [presets](const QString& text)
        {
            presets->lineEdit()->setFocus();
            presets->lineEdit()->selectAll();
            QTest::keyClick(presets->lineEdit(), Qt::Key_Delete);
            QTest::keyClicks(presets->lineEdit(), text);
        };

        type(QStringLiteral("300"));
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        // Activating another window takes the focus from the field. This must neither confirm the
        // text nor raise the question about the range.
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        m_pad->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pad.get()));
        presets->showPopup();
        QVERIFY(presets->view()->isVisible());
        presets->hidePopup();
        QCOMPARE(asked, QStringList());
        QCOMPARE(presets->currentText(), QStringLiteral("300"));

        Press(m_pad->recallButton());
        QVERIFY(ptzSent().isEmpty());
        QCOMPARE(asked, QStringList()); // not while the button is held
        Release(m_pad->recallButton());
        QVERIFY(ptzSent().isEmpty());
        QCOMPARE(asked, QStringList({QStringLiteral("PTZ.The preset number must be from %1 to %2.")}));
        // The refused 300 gives way to the preset in force, which is still 1 because nothing has
        // been accepted yet.
        QCOMPARE(presets->currentText(), QStringLiteral("1"));
        QCOMPARE(context->m_ptzPreset.load(), 1);

        asked.clear();
        type(QStringLiteral("12"));
        Press(m_pad->recallButton());
        Release(m_pad->recallButton());
        QCOMPARE(asked, QStringList());
        QCOMPARE(context->m_ptzPreset.load(), 12);
        // The press itself takes the typed 12, without Return, and both halves of the click are
        // sent. After the refusal above, the release stayed silent too.
        QCOMPARE(ptzSent(), (QList<QList<qint64>>{{11, 0, 0}, {11, 1, 0}}));
    }

    void setupButtonOpensTheDialogOfTheFamily()
    {
        CAppContext::GetInstance()->m_activeLivePane = kPane;
        // The active pane shows no channel yet, so there is no family to choose a dialog by and
        // neither may open.
        m_pad->slot_btnConfig();
        QVERIFY(!m_pad->functionSetDialog()->isVisible() && !m_pad->funcSetDialogEx()->isVisible());
        OpenPane(kPane, kFamilyThree, 2);
        m_pad->slot_btnConfig();
        QVERIFY(m_pad->funcSetDialogEx()->isVisible());
        QCOMPARE(m_pad->funcSetDialogEx()->Channel(), 2);
        // Telling the pad about the active pane closes an open set-up dialog, even when it is the
        // same pane again, so that a dialog does not stay open on a channel that has changed.
        m_pad->UpdateActiveWnd(kPane);
        QVERIFY(!m_pad->funcSetDialogEx()->isVisible());
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(kFamilyThree);
        dev->DevFac = 2;
        // The family is read at the click: with 2 in place the other dialog opens, and 3 is
        // restored before the checks.
        m_pad->slot_btnConfig();
        dev->DevFac = 3;
        dev->Release();
        QVERIFY(m_pad->functionSetDialog()->isVisible());
        QCOMPARE(m_pad->functionSetDialog()->Pane(), kPane);
        // The dialogs' line-scan codes go to the PTZ send.
        m_service.calls.clear();
        emit m_pad->functionSetDialog()->sig_btnClicked(42, 0);
        QCOMPARE(ptzSent(), (QList<QList<qint64>>{{42, 0, 0}}));
        m_pad->UpdateActiveWnd(kPane);
        QVERIFY(!m_pad->functionSetDialog()->isVisible());
    }

    void answersFromAnotherThreadMoveTheToggles()
    {
        OpenPane(kPane, kFamilyThree, 1);
        CAppContext::GetInstance()->m_activeLivePane = kPane;
        // The record is stored without telling the pad, so the pattern toggle is still unchecked
        // and only the answer can move it.
        StoreParams(kFamilyThree, 1, 2, false, false);
        const AppMessage request = Sequence(kFamilyThree, 1, 48);
        std::unique_ptr<QThread> thread(
            QThread::create([&] { m_pad->OnConfigResult(request, AppMessage()); }));
        thread->start();
        QVERIFY(thread->wait(5000));
        // Waiting for the thread does not run the event loop, so the toggle must still be
        // unchecked: the answer is queued for the pad's own thread and not applied from the
        // foreign one.
        QVERIFY(!m_pad->patternToggle()->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(m_pad->patternToggle()->isChecked(), 5000);
    }

    void sidePanelShowsThePadWithThePtzRightOnly_data()
    {
        QTest::addColumn<int>("rights"); // -1: the administrator
        QTest::addColumn<bool>("shown");
        QTest::newRow("administrator") << -1 << true;
        // The PTZ right is the bit 0x04. The row below uses 0xFB, which is every other bit of the
        // byte, so no other right can bring the pad in.
        QTest::newRow("user with the PTZ right") << 0x04 << true;
        QTest::newRow("user without it") << 0xFB << false;
    }
    void sidePanelShowsThePadWithThePtzRightOnly()
    {
        QFETCH(int, rights);
        QFETCH(bool, shown);
        CDataCenter* data = CDataCenter::GetInstance();
        if (rights >= 0)
        {
            QVERIFY(LoadOtherUser(m_dir, QStringLiteral("guard"), rights));
        }
        // The current user is shared by the whole run, so the administrator and his data are
        // loaded again even when a check fails.
        const auto backToAdmin = qScopeGuard(
            [&]
            {
                data->SetCurrentUser(QStringLiteral("admin"));
                data->LoadAll();
            });
        CRTMonitorOption panel;
        QVERIFY(panel.ptzSection());
        // The panel is never shown here; isVisibleTo tells whether the section would appear if it
        // were.
        QCOMPARE(panel.ptzSection()->isVisibleTo(&panel), shown);
        QVERIFY(panel.deviceSection()->isVisibleTo(&panel));
        QCOMPARE(panel.ptzSection()->contentWidget(), static_cast<QWidget*>(panel.ptzPad()));
    }

    void sidePanelHandsAnswersAndPaneChangesToThePad()
    {
        // The panel brings a pad of its own, separate from the one init builds, and the checks
        // below are about that one.
        CRTMonitorOption panel;
        PTZContralWidget* pad = panel.ptzPad();
        OpenPane(kPane, kFamilyThree, 2);
        CAppContext::GetInstance()->m_activeLivePane = kPane;
        StoreParams(kFamilyThree, 2, 1, false, false);
        panel.RefreshActiveWnd(kPane);
        QVERIFY(pad->scanToggle()->isChecked());

        // An answer to a route clear reaches the open dialog, handed over from the message thread.
        PtzCruisePoint point{};
        // The point has to be in the store before the dialog opens, as the one table row checked
        // below comes from it.
        point.RouteNo = 1;
        point.Point.preset = 4;
        CDataCenter::GetInstance()->AddPtzTourPoint(QStringLiteral("6:2"), point);
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(kFamilyThree);
        dev->DevFac = 6;
        pad->slot_btnConfig();
        dev->DevFac = 3;
        dev->Release();
        QTableWidget* table = pad->funcSetDialogEx()->form().m_tableTrace;
        QCOMPARE(table->rowCount(), 1);
        AppMessage clear;
        clear.nCode = MSG_PTZ_CLEAR_CRUISE;
        clear.nDeviceId = kFamilyThree;
        clear.nParam1 = 2;
        // Names route 1, the one the stored point belongs to, on channel 2 in nParam1; both have
        // to fit what the open dialog shows for the row to go.
        clear.nParam2 = 1;
        clear.nSaveKey = kPane;
        std::unique_ptr<QThread> thread(QThread::create([&] { panel.OnConfigResult(clear, AppMessage()); }));
        thread->start();
        QVERIFY(thread->wait(5000));
        // The row can go only when the event loop runs, so the check polls for up to five seconds
        // instead of looking once.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 0, 5000);
        pad->funcSetDialogEx()->hide();
    }
};

QTEST_MAIN(tst_PTZContralWidget)
#include "tst_PTZContralWidget.moc"
