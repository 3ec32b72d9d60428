// The device-adding page's table of managed devices: filling it from the chosen group and its
// subgroups, and adding, editing and deleting devices.
#include "CDeviceAddPage.h"

#include "CDeviceAddPagePrivate.h"
#include "DeviceInfoPage.h"
#include "OperatorLog.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QCheckBox>
#include <QEvent>
#include <QTableWidget>

using DeviceAddPage::GroupName;
using DeviceAddPage::TextItem;

void CDeviceAddPage::slot_selOrg(ulong groupId)
{
    m_orgId = static_cast<quint32>(groupId);
    FillDeviceTable();
}

void CDeviceAddPage::MakeRow(int row)
{
    if (row < 0 || row >= m_tableWidget->rowCount() || m_tableWidget->item(row, ColName))
    {
        return;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(RowDevice(row));
    if (!dev)
    {
        return;
    }
    GroupInfo group;
    const QString groupName = data->GetGroup(dev->OrgID, group) == 0 ? GroupName(group) : QString();
    const QString name = TextOfField(dev->DevName, sizeof dev->DevName);
    const QString address = TextOfField(dev->Adress, sizeof dev->Adress);
    QTableWidgetItem* first = TextItem(name.isEmpty() ? address : name);
    first->setData(kDeviceIdRole, QVariant::fromValue<qint64>(dev->ID));
    m_tableWidget->setItem(row, ColName, first);
    m_tableWidget->setItem(row, ColModel, TextItem(ModelText(dev->DevFac)));
    m_tableWidget->setItem(row, ColType, TextItem(TypeText(dev->DevType)));
    m_tableWidget->setItem(row, ColAddress, TextItem(address));
    m_tableWidget->setItem(row, ColPort, TextItem(QString::number(dev->Port)));
    m_tableWidget->setItem(row, ColMac, TextItem(TextOfField(dev->MAC, sizeof dev->MAC)));
    m_tableWidget->setItem(row, ColGroup, TextItem(groupName));
    dev->Release();
}

// The rows in the table's view and a screenful after them (a tall view before it is laid out).
void CDeviceAddPage::MakeShownRows()
{
    constexpr int kRowsAhead = 64;
    const int rows = m_tableWidget->rowCount();
    const int first = qMax(0, m_tableWidget->rowAt(0));
    const int last = qMax(m_tableWidget->rowAt(m_tableWidget->viewport()->height() - 1), first) + kRowsAhead;
    for (int row = first; row < qMin(last, rows); ++row)
    {
        MakeRow(row);
    }
}

QTableWidgetItem* CDeviceAddPage::NameItem(int row)
{
    MakeRow(row);
    return row >= 0 ? m_tableWidget->item(row, ColName) : nullptr;
}

bool CDeviceAddPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tableWidget->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    {
        MakeShownRows();
    }
    return QWidget::eventFilter(watched, event);
}

void CDeviceAddPage::FillDeviceTable()
{
    if (m_tableWidget->rowCount() > 0)
    {
        m_tableWidget->clearContents();
        m_tableWidget->setRowCount(0);
    }
    CDataCenter* data = CDataCenter::GetInstance();
    m_rowDevices.clear();
    if (m_orgId == 0)
    {
        // Every device whose group the store has, in the store's order.
        QHash<qint32, bool> groupKnown;
        for (DEVICE_INFO* dev = data->FirstDevice(); dev; dev = data->NextDevice())
        {
            auto known = groupKnown.find(dev->OrgID);
            if (known == groupKnown.end())
            {
                GroupInfo group;
                known = groupKnown.insert(dev->OrgID, data->GetGroup(dev->OrgID, group) == 0);
            }
            if (*known)
            {
                m_rowDevices << dev->ID;
            }
            dev->Release();
        }
    }
    else
    {
        CollectGroupDevices(m_orgId, 0, m_rowDevices);
    }
    m_tableWidget->setRowCount(int(m_rowDevices.size()));
    MakeShownRows();
}

// The store's index answers each group's devices, in ascending id: the subtree costs what it holds.
void CDeviceAddPage::CollectGroupDevices(quint32 groupId, int depth, QList<qint32>& out) const
{
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    if (depth > CDataCenter::kMaxGroupDepth || data->GetGroup(static_cast<qint32>(groupId), group) != 0)
    {
        return;
    }
    QList<qint32> ids;
    data->DevicesOfGroup(group.ID, ids);
    out << ids;
    for (qint32 member : std::as_const(group.Members))
    {
        CollectGroupDevices(static_cast<quint32>(member), depth + 1, out);
    }
}

void CDeviceAddPage::slot_Onaddnew()
{
    DeviceInfoPage editor;
    editor.SetDeviceInfo(0, nullptr, false);
    if (UiSeams::Exec(&editor) != QDialog::Accepted)
    {
        return;
    }
    FillDeviceTable();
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
    DeviceInfoPage editor;
    editor.SetDeviceInfo(0, dev, false);
    if (UiSeams::Exec(&editor) == QDialog::Accepted)
    {
        FillDeviceTable();
    }
    dev->Release();
}

void CDeviceAddPage::slot_ItemDbClicked(QTableWidgetItem*)
{
    slot_Onedit();
}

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
            g_pMainWidget->DelDevice(*dev);
            dev->Release();
            deleted = true;
        }
    }
    // One device went: its row goes, the others stay as they are, and nothing stays selected
    // (as after a refill) before the same row index is selected again.
    if (deleted)
    {
        m_tableWidget->removeRow(row);
        m_rowDevices.removeAt(row);
        m_tableWidget->selectionModel()->clear();
        MakeShownRows();
    }
    else
    {
        FillDeviceTable();
    }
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
            all = !other || other->flags() == Qt::NoItemFlags || other->checkState() == Qt::Checked;
        }
        if (all)
        {
            m_ckAll->setChecked(true);
        }
    }
}
