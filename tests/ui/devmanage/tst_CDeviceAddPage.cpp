// The managed-device table: rows in store order or, under a group filter, depth first through
// the group's subtree; model and type fallbacks; numbers held out of their domains; Add, Edit and
// Delete with their questions and log lines; the rows the main window's changes touch, without a
// refill; and the page switches of the frame.
#include "DevManageTestEnv.h"

#include "core/TextField.h"
#include "tests/common/StoredNumberRows.h"
#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/devmanage/DeviceInfoPage.h"
#include "widgets/CPictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace DevManageTest;

namespace
{
QList<int> RowIds(const CDeviceAddPage& page)
{
    QList<int> ids;
    for (int r = 0; r < page.m_tableWidget->rowCount(); ++r)
    {
        ids << page.m_tableWidget->item(r, CDeviceAddPage::ColName)
                   ->data(CDeviceAddPage::kDeviceIdRole)
                   .toInt();
    }
    return ids;
}

QStringList Column(const QTableWidget* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
    {
        out << table->item(r, column)->text();
    }
    return out;
}

int RowOf(const CDeviceAddPage& page, int id)
{
    return static_cast<int>(RowIds(page).indexOf(id));
}

// Every row as its cells read, in the table's order: what an operator sees of it.
QStringList Rows(CDeviceAddPage& page)
{
    QStringList rows;
    for (int r = 0; r < page.m_tableWidget->rowCount(); ++r)
    {
        QStringList cells{QString::number(page.RowDevice(r))};
        for (int c = 0; c < CDeviceAddPage::ColumnCount; ++c)
        {
            const QTableWidgetItem* item = page.m_tableWidget->item(r, c);
            cells << (item ? item->text() : QStringLiteral("(none)"));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The rows a fill of the group's table lists now.
QStringList FilledRows(int group)
{
    CDeviceAddPage fresh;
    fresh.slot_selOrg(static_cast<ulong>(group));
    return Rows(fresh);
}

// Counts the table's row removals: a refill removes every row.
struct RefillWatch
{
    explicit RefillWatch(const CDeviceAddPage& page)
        : removed(page.m_tableWidget->model(), &QAbstractItemModel::rowsRemoved),
          reset(page.m_tableWidget->model(), &QAbstractItemModel::modelReset)
    {
    }
    QSignalSpy removed;
    QSignalSpy reset;
};
} // namespace

class tst_CDeviceAddPage : public QObject, protected PageFixture
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(SetUpPage()); }
    void cleanup() { TearDownPage(); }

    void fillsInStoreOrderOrDepthFirstUnderAGroup_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("groups");
        // Device 8 sits in a group the store does not know: never listed.
        QTest::newRow("no filter") << 0 << QList<int>{5, 6, 7, 9, 10, 11, 12}
                                   << QStringList{"Area A", "Sub A1", "Area A", "Area B",
                                                  "Deep A", "Root",   "Root"};
        QTest::newRow("Area A and below")
            << 2 << QList<int>{5, 7, 6, 10} << QStringList{"Area A", "Area A", "Sub A1", "Deep A"};
        QTest::newRow("Sub A1") << 4 << QList<int>{6, 10} << QStringList{"Sub A1", "Deep A"};
        QTest::newRow("video group") << 7 << QList<int>{} << QStringList{};
        QTest::newRow("vanished group") << 99 << QList<int>{} << QStringList{};
    }
    void fillsInStoreOrderOrDepthFirstUnderAGroup()
    {
        QFETCH(int, group);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, groups);
        CDeviceAddPage page;
        page.slot_selOrg(static_cast<ulong>(group));
        QCOMPARE(RowIds(page), ids);
        QCOMPARE(Column(page.m_tableWidget, CDeviceAddPage::ColGroup), groups);
    }

    void rowsFallBackForNameModelAndType()
    {
        CDeviceAddPage page;
        page.FillDeviceTable();
        const int nameless = RowOf(page, 7);
        QCOMPARE(page.m_tableWidget->item(nameless, CDeviceAddPage::ColName)->text(),
                 QStringLiteral("10.0.0.7"));
        QCOMPARE(page.m_tableWidget->item(nameless, CDeviceAddPage::ColType)->text(),
                 QStringLiteral("Dev.DVR"));
        // A family no plugin registered: "Marq".
        DEVICE_INFO* hall = CDataCenter::GetInstance()->GetDevice(5);
        CDataCenter::GetInstance()->WriteDevice(hall, [](DEVICE_INFO& d) { d.DevFac = 8; });
        hall->Release();
        page.FillDeviceTable();
        QCOMPARE(page.m_tableWidget->item(RowOf(page, 5), CDeviceAddPage::ColModel)->text(),
                 QStringLiteral("Dev.Marq"));
        const int yard = RowOf(page, 6);
        QCOMPARE(page.m_tableWidget->item(yard, CDeviceAddPage::ColModel)->text(), QStringLiteral("Kind3"));
        QCOMPARE(page.m_tableWidget->item(yard, CDeviceAddPage::ColType)->text(), QStringLiteral("Dev.NVR"));
        QCOMPARE(page.m_tableWidget->item(yard, CDeviceAddPage::ColPort)->text(), QStringLiteral("37777"));
        const int serial = RowOf(page, 10);
        QCOMPARE(page.m_tableWidget->item(serial, CDeviceAddPage::ColMac)->text(), QStringLiteral("SN0010"));
        QCOMPARE(page.m_tableWidget->item(serial, CDeviceAddPage::ColType)->text(),
                 QStringLiteral("Dev.HVR"));
        QCOMPARE(page.m_tableWidget->columnCount(), 7);
        QVERIFY(page.m_tableWidget->editTriggers() == QAbstractItemView::NoEditTriggers);
    }

    // Stored before numbers were checked: the file holds a number no device has, and the device is
    // out of use. Its row shows the number as the file holds it, where a column shows it, and tells
    // that it keeps the device out of use as the editor tells it.
    void aNumberHeldOutsideItsDomainShowsAsStoredAndKeepsTheDeviceOut_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("column");
        QTest::newRow("plugin family") << "DevFac" << qint64(11) << int(CDeviceAddPage::ColModel);
        QTest::newRow("port") << "Port" << qint64(70000) << int(CDeviceAddPage::ColPort);
        QTest::newRow("login type") << "bIp" << qint64(7) << -1;
        QTest::newRow("channels") << "TotalChannel" << qint64(257) << -1;
    }
    void aNumberHeldOutsideItsDomainShowsAsStoredAndKeepsTheDeviceOut()
    {
        QFETCH(QString, attribute);
        QFETCH(qint64, value);
        QFETCH(int, column);
        const QString path = m_dir.path() + QStringLiteral("/admin/data.xml");
        QByteArray xml = ReadFile(path);
        QVERIFY(
            StoredNumberRows::SetAttribute(xml, "<Device ID=\"5\"", attribute.toLatin1().constData(), value));
        QVERIFY(WriteFile(path, xml));
        QVERIFY(StoreFixture::LogIn(m_dir.path()));
        RegisterKinds({0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 14});
        CDeviceAddPage page;
        page.FillDeviceTable();
        const int row = RowOf(page, 5);
        QTableWidgetItem* name = page.m_tableWidget->item(row, CDeviceAddPage::ColName);
        const QString told = QStringLiteral("Tip.The device stays out of use: the file holds %1=\"%2\".")
                                 .arg(attribute)
                                 .arg(value);
        QCOMPARE(name->toolTip(), QStringLiteral("Hall recorder\n") + told);
        QCOMPARE(DeviceInfoPage::OutOfUseText(5), told);
        QVERIFY(!name->icon().isNull());
        for (int c : {int(CDeviceAddPage::ColModel), int(CDeviceAddPage::ColPort)})
        {
            QTableWidgetItem* cell = page.m_tableWidget->item(row, c);
            if (c == column)
            {
                QCOMPARE(cell->text(), QString::number(value));
                QCOMPARE(cell->toolTip(), told);
                QVERIFY(cell->foreground().color() !=
                        page.m_tableWidget->item(row, CDeviceAddPage::ColMac)->foreground().color());
            }
            else
            {
                QVERIFY(cell->toolTip().isEmpty());
            }
        }
        QCOMPARE(page.m_tableWidget->item(row, CDeviceAddPage::ColPort)->text(),
                 column == CDeviceAddPage::ColPort ? QStringLiteral("70000") : QStringLiteral("8000"));
        QCOMPARE(page.m_tableWidget->item(row, CDeviceAddPage::ColModel)->text(),
                 column == CDeviceAddPage::ColModel ? QStringLiteral("11") : QStringLiteral("Kind1"));
        // A device in use tells nothing.
        QTableWidgetItem* yard = page.m_tableWidget->item(RowOf(page, 6), CDeviceAddPage::ColName);
        QVERIFY(yard->toolTip() == QStringLiteral("Yard recorder") && yard->icon().isNull());
    }

    // Once filled, the table follows what the main window changes: an edit, an add, a delete, a
    // move to another group and a group rename touch their rows only, a switch back to the page
    // makes the rows in view again (a login's answers show), and nothing refills it; it then lists
    // what a fill would list.
    void followsChangesRowByRowAsAFillWouldList_data()
    {
        QTest::addColumn<int>("group");
        QTest::newRow("no group chosen") << 0;
        QTest::newRow("Area A and below") << 2;
    }
    void followsChangesRowByRowAsAFillWouldList()
    {
        QFETCH(int, group);
        CDataCenter* data = CDataCenter::GetInstance();
        CDeviceAddPage page;
        page.slot_selOrg(static_cast<ulong>(group));
        page.SwitchPage(0);
        RefillWatch watch(page);

        // An edit through the editor.
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                auto* editor = qobject_cast<DeviceInfoPage*>(dialog);
                if (!editor)
                {
                    return 0;
                }
                editor->m_devName->setText(QStringLiteral("Hall recorder 2"));
                editor->onOkClicked();
                return editor->result();
            });
        page.m_tableWidget->selectRow(RowOf(page, 5));
        page.slot_Onedit();
        QCOMPARE(page.m_tableWidget->item(RowOf(page, 5), CDeviceAddPage::ColName)->text(),
                 QStringLiteral("Hall recorder 2"));
        QCOMPARE(Rows(page), FilledRows(group));

        // A login answers another kind: a switch back to the page shows it.
        DEVICE_INFO* yard = data->GetDevice(6);
        data->WriteDevice(yard, [](DEVICE_INFO& d) { d.DevType = 2; });
        yard->Release();
        page.SwitchPage(1);
        page.SwitchPage(0);
        QCOMPARE(page.m_tableWidget->item(RowOf(page, 6), CDeviceAddPage::ColType)->text(),
                 QStringLiteral("Dev.IPC"));

        // Devices added through the main window: into Sub A1 (listed both ways) and into Area B.
        for (const auto& [address, orgId] : {std::make_pair("10.0.0.80", 4), std::make_pair("10.0.0.81", 5)})
        {
            DEVICE_INFO added;
            CopyTextField(added.DevName, QStringLiteral("Added %1").arg(QLatin1String(address)));
            CopyTextField(added.Adress, QLatin1String(address));
            added.Port = 8000;
            added.DevFac = 1;
            added.OrgID = orgId;
            QCOMPARE((*m_main)->AddDevice(added), 0);
        }
        QCOMPARE(Rows(page), FilledRows(group));

        // A device moved to another group, and one deleted.
        DEVICE_INFO* moved = data->GetDevice(7);
        DEVICE_INFO edit(*moved);
        moved->Release();
        edit.OrgID = 6;
        QCOMPARE((*m_main)->UpdateDevice(edit, EditOrgID), 0);
        QCOMPARE(Rows(page), FilledRows(group));
        DEVICE_INFO* gone = data->GetDevice(10);
        (*m_main)->DelDevice(*gone);
        gone->Release();
        QCOMPARE(Rows(page), FilledRows(group));

        // A group renamed: its devices' group column.
        GroupInfo area;
        QCOMPARE(data->GetGroup(2, area), 0);
        CopyTextField(area.Name, QStringLiteral("Area North"));
        QCOMPARE((*m_main)->EditGroup(area), 0);
        QCOMPARE(page.m_tableWidget->item(RowOf(page, 5), CDeviceAddPage::ColGroup)->text(),
                 QStringLiteral("Area North"));
        QCOMPARE(Rows(page), FilledRows(group));

        // No refill: the deleted device's row and the moved one's went, one at a time.
        QCOMPARE(watch.reset.count(), 0);
        QCOMPARE(watch.removed.count(), 2);
        for (const QList<QVariant>& removal : std::as_const(watch.removed))
        {
            QCOMPARE(removal.at(1).toInt(), removal.at(2).toInt());
        }
    }

    void deleteLogsByLoginType_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("line");
        QTest::newRow("IP") << 5 << "Tip.Del device,Ip:10.0.0.5";
        QTest::newRow("domain") << 9 << "Tip.Del device,Ip:gate.example.net";
        QTest::newRow("serial") << 10 << "Tip.Del device,Serial:SN0010";
        QTest::newRow("cloud V3") << 11 << "Tip.Del device,CloudID:CLOUD0011";
        QTest::newRow("cloud 4") << 12 << "Tip.Del device,CloudID:CLOUD0012";
    }
    void deleteLogsByLoginType()
    {
        QFETCH(int, id);
        QFETCH(QString, line);
        CDeviceAddPage page;
        page.FillDeviceTable();
        const int row = RowOf(page, id);
        page.m_tableWidget->selectRow(row);
        QSignalSpy deleted(m_main->get(), &CMainWidget::sig_DelDevice);
        page.slot_Ondel();
        QCOMPARE(m_asked, QStringList({"Tip.Are you sure to delete the device?"}));
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.first().first().toInt(), id);
        QVERIFY(!CDataCenter::GetInstance()->GetDevice(id));
        QVERIFY(!RowIds(page).contains(id));
        QCOMPARE(TakeLogLines(), QStringList({line}));
        // The same row index is selected again, when the table still has it.
        QCOMPARE(page.m_tableWidget->currentRow(), row < page.m_tableWidget->rowCount() ? row : -1);
    }

    void aCancelledDeleteStillRefillsAndReselects()
    {
        CDeviceAddPage page;
        page.FillDeviceTable();
        page.m_tableWidget->selectRow(2);
        m_answer = 0;
        CDataCenter::GetInstance()->RemoveDevice(5); // gone meanwhile: the refill drops its row
        page.slot_Ondel();
        QCOMPARE(RowIds(page), QList<int>({6, 7, 9, 10, 11, 12}));
        QCOMPARE(page.m_tableWidget->currentRow(), 2);
        QVERIFY(TakeLogLines().isEmpty());
        // Delete without a row: nothing at all.
        page.m_tableWidget->setCurrentCell(-1, -1);
        m_asked.clear();
        page.slot_Ondel();
        QVERIFY(m_asked.isEmpty());
    }

    void editWithoutARowWarns()
    {
        CDeviceAddPage page;
        page.FillDeviceTable();
        int opened = 0;
        UiSeams::SetExecHook(
            [&](QDialog*)
            {
                ++opened;
                return 0;
            });
        page.slot_Onedit();
        QCOMPARE(m_asked, QStringList({"Tip.Please select a device!"}));
        QCOMPARE(opened, 0);
    }

    void editAndDoubleClickOpenTheEditorOnTheRowsDevice()
    {
        CDeviceAddPage page;
        page.FillDeviceTable();
        QList<int> edited;
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                auto* editor = qobject_cast<DeviceInfoPage*>(dialog);
                if (!editor || editor->Mode() != DeviceInfoPage::ModeEdit)
                {
                    return 0;
                }
                edited << editor->m_pDevInfo->ID;
                editor->m_devName->setText(QStringLiteral("Edited %1").arg(editor->m_pDevInfo->ID));
                editor->onOkClicked();
                return editor->result();
            });
        page.m_tableWidget->selectRow(RowOf(page, 6));
        page.slot_Onedit();
        QCOMPARE(page.m_tableWidget->item(RowOf(page, 6), CDeviceAddPage::ColName)->text(),
                 QStringLiteral("Edited 6"));
        QTableWidgetItem* item = page.m_tableWidget->item(RowOf(page, 9), CDeviceAddPage::ColPort);
        page.m_tableWidget->setCurrentItem(item);
        emit page.m_tableWidget->itemDoubleClicked(item);
        QCOMPARE(edited, QList<int>({6, 9}));
        QCOMPARE(page.m_tableWidget->item(RowOf(page, 9), CDeviceAddPage::ColName)->text(),
                 QStringLiteral("Edited 9"));
    }

    // A site of many devices: the table has a row for each, in the same order, and makes the
    // cells of those in view (and a screenful after them); the others get theirs when they come
    // into view or when a command takes them.
    void aLargeSiteGetsCellsForTheRowsInView()
    {
        constexpr int kAdded = 400;
        CDataCenter* data = CDataCenter::GetInstance();
        for (int i = 0; i < kAdded; ++i)
        {
            DEVICE_INFO rec;
            CopyTextField(rec.DevName, QStringLiteral("Site camera %1").arg(i));
            CopyTextField(rec.Adress, QStringLiteral("10.9.%1.%2").arg(i / 200).arg(i % 200));
            rec.Port = 8000;
            rec.TotalChannel = 4;
            rec.DevFac = 1;
            rec.DevType = 2;
            rec.OrgID = 2;
            QVERIFY(data->AddDevice(&rec, 0) > 0);
        }
        CDeviceAddPage page;
        page.resize(800, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.FillDeviceTable();
        QTableWidget* table = page.m_tableWidget;
        const int rows = table->rowCount();
        QCOMPARE(rows, 7 + kAdded);
        QList<int> order;
        for (int r = 0; r < rows; ++r)
        {
            order << page.RowDevice(r);
        }
        QList<int> stored = data->DeviceIds();
        stored.removeAll(8); // its group is unknown
        QCOMPARE(order, stored);
        QVERIFY(table->item(0, CDeviceAddPage::ColName));
        QVERIFY(!table->item(rows - 1, CDeviceAddPage::ColName));
        table->scrollToBottom();
        QVERIFY(table->item(rows - 1, CDeviceAddPage::ColName));
        QCOMPARE(table->item(rows - 1, CDeviceAddPage::ColName)->text(), QStringLiteral("Site camera 399"));
        QCOMPARE(table->item(rows - 1, CDeviceAddPage::ColGroup)->text(), QStringLiteral("Area A"));

        // Edit and Delete on a row whose cells were never made.
        table->scrollToTop();
        const int middle = rows / 2;
        QVERIFY(!table->item(middle, CDeviceAddPage::ColName));
        int edited = 0;
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                auto* editor = qobject_cast<DeviceInfoPage*>(dialog);
                edited = editor && editor->m_pDevInfo ? editor->m_pDevInfo->ID : -1;
                return 0;
            });
        table->setCurrentCell(middle, CDeviceAddPage::ColName);
        page.slot_Onedit();
        QCOMPARE(edited, order.at(middle));
        m_answer = 1;
        table->setCurrentCell(middle, CDeviceAddPage::ColName);
        page.slot_Ondel();
        DEVICE_INFO* gone = data->GetDevice(order.at(middle));
        QVERIFY(!gone);
        QCOMPARE(table->rowCount(), rows - 1);
        QCOMPARE(page.RowDevice(middle), order.at(middle + 1));
        QCOMPARE(table->item(middle, CDeviceAddPage::ColName)->data(CDeviceAddPage::kDeviceIdRole).toInt(),
                 order.at(middle + 1));
    }

    void addNewRefillsAndShowsAToast()
    {
        CDeviceAddPage page;
        page.slot_selOrg(5);
        QSignalSpy toasts(m_main->get(), &CMainWidget::sig_showTipMessage);
        bool accept = false;
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                auto* editor = qobject_cast<DeviceInfoPage*>(dialog);
                if (!editor || editor->Mode() != DeviceInfoPage::ModeAddNew || !accept)
                {
                    return 0;
                }
                editor->m_devName->setText(QStringLiteral("Porch"));
                editor->m_devIp->setText(QStringLiteral("10.0.0.50"));
                editor->m_cmbGroupName->setCurrentIndex(
                    editor->m_cmbGroupName->findData(QVariant::fromValue<qint64>(5)));
                editor->onOkClicked();
                return editor->result();
            });
        page.slot_Onaddnew(); // rejected: nothing changes
        QCOMPARE(toasts.count(), 0);
        QCOMPARE(RowIds(page).size(), 1);
        accept = true;
        page.slot_Onaddnew();
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().first().toString(),
                 QStringLiteral("Tip.The selected devices have been added successfully"));
        QCOMPARE(Column(page.m_tableWidget, CDeviceAddPage::ColName), QStringList({"Gate", "Porch"}));
        QCOMPARE(TakeLogLines(), QStringList({"Tip.Add device,Ip:10.0.0.50"}));
    }

    void switchingToPageOneHidesEditAndDelete()
    {
        CDeviceAddPage page;
        page.SwitchPage(1);
        QVERIFY(page.m_btnEdit->isHidden() && page.m_btnDel->isHidden());
        QCOMPARE(page.m_tableWidget->rowCount(), 0);
        // Switching back shows them and refills both tables; a found device that is managed
        // already shows red and cannot be checked.
        Search_Dev_Info found{};
        CopyTextField(found.ip, sizeof found.ip, "10.0.0.5");
        found.port = 8000;
        found.fac = 1;
        CopyTextField(found.mac, sizeof found.mac, "00:11:22:33:44:05");
        CDataCenter::GetInstance()->StoreSearchResults(found);
        CopyTextField(found.ip, sizeof found.ip, "10.9.9.9");
        CopyTextField(found.mac, sizeof found.mac, "00:11:22:33:44:99");
        CDataCenter::GetInstance()->StoreSearchResults(found);
        page.m_searchExpected = 2; // a search is still running
        page.SwitchPage(0);
        QVERIFY(!page.m_btnEdit->isHidden() && !page.m_btnDel->isHidden());
        QCOMPARE(page.m_tableWidget->rowCount(), 7);
        QCOMPARE(page.m_searchtableWidget->rowCount(), 2);
        QTableWidgetItem* managed = page.m_searchtableWidget->item(0, CDeviceAddPage::ColName);
        QCOMPARE(managed->flags(), Qt::NoItemFlags);
        QCOMPARE(managed->foreground().color(), QColor(255, 0, 0));
        QCOMPARE(page.m_searchtableWidget->item(0, CDeviceAddPage::ColGroup)->text(),
                 QStringLiteral("Area A"));
        QVERIFY(page.m_searchtableWidget->item(1, CDeviceAddPage::ColName)->flags() &
                Qt::ItemIsUserCheckable);
        QVERIFY(!page.m_ckAll->isEnabled() && !page.m_btnsearch->isEnabled());
        // A click on a managed row clears the Select-all box of the lower half.
        page.m_ckAll->setChecked(true);
        page.slot_OnListSelected(0, 0);
        QVERIFY(!page.m_ckAll->isChecked());
    }
};

QTEST_MAIN(tst_CDeviceAddPage)
#include "tst_CDeviceAddPage.moc"
