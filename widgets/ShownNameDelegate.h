#pragma once
// The rows of a view that shows names from outside (a device, group or channel name that a file or a
// device gave): such a name may hold a line break, which would make its row several lines, or a
// mark that turns the direction of the text after it, so that "FR<mark>exe.txt" reads as another
// device or another file. Each row shows its text on one line, its control characters in the log's
// own form (ShownText::Line), and its tool tip as the program wrote its lines (ShownText::Lines), so
// that the name reads in every view as it reads in the log. The item keeps the name as stored.

#include <QStyledItemDelegate>

class QAbstractItemView;
class QCoreApplication;

class ShownNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    // The tool tip of the item as the view shows it.
    static QString ToolTipText(const QModelIndex& index);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Gives the view such a delegate, owned by the view.
    static void ShowNamesOnOneLine(QAbstractItemView* view);
    // Gives every item view of the application such a delegate when it is first shown, in place of
    // Qt's default one, so that no view of a name can show it raw, however it was made. A view whose
    // owner chose a delegate of its own keeps it (such a delegate derives from this one), and so do
    // the lists that combo boxes drop down (their rows come from models that hold the shown form).
    static void ShowNamesInEveryView(QCoreApplication* app);
};
