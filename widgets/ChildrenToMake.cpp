/*
 * Finds the interface on the model itself first, then on its parent tree.
 */
#include "ChildrenToMake.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

IChildrenToMake* IChildrenToMake::Of(const QAbstractItemModel* model)
{
    if (!model)
        return nullptr;
    if (auto* own = dynamic_cast<IChildrenToMake*>(const_cast<QAbstractItemModel*>(model)))
        return own;
    auto* tree = qobject_cast<QTreeWidget*>(model->parent());
    // A model merely parented to a tree does not count.
    return tree && tree->model() == model ? dynamic_cast<IChildrenToMake*>(tree) : nullptr;
}
