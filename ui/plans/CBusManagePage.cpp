#include "CBusManagePage.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "ui/alarms/CAlarmLinkagePage.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/plans/CMonitorPlanWidget.h"
#include "ui/plans/CMonitorTaskList.h"
#include "ui/plans/CStorePlanPage.h"
#include "ui/plans/CTVWallOption.h"
#include "ui/plans/CTVWallPage.h"
#include "widgets/CMyToolBox.h"

#include <QHBoxLayout>
#include <QMetaMethod>
#include <QVBoxLayout>

#include <array>

namespace
{
struct Section
{
    const char* title;
    int right;
};
constexpr std::array<Section, CBusManagePage::SectionCount> kSections = {{
    {"busm.storagemanage", 3},
    {"busm.tourplan", 0},
    {"busm.TVWall", 5},
    {"busm.EMap", 7},
    {"busm.AlarmLink", 6},
}};

std::array<CBusManagePage::SectionFactory, CBusManagePage::SectionCount>& Factories()
{
    static std::array<CBusManagePage::SectionFactory, CBusManagePage::SectionCount> factories;
    return factories;
}

// Far above the page's 1: the side panel grows to its widest before the page gets more than it
// needs.
constexpr int kOptionsStretch = 100;

// The right-hand area asks for the room its page needs and no more, so that the side panel keeps
// its width wherever the page can do without it.
class PageArea : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return minimumSizeHint(); }
};

bool HasMethod(const QObject* object, const char* signature, QMetaMethod::MethodType type)
{
    if (!object)
    {
        return false;
    }
    const QByteArray normal = QMetaObject::normalizedSignature(signature);
    const int index = object->metaObject()->indexOfMethod(normal.constData());
    return index >= 0 && object->metaObject()->method(index).methodType() == type;
}

// Joins pages of other subsystems by name, when both ends have the member: a page that has not
// landed yet is an empty widget without them.
void ConnectIfPresent(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (HasMethod(sender, signal, QMetaMethod::Signal) &&
        (HasMethod(receiver, slot, QMetaMethod::Slot) || HasMethod(receiver, slot, QMetaMethod::Signal)))
    {
        const QByteArray s = "2" + QMetaObject::normalizedSignature(signal);
        const QByteArray r = (HasMethod(receiver, slot, QMetaMethod::Slot) ? "1" : "2") +
                             QMetaObject::normalizedSignature(slot);
        QObject::connect(sender, s.constData(), receiver, r.constData());
    }
}
} // namespace

int CBusManagePage::SectionRight(int kind)
{
    return kind >= 0 && kind < SectionCount ? kSections[kind].right : -1;
}

void CBusManagePage::RegisterSection(SectionKind kind, SectionFactory factory)
{
    if (kind >= 0 && kind < SectionCount)
    {
        Factories()[kind] = std::move(factory);
    }
}

void CBusManagePage::ResetSections()
{
    Factories() = {};
}

CBusManagePage::CBusManagePage(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
    {
        setObjectName(QStringLiteral("CBusManagePage"));
    }
    resize(804, 448);
    setWindowTitle(QStringLiteral("Form"));
    pageLayout = new QHBoxLayout(this);
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    Options = new QWidget(this);
    Options->setObjectName(QStringLiteral("Options"));
    Options->setMinimumWidth(180);
    Options->setMaximumWidth(210);
    optionLayout = new QVBoxLayout(Options);
    optionLayout->setContentsMargins(0, 0, 1, 0);
    widget = new PageArea(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rightLayout = new QHBoxLayout(widget);
    rightLayout->setSpacing(0);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // The side panel takes its widest first; the page what is left, never less than it needs.
    pageLayout->addWidget(Options, kOptionsStretch);
    pageLayout->addWidget(widget, 1);

    InitSections();
    Options->setStyleSheet(
        QStringLiteral("QWidget#Options{border-right:1px solid gray;%1}")
            .arg(CAppContext::GetInstance()->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                       QStringLiteral("/MultiView/MAIN_BKGround"))));
}

CBusManagePage::~CBusManagePage() = default;

void CBusManagePage::InitSections()
{
    m_toolBox = new CMyToolBox(this);
    CDataCenter* data = CDataCenter::GetInstance();
    qint32 counter = 0;
    for (int kind = 0; kind < SectionCount; ++kind)
    {
        if (!data->HasRight(kSections[kind].right))
        {
            continue;
        }
        QWidget* panel = nullptr;
        if (kind == SectionTourPlan)
        {
            m_taskList = new CMonitorTaskList(this);
            panel = m_taskList;
        }
        else if (Factories()[kind].panel)
        {
            panel = Factories()[kind].panel(this);
        }
        if (!panel)
        {
            panel = new QWidget(this);
        }
        m_panels[kind] = panel;
        m_toolBox->addItem(Tr(QLatin1String(kSections[kind].title)), panel);
        m_sectionMap.insert(counter++, kind);
    }
    optionLayout->addWidget(m_toolBox);
    pageLayout->setAlignment(Qt::AlignLeft);
    ApplySkin();
    connect(m_toolBox, qOverload<int>(&CMyToolBox::currentItemChanged), this, &CBusManagePage::switchPage);
    connect(m_toolBox, qOverload<QWidget*>(&CMyToolBox::currentItemChanging), this,
            &CBusManagePage::onSwitchPre);
}

void CBusManagePage::ApplySkin()
{
    CAppContext* context = CAppContext::GetInstance();
    if (context->m_leftRight == 0)
    {
        return;
    }
    pageLayout->removeWidget(Options);
    pageLayout->removeWidget(widget);
    pageLayout->addWidget(widget, 1);
    pageLayout->addWidget(Options, kOptionsStretch);
    // The skin's side width where the window has room for it; down to the form's least where a
    // section's page needs the room (the storage plan's week on a 1024-pixel screen), so that
    // the page shows every control instead of being cut or scrolled.
    Options->setMaximumWidth(qMax(Options->minimumWidth(), context->m_playbackSideWidth));
    const QMargins m = context->m_playbackSideContentMargins;
    optionLayout->setContentsMargins(m.left(), m.top(), m.right(), m.bottom());
}

QWidget* CBusManagePage::SectionPage(int kind) const
{
    switch (kind)
    {
    case SectionStorage:
        return m_storePage;
    case SectionTourPlan:
        return m_planEditor;
    default:
        return kind >= 0 && kind < SectionCount ? m_otherPages[kind] : nullptr;
    }
}

QWidget* CBusManagePage::SectionPanel(int kind) const
{
    return kind >= 0 && kind < SectionCount ? m_panels[kind] : nullptr;
}

void CBusManagePage::slot_showBusImage()
{
    show();
    m_toolBox->setCurrentItem(0);
    m_toolBox->show();
}

void CBusManagePage::switchPage(int index)
{
    const auto it = m_sectionMap.constFind(index);
    if (it == m_sectionMap.constEnd())
    {
        return;
    }
    switch (it.value())
    {
    case SectionStorage:
        ShowStoragePage();
        break;
    case SectionTourPlan:
        ShowTourPlanPage();
        break;
    case SectionTVWall:
        ShowTVWallPage();
        break;
    case SectionEMap:
        ShowEMapPage();
        break;
    case SectionAlarmLink:
        ShowAlarmLinkPage();
        break;
    default:
        break;
    }
}

void CBusManagePage::onSwitchPre(QWidget* panel)
{
    if (panel && panel == m_panels[SectionEMap] && m_otherPages[SectionEMap])
    {
        // The map editor asks whether its changed settings are to be saved.
        QMetaObject::invokeMethod(m_otherPages[SectionEMap], "onShowWaringMesaage");
    }
}

void CBusManagePage::LeaveCurrentPage()
{
    if (m_currentPage)
    {
        m_currentPage->hide();
        rightLayout->removeWidget(m_currentPage);
        m_currentPage = nullptr;
    }
}

void CBusManagePage::ShowAsCurrent(QWidget* page)
{
    // The layout takes the page over first: a new parent would hide it again. The pages are made
    // in the right-hand area already, so this never gives one a new parent: that would style every
    // widget of the page again, which for a TV wall of hundreds of monitors takes most of a second.
    rightLayout->addWidget(page);
    page->show();
    m_currentPage = page;
}

void CBusManagePage::ShowStoragePage()
{
    LeaveCurrentPage();
    if (!m_storePage)
    {
        m_storePage = new CStorePlanPage(widget);
    }
    ShowAsCurrent(m_storePage);
}

void CBusManagePage::ShowTourPlanPage()
{
    LeaveCurrentPage();
    if (!m_planEditor)
    {
        m_planEditor = new CMonitorPlanWidget(widget);
        PlanPages::ConnectMonitorSection(m_taskList, m_planEditor);
    }
    m_taskList->setCurrentIndex(0);
    ShowAsCurrent(m_planEditor);
}

QWidget* CBusManagePage::EnsureOtherPage(int kind)
{
    if (!m_otherPages[kind])
    {
        QWidget* page = Factories()[kind].page ? Factories()[kind].page(widget) : nullptr;
        m_otherPages[kind] = page ? page : new QWidget(widget);
        m_otherPages[kind]->hide();
        if (kind == SectionTVWall)
        {
            ConnectIfPresent(m_panels[SectionTVWall], "editModeChanged(EDITMODE)", m_otherPages[kind],
                             "changeEditMode(EDITMODE)");
        }
    }
    return m_otherPages[kind];
}

void CBusManagePage::ShowTVWallPage()
{
    LeaveCurrentPage();
    ShowAsCurrent(EnsureOtherPage(SectionTVWall));
}

void CBusManagePage::ShowEMapPage()
{
    LeaveCurrentPage();
    ShowAsCurrent(EnsureOtherPage(SectionEMap));
}

void CBusManagePage::ShowAlarmLinkPage()
{
    // The linkage page reads its decoders from the TV wall page, which may never be shown.
    QWidget* wall = EnsureOtherPage(SectionTVWall);
    if (m_currentPage)
    {
        const bool closing = m_currentPage == m_otherPages[SectionAlarmLink];
        m_currentPage->hide();
        rightLayout->removeWidget(m_currentPage);
        m_currentPage = nullptr;
        if (closing)
        {
            m_toolBox->setCurrentItem(-1);
            return;
        }
    }
    if (!m_otherPages[SectionAlarmLink])
    {
        QWidget* page = EnsureOtherPage(SectionAlarmLink);
        QWidget* sources = m_panels[SectionAlarmLink];
        ConnectIfPresent(sources, "sig_ShowCurrentAlarmLinkInfo(int,CMyListItem*)", page,
                         "slot_ShowCurrentAlarmLinkInfo(int,CMyListItem*)");
        ConnectIfPresent(sources, "sig_ShowAlarmPage(bool)", page, "slot_ShowAlarmPage(bool)");
        ConnectIfPresent(page, "sig_saveAlarmSource()", sources, "slot_saveAlarmSource()");
        ConnectIfPresent(this, "sig_RefreshAlarmSourceList()", sources, "slot_refreshAllAlarmList()");
        ConnectIfPresent(wall, "updateDecorderSetting()", page, "slot_updateDecoder()");
    }
    emit sig_RefreshAlarmSourceList();
    rightLayout->addWidget(m_otherPages[SectionAlarmLink]);
    m_currentPage = m_otherPages[SectionAlarmLink];
}

namespace PlanPages
{
void Register()
{
    CBusManagePage::RegisterSection(CBusManagePage::SectionTVWall,
                                    {[](QWidget* parent) -> QWidget* { return new CTVWallOption(parent); },
                                     [](QWidget* parent) -> QWidget* { return new CTVWallPage(parent); }});
    CBusManagePage::RegisterSection(CBusManagePage::SectionAlarmLink,
                                    {[](QWidget* parent) -> QWidget* { return new CAlarmSourceList(parent); },
                                     [](QWidget* parent) -> QWidget*
                                     { return new CAlarmLinkagePage(parent); }});
    CMainWidget::RegisterPageFactory(CMainWidget::PageBusiness,
                                     [](CMainWidget* parent) -> QWidget*
                                     { return new CBusManagePage(parent); });
}
} // namespace PlanPages
