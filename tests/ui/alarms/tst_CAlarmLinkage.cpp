// The alarm source list and the alarm linkage page together, as the business page wires them:
// adding sources through the add dialog, the editing rules of the page, and the round trip of
// the linkage through the data store and alarmlink.xml.
#include "AlarmTestEnv.h"

#include "core/CInitLanguage.h"
#include "core/LeftOutEntries.h"
#include "data/CAlarmLinkManager.h"
#include "data/DataRecords.h"
#include "tests/common/DeviceTreeNodes.h"
#include "tests/common/XmlOutline.h"
#include "ui/alarms/AlarmPages.h"
#include "ui/alarms/CAddAlarmSourceDlg.h"
#include "ui/alarms/CAlarmLinkagePage.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "widgets/CMyListItem.h"
#include "widgets/CPictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

namespace
{
// Drives the alarm source list and the linkage page as a connected pair against the shared data
// store, with hooks answering the dialogs and questions. Sources come in through the add dialog,
// channels through the page's double-click slot on a device tree index, and results are read from
// the table, the current record or the alarmlink.xml written. The store is one instance for the
// whole run, so init empties its linkage and removes the file before each test and data row.
// Whatever else a test changes in the store, such as decoders or device names, it has to put back
// itself.
QString T(const char* key)
{
    return Tr(QString::fromLatin1(key));
}

using DeviceTreeNodes::FindNode;

QString StoreFile()
{
    return CDataCenter::GetInstance()->UserFolder() + QStringLiteral("/alarmlink.xml");
}
} // namespace

class tst_CAlarmLinkage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The constructor installs the ask hook with a pointer to this object and the destructor
    // removes it, so the object has to live as long as the widgets of a test may ask something.
    std::unique_ptr<AlarmTest::Questions> m_questions;
    // What the add dialog answers: device id and channel row (-1: leave unselected).
    int m_pickDevice = -1;
    // Counts the rows of the channel box, not channels: for device 5, rows 0 to 3 are video
    // channels and the alarm inputs follow, so row 4 is alarm input 0.
    int m_pickRow = -1;
    QStringList m_dialogMessages;

    // The list shows the sources the store holds when the Host is made, so a test that plants
    // sources or a file does it before this. Both widgets exist by the time the constructor body
    // connects them.
    struct Host
    {
        CAlarmSourceList list;
        CAlarmLinkagePage page;
        Host() { AlarmPages::ConnectLinkage(&list, &page); }
    };

    void AddChannel(CAlarmLinkagePage& page, int devId, int channel)
    {
        const QModelIndex index = FindNode(page.m_treeDevice->model(), NODE_CHANNEL, devId, channel);
        // A failed QVERIFY leaves only this helper: the failure is recorded, but the calling test
        // goes on with its next line.
        QVERIFY(index.isValid());
        page.slot_DbClickDeviceTree(index);
    }
    // The picks are set first because the hook reads them while newItem runs its dialog. Nothing
    // is checked here, since some callers expect the dialog to refuse the choice.
    void AddSource(Host& host, int devId, int row)
    {
        m_pickDevice = devId;
        m_pickRow = row;
        host.list.newItem();
    }

private:
    // The add dialog picks m_pickDevice and channel row m_pickRow.
    void InstallPickHook()
    {
        UiSeams::SetExecHook(
            [this](QDialog* dialog)
            {
                auto* add = qobject_cast<CAddAlarmSourceDlg*>(dialog);
                if (!add)
                {
                    // A dialog of another kind is turned down at once, so none can wait for a
                    // user.
                    return int(QDialog::Rejected);
                }
                // The device is chosen before the row, so that the row is taken in that device's
                // channel list. For a pick of -1 findData finds nothing and returns -1, which
                // clears the selection.
                add->m_cmbDevice->setCurrentIndex(add->m_cmbDevice->findData(m_pickDevice));
                add->m_cmbChannel->setCurrentIndex(m_pickRow);
                add->slot_onOk();
                // isVisible would be false for a label in a dialog that was never shown;
                // isVisibleTo tells whether the label would appear with it.
                if (add->m_lbMessages->isVisibleTo(add))
                {
                    m_dialogMessages << add->m_lbMessages->text();
                }
                // A new dialog's result is Rejected and stays so unless slot_onOk accepts it, so a
                // refused choice reaches the list as a cancelled dialog.
                return add->result();
            });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(AlarmTest::LoadStore(m_dir));
        CMyDeviceListModel::GetInstance();
        InstallPickHook();
    }
    // Qt Test runs this before every test function and, for the data-driven ones, before every
    // row.
    void init()
    {
        m_questions = std::make_unique<AlarmTest::Questions>();
        m_dialogMessages.clear();
        // The round trip test leaves this at 2, which makes a save ask about the backup program;
        // later tests that compare the questions asked exactly need it back at 0.
        CAppContext::GetInstance()->m_backupState = 0;
        CDataCenter* data = CDataCenter::GetInstance();
        data->LockAlarmLink();
        data->AlarmLinkManager()->ClearSources();
        data->UnlockAlarmLink();
        QFile::remove(StoreFile());
    }
    // The reset has to happen here and not by the assignment in init: that one makes the new
    // Questions before it destroys the old, whose destructor would then remove the hook just
    // installed.
    void cleanup() { m_questions.reset(); }

    void addedSourceIsNamedAndHandedToThePage_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("types");
        // Rows and channels count from 0 while the shown name counts from 1: row 2 is channel 2
        // and reads 3.
        QTest::newRow("video channel 3")
            << 2 << 2 << 0 << QStringLiteral("Hall recorder:%1%2").arg(T("Alarm.Channel")).arg(3)
            << QStringList{T("Alarm.Motion"), T("Alarm.Shelter"), T("Alarm.Lost")};
        // Four video channels stand before the inputs, so row 5 is input 5 - 4 = 1, shown as 2.
        // Type 1 marks an alarm input, type 0 a video channel.
        QTest::newRow("alarm input 2")
            << 5 << 1 << 1 << QStringLiteral("Hall recorder:%1%2").arg(T("Alarm.Alarm Channel")).arg(2)
            << QStringList{T("Alarm.AlarmSensor")};
    }
    void addedSourceIsNamedAndHandedToThePage()
    {
        QFETCH(int, row);
        QFETCH(int, channel);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QStringList, types);
        Host host;
        // Made after the Host, so that signals sent while the list is built and connected are not
        // counted.
        QSignalSpy shown(&host.list, &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo);
        AddSource(host, 5, row);
        QCOMPARE(host.list.count(), 1);
        QCOMPARE(host.list.itemAt(0)->text(), text);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown[0][0].toInt(), 0);
        QVERIFY(!host.list.Adding());
        // In the store's memory at once, not yet in the file.
        CDataCenter* data = CDataCenter::GetInstance();
        data->LockAlarmLink();
        QVERIFY(data->HasAlarmLink(5, channel, type));
        data->UnlockAlarmLink();
        QVERIFY(!QFile::exists(StoreFile()));
        QVERIFY(host.page.isVisibleTo(&host.page) || !host.page.isHidden());
        QStringList offered;
        for (int i = 0; i < host.page.m_cmbAlarmType->count(); ++i)
        {
            offered << host.page.m_cmbAlarmType->itemText(i);
        }
        QCOMPARE(offered, types);
        QVERIFY(!host.page.m_groupBoxLinkSave->isHidden());
    }

    // The add dialog's device box shows the list the source list made at the first opening: a
    // second opening lists nothing again.
    void addDialogsShareOneDeviceList()
    {
        Host host;
        QList<const QAbstractItemModel*> lists;
        QStringList shown; // current row, then the text of device 7
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                if (auto* add = qobject_cast<CAddAlarmSourceDlg*>(dialog))
                {
                    lists << add->m_cmbDevice->model();
                    shown << QString::number(add->m_cmbDevice->currentIndex())
                          << add->m_cmbDevice->itemText(add->m_cmbDevice->findData(7));
                }
                return int(QDialog::Rejected);
            });
        host.list.newItem();
        host.list.newItem();
        // The hook above refers to this function's local variables, so it is replaced before the
        // first comparison, which would leave the function if it failed.
        InstallPickHook();
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.at(0), lists.at(1));
        // Both dialogs open with nothing selected, and device 7 is listed under its address.
        QCOMPARE(shown, QStringList({"-1", "10.0.0.7", "-1", "10.0.0.7"}));
    }

    void addDialogKeepsOpenForNoChoiceOrAKnownSource()
    {
        Host host;
        // The three calls are no choice, a new source, and the same source again. Only the second
        // is added, so the messages compared below come from the first and the third.
        AddSource(host, -1, -1);
        AddSource(host, 5, 0);
        AddSource(host, 5, 0); // configured earlier in this run, not saved yet
        QCOMPARE(host.list.count(), 1);
        QCOMPARE(m_dialogMessages,
                 (QStringList{T("System.Prompt") + QStringLiteral(":") +
                                  T("Tip.Please select the device and channel!"),
                              T("System.Prompt") + QStringLiteral(":") +
                                  T("Tip.The alarm source is exist,please choose another source!")}));
    }

    void addingAChannelFollowsTheRules()
    {
        Host host;
        AddSource(host, 5, 0);
        CAlarmLinkagePage& page = host.page;
        // Stay times: 9 and 43201 are refused, 10 and 43200 accepted.
        page.m_editStayTime->setText(QStringLiteral("9"));
        AddChannel(page, 7, 0);
        page.m_editStayTime->setText(QStringLiteral("43201"));
        AddChannel(page, 7, 0);
        page.m_editStayTime->setText(QString());
        AddChannel(page, 7, 0);
        // The refused stay times must not leave a half-made row behind, so the rows are counted
        // before any valid add.
        QCOMPARE(page.m_tableAlarm->rowCount(), 0);
        QCOMPARE(m_questions->asked,
                 (QStringList{QStringLiteral("Tip.The stay time should be between 10 seconds and 12 hours!"),
                              QStringLiteral("Tip.The stay time should be between 10 seconds and 12 hours!"),
                              QStringLiteral("Tip.Stay time can't be empty!")}));
        m_questions->asked.clear();
        page.m_editStayTime->setText(QStringLiteral("10"));
        AddChannel(page, 7, 0);
        // 43200 seconds are 12 * 3600, the upper end of the range and still accepted.
        page.m_editStayTime->setText(QStringLiteral("43200"));
        page.m_spPreset->setCurrentIndex(5);
        AddChannel(page, 7, 1);
        // The same channel a second time is refused, whatever its stay time and preset.
        AddChannel(page, 7, 1);
        QCOMPARE(m_questions->asked, QStringList{QStringLiteral("Tip.This policy is exist!")});
        QCOMPARE(page.m_tableAlarm->rowCount(), 2);
        // A new row takes the lowest free window: the first row got 1, so this one gets 2.
        QCOMPARE(page.m_tableAlarm->item(1, 2)->text(), QStringLiteral("2"));
        QCOMPARE(page.m_tableAlarm->item(1, 3)->text(), QStringLiteral("43200"));
        QCOMPARE(page.m_tableAlarm->item(1, 4)->text(), QStringLiteral("5"));
        QCOMPARE(page.m_tableAlarm->item(1, 5)->text(), T("Alarm.NoLink"));
        // Nine windows: the tenth channel finds none until a row is deleted.
        for (int ch = 0; ch < 4; ++ch)
        {
            AddChannel(page, 6, ch);
        }
        AddChannel(page, 7, 2);
        AddChannel(page, 5, 0);
        AddChannel(page, 5, 1);
        // Two rows were there, then four channels of device 6, one more of device 7 and two of
        // device 5: 2 + 4 + 1 + 2 = 9.
        QCOMPARE(page.m_tableAlarm->rowCount(), 9);
        m_questions->asked.clear();
        AddChannel(page, 5, 2);
        QCOMPARE(m_questions->asked, QStringList{QStringLiteral("Tip.All windows are exist!")});
        // Column 6 holds the row's delete button. Row 1 is the one with window 2, so deleting it
        // opens a gap in the middle of the numbers instead of at their end.
        auto* remove = qobject_cast<QPushButton*>(page.m_tableAlarm->cellWidget(1, 6));
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        remove->click();
        QCOMPARE(page.m_tableAlarm->rowCount(), 8);
        AddChannel(page, 5, 2);
        // New rows go to the end of the table, hence index 8, but the window is the gap left by
        // the deleted row, not 9.
        QCOMPARE(page.m_tableAlarm->item(8, 2)->text(), QStringLiteral("2")); // the freed window
        // A camera's device node stands for its channel 0; a recorder's device node adds nothing.
        m_questions->asked.clear();
        // Channel 0 of device 7 is already linked, so the complaint about an existing policy
        // proves that the device node was taken as that channel. With nine rows the table is full
        // again, so the check for duplicates also has to come before the search for a free window.
        page.slot_DbClickDeviceTree(FindNode(page.m_treeDevice->model(), NODE_DEVICE, 7, 0));
        QCOMPARE(m_questions->asked, QStringList{QStringLiteral("Tip.This policy is exist!")});
        page.slot_DbClickDeviceTree(FindNode(page.m_treeDevice->model(), NODE_DEVICE, 5, 0));
        QCOMPARE(m_questions->asked.size(), 1);
        QCOMPARE(page.m_tableAlarm->rowCount(), 9);
    }

    void editingTheRowThatWasPressed()
    {
        Host host;
        AddSource(host, 5, 0);
        CAlarmLinkagePage& page = host.page;
        // The store has no device 77, so the box leaves it out.
        CDataCenter::GetInstance()->SetTvWallDecoders({6, 77});
        page.slot_updateDecoder();
        QCOMPARE(page.m_cmbDecoder->count(), 2); // "none" and the decoder the store has
        AddChannel(page, 7, 0);
        AddChannel(page, 7, 1);
        // The table's signals are emitted directly in place of mouse input. A press picks the row
        // that the editing slots below change.
        emit page.m_tableAlarm->cellPressed(0, 3);
        emit page.m_tableAlarm->cellEntered(1, 3); // dragging over rows picks nothing
        QCOMPARE(page.CurrentRow(), 0);
        // Both channels were added without touching the stay time, so 20 is the page's own
        // default.
        QCOMPARE(page.m_editStayTime->text(), QStringLiteral("20"));
        page.slot_stayTimeChanged(QStringLiteral("5")); // edits take any positive number
        // Text that is not a number leaves the row as it was, so the cell still shows 5.
        page.slot_stayTimeChanged(QStringLiteral("x"));
        QCOMPARE(page.m_tableAlarm->item(0, 3)->text(), QStringLiteral("5"));
        page.slot_wndnoChanged(2); // window 1 belongs to the other row
        QCOMPARE(m_questions->asked, QStringList{QStringLiteral("Tip.Current window exits!")});
        // The slot takes the number as shown, while the record counts windows from 0: 9 appears in
        // the cell and is stored as 8, as checked further down.
        page.slot_wndnoChanged(9);
        QCOMPARE(page.m_tableAlarm->item(0, 2)->text(), QStringLiteral("9"));
        // Preset index 0 means no preset; a higher index is shown as its own number, as with 5 in
        // the test above.
        page.slot_presetChanged(0);
        QCOMPARE(page.m_tableAlarm->item(0, 4)->text(), T("Alarm.NoLink"));

        page.m_cmbDecoder->setCurrentIndex(1);
        QCOMPARE(page.m_cmbDecoderChannel->count(), 5);
        page.slot_decoderActived(1);
        // Entry 2 of the channel box is the decoder's second output: the cell shows 2 and the
        // record keeps 1.
        page.slot_decoderChannelChanged(2);
        QCOMPARE(page.m_tableAlarm->item(0, 5)->text(), QStringLiteral("Wall decoder:2"));
        CAlarmLinkItem item;
        // GetItem returns 0 when it finds the channel and fills in the item. This checks that the
        // edits reached the record and not only the table cells.
        QCOMPARE(page.CurrentRecord()->GetItem(7, 0, item), 0);
        QCOMPARE(item.Decoder, 6);
        QCOMPARE(item.DecoderChannel, qint16(1));
        QCOMPARE(item.StayTime, 5);
        QCOMPARE(item.Window, qint16(8));
        // The same output for the other row is refused; pressing the first row loads its target.
        m_questions->asked.clear();
        emit page.m_tableAlarm->cellPressed(1, 0);
        // The second row has no decoder yet, so pressing it must set the box back to none instead
        // of keeping the first row's choice.
        QCOMPARE(page.m_cmbDecoder->currentIndex(), 0);
        page.m_cmbDecoder->setCurrentIndex(1);
        page.slot_decoderChannelChanged(2);
        QCOMPARE(m_questions->asked, QStringList{QStringLiteral("Tip.The decorder channel is used!")});
        emit page.m_tableAlarm->cellPressed(0, 0);
        QCOMPARE(page.m_cmbDecoder->currentIndex(), 1);
        QCOMPARE(page.m_cmbDecoderChannel->currentIndex(), 2);
        QCOMPARE(page.m_editStayTime->text(), QStringLiteral("5"));
        // init does not touch the decoders, so they are taken back here for the tests that follow.
        CDataCenter::GetInstance()->SetTvWallDecoders({});
    }

    // A row's decoder is the one its record names, also where two decoders show the same name (their
    // records cut them alike) or a name holds a colon.
    void pressingARowLoadsTheDecoderItsRecordNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("names cut alike")
            << QStringLiteral("Wall decoder of the control room, left of the door, second row, output A");
        // The decoder cell joins name and output with a colon, so here it would read like "Wall:
        // left 2:3"; splitting that text at its first colon would give the wrong name.
        QTest::newRow("a colon") << QStringLiteral("Wall: left");
    }
    void pressingARowLoadsTheDecoderItsRecordNames()
    {
        QFETCH(QString, name);
        CDataCenter* store = CDataCenter::GetInstance();
        const auto rename = [store](const QString& a, const QString& b)
        {
            store->ChangeDevice(5, [a](DEVICE_INFO& d) { SetDeviceName(d, a); });
            store->ChangeDevice(6, [b](DEVICE_INFO& d) { SetDeviceName(d, b); });
        };
        // A guard, because a failed comparison returns early and other tests look for the
        // fixture's names. It is declared before the Host and therefore runs after the widgets are
        // gone.
        const auto restore = qScopeGuard(
            [rename]
            {
                rename(QStringLiteral("Hall recorder"), QStringLiteral("Wall decoder"));
                CDataCenter::GetInstance()->SetTvWallDecoders({});
            });
        rename(name + QStringLiteral(" 1"), name + QStringLiteral(" 2"));
        Host host;
        AddSource(host, 5, 0);
        CAlarmLinkagePage& page = host.page;
        store->SetTvWallDecoders({5, 6});
        page.slot_updateDecoder();
        AddChannel(page, 7, 0);
        AddChannel(page, 7, 1);
        emit page.m_tableAlarm->cellPressed(0, 0);
        // Chosen by device id, since the two names may look the same in the box.
        page.m_cmbDecoder->setCurrentIndex(page.m_cmbDecoder->findData(6));
        page.slot_decoderChannelChanged(3);
        // Going to the other row sets the box back to none, so the values seen after the return to
        // row 0 must have been loaded from its record.
        emit page.m_tableAlarm->cellPressed(1, 0);
        QCOMPARE(page.m_cmbDecoder->currentIndex(), 0);
        emit page.m_tableAlarm->cellPressed(0, 0);
        QCOMPARE(page.m_cmbDecoder->currentData().toInt(), 6);
        QCOMPARE(page.m_cmbDecoderChannel->currentIndex(), 3);
    }

    // Save hands the edits to the list, which writes alarmlink.xml; a reload shows them again.
    void savedLinkageRoundTripsThroughTheFile()
    {
        {
            // The inner block ends the first pair of widgets, so that the checks after it rest on
            // the file and the store alone.
            Host host;
            QSignalSpy restart(&host.page, &CAlarmLinkagePage::sig_sendBackProgressInfo);
            AddSource(host, 5, 0);
            AddSource(host, 7, 1);
            AddSource(host, 5, 4); // alarm input 1
            // Adding moved the selection along, so the edits below need the first source, channel
            // 0 of device 5, selected again.
            host.list.setCurrentIndex(0);
            CAlarmLinkagePage& page = host.page;
            page.slot_btnSave();
            QCOMPARE(m_questions->asked,
                     QStringList{QStringLiteral("Tip.Please add at least one linkage object!")});
            AddChannel(page, 7, 2);
            page.m_btnSound->setChecked(true);
            page.m_btnAlarmCap->setChecked(true);
            page.m_ckLinkSave->setChecked(true);
            page.m_cmbTimeAfter->setCurrentIndex(page.m_cmbTimeAfter->findText(QStringLiteral("80")));
            // With this state a save of changed recording settings asks whether to restart the
            // backup program; the answer 0 declines, so the restart signal must not come.
            CAppContext::GetInstance()->m_backupState = 2;
            m_questions->answer = 0; // keep the backup program as it runs
            page.slot_btnSave();
            QCOMPARE(restart.count(), 0);
            QVERIFY(m_questions->asked.contains(
                QStringLiteral("Tip.The alarmlink record configure is changed,to restart the backup progress "
                               "to use the new configure?")));
        }
        // A separate manager reads the file, so these checks cannot be met by what the store still
        // has in memory.
        CAlarmLinkManager file;
        QCOMPARE(file.Load(StoreFile().toUtf8().constData()), 0);
        // The two sources without any linked channel are written as well.
        QCOMPARE(file.SourceCount(), 3);
        CAlarmLinkSource* source = file.GetSource(5, 0, 0);
        QVERIFY(source);
        CAlarmLinkRecord* record = source->GetRecord(1);
        QVERIFY(record);
        QCOMPARE(record->m_sound, qint16(1));
        QCOMPARE(record->m_capture, qint16(1));
        QCOMPARE(record->m_record, qint16(1));
        QCOMPARE(record->m_timeAfter, qint16(80));
        QCOMPARE(record->m_timeBefore, qint16(0));
        QCOMPARE(record->Items().size(), 1);
        QCOMPARE(record->Items()[0].DevID, 7);
        QCOMPARE(record->Items()[0].Channel, qint16(2));
        QCOMPARE(record->Items()[0].StayTime, 20);

        // A reload lists the saved sources; removing rows writes the file at once.
        Host again;
        QCOMPARE(again.list.count(), 3);
        QSignalSpy shown(&again.list, &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo);
        QSignalSpy page(&again.list, &CAlarmSourceList::sig_ShowAlarmPage);
        const QString third = again.list.itemAt(2)->text();
        // Removing the middle source moves the third into its place, and the signal must carry
        // that item, not the removed one.
        again.list.removeItem(1);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown[0][1].value<CMyListItem*>()->text(), third);
        QCOMPARE(file.Load(StoreFile().toUtf8().constData()), 0);
        // Loading again into the same manager replaces its content: the count is 2, not 3 + 2.
        QCOMPARE(file.SourceCount(), 2);
        again.list.removeItem(0);
        // The rows move up after a removal, so index 0 is removed twice. Only the removal that
        // empties the list sends the signal that hides the page.
        again.list.removeItem(0);
        QCOMPARE(page.count(), 1);
        QCOMPARE(page[0][0].toBool(), false);
        QVERIFY(again.page.isHidden());
        QCOMPARE(again.page.Mode(), 0);
        QCOMPARE(file.Load(StoreFile().toUtf8().constData()), 0);
        QCOMPARE(file.SourceCount(), 0);
    }

    void cancelRestoresTheSavedSource()
    {
        Host host;
        AddSource(host, 5, 0);
        AddChannel(host.page, 7, 0);
        host.page.slot_btnSave();
        // Added after the save, so this row is the one that cancelling has to drop.
        AddChannel(host.page, 7, 1);
        QCOMPARE(host.page.m_tableAlarm->rowCount(), 2);
        host.page.slot_btnCancel();
        QCOMPARE(host.page.m_tableAlarm->rowCount(), 1);
    }

    void failedWriteIsShownAndTheListKeepsItsCopy()
    {
        QVERIFY(QDir().mkpath(StoreFile())); // a folder where the file should go
        Host host;
        AddSource(host, 5, 0);
        AddChannel(host.page, 7, 0);
        host.page.slot_btnSave();
        QCOMPARE(m_questions->asked, QStringList{QStringLiteral("Tip.Failed to save the alarm linkage!")});
        QVERIFY(host.list.Links()->GetSource(5, 0, 0));
        QVERIFY(host.list.Links()->GetSource(5, 0, 0)->GetRecord(1));
        // init removes only a file, not a folder, so the obstacle is cleared here. The save that
        // follows must then succeed.
        QVERIFY(QDir(StoreFile()).removeRecursively());
        QCOMPARE(CDataCenter::GetInstance()->SaveAlarmLinks(), 0);
    }

    void sourcesOfDeletedDevicesAreDroppedOnReload()
    {
        CDataCenter* data = CDataCenter::GetInstance();
        data->LockAlarmLink();
        data->AlarmLinkManager()->AddSource(5, 1, 0);
        // The fixture has no device 99. The source goes straight into the store because the add
        // dialog could not offer it.
        data->AlarmLinkManager()->AddSource(99, 0, 0);
        data->UnlockAlarmLink();
        Host host;
        QCOMPARE(host.list.count(), 1);
        QVERIFY(!host.list.Links()->GetSource(99, 0, 0));
        host.list.slot_saveAlarmSource();
        CAlarmLinkManager file;
        QCOMPARE(file.Load(StoreFile().toUtf8().constData()), 0);
        QCOMPARE(file.SourceCount(), 1);
    }

    // A linkage file planted by hand, the list and the page opened on its first source and the page
    // saved, as loaded or after a channel is linked: every element, attribute and value of the file
    // is in the file written, as Qt's own reader finds them; what is left out of use is told.
    void savesKeepWhatTheLinkageFileHeld_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("told");
        const struct
        {
            const char* file;
            bool told;
        } files[] = {
            {"alarmlink-every-element.xml", false},
            {"alarmlink-source-twice.xml", true},
            {"alarmlink-kind-twice.xml", true},
            {"alarmlink-time-after-not-offered.xml", false},
            {"alarmlink-policy-of-a-deleted-device.xml", false},
            {"alarmlink-what-this-version-does-not-read.xml", false},
        };
        for (const auto& f : files)
        {
            // Each of the six files is run twice, as loaded and with a channel linked, which makes
            // twelve rows.
            for (const bool linked : {false, true})
            {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                    QLatin1String(f.file),
                    linked ? QStringLiteral("a channel linked") : QStringLiteral("as loaded"))))
                    << QString::fromLatin1(f.file) << linked << f.told;
            }
        }
    }
    void savesKeepWhatTheLinkageFileHeld()
    {
        QFETCH(QString, file);
        QFETCH(bool, linked);
        QFETCH(bool, told);
        const QByteArray original =
            FixtureTree::ReadFile(QStringLiteral(VISTREL_TEST_FIXTURES "/alarms/kept/") + file);
        QVERIFY(!original.isEmpty());
        QVERIFY(FixtureTree::WriteFile(StoreFile(), original));
        // The operator hears of a file once a run; every entry left out is logged with its file.
        if (told)
        {
            // Has to be set up before the load that logs the warning. Qt Test also fails the test
            // if the announced message never comes, so this checks that the entry is told.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^left out of use in .*/alarmlink\\.xml - ")));
        }
        CDataCenter* data = CDataCenter::GetInstance();
        data->LockAlarmLink();
        // The result is kept and compared only after the unlock, since a failed QCOMPARE returns
        // at once and would leave the linkage locked.
        const int loaded = data->AlarmLinkManager()->Load(StoreFile().toUtf8().constData());
        data->UnlockAlarmLink();
        QCOMPARE(loaded, 0);
        Host host;
        QVERIFY(host.list.count() > 0);
        host.list.setCurrentIndex(0);
        QVERIFY(host.page.m_tableAlarm->rowCount() > 0);
        if (linked)
        {
            const int rows = host.page.m_tableAlarm->rowCount();
            AddChannel(host.page, 7, 2);
            QCOMPARE(host.page.m_tableAlarm->rowCount(), rows + 1);
        }
        // A click on the button, not a call of the slot, so the button must be enabled and
        // connected as well.
        host.page.m_btnSave->click();
        // Any question here, such as the one about a failed write, fails the test and is printed
        // with it.
        QVERIFY2(m_questions->asked.isEmpty(), qPrintable(m_questions->asked.join(QLatin1Char('\n'))));
        const QByteArray saved = FixtureTree::ReadFile(StoreFile());
        // The comparison goes one way: it looks for what the original had and the saved file
        // lacks, so the policy added in the linked case does not count as a difference.
        const QStringList lost = XmlOutline::Lost(original, saved);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n')) + QLatin1Char('\n') + saved));
        if (linked)
        {
            QVERIFY(saved.contains(R"(<Policy DevID="7" Channel="2")"));
        }
        LeftOutEntries::TakeUntold();
    }

    void addingWithoutASourceIsRefused()
    {
        // A page on its own, with no list connected, never gets a source.
        CAlarmLinkagePage page;
        AddChannel(page, 7, 0);
        QCOMPARE(m_questions->asked, QStringList{QStringLiteral("Tip.Please first set the alarm source!")});
    }
};

// Supplies main with the QApplication that widgets need before they can be made. The moc file is
// included after it because a Q_OBJECT class declared in a .cpp file needs its meta-object code in
// the same file.
QTEST_MAIN(tst_CAlarmLinkage)
#include "tst_CAlarmLinkage.moc"
