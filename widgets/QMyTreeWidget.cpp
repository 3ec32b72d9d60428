/*
 * Starts drags of the current item and decides which drags may land here. A left press stores the
 * start point, a long enough move runs performDrag with the payload from dragData, and the three
 * drop handlers share acceptFrom.
 */
#include "QMyTreeWidget.h"

#include "MyMimeData.h"
#include "ShownNameDelegate.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>

QMyTreeWidget::QMyTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setAcceptDrops(true);
    ShownNameDelegate::ShowNamesOnOneLine(this);
}

void QMyTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so that the pressed item is already current when the signal reads
    // it.
    QTreeWidget::mousePressEvent(event);
    if (event->buttons() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    else if (event->buttons() == Qt::RightButton && currentItem())
        emit RclickDeviceTree(currentItem(), 0);
}

void QMyTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    // From (10,10) to (16,15) is a distance of 11, which starts a drag at a threshold of 10.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        performDrag();
    QTreeWidget::mouseMoveEvent(event);
}

MyMimeData* QMyTreeWidget::dragData() const
{
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return nullptr;
    auto* data = new MyMimeData();
    // The role holds the pointer as an integer; an item without one yields 0, a null pointer.
    data->SetPointer(static_cast<quintptr>(item->data(0, Qt::WhatsThisRole).toULongLong()));
    data->setText(QStringLiteral("sssss"));
    return data;
}

void QMyTreeWidget::performDrag()
{
    MyMimeData* data = dragData();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    const QIcon icon = currentItem()->icon(0);
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(25, 25, QIcon::Normal, QIcon::Off));
    drag->setMimeData(data);
    // Blocks until the drag ends; the drag object owns the data by then.
    drag->exec(Qt::MoveAction);
}

bool QMyTreeWidget::acceptsDragFrom(const QObject* source) const
{
    const auto* tree = qobject_cast<const QMyTreeWidget*>(source);
    // A drag from another program has a null source and fails the cast.
    return tree && tree != this;
}

bool QMyTreeWidget::acceptFrom(QDropEvent* event)
{
    if (acceptsDragFrom(event->source()))
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return true;
    }
    event->ignore();
    return false;
}

void QMyTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    acceptFrom(event);
}

void QMyTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    acceptFrom(event);
}

void QMyTreeWidget::dropEvent(QDropEvent* event)
{
    // The base handler is not called, so no rows are inserted here.
    acceptFrom(event);
}
