#pragma once
// The rows of a view that shows names from outside (a device, group or channel name that a file or a
// device gave): such a name may hold a line break, which would make its row several lines, or a
// mark that turns the direction of the text after it. Each row shows its text on one line, its
// control characters in the log's own form (ShownText::Line), so that the name reads in the tree as
// it reads in the log.

#include <QStyledItemDelegate>

class QAbstractItemView;

class ShownNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;

    // Gives the view such a delegate, owned by the view.
    static void ShowNamesOnOneLine(QAbstractItemView* view);
};
