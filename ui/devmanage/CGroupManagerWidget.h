// The device-group tree of the device-management page: groups are added, renamed and deleted
// through a small menu, and the group made current (by mouse or keys) tells the device table whose
// devices to list; pressing it again lists it again. Every change goes through the main window's
// group operations; video groups below the root are left out. Each item owns the node it carries
// at role 33.
#pragma once

#include <QHash>
#include <QWidget>

struct GroupInfo;
class CPictureButton;
class QAction;
class QMyTreeWidget;
class QTreeWidgetItem;

class CGroupManagerWidget : public QWidget
{
    Q_OBJECT

public:
    // Ids stored as the menu actions' data.
    enum GroupMenuAction
    {
        MENU_DEL_GROUP = 319,
        MENU_ADD_GROUP = 320,
        MENU_EDIT_GROUP = 321,
    };

    explicit CGroupManagerWidget(QWidget* parent = nullptr);
    ~CGroupManagerWidget() override;

    // Without a parent item: the root group and its device groups, else the group below parent.
    void InitTree(QTreeWidgetItem* parent, const GroupInfo* group, int depth = 0);
    // Deletes the items below item (and item itself when asked), each with its node.
    void DeleteTreeItem(QTreeWidgetItem* item, bool withSelf);
    QTreeWidgetItem* FindGroupItem(int groupId) const { return m_groupItems.value(groupId, nullptr); }

    QWidget* m_backWidget = nullptr;
    QMyTreeWidget* m_groupTree = nullptr;
    CPictureButton* m_btnAdd = nullptr;

signals:
    // The group made current or pressed, or after a deletion the group then current: the device
    // table lists it.
    void sig_selOrg(ulong groupId);

public slots:
    void slot_TreeItemChanged(QTreeWidgetItem* item, int column);
    void slot_CurrentItemChanged(QTreeWidgetItem* current);
    void slot_EditBtn();
    void slot_rclickTree(QTreeWidgetItem* item, int column);
    void slot_Onmenutriggered(QAction* action);
    void slot_AddGroup();
    void slot_DelGroup();
    void slot_EditGroup();
    // A group renamed anywhere (also from the live view's tree) shows its new name here.
    void slot_GroupRenamed(long groupId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMenu();
    void ListGroupOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* NewGroupItem(const QString& name, int groupId);
    // The name from the box, or empty after a message when it cannot be a group name.
    bool AskName(QString& name);

    // Group items by group id. An item enters when it is made and leaves when it is deleted,
    // however it goes (its parent's deletion included).
    QHash<int, QTreeWidgetItem*> m_groupItems;
    // The current item when the last mouse press began: a press that made its item current has
    // had it listed already.
    const QTreeWidgetItem* m_currentAtPress = nullptr;
};
