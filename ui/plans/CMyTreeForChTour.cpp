/*
 * Turns a drop of device nodes into itemDroped signals and accepts the drop event only when
 * DropData took it.
 */
#include "CMyTreeForChTour.h"

#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/PlanSupport.h"
#include "widgets/ShownNameDelegate.h"

#include <QDropEvent>
#include <QMimeData>

CMyTreeForChTour::CMyTreeForChTour(QWidget* parent) : QTreeWidget(parent)
{
    ShownNameDelegate::ShowNamesOnOneLine(this);
}

bool CMyTreeForChTour::DropData(const QMimeData* data, QObject* source)
{
    if (!m_bChannelSelected)
    {
        UiSeams::Ask(QStringLiteral("Tip.Please select a channel!"), QStringLiteral("Prompt"), true);
        return false;
    }
    bool ok = false;
    // The nodes are resolved before the first signal, so a drop that fails here reports none of
    // them. An empty list with ok set still counts as taken.
    const QList<Tree_Item_Node*> nodes = PlanSupport::DroppedNodes(data, source, ok);
    if (!ok)
    {
        return false;
    }
    for (Tree_Item_Node* node : nodes)
    {
        emit itemDroped(node);
    }
    return true;
}

void CMyTreeForChTour::dropEvent(QDropEvent* event)
{
    if (DropData(event->mimeData(), event->source()))
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}
