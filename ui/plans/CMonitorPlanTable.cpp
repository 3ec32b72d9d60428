/*
 * Turns the channels of one task window into table rows and gives them back as texts and presets.
 * Rows come from the task through LoadWindow or from dropped tree nodes through DropData, and both
 * ways end in AddRow. The rows are the only copy kept here, so RowTexts and RowPresets walk them
 * in the same order and the editor pairs the two lists by index. A drop or removal emits
 * sig_itemChanged, while sig_show has the editor reload the table from its task.
 */
#include "CMonitorPlanTable.h"

#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/MonitorSchemeItems.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CMonitorPlanWidget.h"
#include "ui/plans/PlanSupport.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyHeaderLabel.h"
#include "widgets/CMyTableItem.h"

#include <QDropEvent>
#include <QMimeData>
#include <QVariant>

using PlanSupport::DeviceRef;

namespace
{
// The row's preset, kept on the row itself so that it goes and comes with it.
constexpr char kPresetProperty[] = "presetPos";
} // namespace

CMonitorPlanTable::CMonitorPlanTable(CMonitorPlanWidget* owner) : CMyCtrlTable(owner)
{
    setAcceptDrops(true);
}

void CMonitorPlanTable::WarnLocked()
{
    UiSeams::Ask(QStringLiteral("Tip.Please first stop the task!"), QStringLiteral("System.Prompt"), true);
}

void CMonitorPlanTable::LoadWindow(XMLTask* task, int)
{
    clear();
    if (task && m_windowNumber > 0)
    {
        // Window numbers start at 1 and the task's windows at 0, so table 3 reads window 2.
        FillFromWindow(task->GetWindow(m_windowNumber - 1));
    }
}

void CMonitorPlanTable::FillFromWindow(XMLWindow* window)
{
    if (!window)
    {
        return;
    }
    for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel())
    {
        AddRow(c->m_devId, c->m_channelNo, c->m_timeSpan, c->m_subStream, c->m_presetPos);
    }
}

// A device the store does not know adds no row and reports nothing; DropData finds out by
// comparing row counts.
void CMonitorPlanTable::AddRow(qint32 devId, qint32 channel, qint32 stayTime, qint32 stream, qint32 preset)
{
    DeviceRef dev(devId);
    if (!dev)
    {
        return;
    }
    SdkTypeInfo kind;
    const QString model = CDataCenter::GetInstance()->GetSdkType(dev->DevFac, kind) == 0
                              ? Tr(TextOfField(kind.Info, sizeof kind.Info))
                              : QString();
    auto* row = new CMyTableItem(this);
    addItem(row);
    // Channels count from 0 in the task and from 1 on screen: channel 0 shows as 1, and
    // CollectTables takes the 1 off again.
    row->setTexts({QString::number(devId), PlanSupport::DeviceDisplayName(*dev.get()),
                   QString::number(channel + 1), QString::number(stayTime), QString::number(stream)});
    row->setHeaderLabels({model, TextOfField(dev->Adress, sizeof dev->Adress), QString::number(dev->Port)});
    row->setProperty(kPresetProperty, preset);
}

QList<QStringList> CMonitorPlanTable::RowTexts() const
{
    QList<QStringList> rows;
    for (const CMyTableItem* row : rowMap())
    {
        QStringList texts;
        for (int c = 0; c < row->columnCount(); ++c)
        {
            texts << row->cell(c)->text();
        }
        rows << texts;
    }
    return rows;
}

QList<qint32> CMonitorPlanTable::RowPresets() const
{
    QList<qint32> presets;
    for (const CMyTableItem* row : rowMap())
    {
        const QVariant preset = row->property(kPresetProperty);
        // A row without the property still gives an entry, so this list stays as long as RowTexts.
        presets << (preset.isValid() ? preset.toInt() : kDroppedPreset);
    }
    return presets;
}

bool CMonitorPlanTable::DropData(const QMimeData* data, QObject* source)
{
    if (!data)
    {
        return false;
    }
    if (!m_editable)
    {
        WarnLocked();
        return true;
    }
    const QStringList formats = mimeTypes();
    if (formats.isEmpty() || !data->hasFormat(formats.first()))
    {
        return false;
    }
    bool ok = false;
    const QList<Tree_Item_Node*> nodes = PlanSupport::DroppedNodes(data, source, ok);
    if (!ok)
    {
        return false;
    }
    auto* owner = qobject_cast<CMonitorPlanWidget*>(m_owner);
    for (const Tree_Item_Node* node : nodes)
    {
        // Only channels make a tour; the plan's channel tree lets nothing else be dragged.
        if (node->Type != NODE_CHANNEL)
        {
            continue;
        }
        // AddRow may skip the node, so a grown row count decides whether the editor is told of a
        // change.
        const int before = rowMap().size();
        AddRow(node->ID, node->Channel, owner ? owner->StayTimeText().toInt() : 0,
               owner ? owner->StreamType() : 1, kDroppedPreset);
        if (rowMap().size() != before)
        {
            emit sig_itemChanged();
        }
    }
    return true;
}

bool CMonitorPlanTable::remove(int row, bool& removed)
{
    if (!m_editable)
    {
        WarnLocked();
        return true;
    }
    CMyCtrlTable::remove(row, removed);
    emit sig_itemChanged();
    return true;
}

// The drag is accepted here whatever it carries; DropData decides at the drop whether the content
// is usable.
void CMonitorPlanTable::dragEnterEvent(QDragEnterEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::dropEvent(QDropEvent* event)
{
    if (DropData(event->mimeData(), event->source()))
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void CMonitorPlanTable::showEvent(QShowEvent* event)
{
    // The editor answers by reloading the rows from its task, so edits must have reached the task
    // by sig_itemChanged before the table is hidden and shown again.
    emit sig_show(this);
    CMyCtrlTable::showEvent(event);
}
