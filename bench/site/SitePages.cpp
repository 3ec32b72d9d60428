#include "SitePages.h"

#include "data/CDataCenter.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/devmanage/CGroupManagerWidget.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/plans/CMonitorPlanWidget.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CMyToolBox.h"
#include "widgets/QMyTreeWidget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLatin1String>
#include <QLineEdit>
#include <QModelIndex>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <utility>

namespace SiteBench
{
namespace
{
// The dialog a step holds open in its own loop, for the next step to close.
QPointer<QDialog> g_heldDialog;
bool g_holdDialogs = false;

CBusManagePage* BusinessPage(CMainWidget* main)
{
    return qobject_cast<CBusManagePage*>(main->Page(CMainWidget::PageBusiness));
}

// The business page's tool-box item of a section.
void OpenSection(CMainWidget* main, int kind)
{
    main->slot_ChangePage(4);
    CBusManagePage* page = BusinessPage(main);
    if (!page)
        return;
    for (auto it = page->SectionMap().cbegin(); it != page->SectionMap().cend(); ++it)
        if (it.value() == kind)
        {
            page->ToolBox()->setCurrentItem(it.key());
            return;
        }
}

CPlayBackDlg* Playback(CMainWidget* main)
{
    return qobject_cast<CPlayBackDlg*>(main->Page(CMainWidget::PagePlayback));
}

CMyFilterTreeView* LiveTreeView(CMainWidget* main)
{
    auto* option = qobject_cast<CRTMonitorOption*>(main->Page(CMainWidget::PageMonitorOption));
    return option && option->deviceTree() ? option->deviceTree()->view() : nullptr;
}

CMyFilterTreeView* PlanTreeView(CMainWidget* main)
{
    CBusManagePage* page = BusinessPage(main);
    return page && page->PlanEditor() ? page->PlanEditor()->treeView : nullptr;
}

// One key typed into a tree's search box, or Backspace when `key` is empty.
void TypeKey(CMyFilterTreeView* view, const QString& key)
{
    if (!view)
        return;
    QLineEdit* edit = view->searchEdit();
    if (key.isEmpty())
        edit->backspace();
    else
        edit->insert(key);
}

// The device page's group tree.
QTreeWidget* GroupTree(CMainWidget* main)
{
    QWidget* page = main->Page(CMainWidget::PageDevManage);
    auto* groups = page ? page->findChild<CGroupManagerWidget*>() : nullptr;
    return groups ? groups->m_groupTree : nullptr;
}

// The tree taking the focus from the keyboard, or one key pressed and released in it.
void KeyInTree(QTreeWidget* tree, int key)
{
    if (!tree)
        return;
    if (key == 0)
    {
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(tree, &focus);
        return;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(tree, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(tree, &release);
}

// Every group row of a tree expanded, as by an operator who opened them all (devices stay closed).
void ExpandGroups(CMyFilterTreeView* view)
{
    if (!view)
        return;
    QAbstractItemModel* model = view->model();
    std::vector<QModelIndex> parents{QModelIndex()};
    while (!parents.empty())
    {
        const QModelIndex parent = parents.back();
        parents.pop_back();
        for (int r = 0; r < model->rowCount(parent); ++r)
        {
            const QModelIndex index = model->index(r, 0, parent);
            const Tree_Item_Node* node = NodeOf(index);
            if (node && (node->Type == NODE_GROUP || node->Type == NODE_VIDEO_GROUP))
            {
                view->expand(index);
                parents.push_back(index);
            }
        }
    }
}
} // namespace

// What the operator opens, each from the live view: "<what> open", "<what> again" (the second
// time) and "<what> close" (back to the live view). Then keys in the search boxes of the live
// tree (with its groups closed, then open) and the monitoring-plan tree.
std::vector<Step> PagesSteps(CMainWidget* main)
{
    std::vector<Step> steps;
    // Every device online first, as the login module reports it: the pages that list online
    // devices (playback) then list the whole site, and every device of the live tree has channels.
    steps.push_back({"", []
                     {
                         for (qint32 id : CDataCenter::GetInstance()->DeviceIds())
                             PostDeviceState(id, true);
                     }});
    auto live = [main] { main->slot_ChangePage(0); };
    struct Opening
    {
        const char* name;
        std::function<void()> open;
        std::function<void()> close;
    };
    const std::vector<Opening> openings = {
        {"devices", [main] { main->slot_ChangePage(3); }, live},
        {"users", [main] { main->slot_ChangePage(2); }, live},
        {"playback", [main] { main->slot_ChangePage(1); },
         [main]
         {
             if (CPlayBackDlg* dlg = Playback(main))
                 dlg->on_closeBtn_clicked();
         }},
        {"playback-local",
         [main]
         {
             main->slot_ChangePage(1);
             if (CPlayBackDlg* dlg = Playback(main))
                 dlg->findChild<CMyToolBox*>()->setCurrentItem(1);
         },
         [main]
         {
             if (CPlayBackDlg* dlg = Playback(main))
             {
                 dlg->findChild<CMyToolBox*>()->setCurrentItem(0);
                 dlg->on_closeBtn_clicked();
             }
         }},
        {"playback-site",
         [main]
         {
             main->slot_ChangePage(1);
             CPlayBackDlg* dlg = Playback(main);
             QTreeWidget* tree =
                 dlg && dlg->DeviceRecordPanel() ? dlg->DeviceRecordPanel()->m_deviceTree : nullptr;
             if (tree && tree->topLevelItemCount() > 0)
                 tree->topLevelItem(0)->setExpanded(true);
         },
         [main]
         {
             CPlayBackDlg* dlg = Playback(main);
             QTreeWidget* tree =
                 dlg && dlg->DeviceRecordPanel() ? dlg->DeviceRecordPanel()->m_deviceTree : nullptr;
             if (tree && tree->topLevelItemCount() > 0)
                 tree->topLevelItem(0)->setExpanded(false);
             if (dlg)
                 dlg->on_closeBtn_clicked();
         }},
        {"storage-plan", [main] { OpenSection(main, CBusManagePage::SectionStorage); }, live},
        {"monitoring-plans", [main] { OpenSection(main, CBusManagePage::SectionTourPlan); }, live},
        {"tv-wall", [main] { OpenSection(main, CBusManagePage::SectionTVWall); }, live},
        {"emap-editor", [main] { OpenSection(main, CBusManagePage::SectionEMap); }, live},
        {"alarm-linkage", [main] { OpenSection(main, CBusManagePage::SectionAlarmLink); }, live},
        {"add-source",
         [main]
         {
             OpenSection(main, CBusManagePage::SectionAlarmLink);
             CBusManagePage* page = BusinessPage(main);
             if (auto* list = page ? qobject_cast<CAlarmSourceList*>(
                                         page->SectionPanel(CBusManagePage::SectionAlarmLink))
                                   : nullptr)
             {
                 g_holdDialogs = true;
                 list->newItem(); // returns once the next step closes the dialog
                 g_holdDialogs = false;
             }
         },
         []
         {
             if (g_heldDialog)
                 g_heldDialog->reject();
         }},
        {"emap-viewer", [main] { main->slot_ShowEmap(); },
         [main]
         {
             if (QWidget* emap = main->Page(CMainWidget::PageEMap))
                 emap->hide();
         }},
    };
    // BENCH_SITE_ONLY=<name>,<name>: those openings alone (for a profiler on "--child pages").
    const QStringList only =
        qEnvironmentVariable("BENCH_SITE_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const char* round : {"open", "again"})
    {
        for (const Opening& o : openings)
        {
            if (!only.isEmpty() && !only.contains(QLatin1String(o.name)))
                continue;
            steps.push_back({std::string(o.name) + " " + round, o.open});
            steps.push_back({std::string(o.name) + " close", o.close});
            // Back in the live view between openings, so that each opening starts from there.
            steps.push_back({"", live});
        }
        if (std::string(round) == "open")
            steps.push_back({"", [] { Report(Figure("rss_after_first_mb", ResidentMb("VmRSS:"))); }});
    }
    // Keys in the device page's group tree: its first focus makes the root current (every device),
    // Right opens the root, Down and Up walk between the first group and the root.
    if (only.isEmpty() || only.contains(QLatin1String("devices")))
    {
        steps.push_back({"", [main] { main->slot_ChangePage(3); }});
        const std::pair<const char*, int> moves[] = {{"1 focus", 0},           {"2 right", Qt::Key_Right},
                                                     {"3 down", Qt::Key_Down}, {"4 up", Qt::Key_Up},
                                                     {"5 down", Qt::Key_Down}, {"6 up", Qt::Key_Up}};
        for (const auto& [name, key] : moves)
            steps.push_back(
                {std::string("key groups ") + name, [main, key = key] { KeyInTree(GroupTree(main), key); }});
    }
    // Keys in the live tree's search box, again with every group of the tree open, then in the
    // monitoring-plan tree's.
    steps.push_back({"", live});
    const char* const keys[] = {"7", "7", "", ""};
    for (int k = 0; k < 4; ++k)
        steps.push_back({"key live " + std::to_string(k + 1),
                         [main, key = keys[k]] { TypeKey(LiveTreeView(main), QString::fromLatin1(key)); }});
    steps.push_back({"", [main] { ExpandGroups(LiveTreeView(main)); }});
    for (int k = 0; k < 4; ++k)
        steps.push_back({"key live groups open " + std::to_string(k + 1),
                         [main, key = keys[k]] { TypeKey(LiveTreeView(main), QString::fromLatin1(key)); }});
    steps.push_back({"", [main] { OpenSection(main, CBusManagePage::SectionTourPlan); }});
    for (int k = 0; k < 4; ++k)
        steps.push_back({"key plan " + std::to_string(k + 1),
                         [main, key = keys[k]] { TypeKey(PlanTreeView(main), QString::fromLatin1(key)); }});
    steps.push_back({"", live});
    steps.push_back({"", [] { Report(Figure("rss_end_mb", ResidentMb("VmRSS:"))); }});
    return steps;
}

// The user page with many users: opened, scrolled by 100 wheel steps, closed, opened again.
std::vector<Step> UsersSteps(CMainWidget* main)
{
    std::vector<Step> steps;
    steps.push_back({"users-many open", [main] { main->slot_ChangePage(2); }});
    steps.push_back({"users-many wheel100", [main]
                     {
                         QWidget* page = main->Page(CMainWidget::PagePersonnel);
                         QScrollArea* area = page ? page->findChild<QScrollArea*>() : nullptr;
                         if (!area)
                             return;
                         for (int i = 0; i < 100; ++i)
                         {
                             QWheelEvent wheel(
                                 QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                                 QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                             QApplication::sendEvent(area->viewport(), &wheel);
                             QApplication::processEvents();
                         }
                     }});
    steps.push_back({"users-many close", [main] { main->slot_ChangePage(0); }});
    steps.push_back({"users-many again", [main] { main->slot_ChangePage(2); }});
    steps.push_back({"", [main] { main->slot_ChangePage(0); }});
    return steps;
}

int ExecOrHoldDialog(QDialog* dialog)
{
    if (!g_holdDialogs)
        return 0;
    g_heldDialog = dialog;
    return dialog->exec();
}
} // namespace SiteBench
