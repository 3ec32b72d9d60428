// What the site tree does to its items, for each kind of item it fills: the parts of the tree
// share it. Included by the tree's own sources only.
#pragma once

#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

// Left without a body, so another item type fails to compile. Both specializations must keep the
// same function names, because the shared tree code calls them for either kind.
template <class Item> struct SiteTreeOps;

template <> struct SiteTreeOps<QStandardItem>
{
    // Null for a top-level item, although the model keeps such items under its invisible root.
    static QStandardItem* Parent(const QStandardItem* item) { return item->parent(); }
    static int Count(const QStandardItem* item) { return item->rowCount(); }
    static QStandardItem* Child(const QStandardItem* item, int row) { return item->child(row); }
    // Each item becomes a row of its own and passes to the parent. One call means one insertion
    // notice to the views for the whole run.
    static void Insert(QStandardItem* parent, int row, const QList<QStandardItem*>& items)
    {
        parent->insertRows(row, items);
    }
    static void AppendTop(QStandardItemModel* model, QStandardItem* item) { model->appendRow(item); }
    static QString Text(const QStandardItem* item) { return item->text(); }
    static void SetText(QStandardItem* item, const QString& text) { item->setText(text); }
    // Through the items: a model may refuse the removals views ask of it.
    static void Remove(QStandardItemModel* model, QStandardItem* item)
    {
        // Top-level items have no parent to ask, so their row is removed through the invisible
        // root.
        QStandardItem* parent = item->parent();
        (parent ? parent : model->invisibleRootItem())->removeRow(item->row());
    }
    // removeRows deletes the items, so pointers to them must be dropped beforehand.
    static void RemoveChildren(QStandardItem* item) { item->removeRows(0, item->rowCount()); }
    static QList<QStandardItem*> Tops(QStandardItemModel* model)
    {
        QList<QStandardItem*> tops;
        for (int row = 0; row < model->rowCount(); ++row)
        {
            tops << model->item(row);
        }
        return tops;
    }
    static void RemoveTops(QStandardItemModel* model)
    {
        // Removing the rows keeps the model's headers, which its clear() would drop too.
        model->invisibleRootItem()->removeRows(0, model->rowCount());
    }
};

template <> struct SiteTreeOps<QTreeWidgetItem>
{
    static QTreeWidgetItem* Parent(const QTreeWidgetItem* item) { return item->parent(); }
    static int Count(const QTreeWidgetItem* item) { return item->childCount(); }
    static QTreeWidgetItem* Child(const QTreeWidgetItem* item, int row) { return item->child(row); }
    // The parent takes ownership. Qt skips an item that already has a parent or a view, so only
    // free items belong in the list.
    static void Insert(QTreeWidgetItem* parent, int row, const QList<QTreeWidgetItem*>& items)
    {
        parent->insertChildren(row, items);
    }
    static void AppendTop(QTreeWidget* tree, QTreeWidgetItem* item) { tree->addTopLevelItem(item); }
    static QString Text(const QTreeWidgetItem* item) { return item->text(0); }
    static void SetText(QTreeWidgetItem* item, const QString& text) { item->setText(0, text); }
    // Qt deletes the children, and their item widgets, with the item.
    static void Remove(QTreeWidget*, QTreeWidgetItem* item) { delete item; }
    // takeChildren only detaches the items and hands them over, so they have to be deleted here.
    static void RemoveChildren(QTreeWidgetItem* item) { qDeleteAll(item->takeChildren()); }
    static QList<QTreeWidgetItem*> Tops(QTreeWidget* tree)
    {
        QList<QTreeWidgetItem*> tops;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
        {
            tops << tree->topLevelItem(i);
        }
        return tops;
    }
    static void RemoveTops(QTreeWidget* tree) { tree->clear(); }
};
