#pragma once
// The filter of the device trees: the search text decides only on device rows (and rows without a
// node); groups, channels, alarm outputs and video groups always stay.

#include <QSortFilterProxyModel>

class CMyFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Item data role under which every tree item keeps the address of its node record.
    static constexpr int NodeRole = Qt::UserRole + 1;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
