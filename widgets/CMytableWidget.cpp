/*
 * Lists the channels of a task, one row each, and reports right presses. loadTask() walks one
 * window or all of them, gets each device name through m_lookup and passes the finished cells to
 * addRow().
 */
#include "CMytableWidget.h"

#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "data/MonitorSchemeItems.h"

#include <QLoggingCategory>
#include <QMouseEvent>

Q_LOGGING_CATEGORY(lcKitTable, "vistrel.widgets.table")

CMytableWidget::CMytableWidget(QWidget* parent) : QTableWidget(parent)
{
}

CMytableWidget::CMytableWidget(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent)
{
    connect(this, &QTableWidget::itemChanged, this, &CMytableWidget::slot_ItemChange);
}

void CMytableWidget::slot_ItemChange(QTableWidgetItem*)
{
    qCDebug(lcKitTable) << "itemchanged";
}

void CMytableWidget::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so the selection is up to date when the signal is sent.
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        emit sig_rbtnPressed();
}

bool CMytableWidget::dataCentreName(qint32 devId, QString& name)
{
    DEVICE_INFO* device = CDataCenter::GetInstance()->GetDevice(devId);
    if (!device)
        return false;
    // The name is taken before Release(), after which the record must not be used. For an unknown
    // device, name stays untouched.
    name = DeviceDisplayName(*device);
    device->Release();
    return true;
}

void CMytableWidget::addRow(const QStringList& cells)
{
    const int row = rowCount();
    insertRow(row);
    // Columns are only ever added here, so a shorter row leaves its last cells empty.
    if (columnCount() < cells.size())
        setColumnCount(cells.size());
    for (int column = 0; column < cells.size(); ++column)
        setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

void CMytableWidget::loadTask(XMLTask* task, int windowCount)
{
    // Emptied before the check, so a null task clears the table.
    setRowCount(0);
    if (!task)
        return;
    const int first = m_allWindows ? 0 : m_selectedWindow;
    // A count of 0 gives a last index of -1 and no pass; for a single window the count is not
    // consulted.
    const int last = m_allWindows ? qMin(windowCount, kMaxTaskWindows) - 1 : m_selectedWindow;
    for (int index = first; index <= last; ++index)
    {
        XMLWindow* window = task->GetWindow(index);
        if (!window)
            continue;
        for (XMLChannel* channel = window->GetFirstChannel(); channel; channel = window->GetNextChannel())
        {
            QString name;
            // A channel whose device yields no name gets no row.
            if (!m_lookup || !m_lookup(channel->m_devId, name))
                continue;
            QStringList cells;
            // Window numbers are shown from 1, and this extra column makes five cells instead of
            // four.
            if (m_allWindows)
                cells << QStringLiteral("%1").arg(index + 1);
            cells << name << QStringLiteral("%1").arg(channel->m_channelNo)
                  << QStringLiteral("%1").arg(channel->m_timeSpan)
                  << QStringLiteral("%1").arg(channel->m_subStream);
            addRow(cells);
        }
    }
}
