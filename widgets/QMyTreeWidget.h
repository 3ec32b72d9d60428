#pragma once
// The tree widget of the device-group manager and the live view's device panel: reports right
// clicks on items and drags its current item out as a pointer payload (MyMimeData).

#include <QPoint>
#include <QTreeWidget>

class INodeIndex;
class MyMimeData;

class QMyTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit QMyTreeWidget(QWidget* parent = nullptr);

    // The drag data of the current item; null without a current item. The caller owns it.
    MyMimeData* dragData() const;
    virtual void performDrag();
    // Drags are taken only from another tree of this kind in this program.
    bool acceptsDragFrom(const QObject* source) const;
    // The index of the nodes this tree's items carry, kept by the owner of the items; none by
    // default, and then a drop walks the items.
    void SetNodeIndex(const INodeIndex* index) { m_nodeIndex = index; }
    const INodeIndex* NodeIndex() const { return m_nodeIndex; }

signals:
    void RclickDeviceTree(QTreeWidgetItem* item, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptFrom(QDropEvent* event);

    QPoint m_pressPos;
    const INodeIndex* m_nodeIndex = nullptr;
};
