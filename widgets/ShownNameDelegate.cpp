#include "ShownNameDelegate.h"

#include "core/ShownText.h"

#include <QAbstractItemView>

QString ShownNameDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    if (value.userType() == QMetaType::QString)
        return ShownText::Line(value.toString());
    return QStyledItemDelegate::displayText(value, locale);
}

void ShownNameDelegate::ShowNamesOnOneLine(QAbstractItemView* view)
{
    view->setItemDelegate(new ShownNameDelegate(view));
}
