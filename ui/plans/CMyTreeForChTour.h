// The channel list of a decoder channel's tour on the TV wall page: takes channels dropped from
// the program's device trees, while its owner has marked it ready, and reports each one to the
// owner, which adds it to the tour.
#pragma once

#include <QTreeWidget>

class QMimeData;
struct Tree_Item_Node;

class CMyTreeForChTour : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CMyTreeForChTour(QWidget* parent = nullptr);

    // Takes a drop from `source`; true when it was taken.
    bool DropData(const QMimeData* data, QObject* source);

    // Written by the owner: true after the focused decoder channel's tour was read.
    bool m_bChannelSelected = false;

signals:
    // Once per dropped node, in drag order; the node belongs to the device model.
    void itemDroped(Tree_Item_Node* node);

protected:
    void dropEvent(QDropEvent* event) override;
};
