#pragma once
// A tree model, or the tree widget whose model it is, that makes some rows' children only when a
// view opens the row (a site's group makes its devices, a device its channels). A filter above it
// asks it whether those children would show under the filter, so that it decides a row's expand
// mark as the whole tree would without having them made.

#include <QModelIndex>

class QAbstractItemModel;
class QRegularExpression;

class IChildrenToMake
{
public:
    // Whether the row (an index of the model itself) has children still to be made.
    virtual bool HasChildrenToMake(const QModelIndex& index) const = 0;
    // Whether one of them would stay under a filter of device names: a device whose name the
    // expression matches, or a row that is not a device. An invalid expression matches no name.
    virtual bool ShowsChildToMake(const QModelIndex& index, const QRegularExpression& names) const = 0;
    virtual void MakeChildren(const QModelIndex& index) = 0;

    // The model's own answer, or that of the tree widget whose model it is; null when neither has one.
    static IChildrenToMake* Of(const QAbstractItemModel* model);

protected:
    ~IChildrenToMake() = default;
};
