// The business page: the sections the user's rights allow, in their fixed order, section pages
// built on first use and kept, the first section re-opened with the business tab, the monitoring
// section showing the list's first task, and the alarm-linkage section closing when opened twice.
#include "PlanTestEnv.h"

#include "data/XMLUserInfo.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/plans/CMonitorPlanWidget.h"
#include "ui/plans/CMonitorTaskList.h"
#include "ui/plans/CStorePlanPage.h"
#include "ui/plans/CTVWallOption.h"
#include "widgets/CMyListItem.h"
#include "widgets/CMyToolBox.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace PlanTest;

namespace
{
const QByteArray kScheme = R"(<?xml version="1.0" encoding="UTF-8" ?>
<MonitorScheme>
    <Tasks idCreator="2">
        <Task id="1" name="Lobby" windows="1" />
        <Task id="2" name="Yard" windows="1" />
    </Tasks>
</MonitorScheme>
)";

// A page of another subsystem, as it plugs in, with the members the business page joins.
class FakeSourceList : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    int refreshed = 0;
public slots:
    void slot_refreshAllAlarmList() { ++refreshed; }
};
} // namespace

class tst_CBusManagePage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void sectionsFollowTheRights_data();
    void sectionsFollowTheRights();
    void pagesAreBuiltOnFirstUseAndKept();
    void alarmLinkSectionClosesWhenOpenedAgain();
    void tvWallListsAreFilledWhenFirstShown();

private:
    void start(const QString& user, qint32 rights);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_CBusManagePage::cleanup()
{
    CBusManagePage::ResetSections();
    CMyDeviceListModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
    TakePosted();
    m_dir.reset();
    UiSeams::ResetHooks();
}

void tst_CBusManagePage::start(const QString& user, qint32 rights)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(LoadStore(*m_dir, {{QStringLiteral("MonitorScheme.xml"), kScheme}}));
    if (user != QStringLiteral("admin"))
    {
        QVERIFY(CopyTree(m_dir->filePath(QStringLiteral("admin")), m_dir->filePath(user)));
        CDataCenter* data = CDataCenter::GetInstance();
        QVERIFY(data->SetCurrentUser(user));
        data->LoadAll();
    }
    CDataCenter::GetInstance()->CurrentUserInfo()->m_userPower = rights;
}

void tst_CBusManagePage::sectionsFollowTheRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<qint32>("rights");
    QTest::addColumn<QList<qint32>>("sections");
    QTest::newRow("administrator") << QStringLiteral("admin") << 0 << QList<qint32>{0, 1, 3, 4};
    QTest::newRow("administrator with decoder control")
        << QStringLiteral("admin") << (1 << 5) << QList<qint32>{0, 1, 2, 3, 4};
    QTest::newRow("plans and alarm linkage")
        << QStringLiteral("oper") << ((1 << 0) | (1 << 6)) << QList<qint32>{1, 4};
    QTest::newRow("backup and decoders")
        << QStringLiteral("oper") << ((1 << 3) | (1 << 5)) << QList<qint32>{0, 2};
    QTest::newRow("no business right")
        << QStringLiteral("oper") << ((1 << 1) | (1 << 2) | (1 << 4)) << QList<qint32>{};
}

void tst_CBusManagePage::sectionsFollowTheRights()
{
    QFETCH(QString, user);
    QFETCH(qint32, rights);
    QFETCH(QList<qint32>, sections);
    start(user, rights);
    CBusManagePage page;
    QCOMPARE(page.ToolBox()->count(), sections.size());
    QCOMPARE(page.SectionMap().values(), sections);
    QCOMPARE(page.SectionMap().keys().size(), sections.size());
    for (int kind = 0; kind < CBusManagePage::SectionCount; ++kind)
    {
        QVERIFY(!page.SectionPage(kind));
        QCOMPARE(page.SectionPanel(kind) != nullptr, sections.contains(kind));
    }
    QCOMPARE(page.TaskList() != nullptr, sections.contains(1));
    // Every item opens its own section, whatever the gaps before it.
    for (int item = 0; item < sections.size(); ++item)
    {
        page.switchPage(item);
        QVERIFY(page.SectionPage(sections[item]));
    }
}

void tst_CBusManagePage::pagesAreBuiltOnFirstUseAndKept()
{
    start(QStringLiteral("admin"), 0);
    CBusManagePage page;
    page.resize(1200, 700);
    page.slot_showBusImage();
    QVERIFY(page.StoragePage());
    QCOMPARE(page.CurrentPage(), page.StoragePage());
    QVERIFY(page.StoragePage()->isVisible());
    QVERIFY(!page.PlanEditor());

    // The monitoring section shows the list's first task, not the one last edited.
    page.ToolBox()->setCurrentItem(1);
    CMonitorPlanWidget* editor = page.PlanEditor();
    QVERIFY(editor);
    QCOMPARE(page.CurrentPage(), editor);
    QVERIFY(editor->isVisible());
    QVERIFY(!page.StoragePage()->isVisible());
    QCOMPARE(editor->TaskNameEdit->text(), QStringLiteral("Lobby"));
    page.TaskList()->setCurrentIndex(1);
    QCOMPARE(editor->TaskNameEdit->text(), QStringLiteral("Yard"));
    page.ToolBox()->setCurrentItem(0);
    page.ToolBox()->setCurrentItem(1);
    QCOMPARE(page.PlanEditor(), editor);
    QCOMPARE(editor->TaskNameEdit->text(), QStringLiteral("Lobby"));

    // The business tab opened again re-opens the first section, on the same page object.
    CStorePlanPage* store = page.StoragePage();
    page.slot_showBusImage();
    QCOMPARE(page.CurrentPage(), store);
    QCOMPARE(page.StoragePage(), store);
    // A section of another subsystem that has not landed shows an empty page.
    page.switchPage(2);
    QVERIFY(page.CurrentPage() && page.CurrentPage() != store);
}

void tst_CBusManagePage::alarmLinkSectionClosesWhenOpenedAgain()
{
    FakeSourceList* sources = nullptr;
    CBusManagePage::RegisterSection(CBusManagePage::SectionAlarmLink, {[&sources](QWidget* parent)
                                                                       {
                                                                           sources =
                                                                               new FakeSourceList(parent);
                                                                           return sources;
                                                                       },
                                                                       nullptr});
    start(QStringLiteral("oper"), (1 << 0) | (1 << 6));
    CBusManagePage page;
    QVERIFY(sources);
    QCOMPARE(page.SectionPanel(CBusManagePage::SectionAlarmLink), sources);
    page.switchPage(1);
    QWidget* linkage = page.SectionPage(CBusManagePage::SectionAlarmLink);
    QVERIFY(linkage);
    // The TV wall page is built too (hidden): the linkage page reads its decoders.
    QVERIFY(page.SectionPage(CBusManagePage::SectionTVWall));
    QCOMPARE(page.CurrentPage(), linkage);
    QCOMPARE(sources->refreshed, 1);
    page.switchPage(1);
    QVERIFY(!page.CurrentPage());
    QCOMPARE(sources->refreshed, 1);
    page.switchPage(1);
    QCOMPARE(page.CurrentPage(), linkage);
    QCOMPARE(page.SectionPage(CBusManagePage::SectionAlarmLink), linkage);
    QCOMPARE(sources->refreshed, 2);
}

// The business page is built with its panels; the TV wall panel's device lists are read from the
// store only when the panel is first shown, each list when its mode first shows it.
void tst_CBusManagePage::tvWallListsAreFilledWhenFirstShown()
{
    PlanPages::Register();
    start(QStringLiteral("admin"), 1 << 5);
    CBusManagePage page;
    auto* option = qobject_cast<CTVWallOption*>(page.SectionPanel(CBusManagePage::SectionTVWall));
    QVERIFY(option);
    QVERIFY(!option->ListsMade());
    QVERIFY(option->findChildren<CMyDeviceListModeModel*>().isEmpty());

    page.resize(1200, 700);
    page.show();
    page.ToolBox()->setCurrentItem(page.SectionMap().key(CBusManagePage::SectionTVWall));
    QVERIFY(option->isVisible());
    QCOMPARE(option->findChildren<CMyDeviceListModeModel*>().size(), 1);
    QAbstractItemModel* decoders = option->m_deviceTree->model();
    QCOMPARE(decoders, option->DecoderModel());
    QVERIFY(FindNode(decoders, NODE_DEVICE, 6).isValid());
    QVERIFY(!FindNode(decoders, NODE_DEVICE, 5).isValid());

    option->m_MonitorPlanModeBtn->click();
    QCOMPARE(option->findChildren<CMyDeviceListModeModel*>().size(), 2);
    QCOMPARE(option->m_deviceTree->model(), option->CameraModel());
    QVERIFY(FindNode(option->m_deviceTree->model(), NODE_CHANNEL, 5, 1).isValid());
    option->m_TVWallEditModeBtn->click();
    QCOMPARE(option->m_deviceTree->model(), decoders);
}

QTEST_MAIN(tst_CBusManagePage)
#include "tst_CBusManagePage.moc"
