#pragma once
// The filter of the device trees: the search text decides only on device rows (and rows without a
// node); groups, channels, alarm outputs and video groups always stay. A source that makes some
// rows' children only when they are opened (IChildrenToMake) is asked whether one of them would
// stay, so that a row shows its expand mark exactly when the whole tree's row would.

#include <QSortFilterProxyModel>

class IChildrenToMake;

class CMyFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Item data role under which every tree item keeps the address of its node record.
    static constexpr int NodeRole = Qt::UserRole + 1;

    // Item data role of a source row whose children are still to be made (true): the row shows
    // its expand mark, and a view that expands it asks for them (childrenWanted), as from a model
    // that fetches more itself. Views hear of the mark through the source's dataChanged.
    static constexpr int ChildrenToMakeRole = Qt::UserRole + 5;

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A view expands a source row whose children are still to be made (the source's index).
    void childrenWanted(const QModelIndex& sourceParent);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool filtering() const;
    bool childrenToMake(const QModelIndex& sourceParent) const;
    // The source's answer for a row of this proxy whose children are still to be made there, with
    // the row's index in the model at the bottom of the source's proxies; null for any other row.
    IChildrenToMake* lazyRow(const QModelIndex& parent, QModelIndex& base) const;
};
