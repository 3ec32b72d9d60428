/*
 * Starts a drag when the left button has moved far enough, carrying the current entry's text and
 * address, and reports a right click by signal. The receiver of a drop can turn the address back
 * into an entry with findEntry().
 */
#include "ui/emap/CListWidgetWithDrag.h"

#include "widgets/MyMimeData.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

CListWidgetWithDrag::CListWidgetWithDrag(QWidget* parent) : QListWidget(parent)
{
    // Drags are started here, with the entry as payload, not by the list's own machinery.
    setDragEnabled(false);
}

// Compares addresses only and never follows the given pointer, so the address of a deleted entry
// does no harm.
CMyListWidgetItem* CListWidgetWithDrag::findEntry(const void* pointer) const
{
    if (!pointer)
    {
        return nullptr;
    }
    for (int row = 0; row < count(); ++row)
    {
        QListWidgetItem* entry = item(row);
        if (entry == pointer)
        {
            return dynamic_cast<CMyListWidgetItem*>(entry);
        }
    }
    return nullptr;
}

void CListWidgetWithDrag::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, as it makes the pressed entry current and the right button branch
    // reads currentItem().
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
    {
        m_pressPoint = event->position().toPoint();
    }
    else if (event->button() == Qt::RightButton)
    {
        if (auto* current = dynamic_cast<CMyListWidgetItem*>(currentItem()))
        {
            emit itemRclicked(current);
        }
    }
}

void CListWidgetWithDrag::mouseMoveEvent(QMouseEvent* event)
{
    // Across and down distances are added: with a start distance of 10, moving 6 across and 4 down
    // is enough.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
    {
        StartDrag();
    }
    QListWidget::mouseMoveEvent(event);
}

QMimeData* CListWidgetWithDrag::dragData() const
{
    QListWidgetItem* current = currentItem();
    if (!current)
    {
        return nullptr;
    }
    auto* data = new MyMimeData();
    data->setText(current->text());
    data->SetPointer(static_cast<void*>(current));
    return data;
}

void CListWidgetWithDrag::StartDrag()
{
    QMimeData* data = dragData();
    if (!data)
    {
        return;
    }
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    if (!currentItem()->icon().isNull())
    {
        drag->setPixmap(currentItem()->icon().pixmap(kDragIconSize, kDragIconSize));
    }
    drag->exec(Qt::MoveAction);
}
