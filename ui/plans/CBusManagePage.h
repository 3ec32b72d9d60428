// The business page of the main window: a tool box of up to five sections (storage plans,
// monitoring plans, TV wall, e-map editor, alarm linkage), each present only when the user holds
// its right, and the page of the open section beside it. Section pages are built on first use and
// kept. The TV wall, e-map editor and alarm linkage sections plug in through section factories
// registered before the page is built (the e-map editor by its own subsystem); a section without
// one shows an empty page.
#pragma once

#include <QMap>
#include <QWidget>

#include <functional>

class CMonitorPlanWidget;
class CMonitorTaskList;
class CMyToolBox;
class CStorePlanPage;
class QHBoxLayout;
class QVBoxLayout;

class CBusManagePage : public QWidget
{
    Q_OBJECT

public:
    enum SectionKind
    {
        SectionStorage = 0,
        SectionTourPlan = 1,
        SectionTVWall = 2,
        SectionEMap = 3,
        SectionAlarmLink = 4,
        SectionCount
    };
    // The right (bit of the user's rights mask) that guards a section.
    static int SectionRight(int kind);

    // A section of another subsystem: its tool-box panel and its page, each made with the given
    // parent (the business page for a panel, its right-hand area for a page). A null panel or page
    // gives an empty widget.
    struct SectionFactory
    {
        std::function<QWidget*(QWidget* parent)> panel;
        std::function<QWidget*(QWidget* parent)> page;
    };
    static void RegisterSection(SectionKind kind, SectionFactory factory);
    // Clears every registered section (tests).
    static void ResetSections();

    explicit CBusManagePage(QWidget* parent = nullptr);
    ~CBusManagePage() override;

    CMyToolBox* ToolBox() const { return m_toolBox; }
    // Tool-box item index to section kind.
    const QMap<qint32, qint32>& SectionMap() const { return m_sectionMap; }
    QWidget* CurrentPage() const { return m_currentPage; }
    // The page of a section; null until the section was first opened.
    QWidget* SectionPage(int kind) const;
    QWidget* SectionPanel(int kind) const;
    CMonitorTaskList* TaskList() const { return m_taskList; }
    CMonitorPlanWidget* PlanEditor() const { return m_planEditor; }
    CStorePlanPage* StoragePage() const { return m_storePage; }

    // Form members.
    QHBoxLayout* pageLayout = nullptr;
    QWidget* Options = nullptr;
    QVBoxLayout* optionLayout = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* rightLayout = nullptr;

signals:
    void sig_RefreshAlarmSourceList();

public slots:
    void switchPage(int index);
    void onSwitchPre(QWidget* panel);
    void slot_showBusImage();

private:
    void InitSections();
    void ApplySkin();
    void ShowStoragePage();
    void ShowTourPlanPage();
    void ShowTVWallPage();
    void ShowEMapPage();
    void ShowAlarmLinkPage();
    void LeaveCurrentPage();
    void ShowAsCurrent(QWidget* page);
    QWidget* EnsureOtherPage(int kind);

    CMyToolBox* m_toolBox = nullptr;
    CMonitorTaskList* m_taskList = nullptr;
    CMonitorPlanWidget* m_planEditor = nullptr;
    CStorePlanPage* m_storePage = nullptr;
    QWidget* m_panels[SectionCount] = {};     // the tool-box panel of each present section
    QWidget* m_otherPages[SectionCount] = {}; // pages of the TV wall, e-map and alarm sections
    QWidget* m_currentPage = nullptr;
    QMap<qint32, qint32> m_sectionMap;
};

namespace PlanPages
{
// Lets the main window build the business page; call before the main window is built.
void Register();
} // namespace PlanPages
