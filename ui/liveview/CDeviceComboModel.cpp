#include "ui/liveview/CDeviceComboModel.h"

#include "core/ShownText.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QComboBox>
#include <QListView>

#include <limits>

CDeviceComboModel::CDeviceComboModel(Describe describe, QObject* parent)
    : QStandardItemModel(parent), m_describe(std::move(describe))
{
    CDataCenter* data = CDataCenter::GetInstance();
    QList<QStandardItem*> rows;
    for (qint32 id : data->DeviceIds())
    {
        if (DEVICE_INFO* dev = data->GetDevice(id))
        {
            QStandardItem* row = NewRow(*dev);
            m_rows.insert(id, row);
            rows << row;
            dev->Release();
        }
    }
    if (!rows.isEmpty())
    {
        invisibleRootItem()->appendRows(rows);
    }
}

QStandardItem* CDeviceComboModel::NewRow(const DEVICE_INFO& dev) const
{
    // The box shows the row's text as it is, not through a delegate: the name goes in as shown.
    auto* row = new QStandardItem(ShownText::Line(DeviceDisplayName(dev)));
    if (m_describe)
    {
        m_describe(*row, dev);
    }
    return row;
}

int CDeviceComboModel::RowOf(long devId) const
{
    if (devId < std::numeric_limits<qint32>::min() || devId > std::numeric_limits<qint32>::max())
    {
        return -1;
    }
    const QStandardItem* row = m_rows.value(qint32(devId), nullptr);
    return row ? row->row() : -1;
}

void CDeviceComboModel::FollowMainWindow()
{
    if (!g_pMainWidget)
    {
        return;
    }
    connect(g_pMainWidget, &CMainWidget::sig_AddDevice, this, &CDeviceComboModel::slot_AddDevice,
            Qt::UniqueConnection);
    connect(g_pMainWidget, &CMainWidget::sig_DelDevice, this, &CDeviceComboModel::slot_DelDevice,
            Qt::UniqueConnection);
    connect(g_pMainWidget, &CMainWidget::sig_UpdateDevice, this, &CDeviceComboModel::slot_UpDateDevice,
            Qt::UniqueConnection);
}

void CDeviceComboModel::ShowIn(QComboBox* box)
{
    constexpr int kNameChars = 20;
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kNameChars);
    if (auto* popup = qobject_cast<QListView*>(box->view()))
    {
        popup->setUniformItemSizes(true);
    }
    // The list drops down under the box from its left edge and only the rows it shows are measured.
    // A style's own way (the list laid over the box around the chosen row) measures every name and
    // row of the site each time it opens, and widens and moves the list by the longest name.
    box->setStyleSheet(box->styleSheet() + QStringLiteral("QComboBox{combobox-popup:0;}"));
    box->setModel(this);
}

void CDeviceComboModel::slot_AddDevice(long devId)
{
    if (RowOf(devId) >= 0)
    {
        return;
    }
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(devId)))
    {
        QStandardItem* row = NewRow(*dev);
        m_rows.insert(dev->ID, row);
        appendRow(row);
        dev->Release();
    }
}

void CDeviceComboModel::slot_DelDevice(long devId, long)
{
    const int row = RowOf(devId);
    if (row >= 0)
    {
        m_rows.remove(qint32(devId));
        removeRow(row);
    }
}

void CDeviceComboModel::slot_UpDateDevice(long devId)
{
    const int row = RowOf(devId);
    DEVICE_INFO* dev = row >= 0 ? CDataCenter::GetInstance()->GetDevice(int(devId)) : nullptr;
    if (!dev)
    {
        return;
    }
    QStandardItem* fresh = NewRow(*dev);
    dev->Release();
    QStandardItem* shown = item(row);
    // Only what changed is set, so that views and combos hear of a real change alone.
    for (int role : {int(Qt::DisplayRole), int(Qt::UserRole), int(Qt::ToolTipRole)})
    {
        if (shown->data(role) != fresh->data(role))
        {
            shown->setData(fresh->data(role), role);
        }
    }
    delete fresh;
}
