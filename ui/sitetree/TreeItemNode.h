// The small record behind every item of the device trees and device lists: what the item stands
// for (group, device, channel, alarm output, video group or video-group entry). Its address is
// stored at item data role 33 and travels in in-process drags; it is never sent across threads.
#pragma once

#include <QModelIndex>
#include <QTreeWidgetItem>
#include <QVariant>
#include <QtGlobal>

class QStandardItem;

struct Tree_Item_Node
{
    qint32 Type = 0;    // NodeType
    qint32 ID = 0;      // group id (0, 4) or device id (1, 2, 3, 5)
    qint32 Channel = 0; // 0-based channel (2, 5) or alarm output (3)
    qint32 Extra = 0;   // 3: output on; 5: video group id; 2 in list-mode models: 1 video, 0 alarm input
    qint32 Reserved = 0;
    char Address[256] = {};
    qint32 Port = 0;
    QTreeWidgetItem* Item = nullptr; // set for types 0, 1, 4 and 5
};

enum NodeType
{
    NODE_GROUP = 0,
    NODE_DEVICE = 1,
    NODE_CHANNEL = 2,
    NODE_ALARM_OUT = 3,
    NODE_VIDEO_GROUP = 4,
    NODE_VIDEO_ENTRY = 5,
};

constexpr int kNodeRole = Qt::UserRole + 1; // 33
// The kind letter of the process-wide device model ("R" group, "D" decoder, "E" other device,
// "C" channel), on which its filter works.
constexpr int kLetterRole = Qt::UserRole + 10;
// The tree icon shown, as kind * 4 + state.
constexpr int kIconRole = Qt::UserRole + 3;

// Reads the node of an index or item; null when the item carries none (role value 0 or absent).
inline Tree_Item_Node* NodeOf(const QModelIndex& index)
{
    if (!index.isValid())
    {
        return nullptr;
    }
    const qulonglong value = index.sibling(index.row(), 0).data(kNodeRole).toULongLong();
    return reinterpret_cast<Tree_Item_Node*>(static_cast<quintptr>(value));
}

inline Tree_Item_Node* NodeOf(const QTreeWidgetItem* item)
{
    if (!item)
    {
        return nullptr;
    }
    const qulonglong value = item->data(0, kNodeRole).toULongLong();
    return reinterpret_cast<Tree_Item_Node*>(static_cast<quintptr>(value));
}

inline QVariant NodeValue(const Tree_Item_Node* node)
{
    return QVariant::fromValue<qulonglong>(static_cast<qulonglong>(reinterpret_cast<quintptr>(node)));
}

// A zero-filled node of the given type.
inline Tree_Item_Node* NewNode(int type, int id, int channel = 0, int extra = 0)
{
    auto* node = new Tree_Item_Node;
    node->Type = type;
    node->ID = id;
    node->Channel = channel;
    node->Extra = extra;
    return node;
}
