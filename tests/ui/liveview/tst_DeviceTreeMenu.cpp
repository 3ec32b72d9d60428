// The device tree's context menu: the items offered by node and device state, and the actions
// (stream items, open all, talk, entries and video groups, renaming).
#include "LiveTestEnv.h"

#include "device/CConfigureHandle.h"
#include "ui/devmanage/CChannelNameWidget.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "widgets/CMyFilterTreeView.h"

#include "core/CInitLanguage.h"
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <QTest>

#include <memory>

using namespace LiveTest;

// Drives the device tree through the same steps as a click: an item becomes current,
// OnClickTreeItem builds its menu, and the action with the wanted id is triggered. What the action
// asks of the video service ends up in m_service.calls, and what it tells the user in m_asked. The
// tree is new for each test, but the store, the application context and the service are shared, so
// a status, a record or a deleted group left behind is seen by the tests after it.
class tst_DeviceTreeMenu : public QObject
{
    Q_OBJECT

private:
    // Handed to LoadStore and LoadOtherUser. QTemporaryDir deletes the folder when the test object
    // dies, which is after cleanupTestCase() has released the data center.
    QTemporaryDir m_dir;
    // Installed in ILiveVideoService by address, so cleanupTestCase() has to take it out again
    // before this object is destroyed.
    RecordingService m_service;
    std::unique_ptr<CDeviceTreeWidget> m_tree;
    // Texts of the message boxes, appended by the hook that RecordQuestions installs; init()
    // empties the list so that each data row starts from nothing.
    QStringList m_asked;
    int m_answer = 1;

    // Builds the menu without showing it and returns the ids in menu order, so the comparisons
    // check the order as well. A null menu and a menu without actions both give an empty list, and
    // an action without a number in its data would show up as 0.
    QList<int> ids(QTreeWidgetItem* item)
    {
        std::unique_ptr<QMenu> menu(m_tree->BuildMenu(m_tree->ViewIndex(item)));
        QList<int> out;
        if (menu)
        {
            for (QAction* a : menu->actions())
            {
                out << a->data().toInt();
            }
        }
        return out;
    }

    // Triggers the action directly, so its handler has run when this returns. QVERIFY and QFAIL
    // leave only this helper: after a failure here the calling test goes on with its next line,
    // although it is already marked as failed.
    void choose(QTreeWidgetItem* item, int id)
    {
        const QModelIndex index = m_tree->ViewIndex(item);
        m_tree->view()->setCurrentIndex(index);
        m_tree->OnClickTreeItem(index);
        QVERIFY(m_tree->lastMenu());
        for (QAction* a : m_tree->lastMenu()->actions())
        {
            if (a->data().toInt() == id)
            {
                a->trigger();
                // Leaves the loop at once, because the action may have changed the tree or its
                // menu, and the list being walked belongs to that menu.
                return;
            }
        }
        QFAIL("no such menu item");
    }

    // Of each channel close, whether it was for other video (the channel opens again elsewhere).
    QList<bool> closesReused() const
    {
        QList<bool> out;
        for (const Call& c : m_service.calls)
        {
            if (c.name == QStringLiteral("CloseVideoByChannel"))
            {
                // The third recorded argument holds the flag; value(2) yields 0, and so false, if
                // a call was recorded with fewer arguments.
                out << (c.args.value(2) != 0);
            }
        }
        return out;
    }
    // Gives the arguments of each OpenVideo call in call order: device, channel, stream and pane
    // come first. The last one is 1 for the open-all item that follows the layout (307) and 0 for
    // the items that name a stream, such as 305, 308 and 315.
    QList<QList<qint64>> opens() const
    {
        QList<QList<qint64>> out;
        for (const Call& c : m_service.calls)
        {
            if (c.name == QStringLiteral("OpenVideo"))
            {
                out << c.args;
            }
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
        ILiveVideoService::Set(&m_service);
        // A modal menu would keep OnClickTreeItem inside its own event loop, and choose() would
        // not get to trigger anything.
        CDeviceTreeWidget::SetMenusModal(false);
        RecordQuestions(m_asked, m_answer);
    }
    void init()
    {
        ResetLivePanes();
        m_service.calls.clear();
        m_asked.clear();
        m_answer = 1;
        // Fixes the page size that the expected pane numbers rest on: pages begin at panes 0, 16,
        // 32, 48 and 64.
        CAppContext::GetInstance()->m_panesPerPage = 16;
        m_tree = std::make_unique<CDeviceTreeWidget>();
    }
    void cleanup() { m_tree.reset(); }
    void cleanupTestCase()
    {
        // The service and the hooks refer to members of this object, so they are taken out before
        // the object goes, and the data center is released last.
        ILiveVideoService::Set(nullptr);
        UiSeams::SetAskHook({});
        UiSeams::SetExecHook({});
        CDataCenter::ReleaseInstance();
    }

    // Device 5 stands for a device with several channels and device 7 for one with a single
    // channel. Status 0 is offline, 2 online and 3 disconnected. The values of a row have to
    // follow the order of the columns, since QTest matches them by position and type.
    void menusByNodeAndState_data()
    {
        QTest::addColumn<int>("devId");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fac");
        QTest::addColumn<int>("loginType");
        QTest::addColumn<int>("talk");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("multi offline: none") << 5 << 0 << 3 << 0 << 0 << QList<int>{};
        QTest::newRow("single offline: streams") << 7 << 0 << 3 << 0 << 0 << QList<int>{305, 306};
        QTest::newRow("disconnected: none") << 7 << 3 << 3 << 0 << 0 << QList<int>{};
        QTest::newRow("type key 1 single: clock") << 7 << 2 << 1 << 0 << 0 << QList<int>{301};
        QTest::newRow("type key 1 multi: open and close all")
            << 5 << 2 << 1 << 0 << 0 << QList<int>{303, 304, 307, 308, 309, 310};
        // Differs from the row before it by item 302, and this is the one row whose device has a
        // talk channel.
        QTest::newRow("multi online")
            << 5 << 2 << 3 << 0 << 1 << QList<int>{302, 303, 304, 307, 308, 309, 310};
        QTest::newRow("type key 0 with remote config")
            << 5 << 2 << 0 << 0 << 0 << QList<int>{300, 301, 303, 304, 307, 308, 309, 310};
        QTest::newRow("type key 4: no open all by layout")
            << 5 << 2 << 4 << 0 << 0 << QList<int>{303, 304, 308, 309, 310};
        // The same online device as in the "multi online" row, but with login type 3 and no talk
        // channel: 302, 303, 304, 307 and 308 drop out and 309 and 310 stay.
        QTest::newRow("cloud login: sub stream only") << 5 << 2 << 3 << 3 << 0 << QList<int>{309, 310};
        QTest::newRow("type key 12: close all only") << 5 << 2 << 12 << 0 << 0 << QList<int>{303, 304, 310};
    }
    void menusByNodeAndState()
    {
        QFETCH(int, devId);
        QFETCH(int, status);
        QFETCH(int, fac);
        QFETCH(int, loginType);
        QFETCH(int, talk);
        QFETCH(QList<int>, ids);
        CDataCenter* data = CDataCenter::GetInstance();
        DEVICE_INFO* dev = data->GetDevice(devId);
        // A full copy of the device, because the row overwrites several of its fields in the
        // shared store.
        const DEVICE_INFO saved = *dev;
        dev->DevFac = fac;
        dev->bIp = loginType;
        dev->TalkChannel = talk;
        data->SetDeviceStatus(devId, status);
        // The fetched column ids hides the helper of the same name, hence this->.
        const QList<int> got = this->ids(m_tree->DeviceItem(devId));
        // The device is put back before the comparison: a failing QCOMPARE returns at once, and
        // the next row would then start from the changed device. Release() pairs with GetDevice()
        // and comes after the last use of the pointer.
        dev->CopyFrom(saved);
        dev->Release();
        data->SetDeviceStatus(devId, 0);
        QCOMPARE(got, ids);
    }

    // Group 2 can only be renamed, while group 3 is a video group and adds its open-all items and
    // its removal. An entry of a video group has 318, which removes it from the group; a channel
    // below its own device has the two stream items and no 318.
    void menusOfGroupsChannelsAndEntries()
    {
        QCOMPARE(ids(m_tree->GroupItem(2)), QList<int>{321});
        QCOMPARE(ids(m_tree->GroupItem(3)), (QList<int>{321, 313, 314, 315, 319}));
        QCOMPARE(ids(m_tree->GroupItem(3)->child(0)), (QList<int>{305, 306, 318}));
        // Gives device 5 a channel item to ask for, as the next lines need its first child.
        m_tree->slot_CreateDevChannelItem(m_tree->DeviceItem(5), 5, 2, 0, false);
        m_tree->MakeChannelItems(m_tree->DeviceItem(5));
        QCOMPARE(ids(m_tree->DeviceItem(5)->child(0)), (QList<int>{305, 306}));
    }

    // openStream 0 means that the channel is closed, 1 and 2 name the stream it runs. Item 305
    // asks for stream 1, so a channel on stream 1 is toggled off and one on stream 2 is closed and
    // opened again.
    void streamItemTogglesOrSwitches_data()
    {
        QTest::addColumn<int>("openStream");
        QTest::addColumn<bool>("goingAway");
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("calls");
        // A close before an open is for other video: a recording it ends is told.
        QTest::addColumn<QList<bool>>("reused");
        QTest::newRow("closed: opens")
            << 0 << false << 305 << QStringList{QStringLiteral("OpenVideo")} << QList<bool>{};
        QTest::newRow("same stream: closes")
            << 1 << false << 305 << QStringList{QStringLiteral("CloseVideoByChannel")} << QList<bool>{false};
        QTest::newRow("other stream: reopens")
            << 2 << false << 305
            << QStringList{QStringLiteral("CloseVideoByChannel"), QStringLiteral("OpenVideo")}
            << QList<bool>{true};
        // Its last pane's close is unanswered: the record still says open on that stream.
        QTest::newRow("same stream going away: opens")
            << 1 << true << 305 << QStringList{QStringLiteral("OpenVideo")} << QList<bool>{};
        QTest::newRow("other stream going away: opens")
            << 2 << true << 305 << QStringList{QStringLiteral("OpenVideo")} << QList<bool>{};
    }
    // Sets up what the store says about channel 1 of device 5, picks the stream item of its entry
    // in group 3 and compares the calls made.
    void streamItemTogglesOrSwitches()
    {
        QFETCH(int, openStream);
        QFETCH(bool, goingAway);
        QFETCH(int, item);
        QFETCH(QStringList, calls);
        QFETCH(QList<bool>, reused);
        CDataCenter* data = CDataCenter::GetInstance();
        // The key is the device id and the channel, "5:1". The default record stands for a closed
        // channel.
        data->SetStringKeyedRecord(QStringLiteral("5:1"), openStream
                                                              ? OpenChannelRecord(1, openStream, 1, 1, 1, 1)
                                                              : OpenChannelRecord());
        m_service.streamsGoingAway.clear();
        if (goingAway)
        {
            m_service.streamsGoingAway << QStringLiteral("5:1");
        }
        CAppContext::GetInstance()->m_activeLivePane = 6;
        choose(m_tree->GroupItem(3)->child(0), item); // the entry {5, 3, 1}
        // The service and the store outlive the row, so both are put back before the first check
        // that can end it.
        m_service.streamsGoingAway.clear();
        data->SetStringKeyedRecord(QStringLiteral("5:1"), OpenChannelRecord());
        QCOMPARE(m_service.names(), calls);
        QCOMPARE(closesReused(), reused);
        // last() needs a list that is not empty; each row expects one call at least.
        if (calls.last() == QStringLiteral("OpenVideo"))
        {
            // Device 5, channel 1, stream 1, into pane 6, the active one.
            QCOMPARE(opens().last(), (QList<qint64>{5, 1, 1, 6, 1, 0}));
        }
        QCOMPARE(CAppContext::GetInstance()->m_activeLivePane.load(), 6); // does not move
    }

    // Compares the item that follows the layout, which stays within the page, with the stream
    // items, which run on past it from the first page. Device 6 has 16 channels, more than the
    // page has room for from pane 2.
    void openAllStopsAtThePageEnd()
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(6);
        const int fac = dev->DevFac;
        dev->DevFac = 3;
        CDataCenter::GetInstance()->SetDeviceStatus(6, 2);
        CAppContext::GetInstance()->m_activeLivePane = 2;
        choose(m_tree->DeviceItem(6), 307);
        QList<QList<qint64>> got = opens();
        // From pane 2 the page has room for panes 2 to 15, so channels 0 to 13 are opened and 14
        // and 15 are left out. The active pane then goes back to the start of the page, 0.
        QCOMPARE(got.size(), 14);
        QCOMPARE(got.first(), (QList<qint64>{6, 0, 2, 2, 1, 1}));
        QCOMPARE(got.last(), (QList<qint64>{6, 13, 2, 15, 1, 1}));
        QCOMPARE(CAppContext::GetInstance()->m_activeLivePane.load(), 0);

        m_service.calls.clear();
        CAppContext::GetInstance()->m_activeLivePane = 2;
        choose(m_tree->DeviceItem(6), 308);
        got = opens();
        // Item 308 opens all 16 channels: channel 15 lands in pane 2 + 15 = 17, on the next page,
        // and the active pane moves on to 18.
        QCOMPARE(got.size(), 16);
        QCOMPARE(got.last(), (QList<qint64>{6, 15, 1, 17, 1, 0}));
        QCOMPARE(CAppContext::GetInstance()->m_activeLivePane.load(), 18);

        m_service.calls.clear();
        CAppContext::GetInstance()->m_activeLivePane = 70; // never past the last pane
        choose(m_tree->DeviceItem(6), 309);
        // The last live pane is 74, so from pane 70 there is room for five channels, 70 to 74, and
        // the active pane stays where it was.
        QCOMPARE(opens().size(), 5);
        QCOMPARE(CAppContext::GetInstance()->m_activeLivePane.load(), 70);
        dev->DevFac = fac;
        dev->Release();
        CDataCenter::GetInstance()->SetDeviceStatus(6, 0);
    }

    // From a pane of a later page the open-all items wrap within that page: open all ends where
    // the page began, the stream items of a video group where they began.
    void openAllStaysOnTheActivePage_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<qint64>>("panes");
        QTest::addColumn<int>("active");
        QList<qint64> device;
        // Pane 34 lies on the page of panes 32 to 47, so 14 of the 16 channels fit, and the active
        // pane ends at 32.
        for (int p = 34; p < 48; ++p)
        {
            device << p;
        }
        QTest::newRow("307 device") << 307 << 34 << device << 32;
        QTest::newRow("313 group by layout") << 313 << 47 << QList<qint64>{47} << 47;
        // The group has two entries: the first takes pane 47, the last of its page, and the second
        // wraps to 32 instead of going on to 48.
        QTest::newRow("314 group main stream") << 314 << 47 << QList<qint64>{47, 32} << 47;
        QTest::newRow("315 group sub stream") << 315 << 47 << QList<qint64>{47, 32} << 47;
        // The last page holds fewer panes than a page: it wraps at the last live pane.
        QTest::newRow("307 last page")
            << 307 << 66 << QList<qint64>{66, 67, 68, 69, 70, 71, 72, 73, 74} << 64;
    }
    void openAllStaysOnTheActivePage()
    {
        QFETCH(int, id);
        QFETCH(int, start);
        QFETCH(QList<qint64>, panes);
        QFETCH(int, active);
        CDataCenter* data = CDataCenter::GetInstance();
        DEVICE_INFO* recorder = data->GetDevice(6);
        DEVICE_INFO* hall = data->GetDevice(5);
        DEVICE_INFO* camera = data->GetDevice(7);
        const int fac = recorder->DevFac;
        recorder->DevFac = 3;
        // The open-all items of a group pass over devices without a login handle, so both devices
        // of group 3 get one for this test.
        hall->LoginHandle = 55;
        camera->LoginHandle = 77;
        data->SetDeviceStatus(6, 2);
        CAppContext::GetInstance()->m_activeLivePane = start;
        // Items below 313 belong to the menu of a device, those from 313 on to the menu of a video
        // group.
        choose(id < 313 ? m_tree->DeviceItem(6) : m_tree->GroupItem(3), id);
        recorder->DevFac = fac;
        hall->LoginHandle = 0;
        camera->LoginHandle = 0;
        for (DEVICE_INFO* dev : {recorder, hall, camera})
        {
            dev->Release();
        }
        data->SetDeviceStatus(6, 0);
        QList<qint64> got;
        for (const QList<qint64>& open : opens())
        {
            // The fourth argument of OpenVideo is the pane.
            got << open[3];
        }
        QCOMPARE(got, panes);
        QCOMPARE(CAppContext::GetInstance()->m_activeLivePane.load(), active);
        // Each channel's panes close for it to open again here: a recording that ends is told.
        QCOMPARE(closesReused(), QList<bool>(panes.size(), true));
    }

    // The editor opened from the menu waits for its device's names; answers for another device
    // never reach it, and a failed read for its device clears it and is told.
    void channelNameEditorTakesOnlyItsDevicesAnswers()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        DEVICE_INFO* dev = data->GetDevice(6);
        dev->DevFac = 3;
        dev->Release();
        data->SetDeviceStatus(6, 2);
        // Both configurations start zeroed and differ only in their names, so text from the wrong
        // device would show up in the editor.
        RZ_CHANNELNAME_CFG mine{}, other{};
        for (int i = 0; i < 16; ++i)
        {
            mine.entries[i].channel = other.entries[i].channel = i;
            qstrncpy(mine.entries[i].name, qPrintable(QStringLiteral("Yard %1").arg(i)),
                     sizeof mine.entries[i].name);
            qstrncpy(other.entries[i].name, "Hall", sizeof other.entries[i].name);
        }
        QCOMPARE(data->SetChannelConfig(6, &mine), 0);
        QCOMPARE(data->SetChannelConfig(5, &other), 0);
        // Answers arrive while the editor waits: first the other device's, then its own.
        QTimer::singleShot(0, m_tree.get(),
                           [this]
                           {
                               m_tree->slot_RefreshChannelName(5);
                               m_tree->slot_GetChannelNameRes(5, -1);
                               // A failure here leaves only the lambda, and the answer for device
                               // 6 below would then not be given.
                               QVERIFY(m_tree->channelNameEditor()->IsWaiting());
                               m_tree->slot_RefreshChannelName(6);
                           });
        choose(m_tree->DeviceItem(6), 304);
        CChannelNameWidget* editor = m_tree->channelNameEditor();
        QVERIFY(editor);
        QVERIFY(!editor->IsWaiting());
        QCOMPARE(editor->DeviceId(), 6);
        QCOMPARE(editor->ChannelCount(), 16);
        QCOMPARE(editor->Edit(3)->text(), QStringLiteral("Yard 3"));
        // The one message comes from the failed read of device 5: it is told, although the editor
        // goes on waiting.
        QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Get channel name failed!")});

        m_asked.clear();
        // This time the device of the editor itself fails: its fields are emptied, and the text
        // told is a different one.
        QTimer::singleShot(0, m_tree.get(), [this] { m_tree->slot_GetChannelNameRes(6, -1); });
        choose(m_tree->DeviceItem(6), 304);
        QCOMPARE(m_tree->channelNameEditor(), editor); // one editor, reused
        QVERIFY(editor->Edit(3)->text().isEmpty());
        QCOMPARE(m_asked, QStringList{QStringLiteral("Config.tip.Get param error!")});
        editor->hide();
        data->SetDeviceStatus(6, 0);
    }

    // The editor closes on OK before the device answers: a write the device refuses is told,
    // one it takes is not.
    void channelNameWriteRefusedIsTold_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("refused") << -1 << QStringList{QStringLiteral("Tip.Set channel name failed!")};
        QTest::newRow("written") << 0 << QStringList{};
    }
    // The result is emitted straight from the configuration handle, with no editor open, so the
    // message has to come from the tree's own connection.
    void channelNameWriteRefusedIsTold()
    {
        QFETCH(int, result);
        QFETCH(QStringList, told);
        emit CConfigureHandle::GetInstance()->sig_SetChannelResult(5, result);
        QCOMPARE(m_asked, told);
    }

    // Remote configuration writes device settings: offered like the device page.
    void remoteConfigurationForDeviceManagersOnly_data()
    {
        QTest::addColumn<int>("power"); // -1: the administrator
        QTest::addColumn<bool>("offered");
        QTest::newRow("administrator") << -1 << true;
        QTest::newRow("device management right") << (1 << 4) << true;
        QTest::newRow("without it") << (0xFF & ~(1 << 4)) << false;
    }
    void remoteConfigurationForDeviceManagersOnly()
    {
        QFETCH(int, power);
        QFETCH(bool, offered);
        if (power >= 0)
        {
            // The tree goes before the user changes and is made again afterwards, so that it is
            // built for that user.
            m_tree.reset();
            QVERIFY(LoadOtherUser(m_dir, QStringLiteral("user%1").arg(power), power));
            m_tree = std::make_unique<CDeviceTreeWidget>();
        }
        CDataCenter* data = CDataCenter::GetInstance();
        DEVICE_INFO* dev = data->GetDevice(5);
        dev->DevFac = 0;
        data->SetDeviceStatus(5, 2);
        const QList<int> got = ids(m_tree->DeviceItem(5));
        QCOMPARE(got.contains(300), offered);
        // Item 301 is there with or without the right, so a missing 300 is not just the result of
        // an empty menu.
        QVERIFY(got.contains(301));
        if (offered)
        {
            choose(m_tree->DeviceItem(5), 300);
            QCOMPARE(m_service.last(QStringLiteral("ShowRemoteConfigure"))->args, QList<qint64>{5});
        }
        dev->DevFac = 1;
        dev->Release();
        data->SetDeviceStatus(5, 0);
        if (power >= 0)
        {
            // The user is changed back as well, since the tests below count on the administrator;
            // again the tree goes first.
            m_tree.reset();
            QVERIFY(LoadAdmin());
        }
    }

    // One talk at a time: choosing the talk item while device 6 talks ends that talk before the
    // new one starts, and choosing it again ends the new one.
    void talkSwitchesBetweenDevices()
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(5);
        dev->DevFac = 3;
        dev->TalkChannel = 1;
        CDataCenter::GetInstance()->SetDeviceStatus(5, 2);
        CAppContext::GetInstance()->m_talkDevice = 6;
        choose(m_tree->DeviceItem(5), 302);
        QCOMPARE(m_service.names(), (QStringList{QStringLiteral("StopAllSound"), QStringLiteral("StopTalk"),
                                                 QStringLiteral("StartTalk")}));
        // The second call is the StopTalk, and it has to name the device that was talking, 6, not
        // the one chosen.
        QCOMPARE(m_service.calls[1].args, QList<qint64>{6});
        m_service.calls.clear();
        QCOMPARE(m_tree->BuildMenu(m_tree->ViewIndex(m_tree->DeviceItem(5)))->actions().first()->text(),
                 Tr(QStringLiteral("Dev.StopTalk")));
        choose(m_tree->DeviceItem(5), 302); // this device talks: stop
        QCOMPARE(m_service.names(), QStringList{QStringLiteral("StopTalk")});
        dev->DevFac = 1;
        dev->TalkChannel = 0;
        dev->Release();
        CDataCenter::GetInstance()->SetDeviceStatus(5, 0);
    }

    // Only device 7 is logged in. The entry of device 5 comes first in the group but uses up no
    // pane, so device 7 opens in the active pane, 3.
    void groupOpenAllSkipsDevicesNotLoggedIn()
    {
        DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(7);
        dev->LoginHandle = 77;
        CAppContext::GetInstance()->m_activeLivePane = 3;
        choose(m_tree->GroupItem(3), 315);
        dev->LoginHandle = 0;
        dev->Release();
        QCOMPARE(opens(), (QList<QList<qint64>>{{7, 0, 2, 3, 1, 0}}));
    }

    // Removes an entry and then the whole of group 3 from the shared store for good. Qt Test runs
    // the slots in the order they are declared, so tests that need this group have to stand above
    // this one.
    void entriesAndVideoGroupsAreRemoved()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        QTreeWidgetItem* video = m_tree->GroupItem(3);
        choose(video->child(0), 318);
        QCOMPARE(video->childCount(), 1);
        QCOMPARE(data->RemoveVideoGroupChannel(Video_Channel{5, 3, 1}), -1); // already gone
        choose(video, 319);
        // The item behind the pointer video may be gone by now, so the tree is asked again.
        QVERIFY(!m_tree->GroupItem(3));
        GroupInfo group;
        QCOMPARE(data->GetGroup(3, group), -1);
    }

    // Three answers to the name box: cancelled, accepted while empty, and accepted with a name
    // that is too long. The first two leave the name as it is, and only the second is told.
    void renamingAGroup()
    {
        AnswerNameBoxes(QString(), false); // cancelled: nothing
        choose(m_tree->GroupItem(2), 321);
        QVERIFY(m_asked.isEmpty());
        AnswerNameBoxes(QString());
        choose(m_tree->GroupItem(2), 321);
        QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Group name should not be empty!")});
        QCOMPARE(m_tree->GroupItem(2)->text(0), QStringLiteral("Area A"));
        // A name longer than the stored field is cut on a character boundary, and shown cut.
        const QString longName = QString(70, QChar(0x00E9)); // 2 bytes each in UTF-8
        AnswerNameBoxes(longName);
        choose(m_tree->GroupItem(2), 321);
        GroupInfo group;
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(2, group), 0);
        // 31 characters take 62 bytes and a 32nd would need 64, one more than the 63 a name may
        // have, so the cut falls after the 31st. The tree adds an ellipsis to show that the name
        // was cut.
        QCOMPARE(QString::fromUtf8(group.Name), longName.left(31));
        QCOMPARE(m_tree->GroupItem(2)->text(0), longName.left(31) + QChar(0x2026));
        UiSeams::SetExecHook({});
    }
};

// Makes a main() with a QApplication, as the tests create widgets. The .moc include below it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_DeviceTreeMenu)
#include "tst_DeviceTreeMenu.moc"
