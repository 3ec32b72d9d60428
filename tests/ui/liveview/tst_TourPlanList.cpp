// The tour task list of the live tool tabs: each row shows its task's name beside its toggle, one
// task runs at a time, stopping clears the running task, a rebuild checks the running task's toggle
// by name, and without the monitoring-plan right the list stays empty.
#include "LiveTestEnv.h"

#include "core/CInitLanguage.h"
#include "data/XMLMonitorScheme.h"
#include "device/CProjectCommandHandler.h"
#include "ui/liveview/CPlanTaskContralWidget.h"
#include "ui/liveview/CTourPlanList.h"

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace LiveTest;

class tst_TourPlanList : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CPlanTaskContralWidget> m_page;

    static void AddTasks(const QStringList& names)
    {
        CDataCenter* data = CDataCenter::GetInstance();
        QMutexLocker lock(&data->MonitorSchemeLock());
        data->MonitorScheme()->ClearTasks();
        for (const QString& name : names)
        {
            QVERIFY(data->MonitorScheme()->CreateTask(name.toUtf8().constData(), 0));
        }
    }
    CTourPlanList* list() const { return m_page->list(); }
    QList<bool> toggles() const
    {
        QList<bool> out;
        for (int i = 0; i < list()->count(); ++i)
        {
            out << list()->tourItem(i)->isExecuting();
        }
        return out;
    }
    static CProcessMonitorProject* Runner() { return CProjectCommandHandler::GetInstance()->Runner(); }
    static QString Running()
    {
        CAppContext* context = CAppContext::GetInstance();
        return context->m_tourRunning.load() == 1 ? context->m_tourName.Get() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(LoadStore(m_dir));
    }
    void init()
    {
        ResetLivePanes();
        CAppContext::GetInstance()->m_tourName = QString();
        AddTasks({QStringLiteral("Gate"), QStringLiteral("Yard"), QStringLiteral("Hall")});
        m_page = std::make_unique<CPlanTaskContralWidget>();
        m_page->show();
    }
    void cleanup()
    {
        m_page.reset();
        Runner()->Stop();
    }
    void cleanupTestCase()
    {
        CProjectCommandHandler::ReleaseInstance();
        CDataCenter::ReleaseInstance();
    }

    void listsTheTasksInPlanOrder()
    {
        QCOMPARE(list()->count(), 3);
        QCOMPARE(list()->tourItem(1)->text(), QStringLiteral("Yard"));
        QCOMPARE(list()->tourItem(2)->data(CTourPlanListItem::kPositionRole).toInt(), 2);
        QCOMPARE(toggles(), (QList<bool>{false, false, false}));
    }

    // Each row paints its task's name, ending before the toggle at its right.
    void rowShowsTheTaskNameBesideItsToggle()
    {
        CTourPlanListItem* item = list()->tourItem(1);
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QVERIFY(item->width() > 100);
        const QRect toggle = item->executeButton()->geometry();
        QVERIFY(toggle.right() > item->width() / 2);
        const QImage named = item->grab().toImage();
        item->setName(QString());
        const QImage unnamed = item->grab().toImage();
        item->setName(QStringLiteral("Yard"));
        QCOMPARE(named.size(), unnamed.size());
        int differing = 0;
        int rightmost = -1;
        for (int y = 0; y < named.height(); ++y)
        {
            for (int x = 0; x < named.width(); ++x)
            {
                if (named.pixel(x, y) != unnamed.pixel(x, y))
                {
                    ++differing;
                    rightmost = qMax(rightmost, x);
                }
            }
        }
        QVERIFY2(differing > 20, "the name is painted");
        QVERIFY2(rightmost < toggle.left(), "and ends before the toggle");
    }

    void startingASecondTaskStopsTheFirst()
    {
        list()->tourItem(0)->executeButton()->click();
        QCOMPARE(Running(), QStringLiteral("Gate"));
        QVERIFY(Runner()->HasProject());
        list()->tourItem(1)->executeButton()->click();
        QCOMPARE(toggles(), (QList<bool>{false, true, false}));
        QCOMPARE(Running(), QStringLiteral("Yard"));
        QVERIFY(Runner()->HasProject());
        QVERIFY(Runner()->isRunning());

        list()->tourItem(1)->executeButton()->click(); // off
        QCOMPARE(toggles(), (QList<bool>{false, false, false}));
        QVERIFY(!Runner()->HasProject());
        QVERIFY(!Runner()->isRunning());
        QCOMPARE(CAppContext::GetInstance()->m_tourRunning.load(), 0);
        QVERIFY(CAppContext::GetInstance()->m_tourName.Get().isEmpty());
    }

    // Coming back to the page rebuilds the list; the running task is found by its name, so two
    // tasks of the same name both show as running.
    void rebuildChecksTheRunningTaskByName()
    {
        AddTasks({QStringLiteral("Gate"), QStringLiteral("Yard"), QStringLiteral("Gate")});
        m_page->hide();
        m_page->show();
        list()->tourItem(2)->executeButton()->click();
        m_page->hide();
        m_page->show();
        QCOMPARE(toggles(), (QList<bool>{true, false, true}));
        QCOMPARE(Running(), QStringLiteral("Gate"));
    }

    // A name longer than the task's record holds ends in an ellipsis after its last whole letter; the
    // running task is still known by what its record holds, over a rebuild too.
    void cutNameEndsInAnEllipsisAndTheRunningTaskIsStillFound()
    {
        const QString ellipsis(QChar(0x2026));
        // 63 bytes: what the record holds.
        const QString part =
            QStringLiteral("Night tour of the loading bays, the north gate and the car park");
        // The record's 63 bytes end among the e's marks.
        const QString marks = QStringLiteral("Hall e") + QString(29, QChar(0x0301));
        AddTasks({part + QStringLiteral(" east"), QStringLiteral("Yard"), marks});
        m_page->hide();
        m_page->show();
        QCOMPARE(list()->tourItem(0)->text(), part + ellipsis);
        QCOMPARE(list()->tourItem(2)->text(), QStringLiteral("Hall ") + ellipsis);
        list()->tourItem(0)->executeButton()->click();
        QCOMPARE(Running(), part);
        m_page->hide();
        m_page->show();
        QCOMPARE(toggles(), (QList<bool>{true, false, false}));
    }

    void stoppingWhenNothingRunsClearsTheContext()
    {
        CAppContext::GetInstance()->m_tourRunning = 1;
        CAppContext::GetInstance()->m_tourName = QStringLiteral("Stale");
        list()->slot_changeTourPlan(0, false);
        QCOMPARE(CAppContext::GetInstance()->m_tourRunning.load(), 0);
        QVERIFY(CAppContext::GetInstance()->m_tourName.Get().isEmpty());
        list()->slot_changeTourPlan(9, true); // no such task: nothing starts
        QVERIFY(!Runner()->HasProject());
        QVERIFY(Running().isEmpty());
    }

    // Without any tour the page says where tours come from; with tours the note goes.
    void emptyListSaysWhereToursComeFrom()
    {
        auto* note = m_page->findChild<QLabel*>(QStringLiteral("m_lbNoTour"));
        QVERIFY(note);
        QVERIFY(!note->isVisible());
        AddTasks({});
        m_page->hide();
        m_page->show();
        QCOMPARE(list()->count(), 0);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), Tr(QStringLiteral("Monitor.NoTour")));
    }

    void withoutTheMonitoringPlanRightTheListStaysEmpty()
    {
        m_page.reset();
        QVERIFY(LoadOtherUser(m_dir, QStringLiteral("viewer"), 0xFE));
        AddTasks({QStringLiteral("Gate")});
        m_page = std::make_unique<CPlanTaskContralWidget>();
        m_page->show();
        QCOMPARE(list()->count(), 0);
        m_page.reset();
        QVERIFY(LoadAdmin());
    }
};

QTEST_MAIN(tst_TourPlanList)
#include "tst_TourPlanList.moc"
