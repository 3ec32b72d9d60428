/*
 * Joins the site tree to a QStandardItemModel: what views ask (expand marks, fetching) and what
 * the slots report goes on to m_tree, which calls back through the Page functions. An adopted item
 * carries its node's address at kNodeRole, and m_nodes holds the addresses in use. When a branch
 * goes, the tree calls Leaving for its items, removes them, then calls Left, which frees the
 * nodes; a view that reads an item during the removal thus still finds a live node.
 */
#include "ui/sitetree/CSiteTreeModel.h"

#include "ui/sitetree/TreeItemNode.h"

CSiteTreeModel::CSiteTreeModel(int columns, QObject* parent, Tree::Options options)
    : QStandardItemModel(0, columns, parent), m_tree(this, this, options)
{
}

// The items and their nodes go with the model.
CSiteTreeModel::~CSiteTreeModel()
{
    // Clear has to run in this body: the overrides of Leaving and Left still work here, while the
    // base destructor would delete the items without their nodes.
    m_tree.Clear();
}

Tree_Item_Node* CSiteTreeModel::Node(const QStandardItem* item)
{
    if (!item)
    {
        return nullptr;
    }
    // An item with no value at the role reads as 0, which gives a null node.
    return reinterpret_cast<Tree_Item_Node*>(static_cast<quintptr>(item->data(kNodeRole).toULongLong()));
}

void CSiteTreeModel::Adopt(QStandardItem* item, Tree_Item_Node* node)
{
    item->setData(NodeValue(node), kNodeRole);
    m_nodes.insert(node);
}

CSiteTreeModel::Tree::Key CSiteTreeModel::KeyOf(const QStandardItem* item) const
{
    const Tree_Item_Node* node = Node(item);
    // A device's row has an ID too; as OtherKind it cannot be taken for the group or device of
    // that number.
    if (!node || (node->Type != NODE_GROUP && node->Type != NODE_DEVICE))
    {
        return {};
    }
    return {node->Type == NODE_GROUP ? Tree::GroupKind : Tree::DeviceKind, node->ID};
}

void CSiteTreeModel::Leaving(QStandardItem* item)
{
    if (Tree_Item_Node* node = Node(item))
    {
        m_nodes.remove(node);
        m_leaving << node;
    }
}

void CSiteTreeModel::Left()
{
    qDeleteAll(m_leaving);
    m_leaving.clear();
}

// Views read a closed row's expand mark again when its data changes.
void CSiteTreeModel::MarkChanged(QStandardItem* item)
{
    const QModelIndex index = item->index();
    emit dataChanged(index, index);
}

void CSiteTreeModel::Fill(QStandardItem* item)
{
    if (item && item->model() == this)
    {
        m_tree.Fill(item);
    }
}

bool CSiteTreeModel::hasChildren(const QModelIndex& parent) const
{
    // A closed group or device may have no child items yet, so what is still to be made decides
    // its expand mark.
    if (parent.isValid() && parent.column() == 0 && !QStandardItemModel::hasChildren(parent))
    {
        return canFetchMore(parent);
    }
    return QStandardItemModel::hasChildren(parent);
}

bool CSiteTreeModel::canFetchMore(const QModelIndex& parent) const
{
    return parent.isValid() && parent.column() == 0 && m_tree.CanFill(itemFromIndex(parent));
}

void CSiteTreeModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() && parent.column() == 0)
    {
        Fill(itemFromIndex(parent));
    }
}

bool CSiteTreeModel::HasChildrenToMake(const QModelIndex& index) const
{
    return index.isValid() && index.column() == 0 && m_tree.HasChildrenToMake(itemFromIndex(index));
}

bool CSiteTreeModel::ShowsChildToMake(const QModelIndex& index, const QRegularExpression& names) const
{
    return index.isValid() && index.column() == 0 && m_tree.ShowsChildToMake(itemFromIndex(index), names);
}

void CSiteTreeModel::slot_AddDevice(long devId)
{
    m_tree.AddDevice(qint32(devId));
}

// The device goes wherever it is: the tree holds it once, below the group it was last told of.
void CSiteTreeModel::slot_DelDevice(long devId, long)
{
    m_tree.RemoveDevice(qint32(devId));
}

void CSiteTreeModel::slot_UpDateDevice(long devId)
{
    m_tree.UpdateDevice(qint32(devId));
}

void CSiteTreeModel::slot_DelGroup(long groupId)
{
    m_tree.RemoveGroup(qint32(groupId));
}

void CSiteTreeModel::slot_UpDateGroup(long groupId)
{
    m_tree.RenameGroup(qint32(groupId));
}
