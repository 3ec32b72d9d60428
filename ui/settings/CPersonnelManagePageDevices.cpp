// The user page's device tree: the devices the user being edited may see, ticked on the user device
// model, and the ticks of a group passed on to everything below it, devices still to be made
// included.
#include "CPersonnelManagePage.h"

#include "CUserDeviceModel.h"
#include "CUserInfoWidget.h"
#include "data/DataRecords.h"
#include "data/XMLDeviceInfo.h"
#include "ui/sitetree/TreeItemNode.h"

#include <QStandardItem>
#include <QTreeView>

void CPersonnelManagePage::slot_OnClickTree(const QModelIndex& index)
{
    m_clickedNode = NodeOf(index);
    if (!m_clickedNode)
        return;
    ApplyCheckState(CUserDeviceModel::GetInstance()->itemFromIndex(index.sibling(index.row(), 0)));
}

void CPersonnelManagePage::OnItemChanged(QStandardItem* item)
{
    if (m_settingChecks || !m_deviceTree->isEnabled() || !item || !CUserDeviceModel::NodeOfItem(item))
        return;
    ApplyCheckState(item);
}

// Devices whose items are made when their group is opened start with the state the page gave
// them meanwhile, which is the state the page last saw for them.
void CPersonnelManagePage::OnItemsMade(const QModelIndex& parent, int first, int last)
{
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    for (int row = first; row <= last; ++row)
    {
        QStandardItem* item = model->itemFromIndex(model->index(row, 0, parent));
        if (item && item->checkState() != Qt::Unchecked)
            m_checkStates.insert(item, item->checkState());
    }
}

void CPersonnelManagePage::ApplyCheckState(QStandardItem* item)
{
    if (!item)
        return;
    const int state = item->checkState();
    if (m_checkStates.value(item, 0) == state)
        return;
    m_checkStates.insert(item, state);
    const Tree_Item_Node* node = CUserDeviceModel::NodeOfItem(item);
    if (!node)
        return;
    if (node->Type != NODE_GROUP)
    {
        emit sig_SingleDevice(node->ID, state == Qt::Unchecked);
        return;
    }
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    const auto checkState = static_cast<Qt::CheckState>(state);
    for (const CUserDeviceModel::Child& entry : model->Children(item))
    {
        QStandardItem* child = entry.item;
        if (!child)
        {
            // A device whose item is still to be made: the state its item will start with is the
            // one the page last saw for it.
            if (model->CheckStateToMake(entry.deviceId) != checkState)
            {
                emit sig_SingleDevice(entry.deviceId, state == Qt::Unchecked);
                model->SetCheckStateToMake(entry.deviceId, checkState);
            }
            continue;
        }
        m_settingChecks = true;
        child->setCheckState(checkState);
        m_settingChecks = false;
        const Tree_Item_Node* childNode = CUserDeviceModel::NodeOfItem(child);
        if (!childNode)
            continue;
        if (childNode->Type != NODE_GROUP)
        {
            if (m_checkStates.value(child, 0) != state)
                emit sig_SingleDevice(childNode->ID, state == Qt::Unchecked);
            m_checkStates.insert(child, state);
        }
        else
        {
            ApplyCheckState(child);
        }
    }
}

void CPersonnelManagePage::ShowUserDevices(XMLDeviceInfo& file)
{
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    m_settingChecks = true;
    model->ClearChecks();
    m_checkStates.clear();
    DEVICE_INFO entry;
    for (int rc = file.FirstDevice(entry); rc == 0; rc = file.NextDevice(entry))
    {
        QStandardItem* item = model->FindDeviceItem(entry.ID, entry.OrgID);
        if (item)
        {
            m_checkStates.insert(item, Qt::Checked);
            item->setCheckState(Qt::Checked);
        }
        else if (model->IsDeviceToMake(entry.ID, entry.OrgID))
        {
            model->SetCheckStateToMake(entry.ID, Qt::Checked);
        }
        entry.Clear();
    }
    m_settingChecks = false;
}
