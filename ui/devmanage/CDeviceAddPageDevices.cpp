// The device-adding page's table of managed devices: filling it from the chosen group and its
// subgroups, following the main window's device and group changes row by row, and adding, editing
// and deleting devices.
#include "CDeviceAddPage.h"

#include "CDeviceAddPagePrivate.h"
#include "DeviceInfoPage.h"
#include "OperatorLog.h"

#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QHash>
#include <QStyle>
#include <QTableWidget>

#include <utility>

using DeviceAddPage::GroupName;
using DeviceAddPage::TextItem;

// The chosen group is kept in m_orgId because later group changes walk its subtree again from
// there. A groupId of 0 stands for no filter, see FillDeviceTable.
void CDeviceAddPage::slot_selOrg(ulong groupId)
{
    m_orgId = static_cast<quint32>(groupId);
    FillDeviceTable();
}

namespace
{
// The generation of a made row, on its name cell.
constexpr int kGenerationRole = Qt::UserRole + 7;
// Marks the model or port cell whose number is held out of its domain.
const QColor kOutOfUseColor(255, 96, 96);
} // namespace

// Fills the seven cells of one row from the store. A row outside the table is left alone, and so
// is one whose name cell already bears the current generation, so calling this again for rows in
// view costs almost nothing. When the store no longer has the device, the row stays as it is.
void CDeviceAddPage::MakeRow(int row)
{
    const QTableWidgetItem* made = row >= 0 ? m_tableWidget->item(row, ColName) : nullptr;
    if (row < 0 || row >= m_tableWidget->rowCount() ||
        (made && made->data(kGenerationRole).toInt() == m_rowGeneration))
    {
        return;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    // GetDevice hands out a reference, so each path past the null check must end in Release, and
    // dev must not be read after it.
    DEVICE_INFO* dev = data->GetDevice(RowDevice(row));
    if (!dev)
    {
        return;
    }
    GroupInfo group;
    // A group missing from the store gives an empty group cell, not a skipped row.
    const QString groupName = data->GetGroup(dev->OrgID, group) == 0 ? GroupName(group) : QString();
    const QString address = TextOfField(dev->Adress, sizeof dev->Adress);
    QTableWidgetItem* first = TextItem(DeviceDisplayName(*dev));
    // A name longer than its column reads whole when the pointer rests on it, on one line as the
    // table shows it.
    const QString shownName = ShownText::Line(first->text());
    first->setToolTip(shownName);
    first->setData(kDeviceIdRole, QVariant::fromValue<qint64>(dev->ID));
    // This stamp is what the check at the top reads; without it the row would be made again on
    // each pass over the view.
    first->setData(kGenerationRole, m_rowGeneration);
    // A number held out of its domain shows as the file holds it, and the row tells, as the editor
    // does, that it keeps the device out of use.
    QTableWidgetItem* model =
        TextItem((dev->OutOfDomain & NumberDevFac) ? DeviceInfoPage::NumberText(*dev, NumberDevFac)
                                                   : ModelText(dev->DevFac));
    QTableWidgetItem* port = TextItem(DeviceInfoPage::NumberText(*dev, NumberPort));
    if (dev->OutOfDomain != 0)
    {
        const QString outOfUse = DeviceInfoPage::OutOfUseText(dev->ID);
        first->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        // Replaces the tooltip set above, so the full name is repeated as its first line and the
        // reason follows on the second.
        first->setToolTip(shownName + QLatin1Char('\n') + outOfUse);
        // Each number has its own bit in OutOfDomain: with only NumberPort set, the port cell is
        // coloured and the model cell keeps its normal look, while the warning icon on the name
        // shows in either case.
        for (const auto& [cell, number] :
             {std::make_pair(model, NumberDevFac), std::make_pair(port, NumberPort)})
        {
            if (dev->OutOfDomain & number)
            {
                cell->setForeground(kOutOfUseColor);
                cell->setToolTip(outOfUse);
            }
        }
    }
    // setItem gives the cell to the table and deletes the one it replaces, so a QTableWidgetItem
    // pointer taken before a row is remade must not be used afterwards.
    m_tableWidget->setItem(row, ColName, first);
    m_tableWidget->setItem(row, ColModel, model);
    m_tableWidget->setItem(row, ColType, TextItem(TypeText(dev->DevType)));
    m_tableWidget->setItem(row, ColAddress, TextItem(address));
    m_tableWidget->setItem(row, ColPort, port);
    m_tableWidget->setItem(row, ColMac, TextItem(TextOfField(dev->MAC, sizeof dev->MAC)));
    m_tableWidget->setItem(row, ColGroup, TextItem(groupName));
    dev->Release();
}

// A row not made yet is made from the store when it comes into view.
void CDeviceAddPage::RemakeRow(int row)
{
    if (QTableWidgetItem* made = row >= 0 ? m_tableWidget->item(row, ColName) : nullptr)
    {
        // MakeRow skips a row with the current stamp, so the stamp is first set one back: at
        // generation 3 the cell gets 2, which differs, and the cells are built anew.
        made->setData(kGenerationRole, m_rowGeneration - 1);
        MakeRow(row);
    }
}

// The rows in the table's view and a screenful after them (a tall view before it is laid out).
void CDeviceAddPage::MakeShownRows()
{
    constexpr int kRowsAhead = 64;
    const int rows = m_tableWidget->rowCount();
    // rowAt answers -1 where no row lies, and qMax turns that into row 0.
    const int first = qMax(0, m_tableWidget->rowAt(0));
    // With rows 10 to 30 in view, last is 94 and rows 10 to 93 are made. If the rows end above the
    // bottom of the view, rowAt gives -1 and the count starts from first instead; qMin in the loop
    // keeps it within the table.
    const int last = qMax(m_tableWidget->rowAt(m_tableWidget->viewport()->height() - 1), first) + kRowsAhead;
    for (int row = first; row < qMin(last, rows); ++row)
    {
        MakeRow(row);
    }
}

// Callers that need a cell go through here, since a row that never came into view has none. A
// negative row, such as currentRow with nothing selected, gives null.
QTableWidgetItem* CDeviceAddPage::NameItem(int row)
{
    MakeRow(row);
    return row >= 0 ? m_tableWidget->item(row, ColName) : nullptr;
}

bool CDeviceAddPage::eventFilter(QObject* watched, QEvent* event)
{
    // A larger or newly shown viewport can uncover rows without cells. The event is passed on to
    // the base class, so the viewport still handles it.
    if (watched == m_tableWidget->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    {
        MakeShownRows();
    }
    return QWidget::eventFilter(watched, event);
}

// Collects device ids and, in step with them, their group ids, hands both to m_rows and then sizes
// the table from it. With no group chosen, places stays empty and m_rows is told that it is
// unfiltered.
void CDeviceAddPage::FillDeviceTable()
{
    CDataCenter* data = CDataCenter::GetInstance();
    m_tableFilled = true;
    QHash<qint32, int> places;
    QList<qint32> devices;
    QList<qint32> groups;
    if (m_orgId == 0)
    {
        // Every device whose group the store has, in the store's order.
        QHash<qint32, bool> groupKnown;
        for (DEVICE_INFO* dev = data->FirstDevice(); dev; dev = data->NextDevice())
        {
            // The answer for each group is remembered, so a thousand devices in five groups cost
            // five group lookups.
            auto known = groupKnown.find(dev->OrgID);
            if (known == groupKnown.end())
            {
                GroupInfo group;
                known = groupKnown.insert(dev->OrgID, data->GetGroup(dev->OrgID, group) == 0);
            }
            if (*known)
            {
                devices << dev->ID;
                groups << dev->OrgID;
            }
            dev->Release();
        }
    }
    else
    {
        CollectGroupDevices(m_orgId, 0, places, &devices, &groups);
    }
    // Must come before ShowRows, which takes the row count from m_rows and, through MakeRow, the
    // device of each row.
    m_rows.Reset(m_orgId != 0, places, devices, groups);
    ShowRows();
}

void CDeviceAddPage::ShowRows()
{
    // The old cells have to go first. They may bear the current generation, and MakeRow would then
    // keep them, showing the former device's texts on a row that now belongs to another.
    if (m_tableWidget->rowCount() > 0)
    {
        m_tableWidget->clearContents();
        m_tableWidget->setRowCount(0);
    }
    m_tableWidget->setRowCount(m_rows.Count());
    MakeShownRows();
}

// The store's index answers each group's devices, in ascending id: the subtree costs what it holds.
void CDeviceAddPage::CollectGroupDevices(quint32 groupId, int depth, QHash<qint32, int>& places,
                                         QList<qint32>* devices, QList<qint32>* groups) const
{
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    // places doubles as the set of visited groups, so a group reached twice, or a loop among the
    // members, is listed once and ends the descent. A group the store lacks ends it too, along
    // with its members.
    if (!CDataCenter::GroupLevelWalked(depth) || places.contains(static_cast<qint32>(groupId)) ||
        data->GetGroup(static_cast<qint32>(groupId), group) != 0)
    {
        return;
    }
    // The place is the number of groups met so far, given before the members are walked. Group 7
    // with members 9 and 12 gets 0, group 9 gets 1, the groups below 9 follow, and 12 comes after
    // them.
    places.insert(group.ID, int(places.size()));
    if (devices && groups)
    {
        QList<qint32> ids;
        data->DevicesOfGroup(group.ID, ids);
        *devices << ids;
        // One group entry per device keeps the two lists parallel: three devices in group 7 append
        // 7, 7, 7.
        groups->append(QList<qint32>(ids.size(), group.ID));
    }
    for (qint32 member : std::as_const(group.Members))
    {
        CollectGroupDevices(static_cast<quint32>(member), depth + 1, places, devices, groups);
    }
}

// Ties the main window's signals to the row handlers below. Without a main window nothing is
// connected, and the table changes only through the page's own actions.
void CDeviceAddPage::FollowChanges()
{
    if (!g_pMainWidget)
    {
        return;
    }
    connect(g_pMainWidget, &CMainWidget::sig_AddDevice, this, [this](long id) { OnDeviceAdded(qint32(id)); });
    connect(g_pMainWidget, &CMainWidget::sig_UpdateDevice, this,
            [this](long id) { OnDeviceChanged(qint32(id)); });
    // A login brings the kind and counts the device answered.
    connect(g_pMainWidget, &CMainWidget::sig_DeviceLogined, this,
            [this](long id) { OnDeviceChanged(qint32(id)); });
    connect(g_pMainWidget, &CMainWidget::sig_DelDevice, this,
            [this](long id, long) { OnDeviceRemoved(qint32(id)); });
    connect(g_pMainWidget, &CMainWidget::sig_EditGroupOrg, this,
            [this](long id) { OnGroupRenamed(qint32(id)); });
    connect(g_pMainWidget, &CMainWidget::sig_AddGroupOrg, this, [this](long) { OnGroupsChanged(false); });
    connect(g_pMainWidget, &CMainWidget::sig_DelGroupOrg, this, [this](long) { OnGroupsChanged(true); });
}

// Without a filter the group must also exist in the store, the same test FillDeviceTable applies,
// so a device added later is listed by the same rule as one found by the fill.
bool CDeviceAddPage::ListsGroup(qint32 groupId) const
{
    GroupInfo group;
    return m_rows.Lists(groupId) &&
           (m_rows.Filtered() || CDataCenter::GetInstance()->GetGroup(groupId, group) == 0);
}

void CDeviceAddPage::OnDeviceAdded(qint32 id)
{
    // Before the first fill there is nothing to keep up to date, as that fill reads the whole
    // store. The row check keeps a device announced twice from getting two rows.
    if (!m_tableFilled || m_rows.RowOf(id) >= 0)
    {
        return;
    }
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id);
    if (!dev)
    {
        return;
    }
    // Copied out before Release, after which dev must not be read.
    const qint32 groupId = dev->OrgID;
    dev->Release();
    if (!ListsGroup(groupId))
    {
        return;
    }
    const int row = m_rows.RowFor(id, groupId);
    // m_rows and the table must take the row at the same index, and both before MakeRow, which
    // asks m_rows which device the row shows.
    m_rows.Insert(row, id, groupId);
    m_tableWidget->insertRow(row);
    MakeRow(row);
}

void CDeviceAddPage::OnDeviceChanged(qint32 id)
{
    if (!m_tableFilled)
    {
        return;
    }
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id);
    if (!dev)
    {
        // A change announced for a device the store no longer has counts as its removal.
        OnDeviceRemoved(id);
        return;
    }
    const qint32 groupId = dev->OrgID;
    dev->Release();
    const int row = m_rows.RowOf(id);
    // In the same group the row keeps its index and only its cells are remade; a row without cells
    // waits until it comes into view.
    if (row >= 0 && m_rows.GroupAt(row) == groupId)
    {
        RemakeRow(row);
        return;
    }
    // Moved to another group: its row goes where that group's devices are listed, if anywhere.
    OnDeviceRemoved(id);
    // Works only after the removal above, because OnDeviceAdded ignores a device that still has a
    // row.
    OnDeviceAdded(id);
}

void CDeviceAddPage::OnDeviceRemoved(qint32 id)
{
    const int row = m_rows.RowOf(id);
    if (row < 0)
    {
        return;
    }
    // Removed from m_rows and the table at the same index, so that later rows still match their
    // devices.
    m_rows.Remove(row);
    m_tableWidget->removeRow(row);
    // The rows below move up, and those entering the view may have no cells yet.
    MakeShownRows();
}

void CDeviceAddPage::OnGroupRenamed(qint32 groupId)
{
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    if (!m_tableFilled || data->GetGroup(groupId, group) != 0)
    {
        return;
    }
    QList<qint32> ids;
    data->DevicesOfGroup(groupId, ids);
    for (qint32 id : std::as_const(ids))
    {
        const int row = m_rows.RowOf(id);
        // Only cells already made need the new text; the other rows read the group's name from the
        // store when they are made.
        if (QTableWidgetItem* cell = row >= 0 ? m_tableWidget->item(row, ColGroup) : nullptr)
        {
            cell->setText(GroupName(group));
        }
    }
}

void CDeviceAddPage::OnGroupsChanged(bool deleted)
{
    if (!m_tableFilled)
    {
        return;
    }
    if (m_rows.Filtered())
    {
        QHash<qint32, int> places;
        // Null lists make the walk gather the groups' places alone, without asking the store for
        // devices.
        CollectGroupDevices(m_orgId, 0, places, nullptr, nullptr);
        m_rows.SetPlaces(places);
    }
    // A group deleted takes its devices with it.
    if (!deleted)
    {
        return;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    // Keeps the rows whose device the store still answers. The pointer is only compared with null
    // after its reference is given back.
    const bool gone = m_rows.RemoveUnless(
        [data](qint32 id)
        {
            DEVICE_INFO* dev = data->GetDevice(id);
            if (dev)
            {
                dev->Release();
            }
            return dev != nullptr;
        });
    if (gone)
    {
        // Rows may have gone from several places at once, so the table is rebuilt from m_rows
        // instead of being adjusted row by row.
        ShowRows();
    }
}

void CDeviceAddPage::slot_Onaddnew()
{
    DeviceInfoPage editor;
    editor.SetDeviceInfo(0, nullptr, false);
    // The main window announces the new device, and a filled table takes its row.
    if (UiSeams::Exec(&editor) != QDialog::Accepted)
    {
        return;
    }
    // OnDeviceAdded does nothing on a table never filled, so the new device would not appear
    // without this.
    if (!m_tableFilled)
    {
        FillDeviceTable();
    }
    if (g_pMainWidget)
    {
        g_pMainWidget->ShowTipMessage(
            Tr(QStringLiteral("Tip.The selected devices have been added successfully")), true);
    }
}

void CDeviceAddPage::slot_Onedit()
{
    QTableWidgetItem* item = NameItem(m_tableWidget->currentRow());
    if (!item)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select a device!"));
        return;
    }
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(item->data(kDeviceIdRole).toInt());
    if (!dev)
    {
        return;
    }
    // Kept apart because dev is released before the dialog runs, and the row is still to be
    // refreshed afterwards.
    const qint32 id = dev->ID;
    DeviceInfoPage editor;
    editor.SetDeviceInfo(0, dev, false);
    dev->Release();
    if (UiSeams::Exec(&editor) == QDialog::Accepted)
    {
        OnDeviceChanged(id);
    }
}

void CDeviceAddPage::slot_ItemDbClicked(QTableWidgetItem*)
{
    slot_Onedit();
}

// Asks first, logs, deletes through the main window, then selects the same row index again. If the
// user declines or the device is gone from the store, the table is filled anew instead.
void CDeviceAddPage::slot_Ondel()
{
    const int row = m_tableWidget->currentRow();
    QTableWidgetItem* item = NameItem(row);
    if (!item)
    {
        return;
    }
    bool deleted = false;
    if (UiSeams::Ask(QStringLiteral("Tip.Are you sure to delete the device?"),
                     QStringLiteral("System.Prompt"), false) == 1 &&
        g_pMainWidget)
    {
        if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(item->data(kDeviceIdRole).toInt()))
        {
            const QString address = TextOfField(dev->Adress, sizeof dev->Adress);
            QString line;
            // The log line names the device by how it is reached: 2 takes the MAC field as serial,
            // 3 to 5 take the address field as cloud id, and other values take it as an IP
            // address.
            if (dev->bIp == 2)
            {
                line = DevManageLog::LineText(QStringLiteral("Tip.Del device,Serial:"),
                                              TextOfField(dev->MAC, sizeof dev->MAC));
            }
            else if (dev->bIp >= 3 && dev->bIp <= 5)
            {
                line = DevManageLog::LineText(QStringLiteral("Tip.Del device,CloudID:"), address);
            }
            else
            {
                line = DevManageLog::LineText(QStringLiteral("Tip.Del device,Ip:"), address);
            }
            DevManageLog::PostOperatorLog(line);
            const qint32 id = dev->ID;
            g_pMainWidget->DelDevice(*dev);
            dev->Release();
            // Does nothing if the main window's sig_DelDevice has already taken the row, since
            // RowOf then gives -1.
            OnDeviceRemoved(id);
            deleted = true;
        }
    }
    // One device went: its row goes, the others stay as they are, and nothing stays selected
    // (as after a refill) before the same row index is selected again.
    if (deleted)
    {
        m_tableWidget->selectionModel()->clear();
    }
    else
    {
        FillDeviceTable();
    }
    // After row 4 is deleted, index 4 holds the device that was at 5. If the last row went, the
    // index lies past the table: nothing is selected and the call below finds no cell.
    m_tableWidget->selectRow(row);
    slot_OnListSelected(row, ColName);
}

void CDeviceAddPage::slot_OnListSelected(int row, int column)
{
    if (column != ColName)
    {
        return;
    }
    QTableWidgetItem* item = NameItem(row);
    if (!item || item->flags() == Qt::NoItemFlags)
    {
        return;
    }
    // One unchecked row is enough to clear m_ckAll; setting it takes a look at the other rows.
    if (item->checkState() == Qt::Unchecked)
    {
        m_ckAll->setChecked(false);
        return;
    }
    if (item->checkState() == Qt::Checked)
    {
        bool all = true;
        for (int r = 0; r < m_tableWidget->rowCount() && all; ++r)
        {
            const QTableWidgetItem* other = m_tableWidget->item(r, ColName);
            // The loop ends at the first row that is unchecked. Rows without cells and rows
            // without item flags do not hold the box back.
            all = !other || other->flags() == Qt::NoItemFlags || other->checkState() == Qt::Checked;
        }
        if (all)
        {
            m_ckAll->setChecked(true);
        }
    }
}
