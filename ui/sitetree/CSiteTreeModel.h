// The item model of the site tree (SiteTree) that the device list models and the user page's device
// model are: groups, devices and the devices' rows as QStandardItems, each carrying its node at
// role 33, owned by the model. Views open it as a model that fetches more: a group's expand mark
// and its devices, a device's rows, come from the site tree; a filter above it asks the site tree
// whether a child still to be made would stay. Subclasses give the site tree their items and say
// which devices they list; the store's changes reach them through the slots.
#pragma once

#include "ui/sitetree/SiteTree.h"
#include "widgets/ChildrenToMake.h"

#include <QList>
#include <QSet>
#include <QStandardItemModel>

struct Tree_Item_Node;

class CSiteTreeModel : public QStandardItemModel,
                       public IChildrenToMake,
                       protected SiteTree<QStandardItem>::Page
{
    Q_OBJECT

public:
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool HasChildrenToMake(const QModelIndex& index) const override;
    bool ShowsChildToMake(const QModelIndex& index, const QRegularExpression& names) const override;
    void MakeChildren(const QModelIndex& index) override { fetchMore(index); }
    // Makes what is still to be made right below the item: a group's device items, a device's
    // rows. Nothing for anything else.
    void Fill(QStandardItem* item);
    static Tree_Item_Node* Node(const QStandardItem* item);

public slots:
    void slot_AddDevice(long devId);
    void slot_DelDevice(long devId, long groupId);
    void slot_UpDateDevice(long devId);
    void slot_DelGroup(long groupId);
    void slot_UpDateGroup(long groupId);

protected:
    using Tree = SiteTree<QStandardItem>;

    CSiteTreeModel(int columns, QObject* parent, Tree::Options options);
    ~CSiteTreeModel() override;

    Tree& SiteItems() { return m_tree; }
    const Tree& SiteItems() const { return m_tree; }
    // The item carries the node from now on, and the model frees it with the item.
    void Adopt(QStandardItem* item, Tree_Item_Node* node);
    bool Holds(const void* node) const { return m_nodes.contains(node); }

    Tree::Key KeyOf(const QStandardItem* item) const override;
    void Leaving(QStandardItem* item) override;
    void Left() override;
    void MarkChanged(QStandardItem* item) override;

private:
    Tree m_tree;
    // The nodes of every item, rows below devices included; those of items on their way out are
    // freed once their rows are gone.
    QSet<const void*> m_nodes;
    QList<Tree_Item_Node*> m_leaving;
};
