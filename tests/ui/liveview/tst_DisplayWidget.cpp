// The live screen: pane buttons, the pane menu and its actions, PTZ by mouse, rectangles and
// zoom, moving a video onto another pane, the reconnect timer and snapshots.
#include "LiveTestEnv.h"

#include "core/CInitLanguage.h"
#include "data/DataRecords.h"
#include "ui/liveview/CDisplayWidget.h"
#include "widgets/ShownToolTip.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

#include <cstring>
#include <memory>

using namespace LiveTest;

// The main window as the live screen sees it: the signal of a device edited in the store.
class MainStandIn : public QWidget
{
    Q_OBJECT
signals:
    // Emitted by hand once the store has changed; a live screen created as a child of this widget
    // reacts to it.
    void sig_UpdateDevice(long id);
};

// Emits the signals of the pane grid instead of moving a real mouse, and reads the outcome in
// three places: the named calls in m_service.calls, the messages in m_service.posted, and the pane
// records of the application context. OpenPane fills such a record without any video running.
// Devices, channel records and settings are shared by all tests and are put back by hand or by
// scope guards.
class tst_DisplayWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RecordingService m_service;
    std::unique_ptr<CDisplayWidget> m_screen;
    // What the question hook answers: 1 is OK and 0 is cancel. A test may change it at any time
    // before the question comes up.
    int m_answer = 1;
    QStringList m_asked;

    CPlayWndInfo* pane(int i) const { return CAppContext::GetInstance()->LivePane(i); }

    // Lists the ids in menu order without the separators. An action without data, such as the
    // title on top, counts as 0, which is why the expected lists begin with 0.
    QList<int> menuIds(QMenu* menu) const
    {
        QList<int> ids;
        for (QAction* a : menu->actions())
        {
            if (!a->isSeparator())
            {
                ids << (a->data().isValid() ? a->data().toInt() : 0);
            }
        }
        return ids;
    }

    // Returns null when the menu lacks the id. The isValid() test keeps an action without data,
    // whose toInt() is 0, from passing for id 0.
    QAction* menuAction(QMenu* menu, int id) const
    {
        for (QAction* a : menu->actions())
        {
            if (a->data().isValid() && a->data().toInt() == id)
            {
                return a;
            }
        }
        return nullptr;
    }

    // Makes the pane active, right-clicks it and triggers the action, whose handler has run on
    // return. A failed QVERIFY leaves only this helper, not the test that called it.
    void chooseFromMenu(int paneIndex, int id)
    {
        CAppContext::GetInstance()->m_activeLivePane = paneIndex;
        m_screen->slot_OnRBtnWnd(paneIndex);
        QVERIFY(m_screen->lastMenu());
        QAction* action = menuAction(m_screen->lastMenu(), id);
        QVERIFY(action);
        action->trigger();
    }

    // Keeps the posting order and covers the whole test so far, since only init() empties the
    // list; a later count in the same test includes the earlier messages.
    QList<AppMessage> postedOf(int code) const
    {
        QList<AppMessage> out;
        for (const AppMessage& m : m_service.posted)
        {
            if (m.nCode == code)
            {
                out << m;
            }
        }
        return out;
    }

    // The first argument of the signal is the kind of message and the third is the text. The spy
    // can only hold the kind once WndMessage_type is registered as a metatype.
    static int textsShown(const QSignalSpy& spy, const QString& text)
    {
        int n = 0;
        for (const QList<QVariant>& args : spy)
        {
            n += args.at(0).value<WndMessage_type>() == WND_MSG_TEXT && args.at(2).toString() == text ? 1 : 0;
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
        ILiveVideoService::Set(&m_service);
        // With modal menus the right-click in chooseFromMenu() would not return before the menu
        // was closed.
        CDisplayWidget::SetMenusModal(false);
        RecordQuestions(m_asked, m_answer);
    }
    void init()
    {
        // The pane records are emptied before the new screen binds its windows to them; the lists
        // of calls and messages are emptied after it is built, so that nothing from its
        // construction is counted.
        ResetLivePanes();
        m_screen = std::make_unique<CDisplayWidget>();
        m_screen->resize(800, 600);
        m_service.calls.clear();
        m_service.posted.clear();
        m_service.recordResult = 0;
        m_asked.clear();
        m_answer = 1;
    }
    void cleanup() { m_screen.reset(); }
    void cleanupTestCase()
    {
        // The service and the hooks point into this object, so they are removed while it still
        // exists.
        ILiveVideoService::Set(nullptr);
        UiSeams::SetAskHook({});
        UiSeams::SetExecHook({});
        CDataCenter::ReleaseInstance();
    }

    // Each pane record has to hold the very window the grid shows for that index, as messages name
    // their pane by this window. The page size is kept both in the context and in the grid, and
    // the two have to agree.
    void bindsAllPanesAndStartsWithFourPerPage()
    {
        for (int i = 0; i < CAppContext::kLivePaneCount; ++i)
        {
            QCOMPARE(pane(i)->pWnd, static_cast<QWidget*>(m_screen->grid()->GetHWND(i)));
            QVERIFY(pane(i)->pWnd);
        }
        QCOMPARE(CAppContext::GetInstance()->m_panesPerPage.load(), 4);
        QCOMPARE(m_screen->grid()->PanesPerPage(), 4);
        QVERIFY(!m_screen->reconnectTimer().isActive());
    }

    void closeButtonAsksOnlyWhileRecording_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("closes");
        // The answer here is cancel, and the video closes all the same: without a recording the
        // question is not asked.
        QTest::newRow("not recording") << false << 0 << 0 << 1;
        QTest::newRow("recording, cancel") << true << 0 << 1 << 0;
        QTest::newRow("recording, ok") << true << 1 << 1 << 1;
    }
    // Presses the stop button of pane 2. While it records, an answer of 0 keeps the video open and
    // an answer of 1 closes it once.
    void closeButtonAsksOnlyWhileRecording()
    {
        QFETCH(bool, recording);
        QFETCH(int, answer);
        QFETCH(int, asked);
        QFETCH(int, closes);
        OpenPane(2, 5, 0)->bRecording = recording;
        m_answer = answer;
        emit m_screen->grid()->sig_OnWndBtnClick(2, BTN_STOP);
        QCOMPARE(m_asked.size(), asked);
        QCOMPARE(m_service.count(QStringLiteral("CloseVideoByWnd")), closes);
    }

    void recordButtonReportsFailures_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("started") << 0 << QStringList{};
        QTest::newRow("no folder") << -1 << QStringList{QStringLiteral("Tip.The directory is not exist!")};
        QTest::newRow("disk full") << -2 << QStringList{QStringLiteral("Tip.There is no enough disk space!")};
    }
    // No pane is opened here: the record button passes the request on once, and only the result
    // decides about a message, 0 for none, -1 for a missing folder and -2 for a full disk.
    void recordButtonReportsFailures()
    {
        QFETCH(int, result);
        QFETCH(QStringList, asked);
        m_service.recordResult = result;
        emit m_screen->grid()->sig_OnWndBtnClick(0, BTN_RECORD);
        QCOMPARE(m_service.count(QStringLiteral("StartRecordAll")), 1);
        QCOMPARE(m_asked, asked);
        emit m_screen->grid()->sig_OnWndBtnClick(0, BTN_STOP_RECORD);
        QCOMPARE(m_service.count(QStringLiteral("StopRecordAll")), 1);
    }

    // Follows the sound from silence to pane 0, on to pane 1 and back to silence. bSound and
    // bListen of a pane change with the click itself.
    void listenIsOnePaneAtATime()
    {
        OpenPane(0, 5, 0);
        OpenPane(1, 5, 1);
        emit m_screen->grid()->sig_OnWndBtnClick(0, BTN_AUDIO);
        QVERIFY(pane(0)->bSound);
        QVERIFY(pane(0)->bListen);
        QCOMPARE(m_service.count(QStringLiteral("OpenSound")), 1);
        QCOMPARE(m_service.count(QStringLiteral("GetVolume")), 1);

        // A second pane takes the sound: the first is silenced without a close of its own.
        m_service.calls.clear();
        emit m_screen->grid()->sig_OnWndBtnClick(1, BTN_AUDIO);
        QVERIFY(pane(1)->bSound);
        QVERIFY(!pane(0)->bSound);
        // StopAllSound already silences the first pane, so a CloseSound for it would be one call
        // too many.
        QCOMPARE(m_service.count(QStringLiteral("CloseSound")), 0);
        QCOMPARE(m_service.count(QStringLiteral("StopAllSound")), 1);

        // The listened pane again: its sound goes off with a close.
        m_service.calls.clear();
        emit m_screen->grid()->sig_OnWndBtnClick(1, BTN_AUDIO);
        QVERIFY(!pane(1)->bSound);
        QVERIFY(!pane(1)->bListen);
        QCOMPARE(m_service.names(),
                 (QStringList{QStringLiteral("CloseSound"), QStringLiteral("StopAllSound")}));
    }

    // Sound refused before the click is done (no audio device): the pane is left silent.
    void soundRefusedAtOnceLeavesThePaneSilent()
    {
        OpenPane(0, 5, 0);
        // Clears the marks while the click is still being handled. If the screen set bSound only
        // after asking for the sound, it would overwrite this refusal and show a silent pane as
        // heard.
        m_service.soundAnswer = [](CPlayWndInfo* refused)
        {
            refused->bSound = false;
            refused->bListen = false;
        };
        // The service is shared, so the handler has to go even if a check below ends the test
        // early.
        auto reset = qScopeGuard([this] { m_service.soundAnswer = nullptr; });
        emit m_screen->grid()->sig_OnWndBtnClick(0, BTN_AUDIO);
        QCOMPARE(m_service.count(QStringLiteral("OpenSound")), 1);
        QVERIFY(!pane(0)->bSound);
        QVERIFY(!pane(0)->bListen);
    }

    void listenIsRefusedWhileTalkingOrWithoutVideo()
    {
        OpenPane(0, 5, 0);
        CAppContext::GetInstance()->m_talkDevice = 5;
        emit m_screen->grid()->sig_OnWndBtnClick(0, BTN_AUDIO);
        // Ended before the next click, so that pane 9 can be refused only for having no video.
        CAppContext::GetInstance()->m_talkDevice = 0;
        QVERIFY(!pane(0)->bSound);
        emit m_screen->grid()->sig_OnWndBtnClick(9, BTN_AUDIO); // empty pane
        QVERIFY(!pane(9)->bSound);
        // Covers both clicks: neither of them reached the service.
        QVERIFY(m_service.calls.isEmpty());
    }

    // The ids stand in menu order: 0 is the title, 2 PTZ by mouse, 3 the region, 4 closes this
    // pane, 5 closes all, and 7 saves the pane to a video group and depends on the setting of that
    // name.
    void menuOfAPaneWithVideo_data()
    {
        QTest::addColumn<int>("fac");
        QTest::addColumn<bool>("videoGroup");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("rights"); // -1: the administrator
        QTest::newRow("ordinary") << 1 << true << QList<int>{0, 2, 3, 6, 4, 5, 7} << -1;
        QTest::newRow("type key 12: no PTZ") << 12 << true << QList<int>{0, 3, 6, 4, 5, 7} << -1;
        QTest::newRow("type key 4: no region") << 4 << false << QList<int>{0, 2, 6, 4, 5} << -1;
        QTest::newRow("user with the PTZ right") << 1 << false << QList<int>{0, 2, 3, 6, 4, 5} << 0x04;
        // 0xFB is the low eight bits without 0x04, the PTZ right: with all the others set, item 2
        // is still missing.
        QTest::newRow("user without the PTZ right: no mouse PTZ")
            << 1 << false << QList<int>{0, 3, 6, 4, 5} << 0xFB;
    }
    void menuOfAPaneWithVideo()
    {
        QFETCH(int, fac);
        QFETCH(bool, videoGroup);
        QFETCH(QList<int>, ids);
        QFETCH(int, rights);
        CDataCenter* data = CDataCenter::GetInstance();
        if (rights >= 0)
        {
            QVERIFY(LoadOtherUser(m_dir, QStringLiteral("guard"), rights));
        }
        // Runs on every way out, also after a failed check, so that the next row does not start as
        // the limited user.
        const auto backToAdmin = qScopeGuard(
            [&]
            {
                if (rights >= 0)
                {
                    data->SetCurrentUser(QStringLiteral("admin"));
                    data->LoadAll();
                }
            });
        DEVICE_INFO* rec = data->GetDevice(5);
        const int oldFac = rec->DevFac;
        rec->DevFac = fac;
        const bool oldSetting = data->Settings().Basic.VideoGroup;
        data->Settings().Basic.VideoGroup = videoGroup;
        OpenPane(2, 5, 0);
        std::unique_ptr<QMenu> menu(m_screen->BuildMenu(2));
        // The menu is built by now, so the device and the setting are put back before the checks,
        // which may return early.
        rec->DevFac = oldFac;
        rec->Release();
        data->Settings().Basic.VideoGroup = oldSetting;
        QVERIFY(menu);
        QCOMPARE(menuIds(menu.get()), ids);
        // Users see panes counted from 1, so index 2 is shown as 3.
        QVERIFY(menu->actions().first()->text().endsWith(QStringLiteral(":3")));
    }

    // Without video only the title and the item that closes all panes are left.
    void menuOfAnEmptyPaneOffersCloseAll()
    {
        std::unique_ptr<QMenu> menu(m_screen->BuildMenu(5));
        QCOMPARE(menuIds(menu.get()), (QList<int>{0, 5}));
        // A pane whose device is gone gets no menu at all.
        OpenPane(6, 4242, 0);
        QVERIFY(!m_screen->BuildMenu(6));
    }

    // The item is chosen on pane 7, which is empty, while pane 0 records. Each live pane gets a
    // close, the empty ones included, and the recording raises no question, unlike the stop
    // button.
    void closeAllClosesEveryPaneWithoutAsking()
    {
        OpenPane(0, 5, 0)->bRecording = true;
        chooseFromMenu(7, 5);
        QCOMPARE(m_service.count(QStringLiteral("CloseVideoByWnd")), CAppContext::kLivePaneCount);
        QVERIFY(m_asked.isEmpty());
    }

    // Item 4 on a recording pane asks first. Cancelling keeps the video, yet nFunction goes from 1
    // to -1, so ending the mouse function does not depend on the answer.
    void cancelledCloseStillEndsTheMouseFunction()
    {
        CPlayWndInfo* rec = OpenPane(1, 5, 0);
        rec->bRecording = true;
        rec->nFunction = 1;
        m_answer = 0;
        chooseFromMenu(1, 4);
        QCOMPARE(m_service.count(QStringLiteral("CloseVideoByWnd")), 0);
        QCOMPARE(rec->nFunction, -1);
    }

    // In nFunction 0 is no function, 1 PTZ and 2 the region. The steps go 0, 1, 2, 1, 0, 2 and, by
    // the double-click, back to 0.
    void mouseFunctionTransitions()
    {
        CPlayWndInfo* rec = OpenPane(0, 5, 0);
        rec->nFunction = 0;
        chooseFromMenu(0, 2);
        QCOMPARE(rec->nFunction, 1);
        chooseFromMenu(0, 3); // PTZ -> region directly
        QCOMPARE(rec->nFunction, 2);
        chooseFromMenu(0, 2); // region -> PTZ ends the zoom
        QCOMPARE(rec->nFunction, 1);
        // One message so far, from leaving the region. Entering it posts none, nor does switching
        // PTZ off below, so the double-click brings the total to two.
        QCOMPARE(postedOf(MSG_DIGITAL_ZOOM).size(), 1);
        QCOMPARE(postedOf(MSG_DIGITAL_ZOOM).last().nParam3, 0);
        chooseFromMenu(0, 2);
        QCOMPARE(rec->nFunction, 0);
        chooseFromMenu(0, 3);
        emit m_screen->grid()->sig_DbClickWnd(0); // a double-click ends the zoom too
        QCOMPARE(rec->nFunction, 0);
        QCOMPARE(postedOf(MSG_DIGITAL_ZOOM).size(), 2);
        // The menu actions do not check the stream; the one call comes from the double-click,
        // which can change how the pane is shown.
        QCOMPARE(m_service.count(QStringLiteral("CheckStreamType")), 1);
    }

    // The typed name belongs to group 3, so the signal carries device 5, group 3 and channel 2
    // instead of a new group. An empty name emits nothing and is told.
    void saveAsVideoGroupReusesAGroupOfThatName()
    {
        OpenPane(0, 5, 2);
        QSignalSpy spy(m_screen.get(), &CDisplayWidget::sig_addVideoGroup);
        AnswerNameBoxes(QStringLiteral("Entrances"));
        chooseFromMenu(0, 7);
        QCOMPARE(spy.size(), 1);
        const Video_Channel entry = spy.at(0).at(0).value<Video_Channel>();
        QCOMPARE(entry, (Video_Channel{5, 3, 2}));

        AnswerNameBoxes(QString());
        chooseFromMenu(0, 7);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Group name should not be empty!")});
    }

    // The box lists the video groups as views show them: one chosen from it is taken by its id, also
    // one whose name the record cut; a typed name is the group that has it whole, or a new one, and
    // a name longer than a record holds makes none.
    void saveAsVideoGroupTakesTheListedGroupOrTheTypedNameWhole()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        // 63 bytes: what the record holds.
        const QString part =
            QStringLiteral("Entrances of the loading bays, the north gates and the car park");
        GroupInfo video;
        QCOMPARE(data->GetGroup(3, video), 0);
        // The name with " east" has 68 bytes, so the record keeps the first 63, which are exactly
        // the text in part.
        SetGroupName(video, part + QStringLiteral(" east"));
        QCOMPARE(data->UpdateGroup(video), 0);
        qint32 made = -1;
        // Gives group 3 its name back and deletes the group that was made. The id is checked
        // because a failing run could leave made at -1 or at 3, and group 3 has to stay for the
        // other tests.
        const auto restore = qScopeGuard(
            [&]
            {
                SetGroupName(video, QStringLiteral("Entrances"));
                data->UpdateGroup(video);
                if (made > 0 && made != 3)
                    data->DeleteGroup(made, true);
            });
        OpenPane(0, 5, 2);
        QSignalSpy spy(m_screen.get(), &CDisplayWidget::sig_addVideoGroup);
        // The ellipsis is how a cut name is listed, so this answer is the listed entry of group 3
        // and not a typed name.
        AnswerNameBoxes(part + QChar(0x2026));
        chooseFromMenu(0, 7);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<Video_Channel>(), (Video_Channel{5, 3, 2}));

        // 68 bytes again, and the same first 63 as group 3. Cutting the typed name would match
        // that group by accident, so it is refused and told.
        AnswerNameBoxes(part + QStringLiteral(" west"));
        chooseFromMenu(0, 7);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.The group name is too long!")});

        // Exactly 63 bytes, which a record can hold whole. Group 3 has these bytes only as the
        // rest of a longer name, so it does not count as a match and a new group is made.
        AnswerNameBoxes(part);
        chooseFromMenu(0, 7);
        QCOMPARE(spy.size(), 2);
        made = spy.at(1).at(0).value<Video_Channel>().GroupID;
        QVERIFY(made != 3);
        GroupInfo named;
        QCOMPARE(data->GetGroup(made, named), 0);
        QCOMPARE(GroupDisplayName(named), part);
    }

    void ptzGestures_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        // Indexed by the gesture type, 0 to 11: type 1 gives 0, type 6 gives 34 and type 7 gives
        // 33. The types at both ends have no code and give -1.
        const int codes[] = {-1, 0, 1, 2, 3, 32, 34, 33, 35, 4, 5, -1};
        for (int type = 0; type <= 11; ++type)
        {
            QTest::addRow("type %d", type) << type << codes[type];
        }
    }
    // A gesture without a code is still sent, with -1; in each row the service gets the code
    // followed by 1 and 0.
    void ptzGestures()
    {
        QFETCH(int, type);
        QFETCH(int, code);
        emit m_screen->grid()->sig_SendPtzCommand(3, type, 1);
        const Call* call = m_service.last(QStringLiteral("SendPtzCtrl"));
        QVERIFY(call);
        QCOMPARE(call->args, (QList<qint64>{code, 1, 0}));
    }

    // The flag is 1 when the rectangle is drawn from left to right, as from x 10 to x 100, and 0
    // the other way round.
    void zoomFlag_data()
    {
        QTest::addColumn<QPoint>("p1");
        QTest::addColumn<QPoint>("p2");
        QTest::addColumn<int>("zoom");
        QTest::newRow("left to right") << QPoint(10, 10) << QPoint(100, 80) << 1;
        QTest::newRow("right to left") << QPoint(100, 10) << QPoint(10, 80) << 0;
        QTest::newRow("zero rectangle") << QPoint(0, 0) << QPoint(0, 0) << 0;
        // The end at x -3 counts as 0, which is left of 5, so the flag is 0. The message still
        // carries the point as it was drawn, with -3.
        QTest::newRow("negative end counts as 0") << QPoint(5, 5) << QPoint(-3, 40) << 0;
    }
    void zoomFlag()
    {
        QFETCH(QPoint, p1);
        QFETCH(QPoint, p2);
        QFETCH(int, zoom);
        OpenPane(1, 5, 3);
        // The two signals lead to two different messages: the selection to the zoom and the
        // rectangle points to the drawing of the frame.
        emit m_screen->grid()->sig_SelectRegion(1, p1, p2);
        emit m_screen->grid()->sig_RectanglePoint(1, p1, p2);
        const QList<AppMessage> zooms = postedOf(MSG_DIGITAL_ZOOM);
        QCOMPARE(zooms.size(), 1);
        QCOMPARE(zooms[0].nParam3, zoom);
        QCOMPARE(zooms[0].nDeviceId, 5);
        QCOMPARE(zooms[0].nParam1, 3);
        QCOMPARE(zooms[0].nParam8, 1);
        qint32 second[2] = {};
        // szText2 is a text field that carries two 32-bit numbers here; memcpy reads them without
        // relying on the alignment of the field.
        std::memcpy(second, zooms[0].szText2, sizeof(second));
        QCOMPARE(QPoint(second[0], second[1]), p2);
        QCOMPARE(postedOf(MSG_DRAW_SELECT_RECT).size(), 1);
        // Nothing for a pane without video.
        emit m_screen->grid()->sig_SelectRegion(2, p1, p2);
        QCOMPARE(postedOf(MSG_DIGITAL_ZOOM).size(), 1);
    }

    // A video may be dropped on an empty pane or on another video. Nothing is posted when both
    // panes are empty, when the target has purpose 3 (a tour), or when the device has type key 9.
    void exchange_data()
    {
        QTest::addColumn<bool>("srcOpen");
        QTest::addColumn<bool>("dstOpen");
        QTest::addColumn<int>("dstPurpose");
        QTest::addColumn<int>("fac");
        QTest::addColumn<int>("posts");
        QTest::newRow("video onto empty") << true << false << 0 << 1 << 1;
        QTest::newRow("two videos") << true << true << 1 << 1 << 1;
        QTest::newRow("two empty panes") << false << false << 0 << 1 << 0;
        QTest::newRow("onto a tour pane") << true << true << 3 << 1 << 0;
        QTest::newRow("type key 9") << true << false << 0 << 9 << 0;
    }
    void exchange()
    {
        QFETCH(bool, srcOpen);
        QFETCH(bool, dstOpen);
        QFETCH(int, dstPurpose);
        QFETCH(int, fac);
        QFETCH(int, posts);
        CDataCenter* data = CDataCenter::GetInstance();
        DEVICE_INFO* rec = data->GetDevice(5);
        const int oldFac = rec->DevFac;
        rec->DevFac = fac;
        // Both channels are recorded as open in each row, so the outcome depends only on the panes
        // and the type key.
        data->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord(1, 2, 1, 1, 1, 1));
        data->SetStringKeyedRecord(QStringLiteral("5:1"), OpenChannelRecord(1, 2, 1, 1, 1, 1));
        if (srcOpen)
        {
            OpenPane(0, 5, 0);
        }
        if (dstOpen)
        {
            OpenPane(1, 5, 1)->nOpenType = dstPurpose;
        }
        emit m_screen->grid()->sig_ChangeWnd(0, 1);
        // Device and channel records go back to their old state before the checks, since a failed
        // one returns at once.
        rec->DevFac = oldFac;
        rec->Release();
        data->SetStringKeyedRecord(QStringLiteral("5:0"), OpenChannelRecord());
        data->SetStringKeyedRecord(QStringLiteral("5:1"), OpenChannelRecord());
        const QList<AppMessage> sent = postedOf(MSG_EXCHANGE_WND);
        QCOMPARE(sent.size(), posts);
        if (posts == 1)
        {
            QCOMPARE(sent[0].nDeviceId, 0);
            QCOMPARE(sent[0].nParam7, 1);
            // The message names the window of pane 0, where the drag began, as a number.
            QCOMPARE(sent[0].nParam5, reinterpret_cast<qintptr>(pane(0)->pWnd));
        }
    }

    // A renamed device's open pane takes the new name, on one line whatever the name holds.
    void paneTitleFollowsARenamedDevice()
    {
        // The screen from init() goes first, because the new one binds its windows to the same
        // pane records. The new screen is a child of main and is deleted with it.
        m_screen.reset();
        MainStandIn main;
        auto* screen = new CDisplayWidget(&main);
        screen->resize(800, 600);
        OpenPane(1, 5, 0);
        CDataCenter* data = CDataCenter::GetInstance();
        screen->slot_SetWindTitle(1, 0, data->ChannelFullName(5, 0));
        QWidget* paneWidget = static_cast<QWidget*>(screen->grid()->GetHWND(1));
        // Climbs from the video window to the pane widget around it, known by having this signal.
        // indexOfSignal() compares text, so the signature has to be written in Qt's normalized
        // form, without spaces.
        while (paneWidget &&
               paneWidget->metaObject()->indexOfSignal("sig_wndMesInfo(WndMessage_type,int,QString)") < 0)
        {
            paneWidget = paneWidget->parentWidget();
        }
        QVERIFY(paneWidget);
        // Finds the title by its tool tip, which holds the whole name even where the label shows a
        // shortened one. Returns null if no label matches.
        const auto title = [paneWidget](const QString& shown)
        {
            for (QLabel* label : paneWidget->findChildren<QLabel*>())
            {
                if (label->toolTip() == shown)
                {
                    return label;
                }
            }
            return static_cast<QLabel*>(nullptr);
        };
        DEVICE_INFO* dev = data->GetDevice(5);
        QVERIFY(dev);
        // Copied out before Release(), after which the device must not be read.
        const QString name = TextOfField(dev->DevName, sizeof dev->DevName);
        dev->Release();
        // Takes the name by value, so the guard does not depend on the device pointer, and gives
        // device 5 its name back however the test ends.
        const auto restore = qScopeGuard(
            [name] { ChangeStoredDevice(5, [name](DEVICE_INFO& d) { CopyTextField(d.DevName, name); }); });
        const QString channel = data->ChannelDisplayName(5, 0);
        const QString before = data->ChannelFullName(5, 0);
        QVERIFY(title(before));

        ChangeStoredDevice(5,
                           [](DEVICE_INFO& d) { CopyTextField(d.DevName, QStringLiteral("Hall renamed")); });
        // Changing the store alone does not reach the title; the signal makes the screen read the
        // name again.
        emit main.sig_UpdateDevice(5);
        QVERIFY2(title(QStringLiteral("Hall renamed:") + channel), qPrintable(before));

        ChangeStoredDevice(5, [](DEVICE_INFO& d)
                           { CopyTextField(d.DevName, QStringLiteral("Gate\nFORGED x")); });
        emit main.sig_UpdateDevice(5);
        // The line feed in the name becomes the visible text &#x0A;, so a name cannot add a second
        // line to the title.
        QLabel* shown = title(QStringLiteral("Gate&#x0A;FORGED x:") + channel);
        QVERIFY(shown);
        QVERIFY(!shown->text().contains(QLatin1Char('\n')));

        // A name that looks like markup shows as written, in the title and in its tool tip, so that
        // its escapes are never read back into the marks they stand for.
        ChangeStoredDevice(5, [](DEVICE_INFO& d)
                           { CopyTextField(d.DevName, QStringLiteral("<b></b>FR\u202Eexe.txt")); });
        emit main.sig_UpdateDevice(5);
        // The tags stay as typed, and U+202E, which would turn the direction of the text after it,
        // is written out as &#x202E;.
        const QString written = QStringLiteral("<b></b>FR&#x202E;exe.txt:") + channel;
        QLabel* marked = title(ShownToolTip(written));
        QVERIFY(marked);
        QCOMPARE(marked->textFormat(), Qt::PlainText);
        // Reads the tool tip the way a rich text view does. The escape has to come out as its
        // written characters; a tool tip that was not escaped once more would turn it back into
        // the mark.
        const QString read = QTextDocumentFragment::fromHtml(marked->toolTip()).toPlainText();
        QVERIFY2(read.contains(written), qPrintable(read));
    }

    // Walks one pane through a lost and regained connection by calling the timer slot by hand, so
    // that passes can be counted without waiting.
    void reconnectReopensWhenTheDeviceIsBack()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        CPlayWndInfo* rec = OpenPane(2, 6, 1);
        rec->bReopen = true;
        rec->bRecording = true;
        data->SetDeviceStatus(6, 3);
        data->SetStringKeyedRecord(QStringLiteral("6:1"), OpenChannelRecord());
        // QSignalSpy needs the type registered before it is created, or it cannot store this
        // argument.
        qRegisterMetaType<WndMessage_type>("WndMessage_type");
        QObject* paneWidget = static_cast<QWidget*>(m_screen->grid()->GetHWND(2));
        while (paneWidget &&
               paneWidget->metaObject()->indexOfSignal("sig_wndMesInfo(WndMessage_type,int,QString)") < 0)
        {
            paneWidget = paneWidget->parent();
        }
        QVERIFY(paneWidget);
        // The string form is used because the pane is known here only as a QObject that has this
        // signal.
        QSignalSpy shown(paneWidget, SIGNAL(sig_wndMesInfo(WndMessage_type, int, QString)));
        m_screen->slot_startReconnectTimer();
        QVERIFY(m_screen->reconnectTimer().isActive());
        // Offline: the waiting text every tenth pass.
        for (int i = 0; i < 9; ++i)
        {
            m_screen->slot_TimerOut();
        }
        const QString waiting = Tr(QStringLiteral("Tip.Connecting device now"));
        QCOMPARE(textsShown(shown, waiting), 0);
        m_screen->slot_TimerOut();
        QCOMPARE(textsShown(shown, waiting), 1);
        QVERIFY(postedOf(MSG_OPEN_VIDEO).isEmpty());

        // Back online with the reopen armed: one open, the record disarmed, and the recording
        // left to go on once the open is answered (after the checks of a Record press).
        data->SetDeviceStatus(6, 2);
        m_screen->slot_TimerOut();
        const QList<AppMessage> opens = postedOf(MSG_OPEN_VIDEO);
        QCOMPARE(opens.size(), 1);
        // The message names device 6, channel 1, pane 2 and the window of that pane, which is what
        // the open needs to come back to the same place.
        QCOMPARE(opens[0].nDeviceId, 6);
        QCOMPARE(opens[0].nParam1, 1);
        QCOMPARE(opens[0].nParam8, 2);
        QCOMPARE(opens[0].nParam5, reinterpret_cast<qintptr>(rec->pWnd));
        QVERIFY(rec->bResumeRecording);
        OpenChannelRecord after;
        QVERIFY(data->GetStringKeyedRecord(QStringLiteral("6:1"), after));
        // This 0 is what holds back a second open: bReopen is still set for the pane, yet the next
        // pass posts nothing.
        QCOMPARE(after.Word[3], 0);
        m_screen->slot_TimerOut(); // disarmed: nothing more
        QCOMPARE(postedOf(MSG_OPEN_VIDEO).size(), 1);

        // The pane reopened: the timer stops after a pass without waiting panes.
        rec->bReopen = false;
        m_screen->slot_TimerOut();
        QVERIFY(!m_screen->reconnectTimer().isActive());
        data->SetDeviceStatus(6, 0);
    }

    // Two tour panes of one channel wait for their device: the first opens the stream again, and
    // once that open is answered the second joins it, one open of the channel at a time.
    void reconnectBringsBackEveryPaneOfAChannel()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        // The loop variable hides the member function pane(), so the records are reached through
        // the application context further down.
        for (int pane : {0, 3})
        {
            CPlayWndInfo* rec = OpenPane(pane, 6, 1);
            rec->nOpenType = 3;
            rec->bReopen = true;
        }
        data->SetDeviceStatus(6, 2);
        data->SetStringKeyedRecord(QStringLiteral("6:1"), OpenChannelRecord());
        m_screen->slot_startReconnectTimer();
        m_screen->slot_TimerOut();
        QList<AppMessage> opens = postedOf(MSG_OPEN_VIDEO);
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens[0].nParam8, 0);
        m_screen->slot_TimerOut(); // the first open is not answered yet
        QCOMPARE(postedOf(MSG_OPEN_VIDEO).size(), 1);

        // Its answer: the stream runs again and pane 0 shows it.
        data->SetStringKeyedRecord(QStringLiteral("6:1"), OpenChannelRecord(1, 2, 4, 1, 0, 1));
        CAppContext::GetInstance()->LivePane(0)->bReopen = false;
        m_screen->slot_TimerOut();
        opens = postedOf(MSG_OPEN_VIDEO);
        QCOMPARE(opens.size(), 2);
        QCOMPARE(opens[1].nParam8, 3);
        QCOMPARE(opens[1].nParam3, 3);
        CAppContext::GetInstance()->LivePane(3)->bReopen = false;
        m_screen->slot_TimerOut();
        QVERIFY(!m_screen->reconnectTimer().isActive());
        data->SetDeviceStatus(6, 0);
    }

    // In the first row the pane was opened on stream 2, but its channel ran stream 1 following the
    // layout, so 1 and 1 are expected. In the last row the record is empty and the pane's own
    // values, 2 and 0, are used.
    void reconnectReopensTheStreamTheChannelRan_data()
    {
        QTest::addColumn<bool>("ran"); // the channel's record tells the stream that ran
        QTest::addColumn<int>("ranStream");
        QTest::addColumn<int>("ranFollowing"); // it followed the layout
        QTest::addColumn<int>("stream");
        QTest::addColumn<int>("followsLayout");
        // The pane was opened on the sub stream, not following the layout.
        QTest::newRow("the channel ran the main stream") << true << 1 << 1 << 1 << 1;
        QTest::newRow("the channel ran the sub stream, fixed") << true << 2 << 0 << 2 << 0;
        QTest::newRow("nothing tells what ran") << false << 0 << 0 << 2 << 0;
    }
    // A pane reopens the stream its channel ran, not the one it was opened with: every pane of a
    // channel shows the one stream the channel runs.
    void reconnectReopensTheStreamTheChannelRan()
    {
        QFETCH(bool, ran);
        QFETCH(int, ranStream);
        QFETCH(int, ranFollowing);
        QFETCH(int, stream);
        QFETCH(int, followsLayout);
        CDataCenter* data = CDataCenter::GetInstance();
        CPlayWndInfo* rec = OpenPane(1, 6, 2);
        rec->bReopen = true;
        data->SetDeviceStatus(6, 2);
        // The second value of the record is the stream that ran and the fifth tells whether it
        // followed the layout.
        data->SetStringKeyedRecord(QStringLiteral("6:2"),
                                   ran ? OpenChannelRecord(1, ranStream, 1, 1, ranFollowing, 1)
                                       : OpenChannelRecord());
        m_screen->slot_startReconnectTimer();
        m_screen->slot_TimerOut();
        const QList<AppMessage> opens = postedOf(MSG_OPEN_VIDEO);
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens[0].nParam2, stream);
        QCOMPARE(opens[0].nParam9, followsLayout);
        // The pane's own record has to change along with the message, or it would go on naming the
        // stream it was opened with.
        QCOMPARE(rec->nRealPlayType, stream);
        data->SetDeviceStatus(6, 0);
        data->SetStringKeyedRecord(QStringLiteral("6:2"), OpenChannelRecord());
    }

    // A single pass clears the mark and stops the timer. Were the mark kept, the timer would go on
    // running for a device that cannot come back.
    void reopenMarkOfADeletedDeviceIsCleared()
    {
        CPlayWndInfo* rec = OpenPane(5, 99, 0); // no such device
        rec->bReopen = true;
        m_screen->slot_startReconnectTimer();
        m_screen->slot_TimerOut();
        QVERIFY(!rec->bReopen);
        QVERIFY(!m_screen->reconnectTimer().isActive());
        QVERIFY(postedOf(MSG_OPEN_VIDEO).isEmpty());
    }

    void snapshotMakesThePictureFolder()
    {
        // Neither of the two folder levels exists yet, so the whole path has to be made.
        const QString folder = m_dir.filePath(QStringLiteral("snaps/deep"));
        CDataCenter::GetInstance()->Settings().Storage.PicturePath = folder;
        emit m_screen->grid()->sig_OnWndBtnClick(0, BTN_CAPTURE); // empty pane: nothing
        QVERIFY(m_service.calls.isEmpty());
        OpenPane(0, 5, 0);
        emit m_screen->grid()->sig_OnWndBtnClick(0, BTN_CAPTURE);
        // The folder is made by the screen, as the recording service only notes the call.
        QVERIFY(QDir(folder).exists());
        QCOMPARE(m_service.names(), QStringList{QStringLiteral("CapturePicture")});
    }

    // Pane 6 is hidden while four panes, 0 to 3, are shown, so no stream is checked. With nine
    // panes, 0 to 8, it is visible and is checked once.
    void layoutChangeChecksTheStreamOnlyForAVisibleActivePane()
    {
        CAppContext::GetInstance()->m_activeLivePane = 6;
        emit m_screen->grid()->sig_wndNumberChanged(4);
        QCOMPARE(m_service.count(QStringLiteral("CheckStreamType")), 0);
        emit m_screen->grid()->sig_wndNumberChanged(9);
        QCOMPARE(m_service.count(QStringLiteral("CheckStreamType")), 1);
        QCOMPARE(CAppContext::GetInstance()->m_panesPerPage.load(), 9);
    }
};

QTEST_MAIN(tst_DisplayWidget)
#include "tst_DisplayWidget.moc"
