/*
 * Swaps Qt's default item delegate for one that passes strings through ShownText before they are
 * drawn or shown as tool tips. An event filter on the application catches each view's polish event
 * and installs the delegate there, so ShowNamesInEveryView has to run before the views first show.
 * From then on the view itself calls displayText and helpEvent.
 */
#include "ShownNameDelegate.h"

#include "ShownToolTip.h"

#include "core/ShownText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace
{
// Watches the application's widgets as they are first polished (just before they first show) and
// gives each item view with Qt's default delegate a ShownNameDelegate.
class EveryViewWatcher : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish)
        {
            if (auto* view = qobject_cast<QAbstractItemView*>(watched); view && TakesShownNames(*view))
                ShownNameDelegate::ShowNamesOnOneLine(view);
        }
        // False lets the polish event go on to the widget, which still needs it.
        return false;
    }

private:
    static bool TakesShownNames(const QAbstractItemView& view)
    {
        const QAbstractItemDelegate* delegate = view.itemDelegate();
        // Compares for the exact class: a qobject_cast would also match delegates derived from
        // QStyledItemDelegate, this one included, and replace them.
        if (!delegate || delegate->metaObject() != &QStyledItemDelegate::staticMetaObject)
            return false;
        // A combo box's list lies in a frame of the box.
        const QObject* frame = view.parent();
        return !qobject_cast<const QComboBox*>(frame ? frame->parent() : nullptr);
    }
};

const QString kWatcherName = QStringLiteral("ShownNameDelegate.EveryView");
} // namespace

QString ShownNameDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // Numbers, dates and other types keep Qt's locale formatting.
    if (value.userType() == QMetaType::QString)
        return ShownText::Line(value.toString());
    return QStyledItemDelegate::displayText(value, locale);
}

QString ShownNameDelegate::ToolTipText(const QModelIndex& index)
{
    const QVariant tip = index.data(Qt::ToolTipRole);
    // Lines runs first, so the markup check sees the final text: "<b>A</b>" shows its tags instead
    // of a bold A.
    return tip.userType() == QMetaType::QString ? ShownToolTip(ShownText::Lines(tip.toString())) : QString();
}

bool ShownNameDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid() ||
        index.data(Qt::ToolTipRole).userType() != QMetaType::QString)
    {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString tip = ToolTipText(index);
    const QRect rect = view->visualRect(index);
    QToolTip::showText(event->globalPos(), tip, view, QRect(view->mapToGlobal(rect.topLeft()), rect.size()));
    // An empty tip hides any tip still showing and leaves the event ignored.
    event->setAccepted(!tip.isEmpty());
    return true;
}

void ShownNameDelegate::ShowNamesOnOneLine(QAbstractItemView* view)
{
    // setItemDelegate takes no ownership, so the view is made the parent that deletes the
    // delegate.
    view->setItemDelegate(new ShownNameDelegate(view));
}

void ShownNameDelegate::ShowNamesInEveryView(QCoreApplication* app)
{
    // The name marks an installed watcher, so a second call adds no second filter.
    if (!app || app->findChild<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly))
        return;
    auto* watcher = new EveryViewWatcher(app);
    watcher->setObjectName(kWatcherName);
    app->installEventFilter(watcher);
}
