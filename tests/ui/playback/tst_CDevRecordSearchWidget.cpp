// The device record page: its tree of online devices, the checked channels, the query conditions
// it stores and posts one after another, and the play-by-time requests it fills.
#include "PlaybackTestEnv.h"

#include "core/CInitLanguage.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "widgets/CPictureButton.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <cstddef>

using namespace PlaybackTest;

// Drives the device record page through clicks and direct calls, then compares its tree,
// selection, stored conditions and posted messages with expected values. Qt Test runs init before
// and cleanup after each data row, so a row starts with a new catcher and a new panel holding
// devices 5, 6 and 7, while the device store is loaded once and shared. A search goes from a
// clicked box through the search button to a message in the catcher, whose nParam1 is the key
// under which the condition is read back. A new panel does not undo an edit of the shared store.
class DevRecordSearchTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, since the store is loaded from it once; cleanup compares
    // its path with the current user root.
    QTemporaryDir m_dir;
    std::unique_ptr<Catcher> m_catch;
    std::unique_ptr<CDevRecordSearchWidget> m_panel;

    // Clicks the box rather than setting it, so a second call for the same channel unchecks it.
    // Several tests rely on this to take a channel out of the selection.
    void Check(long devId, int channel) { Check(*m_panel, devId, channel); }
    static void Check(CDevRecordSearchWidget& panel, long devId, int channel)
    {
        // A failed QVERIFY leaves only this helper, not the test that called it; the test then
        // goes on, already marked as failed.
        QCheckBox* box = panel.CheckBoxOf(panel.ChannelItem(devId, channel));
        QVERIFY(box);
        box->click();
    }
    void SetDay(const QDate& day, const QTime& from, const QTime& to)
    {
        m_panel->m_calendar->setSelectedDate(day);
        m_panel->m_timeBeg->setTime(from);
        m_panel->m_timeEnd->setTime(to);
    }
    Record_Query_Cond Stored(const AppMessage& query)
    {
        Record_Query_Cond c;
        // The filler makes a byte that the registry did not write stand out: it would read 238
        // where conditionBytes expects 0.
        std::memset(&c, 0xEE, sizeof c);
        CPlaybackRegistry::GetInstance()->GetSession(query.nParam1, c);
        return c;
    }

private slots:
    void initTestCase() { QVERIFY(LoadStore(m_dir)); }
    void init()
    {
        // The catcher is made before the panel and released after it in cleanup, so it is there
        // for the panel's whole life.
        m_catch = std::make_unique<Catcher>();
        m_panel = std::make_unique<CDevRecordSearchWidget>();
        for (long id : {5L, 6L, 7L})
        {
            m_panel->InsertDevice(id);
        }
    }
    void cleanup()
    {
        m_panel.reset();
        m_catch.reset();
        // Some tests work on a directory of their own and can leave the data center logged in
        // there. Without this step the next row would read that store instead of the shared one.
        if (CDataCenter::GetInstance()->UserRoot() != m_dir.path())
        {
            QVERIFY(LogInAgain(m_dir));
        }
    }

    // After each change the window forwards, the index gives what a walk of the tree finds.
    void indexAgreesWithAWalk_data() { AddTreeChangeRows(); }
    void indexAgreesWithAWalk()
    {
        // The panel from init goes first, so that only the panels built by the functions below are
        // present while the store changes.
        m_panel.reset();
        QTemporaryDir dir;
        // A function rather than a panel, so that the helper can build a panel when it needs one,
        // always with the same four devices.
        const auto online = []
        {
            auto panel = std::make_unique<CDevRecordSearchWidget>();
            for (long id : {5L, 6L, 7L, 9L})
            {
                panel->InsertDevice(id);
            }
            return panel;
        };
        const auto checked = [&]
        {
            auto panel = online();
            Check(*panel, 6, 1); // a box made and a channel checked: both leave with their device
            return panel;
        };
        auto panel = ChangeAndCompare<CDevRecordSearchWidget>(dir, checked);
        // A comparison that fails inside the helper returns only from the helper, so the failure
        // has to be looked up before the returned panel is used.
        QVERIFY(!QTest::currentTestFailed());
        QFETCH(int, change);
        // The one checked channel belongs to device 6, so the selection must be empty once that
        // device has been deleted or moved, with no entry left pointing to a removed item.
        if (change == StoreEdits::DeleteDevice || change == StoreEdits::MoveDevice)
        {
            QVERIFY(panel->Selected().empty());
        }
        // A device that moved while online goes offline from its new group.
        panel->RemoveDevice(6, 11);
        QVERIFY(!panel->Items().Device(6));
        for (long id : {5L, 7L, 9L})
        {
            QTreeWidgetItem* device = panel->Items().Device(id);
            QVERIFY(device);
            // The position under the device is the channel number, so the index must return the
            // very same item, not just an equal one. A device without child items passes this loop
            // with nothing compared.
            for (int ch = 0; ch < device->childCount(); ++ch)
            {
                QCOMPARE(panel->ChannelItem(id, ch), device->child(ch));
            }
        }
    }

    // A group's device items are made when it is first opened, a device's channel items (with their
    // boxes) when it is; the expand mark shows before.
    void openingMakesTheChildren_data() { AddOpeningRows(); }
    void openingMakesTheChildren()
    {
        // Device 9 is added to the three from init before the row's item is looked up and opened.
        m_panel->InsertDevice(9);
        QTreeWidgetItem* item = OpenRowItem(*m_panel);
        QVERIFY(item);
        for (int i = 0; i < item->childCount(); ++i)
        {
            QTreeWidgetItem* child = item->child(i);
            const auto* box = qobject_cast<QCheckBox*>(m_panel->m_deviceTree->itemWidget(child, 1));
            // The comparison works both ways: a channel item must have a box in column 1, and a
            // group or device item must not.
            QCOMPARE(box != nullptr, RecordSearchTree::Kind(child) == RecordSearchTree::kChannelKind);
        }
    }

    // Only a device that has channels to make shows the expand mark before it is opened.
    void deviceWithoutChannelsShowsNoExpandMark()
    {
        // The last argument gives the device no channels. It is put into group 11 of the shared
        // store, so it is taken out again at the end.
        const int id = AddStoreDevice(QStringLiteral("Blank"), 11, 0);
        m_panel->InsertDevice(id);
        // Device items exist only after their group has been opened: group 2 holds device 5, group
        // 11 the new one.
        for (long group : {2L, 11L})
        {
            m_panel->m_deviceTree->expandItem(m_panel->Items().Group(group));
        }
        // Openings are handled through posted events, so the device items can be looked up only
        // after these have been delivered.
        QCoreApplication::sendPostedEvents();
        QTreeWidgetItem* blank = m_panel->Items().Device(id);
        QVERIFY(blank);
        QVERIFY(!RecordSearchTree::ShowsExpandMark(blank));
        QTreeWidgetItem* door = m_panel->Items().Device(5);
        // Device 5 has channels but no child items yet, so its mark cannot come from its children;
        // this is the counterpart to the blank device.
        QVERIFY(door && door->childCount() == 0);
        QVERIFY(RecordSearchTree::ShowsExpandMark(door));
        // The panel drops the device before the store does, so it never shows a device that the
        // store no longer knows.
        m_panel->RemoveDevice(id, 11);
        CDataCenter::GetInstance()->RemoveDevice(id);
    }

    // Each change the window forwards gives the same tree whether the items it reaches were made
    // before it or are made after it.
    void sameTreeMadeBeforeOrAfterAChange_data() { AddSameTreeRows({ChannelChecked, ChannelSearched}); }
    void sameTreeMadeBeforeOrAfterAChange()
    {
        m_panel.reset();
        QTemporaryDir dir;
        const auto online = []
        {
            auto panel = std::make_unique<CDevRecordSearchWidget>();
            // Device 10 sits in group 21, one of the groups that name each other as parents, so
            // that nesting is compared as well.
            for (long id : {5L, 6L, 7L, 9L, 10L})
            {
                panel->InsertDevice(id);
            }
            return panel;
        };
        // These changes come from the user's clicks in the panel and not from the window. Both
        // rows check channel 1 of device 6; the searched row also checks channel 0 of device 5 and
        // starts a search.
        const auto panelOnly = [](CDevRecordSearchWidget& panel, int change)
        {
            Check(panel, 6, 1);
            if (change == ChannelSearched)
            {
                Check(panel, 5, 0);
                panel.m_btnSearch->click();
            }
        };
        // A checked channel is held by its item and box in the tree.
        const auto selection = [](CDevRecordSearchWidget& panel)
        {
            // Compares pointers, since equal text would not show that an entry still refers to an
            // item or box that has been replaced.
            for (const auto& s : panel.Selected())
            {
                QCOMPARE(panel.ChannelItem(s->deviceId, s->channel), s->item);
                QCOMPARE(panel.m_deviceTree->itemWidget(s->item, 1), s->checkBox);
                QVERIFY(s->checkBox->isChecked());
            }
        };
        SameTreeMadeBeforeOrAfter<CDevRecordSearchWidget>(dir, online, panelOnly, selection);
    }

    // The view tells of the openings of its "expand all" while it lays its rows out: the rows the
    // openings make come once it is done, and with them the channels' boxes.
    void expandAllAddsNoRowsWhileTheViewLaysThemOut()
    {
        m_panel->InsertDevice(9);
        m_panel->show();
        // The view lays out its rows for a window that is really on screen, so the test waits for
        // that before expanding.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        Check(5, 0); // a box in the view: its geometry follows every layout
        int added = 0;
        connect(m_panel->m_deviceTree->model(), &QAbstractItemModel::rowsInserted, m_panel.get(),
                [&added] { ++added; });
        m_panel->m_deviceTree->expandAll();
        // No row may arrive during the call itself; the posted events delivered next must bring
        // them, which the second count proves.
        QCOMPARE(added, 0);
        QCoreApplication::sendPostedEvents();
        QVERIFY(added > 0);
        for (long id : {5L, 6L, 7L, 9L})
        {
            QTreeWidgetItem* device = m_panel->Items().Device(id);
            QVERIFY(device);
            // A device that is not expanded is skipped, because its first child need not exist.
            if (device->isExpanded())
            {
                QCOMPARE(m_panel->m_deviceTree->itemWidget(device->child(0), 1),
                         m_panel->CheckBoxOf(device->child(0)));
            }
        }
    }

    void treeFollowsOnlineDevicesByGroup()
    {
        QTreeWidgetItem* root = m_panel->RootItem();
        QVERIFY(root);
        QCOMPARE(root->text(0), QStringLiteral("Root"));
        QTreeWidgetItem* door = m_panel->FindDeviceItem(5, 2);
        QVERIFY(door);
        QCOMPARE(door->parent()->text(0), QStringLiteral("Area A"));
        QCOMPARE(door->childCount(), 16);
        // Labels count from one while channels count from zero, so child 15 reads 16.
        QCOMPARE(door->child(15)->text(0), Tr(QStringLiteral("Playback.Channel")) + QStringLiteral("16"));
        QCOMPARE(m_panel->FindDeviceItem(7, 2)->text(0), QStringLiteral("10.0.0.7"));
        // Inserting a device that is already shown must not add a second item.
        m_panel->InsertDevice(5);
        QCOMPARE(door->parent()->childCount(), 3); // Door, Sub A1 and 10.0.0.7, once each
        m_panel->InsertDevice(8);
        QVERIFY2(!m_panel->FindDeviceItem(8, 99), "a device of an unknown group stays out");

        // Removing the only device of Sub A1 takes the group along, but never the root.
        QVERIFY(m_panel->FindDeviceItem(6, 4));
        m_panel->RemoveDevice(6, 4);
        QVERIFY(!m_panel->FindDeviceItem(6, 4));
        QCOMPARE(door->parent()->childCount(), 2);
        // With 5 and 7 gone, Area A is empty and leaves too. The root must stay the same item, as
        // the pointer comparison shows, now without children.
        m_panel->RemoveDevice(7, 2);
        m_panel->RemoveDevice(5, 2);
        QCOMPARE(m_panel->RootItem(), root);
        QCOMPARE(root->childCount(), 0);
    }

    // An opened device shows an unchecked box beside every channel.
    void openedDeviceShowsABoxPerChannel()
    {
        QTreeWidgetItem* door = m_panel->FindDeviceItem(5, 2);
        QVERIFY(door);
        m_panel->m_deviceTree->expandItem(door);
        QCoreApplication::sendPostedEvents(); // the view takes the opening in first
        for (int ch = 0; ch < door->childCount(); ++ch)
        {
            // The box is looked up in the view and through the panel; both ways must lead to the
            // same widget.
            auto* box = qobject_cast<QCheckBox*>(m_panel->m_deviceTree->itemWidget(door->child(ch), 1));
            QVERIFY(box);
            QVERIFY(!box->isChecked());
            QCOMPARE(m_panel->CheckBoxOf(door->child(ch)), box);
        }
        m_panel->CheckBoxOf(door->child(2))->click();
        QCOMPARE(int(m_panel->Selected().size()), 1);
        QCOMPARE(m_panel->Selected().front()->channel, 2);
    }

    void storedChannelNamesCoverTheFirst32()
    {
        // The device is taken out and inserted again after the names are set, so that its items
        // are built with them.
        m_panel->RemoveDevice(6, 4);
        RZ_CHANNELNAME_CFG names;
        std::memset(&names, 0, sizeof names);
        for (int i = 0; i < KAVO_MAX_CHANNELS; ++i)
        {
            std::snprintf(names.entries[i].name, sizeof names.entries[i].name, "Cam %d", i + 1);
        }
        CDataCenter::GetInstance()->SetChannelConfig(6, &names);
        m_panel->InsertDevice(6);
        QTreeWidgetItem* yard = m_panel->FindDeviceItem(6, 4);
        QVERIFY(yard);
        // Device 6 has 40 channels but names for only 32. Child 31 shows the last stored name, and
        // child 32 falls back to the translated word with its number, 33.
        QCOMPARE(yard->childCount(), 40);
        QCOMPARE(yard->child(31)->text(0), QStringLiteral("Cam 32"));
        QCOMPARE(yard->child(32)->text(0), Tr(QStringLiteral("Playback.Channel")) + QStringLiteral("33"));
    }

    // Groups that name each other as parents in the file are shown where the file nests them: the
    // device in them is listed under the root.
    void groupsNamingEachOtherAsParentsShowTheDevice()
    {
        GroupInfo named;
        // The return value 0 means the group was found. Its parent reads 0, although the file
        // names another group there.
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(20, named), 0);
        QCOMPARE(named.ParentID, 0);
        m_panel->InsertDevice(10);
        QVERIFY(m_panel->FindDeviceItem(10, 21));
        // A second panel with no other device has to build the root and the groups above device 10
        // from nothing.
        CDevRecordSearchWidget fresh;
        fresh.InsertDevice(10);
        QVERIFY(fresh.RootItem());
        QVERIFY(fresh.FindDeviceItem(10, 21));
    }

    void tenthChannelReplacesTheLastChecked()
    {
        for (int ch = 0; ch < 10; ++ch)
        {
            Check(6, ch);
        }
        // Bound as a reference to the live selection, so the last size check sees the box
        // unchecked in between.
        const auto& selected = m_panel->Selected();
        // Channels 0 to 8 fill the nine places. Checking channel 9 drops channel 8, the last one
        // in, and takes its place; channel 7 at index 7 is untouched and the box of 8 is cleared.
        QCOMPARE(int(selected.size()), 9);
        QCOMPARE(selected.back()->channel, 9);
        QCOMPARE(selected[7]->channel, 7);
        QVERIFY(!m_panel->CheckBoxOf(m_panel->ChannelItem(6, 8))->isChecked());
        Check(6, 9); // unchecking drops it
        QCOMPARE(int(selected.size()), 8);
    }

    void typeCodeFollowsTheMode()
    {
        // Picture mode adds 10 to the code of the chosen entry: entry 4 gives 2 for recordings and
        // 12 for pictures, entry 3 gives 1 and 11. Switching the mode keeps the chosen entry.
        m_panel->m_cmbsearchtype->setCurrentIndex(4);
        QCOMPARE(m_panel->RecordType(), 2);
        m_panel->m_radioPicture->click();
        QCOMPARE(m_panel->RecordType(), 12);
        m_panel->m_radioRecord->click();
        QCOMPARE(m_panel->RecordType(), 2);
        m_panel->m_radioPicture->click();
        m_panel->m_cmbsearchtype->setCurrentIndex(3);
        QCOMPARE(m_panel->RecordType(), 11);
    }

    void conditionBytes_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<int>("typeIndex");
        QTest::addColumn<int>("type");
        // Expected value of the condition's second byte: 0 for one checked channel and 1 for two,
        // whether recordings or pictures are searched.
        QTest::addColumn<int>("capability");
        QTest::newRow("one channel, alarm recordings") << 1 << false << 3 << 1 << 0;
        QTest::newRow("one channel, alarm pictures") << 1 << true << 3 << 11 << 0;
        QTest::newRow("two channels, motion recordings") << 2 << false << 4 << 2 << 1;
        QTest::newRow("two channels, normal pictures") << 2 << true << 1 << 13 << 1;
    }
    void conditionBytes()
    {
        QFETCH(int, channels);
        QFETCH(bool, pictures);
        QFETCH(int, typeIndex);
        QFETCH(int, type);
        QFETCH(int, capability);
        EditDevice(6, [](DEVICE_INFO& d) { d.P2PConfigFlag = 1; });
        const QDate day(2024, 3, 2);
        SetDay(day, QTime(8, 0), QTime(9, 30));
        if (pictures)
        {
            m_panel->m_radioPicture->click();
        }
        m_panel->m_cmbsearchtype->setCurrentIndex(typeIndex);
        for (int ch = 0; ch < channels; ++ch)
        {
            // Starts at channel 3, so that the channel field differs from the zero fields around
            // it and a wrong offset shows.
            Check(6, 3 + ch);
        }
        QSignalSpy searched(m_panel.get(), &CDevRecordSearchWidget::sig_Searched);
        m_panel->m_btnSearch->click();
        const auto queries = m_catch->Of(MSG_QUERY_RECORD);
        // Even with two channels checked only one query goes out; the next waits for NextQuery.
        QCOMPARE(queries.size(), 1);
        const Record_Query_Cond c = Stored(queries[0]);
        // The condition is read as raw bytes to pin its layout, so a reordered or resized member
        // fails here even if the code still compiles.
        const auto* b = reinterpret_cast<const unsigned char*>(&c);
        QCOMPARE(int(b[0]), pictures ? 1 : 0);
        QCOMPARE(int(b[1]), capability);
        QCOMPARE(int(b[2]) + int(b[3]), 0);
        qint32 word = 0;
        const auto at = [&](int offset)
        {
            // Copying avoids reading a 32-bit value through a pointer that may not be aligned for
            // it.
            std::memcpy(&word, b + offset, 4);
            return word;
        };
        QCOMPARE(at(4), queries[0].nParam1);
        QCOMPARE(at(8), 0);
        QCOMPARE(at(12), 6);
        QCOMPARE(at(16), 3);
        // The two times are local and stored as whole seconds since the epoch in 32 bits.
        QCOMPARE(at(20), qint32(QDateTime(day, QTime(8, 0)).toSecsSinceEpoch()));
        QCOMPARE(at(24), qint32(QDateTime(day, QTime(9, 30)).toSecsSinceEpoch()));
        QCOMPARE(at(28), type);
        QCOMPARE(at(32), 320);
        QCOMPARE(at(36), 0);
        // The rest of the structure must have been cleared; the filler set in Stored would show
        // here.
        for (size_t i = 40; i < sizeof c; ++i)
        {
            QCOMPARE(int(b[i]), 0);
        }
        QCOMPARE(queries[0].nDeviceId, 0); // the flag of request 402
        QCOMPARE(searched.size(), 1);
        QCOMPARE(searched[0][2].toString(), QStringLiteral("2024.03.02 08:00:00-2024.03.02 09:30:00"));
        QCOMPARE(searched[0][3].toInt(), 0);
        EditDevice(6, [](DEVICE_INFO& d) { d.P2PConfigFlag = 0; });
    }

    void searchPostsOneChannelAfterAnother_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("one channel") << 1;
        QTest::newRow("three channels") << 3;
    }
    void searchPostsOneChannelAfterAnother()
    {
        QFETCH(int, channels);
        for (int ch = 0; ch < channels; ++ch)
        {
            Check(5, ch);
        }
        QSignalSpy enabled(m_panel.get(), &CDevRecordSearchWidget::sig_EnableSearch);
        m_panel->m_btnSearch->click();
        // With three channels the passes find 1, 2 and 3 queries. The third NextQuery has no
        // channel left, so it posts nothing and signals that searching is enabled again. The id of
        // place 0 stays that of the first query throughout.
        for (int i = 0; i < channels; ++i)
        {
            const auto queries = m_catch->Of(MSG_QUERY_RECORD);
            QCOMPARE(queries.size(), i + 1);
            QCOMPARE(Stored(queries.last()).channel, i);
            QCOMPARE(m_panel->CurrentQueryId(), queries.last().nParam1);
            QCOMPARE(m_panel->GetQueryId(0, false), queries.first().nParam1);
            QCOMPARE(enabled.size(), 0);
            m_panel->NextQuery();
        }
        QCOMPARE(m_catch->Of(MSG_QUERY_RECORD).size(), channels);
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(enabled[0][0].toBool(), true);
    }

    void newSearchTakesThePreviousConditionsAndResultsAlong()
    {
        Check(5, 0);
        m_panel->m_btnSearch->click();
        const int first = m_catch->Of(MSG_QUERY_RECORD).last().nParam1;
        // An empty result is stored under the first id, so that the second search has both a
        // condition and a result to remove.
        CPlaybackRegistry::GetInstance()->SetTask(first, Result({}));
        m_panel->m_btnSearch->click();
        Record_Query_Cond c;
        RZ_Record_Result_Info r;
        // Here -1 means that nothing is stored under the id any more.
        QCOMPARE(CPlaybackRegistry::GetInstance()->GetSession(first, c), -1);
        QCOMPARE(CPlaybackRegistry::GetInstance()->GetTask(first, r), -1);
        QVERIFY(m_panel->CurrentQueryId() != first);
    }

    void refusedSearches_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("message");
        // An empty message marks an accepted search. Equal times are refused even with a channel
        // checked, while one second is enough. The row without a channel uses a valid range, so
        // only the missing channel can be the reason.
        QTest::newRow("equal times") << QTime(10, 0) << QTime(10, 0) << true
                                     << QStringLiteral("Tip.The set time is error!");
        QTest::newRow("no channel") << QTime(10, 0) << QTime(10, 0, 1) << false
                                    << QStringLiteral("Tip.Please select one channel to search!");
        QTest::newRow("one second") << QTime(10, 0) << QTime(10, 0, 1) << true << QString();
    }
    void refusedSearches()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(bool, checked);
        QFETCH(QString, message);
        SetDay(QDate(2024, 3, 2), from, to);
        if (checked)
        {
            Check(5, 1);
        }
        m_panel->m_btnSearch->click();
        QCOMPARE(m_catch->Of(MSG_QUERY_RECORD).size(), message.isEmpty() ? 1 : 0);
        // Compares the whole list, so a second tip after the expected one would fail too.
        QCOMPARE(m_catch->asked, message.isEmpty() ? QStringList() : QStringList{message});
    }

    void cloudDeviceWithoutConfigurationAsksForTheFileView()
    {
        // The value 3 makes device 7 a cloud device for this test.
        EditDevice(7, [](DEVICE_INFO& d) { d.bIp = 3; });
        QSignalSpy view(m_panel.get(), &CDevRecordSearchWidget::sig_changePlaybakViewType);
        Check(7, 0);
        m_panel->m_btnSearch->click();
        Check(5, 0);
        m_panel->m_btnSearch->click();
        // This click unchecks device 7 again, leaving only device 5; the third search therefore
        // asks for view 1 instead of 0.
        Check(7, 0);
        m_panel->m_btnSearch->click();
        // Put back before the comparisons, because a failing one leaves the test at once and the
        // store is shared.
        EditDevice(7, [](DEVICE_INFO& d) { d.bIp = 0; });
        QCOMPARE(view.size(), 3);
        QCOMPARE(view[0][0].toInt(), 0);
        QCOMPARE(view[1][0].toInt(), 0); // the cloud device is among the searched channels
        QCOMPARE(view[2][0].toInt(), 1);
    }

    void timePlayListTakesChannelsWithResults()
    {
        const QDate day(2024, 3, 2);
        SetDay(day, QTime(0, 0), QTime(23, 0));
        CPlaybackRegistry* registry = CPlaybackRegistry::GetInstance();
        const QDateTime t(day, QTime(8, 0));
        for (int ch = 0; ch < 9; ++ch)
        {
            Check(6, ch);
            // Each channel gets a result under a key of its own; the list is matched by the device
            // and channel in the files, not by a search made before.
            registry->SetTask(9000 + ch, Result({File(6, ch, t, 60, 3)}));
        }
        NetPlayInfo list[9];
        bool several = false;
        // The time 8, 0, 5 is put on the chosen day, so play starts at 08:00:05 while the range
        // stays 00:00 to 23:00. The array has nine places because that is the most channels the
        // selection holds.
        QCOMPARE(m_panel->FillTimePlayList(list, 8, 0, 5, &several), 9);
        QVERIFY(several);
        QCOMPARE(list[8].channel, 8);
        QCOMPARE(list[0].playStart, qint32(QDateTime(day, QTime(8, 0, 5)).toSecsSinceEpoch()));
        QCOMPARE(list[0].rangeStart, qint32(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch()));
        QCOMPARE(list[0].rangeEnd, qint32(QDateTime(day, QTime(23, 0)).toSecsSinceEpoch()));
        for (int ch = 0; ch < 9; ++ch)
        {
            // The second click unchecks the channel, so device 6 does not count in the steps that
            // follow.
            Check(6, ch);
            registry->EraseTask(9000 + ch);
        }
        Check(5, 0);
        Check(5, 1);
        Check(5, 2);
        registry->SetTask(9100, Result({File(5, 1, t, 60, 3)}));
        NetPlayInfo one[9];
        // Three channels are checked but only channel 1 has a result. It moves to the front of the
        // list, and the flag for several is false because it follows the entries filled, not the
        // boxes checked.
        QCOMPARE(m_panel->FillTimePlayList(one, 8, 0, 0, &several), 1);
        QVERIFY(!several);
        QCOMPARE(one[0].channel, 1);
        registry->EraseTask(9100);
        // With the last result gone nothing can be filled, and the user is told to search first.
        QCOMPARE(m_panel->FillTimePlayList(one, 8, 0, 0, &several), 0);
        QCOMPARE(m_catch->asked,
                 QStringList{QStringLiteral("Tip.Please make sure you have searched the record!")});
        // 23:30 lies after the end of the range at 23:00. The time tip comes last although there
        // are no results either.
        QCOMPARE(m_panel->FillTimePlayList(one, 23, 30, 0, &several), 0);
        QCOMPARE(m_catch->asked.last(), QStringLiteral("Tip.The set time is error!"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it; otherwise the meta-object code would be missing when linking.
QTEST_MAIN(DevRecordSearchTest)
#include "tst_CDevRecordSearchWidget.moc"
