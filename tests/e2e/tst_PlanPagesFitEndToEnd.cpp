// The business page's sections in the window at its own size and maximised, in one process under
// a real X display without a window manager, every page registered. The program runs twice: on a
// screen that holds the window's own size (1056 x 833) and on a 1024 x 768 screen. Every control
// of a section's page (storage plan, monitoring plan, alarm linkage, TV wall, e-map editor) lies
// whole inside the window, neither cut by the page's room nor scrolled away with the page; only a
// list, a table or a chart longer than its room scrolls, and a table keeps all its columns in sight.
#include "AllPagesOptions.h"
#include "ControlsInSight.h"
#include "E2eClient.h"

#include "ui/alarms/CAlarmSourceList.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/plans/CMonitorTaskList.h"
#include "ui/plans/CStorePlanTable.h"
#include "widgets/CMyToolBox.h"

#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTest>

namespace
{
void Settle()
{
    for (int i = 0; i < 5; ++i)
    {
        QCoreApplication::processEvents();
    }
}
} // namespace

class tst_PlanPagesFitEndToEnd : public QObject
{
    Q_OBJECT

    E2eClient m_client;

    QRect Screen() const { return m_client.Main()->screen()->availableGeometry(); }

    // The business tab, then the section of that kind; its page shown beside the tool box.
    QWidget* OpenSection(int kind)
    {
        CMainWidget* main = m_client.Main();
        main->tabpage_BusinessManage->click();
        auto* business = qobject_cast<CBusManagePage*>(main->Page(CMainWidget::PageBusiness));
        if (!business)
        {
            return nullptr;
        }
        const int item = business->SectionMap().key(kind, -1);
        if (item < 0)
        {
            return nullptr;
        }
        if (business->CurrentPage() != business->SectionPage(kind) || !business->CurrentPage())
        {
            business->ToolBox()->setCurrentItem(item);
        }
        if (kind == CBusManagePage::SectionAlarmLink)
        {
            // The linkage page shows the source chosen in the list.
            auto* sources = qobject_cast<CAlarmSourceList*>(business->SectionPanel(kind));
            if (!sources || sources->count() == 0)
            {
                return nullptr;
            }
            sources->setCurrentIndex(0);
        }
        Settle();
        QWidget* page = business->SectionPage(kind);
        return page && page->isVisible() ? page : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_client.Start(AllPagesOptions()), qPrintable(m_client.Error()));
        const QRect screen = Screen();
        const QSize own(1056, 833);
        QVERIFY2(screen.size() == QSize(1024, 768) ||
                     (screen.width() >= own.width() && screen.height() >= own.height()),
                 qPrintable(RectText(screen)));
        if (screen.size() != QSize(1024, 768))
        {
            QCOMPARE(m_client.Main()->size(), own);
        }
    }

    void cleanupTestCase()
    {
        UiSeams::ResetHooks();
        m_client.Stop();
    }

    void everyControlLiesInTheWindow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("maximised");
        const std::pair<const char*, int> pages[] = {
            {"storage plan", CBusManagePage::SectionStorage},
            {"monitoring plan", CBusManagePage::SectionTourPlan},
            {"alarm linkage", CBusManagePage::SectionAlarmLink},
            {"tv wall", CBusManagePage::SectionTVWall},
            {"emap", CBusManagePage::SectionEMap},
        };
        for (const auto& [name, kind] : pages)
        {
            QTest::addRow("%s, own size", name) << kind << false;
            QTest::addRow("%s, maximised", name) << kind << true;
        }
    }
    void everyControlLiesInTheWindow()
    {
        QFETCH(int, kind);
        QFETCH(bool, maximised);
        CMainWidget* main = m_client.Main();
        if (main->maxBtn->isChecked() != maximised)
        {
            main->maxBtn->click();
        }
        QWidget* page = OpenSection(kind);
        QVERIFY(page);
        Settle();
        const QString step = QStringLiteral("%1x%2-%3-%4")
                                 .arg(Screen().width())
                                 .arg(Screen().height())
                                 .arg(kind)
                                 .arg(maximised ? QStringLiteral("maximised") : QStringLiteral("own-size"));
        if (QScreen* screen = QGuiApplication::primaryScreen())
        {
            screen->grabWindow(0).save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/plan-pages-%1.png").arg(step));
        }
        QVERIFY2(Screen().contains(main->frameGeometry()), qPrintable(RectText(main->frameGeometry())));

        QStringList cut;
        const int controls = CheckControlsInSight(
            page, main, cut,
            [](const QWidget* w) { return qobject_cast<const CStorePlanTable*>(w) != nullptr; });
        for (QWidget* w : page->findChildren<QWidget*>())
        {
            if (!w->isVisible())
            {
                continue;
            }
            // A table scrolls its rows, never its columns.
            if (auto* table = qobject_cast<QTableView*>(w))
            {
                const int columns = table->horizontalHeader()->length();
                if (columns > table->viewport()->width())
                {
                    cut << QStringLiteral("%1: columns %2 wide in %3")
                               .arg(ControlName(w))
                               .arg(columns)
                               .arg(table->viewport()->width());
                }
            }
        }
        if (maximised)
        {
            main->maxBtn->click();
        }
        QVERIFY(controls > 1);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_PlanPagesFitEndToEnd)
#include "tst_PlanPagesFitEndToEnd.moc"
