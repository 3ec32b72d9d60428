// The client left alone, in one process under a real X display with the demo's devices online and
// every page registered. A second of its clock lays nothing out, paints only the CPU figure and
// wakes only the window's own tick and the figure's sample: no timer of a page that has nothing to
// do (the alarm pop-up with no pane open, the download queue with no task waiting, the playback
// window's position report while that window is hidden). A notice that scrolls paints only its
// line, once per step of its text, and wakes the thread once per step.
#include "E2eClient.h"

#include "app/AllPages.h"
#include "app/CAppContext.h"
#include "platform/cpurate/GetCPURate.h"
#include "tests/common/EventCounter.h"
#include "ui/alarms/CAlarmNoticeBar.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CRollingSubtitles.h"

#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace
{
constexpr int kFrontRecorder = 10; // the demo's "Front Recorder", 4 channels

QString Name(const QObject* o)
{
    return QStringLiteral("%1#%2").arg(QString::fromLatin1(o->metaObject()->className()), o->objectName());
}

// What reaches the objects of the program while it watches: requests to lay a widget of the
// window out, paints of its widgets (each with the area painted, in the window's coordinates),
// and timer events by the object that set the timer (a timer object's owner).
class Watcher : public QObject
{
public:
    explicit Watcher(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~Watcher() override { qApp->removeEventFilter(this); }

    QStringList layouts;
    QList<std::pair<QString, QRect>> paints;
    QStringList timers;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool ours = widget && widget->window() == m_window;
        switch (event->type())
        {
        case QEvent::LayoutRequest:
            if (ours)
                layouts << Name(widget);
            break;
        case QEvent::Paint:
            if (ours)
            {
                const QRect area = static_cast<QPaintEvent*>(event)->rect();
                paints.append({Name(widget), QRect(widget->mapTo(m_window, area.topLeft()), area.size())});
            }
            break;
        case QEvent::Timer:
            timers << Name(qobject_cast<QTimer*>(watched) && watched->parent() ? watched->parent() : watched);
            break;
        default:
            break;
        }
        return false;
    }

    // The paints that reach beyond the areas, as "widget x,y wxh".
    QStringList PaintsBeyond(const QList<QRect>& areas) const
    {
        QStringList beyond;
        for (const auto& [name, rect] : paints)
        {
            if (std::none_of(areas.begin(), areas.end(),
                             [&rect = rect](const QRect& a) { return a.contains(rect); }))
            {
                beyond << QStringLiteral("%1 %2,%3 %4x%5")
                              .arg(name)
                              .arg(rect.x())
                              .arg(rect.y())
                              .arg(rect.width())
                              .arg(rect.height());
            }
        }
        return beyond;
    }

private:
    QWidget* m_window;
};

} // namespace

class tst_RestEndToEnd : public QObject
{
    Q_OBJECT

    E2eClient m_client;

    CAlarmNoticeBar* Bar() const { return m_client.Main()->findChild<CAlarmNoticeBar*>(); }

private slots:
    void initTestCase()
    {
        E2eClient::Options options;
        options.beforeWindow = [] { RegisterAllPages(); };
        options.afterWindow = [](CMainWidget*)
        { UiSeams::SetAskHook([](const UiSeams::Question&) { return 0; }); };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        QTRY_VERIFY_WITH_TIMEOUT(m_client.Online(kFrontRecorder, 4), E2eClient::kBoundMs);
        QVERIFY(Bar());
        QVERIFY(m_client.Main()->findChild<GetCPURate*>());
    }

    void cleanupTestCase()
    {
        UiSeams::ResetHooks();
        m_client.Stop();
    }

    // The notices of the login scroll: the frames paint the line and nothing else of the window,
    // lay nothing out, and each is a wake of the line's own frame timer. What the devices' coming
    // online left to do (a status text, a tree's delayed layout) happens once and may fall into a
    // stretch of the line: the line is watched over a few stretches until one shows the line alone,
    // which a layout or paint that comes with every step never gives.
    void aScrollingNoticePaintsOnlyItsLine()
    {
        CAlarmNoticeBar* bar = Bar();
        CRollingSubtitles* line = bar->rolling();
        bar->slot_nextItem(); // as the pass timer asks
        QVERIFY2(line->isMoving(), qPrintable(line->label()->text()));
        const QRect lineArea(line->mapTo(m_client.Main(), QPoint(0, 0)), line->size());
        const QRect figureArea = m_client.Main()->findChild<GetCPURate*>()->geometry();
        constexpr int kDistancePx = 60;
        constexpr int kStretches = 4;
        QStringList found;
        for (int stretch = 0; stretch < kStretches; ++stretch)
        {
            if (!line->isMoving())
                bar->slot_nextItem();
            QVERIFY2(line->isMoving(), qPrintable(line->label()->text()));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents(); // what the next text asked for
            const int start = line->offset();
            Watcher watcher(m_client.Main());
            QTRY_VERIFY_WITH_TIMEOUT(!line->isMoving() || line->offset() <= start - kDistancePx,
                                     E2eClient::kBoundMs);
            if (line->offset() > start - kDistancePx)
                continue; // the text ran out on its way: the next one is watched
            const int steps = (start - line->offset()) / CRollingSubtitles::kStepPx;
            found = watcher.layouts;
            // The CPU figure may show its next figure meanwhile, on its own area.
            found += watcher.PaintsBeyond({lineArea, figureArea});
            const qsizetype frames = watcher.timers.count(Name(line));
            if (frames > steps + 1)
                found << QStringLiteral("%1 frames for %2 steps").arg(frames).arg(steps);
            const qsizetype painted = std::count_if(watcher.paints.begin(), watcher.paints.end(),
                                                    [&](const auto& paint) { return paint.first == Name(line); });
            if (painted > steps + 1)
                found << QStringLiteral("%1 paints for %2 steps").arg(painted).arg(steps);
            if (found.isEmpty() && steps > 0)
                return;
        }
        QVERIFY2(!found.isEmpty(), "the line never moved its distance in one text");
        QFAIL(qPrintable(found.join(QStringLiteral("; "))));
    }

    // Nothing to show in the notice bar: a second of the clock lays nothing out, paints only the
    // CPU figure's area and wakes only the window's tick and the figure's sample. What the
    // devices' coming online left to do (a scene's index, a tree's delayed layout) happens once and
    // may fall into a second: the seconds are watched until one shows the clock alone, which a
    // layout or timer that comes every second never gives.
    void aSecondAtRestTouchesOnlyTheFigure()
    {
        CAlarmNoticeBar* bar = Bar();
        CRollingSubtitles* line = bar->rolling();
        // The operator has read every notice (as the alarm information window marks them): the
        // line shows its last one once more, then rests.
        for (int i = 0; i < bar->ring().Count(); ++i)
            CAppContext::GetInstance()->MarkAlarmNoticeRead(bar->ring().Item(i).noticeId);
        for (int pass = 0; pass <= NoticeRing::kMaxItems + 1 && !line->label()->text().trimmed().isEmpty();
             ++pass)
            bar->slot_nextItem();
        QVERIFY2(!line->isMoving(), qPrintable(line->label()->text()));

        CMainWidget* main = m_client.Main();
        GetCPURate* figure = main->findChild<GetCPURate*>();
        EventCounter window(QEvent::Timer, main);
        QStringList found;
        constexpr int kSeconds = 10;
        for (int second = 0; second < kSeconds; ++second)
        {
            const QString marker = QStringLiteral("CPU ?");
            figure->setText(marker);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents(); // the marker painted, and whatever it asked for
            window.count = 0;
            Watcher watcher(main);
            // Two ticks of the window: a whole second lies between, whatever phase a timer has.
            QTRY_VERIFY_WITH_TIMEOUT(figure->text() != marker && window.count >= 2, E2eClient::kBoundMs);
            found = watcher.layouts;
            found += watcher.PaintsBeyond({figure->geometry()});
            for (const QString& owner : std::as_const(watcher.timers))
            {
                if (owner != Name(main) && owner != Name(figure) && owner != Name(line))
                    found << QStringLiteral("timer of ") + owner;
            }
            if (found.isEmpty())
                return;
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(tst_RestEndToEnd)
#include "tst_RestEndToEnd.moc"
