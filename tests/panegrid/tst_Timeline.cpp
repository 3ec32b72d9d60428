// The playback timeline: picking a time with either ruler's thumb or a double click, moving the
// thumbs from the host, and the per-second colours of the bars.
#include "CPlaybackSliderWidget.h"
#include "CShapeWidget.h"
#include "CTimerLine.h"
#include "CTimerSlider.h"
#include "TesselTestSkin.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace
{
constexpr int kLeft = 16; // where each ruler's scale starts

struct Time
{
    short h, m, s;
    bool operator==(const Time& o) const { return h == o.h && m == o.m && s == o.s; }
};

char* toString(const Time& t)
{
    return qstrdup(QStringLiteral("%1:%2:%3").arg(t.h).arg(t.m).arg(t.s).toLatin1().constData());
}

Time Selected(const CPlaybackSliderWidget& w)
{
    short t[6];
    w.GetSelectedTime(t[0], t[1], t[2], t[3], t[4], t[5]);
    return {t[0], t[1], t[2]};
}

// A laid-out timeline: the first paint places the bars and the thumbs.
std::unique_ptr<CPlaybackSliderWidget> MakeTimeline(int width = 827)
{
    auto w = std::make_unique<CPlaybackSliderWidget>();
    w->resize(width, 85);
    w->show();
    w->grab();
    return w;
}

int RulerEnd(const CTimerSlider* ruler, int intervals)
{
    return kLeft + intervals * ((ruler->width() - 32) / intervals);
}

int ThumbCentre(const CTimerSlider* ruler)
{
    return ruler->Thumb()->x() + ruler->Thumb()->width() / 2;
}

// Points the skin at a folder whose thumb picture is `width` pixels wide (none at all for 0), and
// back at the test skin when it goes out of scope, so a failing check cannot leak it.
class ThumbSkin
{
public:
    explicit ThumbSkin(int width)
    {
        if (width < 0)
            return; // the test skin's own thumb
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Resources/buttons")));
        if (width > 0)
        {
            QImage picture(width, 14, QImage::Format_ARGB32);
            picture.fill(qRgb(40, 120, 200));
            QVERIFY(picture.save(m_dir.filePath(QStringLiteral("Resources/buttons/PlaybackThumb.png"))));
        }
        CSkinReader::SetApplicationDir(m_dir.filePath(QStringLiteral("bin")));
        CSkinReader::ReleaseInstance();
        m_ok = true;
    }
    ~ThumbSkin() { TesselTestSkin::Use(); }
    ThumbSkin(const ThumbSkin&) = delete;
    ThumbSkin& operator=(const ThumbSkin&) = delete;
    bool Ready(int width) const { return width < 0 || m_ok; }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

void Drag(CShapeWidget* thumb, int dx)
{
    const QPoint at(thumb->width() / 2, thumb->height() / 2);
    const QPoint global = thumb->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &press);
    if (dx != 0)
    {
        QMouseEvent move(QEvent::MouseMove, at + QPoint(dx, 0), global + QPoint(dx, 0), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(thumb, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, global + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &release);
}

} // namespace

class TestTimeline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesselTestSkin::Use(); }

    void startsGreyAtMidnight();
    void dragToRulerEnd_data();
    void dragToRulerEnd();
    void dragEmitsOnlyOnRelease();
    void pressWithoutMotionPicksThumbTime();
    void doubleClickPutsThumbUnderPointer();
    void hostMovesThumbs();
    void hostCannotMoveHeldThumb();
    void timeSetBeforeFirstLayoutShows_data();
    void timeSetBeforeFirstLayoutShows();
    void endOfDay();
    void dayThumbSwapsHourColours();
    void widerRulerKeepsThumbFraction();
    void rulerWithoutWidthGivesZero_data();
    void rulerWithoutWidthGivesZero();
    void barPaintsRunsOfColour();
};

void TestTimeline::startsGreyAtMidnight()
{
    auto w = MakeTimeline();
    QCOMPARE(Selected(*w), (Time{0, 0, 0}));
    QCOMPARE(w->Colours().size(), 86400);
    QCOMPARE(w->DayRuler()->Line()->Cells().at(86399), 0x80808080u);
    QCOMPARE(ThumbCentre(w->DayRuler()), kLeft);
    QCOMPARE(ThumbCentre(w->HourRuler()), kLeft);
    short end[3];
    short start[3];
    w->GetSelectedTime(start[0], start[1], start[2], end[0], end[1], end[2]);
    QCOMPARE((Time{end[0], end[1], end[2]}), (Time{23, 59, 59}));
}

void TestTimeline::dragToRulerEnd_data()
{
    QTest::addColumn<bool>("day");
    QTest::addColumn<Time>("expected");
    // The day ruler's end is 86400, taken as the day's last second; the hour ruler ends at 3599.
    QTest::newRow("day ruler") << true << Time{23, 59, 59};
    QTest::newRow("hour ruler") << false << Time{0, 59, 59};
}

void TestTimeline::dragToRulerEnd()
{
    QFETCH(bool, day);
    QFETCH(Time, expected);
    auto w = MakeTimeline();
    CTimerSlider* ruler = day ? w->DayRuler() : w->HourRuler();
    QSignalSpy released(w.get(), &CPlaybackSliderWidget::sig_SliderMoved);
    Drag(ruler->Thumb(), 5000); // far past the end: the thumb stops there
    QCOMPARE(ThumbCentre(ruler), RulerEnd(ruler, day ? 24 : 60));
    QCOMPARE(Selected(*w), expected);
    QCOMPARE(released.count(), 1);
}

void TestTimeline::dragEmitsOnlyOnRelease()
{
    auto w = MakeTimeline();
    CShapeWidget* thumb = w->DayRuler()->Thumb();
    QSignalSpy released(w.get(), &CPlaybackSliderWidget::sig_SliderMoved);
    const QPoint at(thumb->width() / 2, thumb->height() / 2);
    const QPoint global = thumb->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &press);
    const int half = (RulerEnd(w->DayRuler(), 24) - kLeft) / 2;
    QMouseEvent move(QEvent::MouseMove, at + QPoint(half, 0), global + QPoint(half, 0), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &move);
    // Time and hour ruler follow the drag at once, without any outward signal.
    QCOMPARE(Selected(*w).h, short(12));
    QCOMPARE(released.count(), 0);
    QVERIFY(w->DayRuler()->IsThumbPressed());
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &release);
    QCOMPARE(released.count(), 1);
    QVERIFY(!w->DayRuler()->IsThumbPressed());
}

void TestTimeline::pressWithoutMotionPicksThumbTime()
{
    auto w = MakeTimeline();
    short h = 6, m = 0, s = 0;
    w->SetTimerSliderPose(h, m, s);
    QSignalSpy released(w.get(), &CPlaybackSliderWidget::sig_SliderMoved);
    Drag(w->DayRuler()->Thumb(), 0);
    QCOMPARE(released.count(), 1);
    // Rounded to the pixel: within one pixel's worth of seconds of 6:00:00.
    const int span = RulerEnd(w->DayRuler(), 24) - kLeft;
    const Time t = Selected(*w);
    const int seconds = t.h * 3600 + t.m * 60 + t.s;
    QVERIFY2(qAbs(seconds - 6 * 3600) <= 86400 / span + 1, qPrintable(QString::number(seconds)));
}

void TestTimeline::doubleClickPutsThumbUnderPointer()
{
    auto w = MakeTimeline();
    CTimerSlider* day = w->DayRuler();
    QSignalSpy order(w.get(), &CPlaybackSliderWidget::sig_SliderDbClicked);
    QList<QByteArray> sequence;
    connect(day, &CTimerSlider::sig_SliderMoved, this, [&]() { sequence << "moved"; });
    connect(day, &CTimerSlider::sig_MouseDbCLick, this, [&]() { sequence << "double"; });
    const int span = RulerEnd(day, 24) - kLeft;
    const int x = span * 3 / 4; // bar coordinates: 18:00
    QTest::mouseDClick(day->Line(), Qt::LeftButton, {}, QPoint(x, 3));
    QCOMPARE(sequence, (QList<QByteArray>{"moved", "double"}));
    QCOMPARE(order.count(), 1);
    QCOMPARE(ThumbCentre(day), kLeft + x);
    QCOMPARE(Selected(*w), (Time{18, 0, 0}));
}

void TestTimeline::hostMovesThumbs()
{
    auto w = MakeTimeline();
    QSignalSpy released(w.get(), &CPlaybackSliderWidget::sig_SliderMoved);
    short h = 12, m = 30, s = 0;
    w->SetTimerSliderPose(h, m, s);
    QCOMPARE(Selected(*w), (Time{12, 30, 0}));
    const int daySpan = RulerEnd(w->DayRuler(), 24) - kLeft;
    const int hourSpan = RulerEnd(w->HourRuler(), 60) - kLeft;
    QVERIFY(qAbs(ThumbCentre(w->DayRuler()) - (kLeft + daySpan * 45000 / 86400)) <= 1);
    QVERIFY(qAbs(ThumbCentre(w->HourRuler()) - (kLeft + hourSpan / 2)) <= 1);
    QCOMPARE(released.count(), 0); // the host's own moves are not reported back
    short big[3] = {24, 0, 1};     // past the end of the day: nothing
    w->SetTimerSliderPose(big[0], big[1], big[2]);
    QCOMPARE(Selected(*w), (Time{12, 30, 0}));
    short negative[3] = {-1, 0, 0}; // before midnight: nothing either
    w->SetTimerSliderPose(negative[0], negative[1], negative[2]);
    QCOMPARE(Selected(*w), (Time{12, 30, 0}));
}

void TestTimeline::hostCannotMoveHeldThumb()
{
    auto w = MakeTimeline();
    CShapeWidget* thumb = w->HourRuler()->Thumb();
    const QPoint at(thumb->width() / 2, thumb->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, thumb->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &press);
    short h = 8, m = 0, s = 0;
    w->SetTimerSliderPose(h, m, s);
    QCOMPARE(Selected(*w), (Time{0, 0, 0}));
    QMouseEvent release(QEvent::MouseButtonRelease, at, thumb->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &release);
}

void TestTimeline::timeSetBeforeFirstLayoutShows_data()
{
    // The thumb picture comes from the skin; where the thumb sits must not depend on it. 32 pixels
    // puts the thumb's leftmost position at 0, the same as a ruler that was never laid out.
    QTest::addColumn<int>("thumbWidth");
    QTest::newRow("test skin") << -1;
    QTest::newRow("no thumb picture") << 0;
    QTest::newRow("thumb as wide as both margins") << 32;
}

void TestTimeline::timeSetBeforeFirstLayoutShows()
{
    QFETCH(int, thumbWidth);
    const ThumbSkin skin(thumbWidth);
    QVERIFY(skin.Ready(thumbWidth));
    CPlaybackSliderWidget w;
    if (thumbWidth >= 0)
        QCOMPARE(w.DayRuler()->Thumb()->width(), thumbWidth);
    short h = 18, m = 15, s = 0;
    w.SetTimerSliderPose(h, m, s);
    w.resize(827, 85);
    w.show();
    w.grab();
    // Both thumbs where 18:15 belongs, not back at midnight or at the hour's start.
    const int daySpan = RulerEnd(w.DayRuler(), 24) - kLeft;
    const int hourSpan = RulerEnd(w.HourRuler(), 60) - kLeft;
    QVERIFY2(qAbs(ThumbCentre(w.DayRuler()) - (kLeft + daySpan * 65700 / 86400)) <= 1,
             qPrintable(QString::number(ThumbCentre(w.DayRuler()))));
    QVERIFY2(qAbs(ThumbCentre(w.HourRuler()) - (kLeft + hourSpan / 4)) <= 1,
             qPrintable(QString::number(ThumbCentre(w.HourRuler()))));
    QCOMPARE(Selected(w), (Time{18, 15, 0}));
}

void TestTimeline::endOfDay()
{
    auto w = MakeTimeline();
    short h = 24, m = 0, s = 0;
    w->SetTimerSliderPose(h, m, s);
    QCOMPARE(Selected(*w), (Time{23, 0, 0}));
    const int daySpan = RulerEnd(w->DayRuler(), 24) - kLeft;
    QVERIFY(qAbs(ThumbCentre(w->DayRuler()) - (kLeft + daySpan * 23 / 24)) <= 1);
    // The hour thumb sits at its ruler's end (3599 of 3600 seconds).
    QVERIFY(qAbs(ThumbCentre(w->HourRuler()) - RulerEnd(w->HourRuler(), 60)) <= 1);
}

void TestTimeline::dayThumbSwapsHourColours()
{
    auto w = MakeTimeline();
    std::vector<unsigned int> colours(86400, qRgb(128, 128, 128));
    for (int s = 5 * 3600; s < 6 * 3600; ++s)
        colours[size_t(s)] = qRgb(0, 200, 0);
    w->SetTimerPeriod(colours.data());
    QCOMPARE(w->HourRuler()->Line()->Cells().at(0), qRgb(128, 128, 128)); // still hour 0
    short h = 5, m = 10, s = 0;
    w->SetTimerSliderPose(h, m, s);
    QCOMPARE(w->HourRuler()->Line()->Cells().at(0), qRgb(0, 200, 0));
    QCOMPARE(w->HourRuler()->Line()->Cells().at(3599), qRgb(0, 200, 0));
    // Moving the hour thumb keeps the day ruler's hour.
    Drag(w->HourRuler()->Thumb(), 5000);
    QCOMPARE(Selected(*w), (Time{5, 59, 59}));
    QCOMPARE(w->HourRuler()->Line()->Cells().at(0), qRgb(0, 200, 0));
    // The timeline keeps its own copy.
    std::fill(colours.begin(), colours.end(), qRgb(1, 1, 1));
    QCOMPARE(w->DayRuler()->Line()->Cells().at(5 * 3600), qRgb(0, 200, 0));
}

void TestTimeline::widerRulerKeepsThumbFraction()
{
    auto w = MakeTimeline(600);
    short h = 12, m = 0, s = 0;
    w->SetTimerSliderPose(h, m, s);
    const double before =
        double(ThumbCentre(w->DayRuler()) - kLeft) / double(RulerEnd(w->DayRuler(), 24) - kLeft);
    w->resize(1200, 85);
    w->grab();
    const double after =
        double(ThumbCentre(w->DayRuler()) - kLeft) / double(RulerEnd(w->DayRuler(), 24) - kLeft);
    QVERIFY2(qAbs(before - after) < 0.01, qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
}

void TestTimeline::rulerWithoutWidthGivesZero_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("no width") << 0;
    QTest::newRow("narrower than the margins") << 20;
    QTest::newRow("exactly the margins") << 32;
}

void TestTimeline::rulerWithoutWidthGivesZero()
{
    QFETCH(int, width);
    CTimerSlider ruler;
    ruler.resize(width, 40);
    ruler.InitSlider(86400, CTimerSlider::DayRuler);
    QSignalSpy released(&ruler, &CTimerSlider::sig_SliderReleased);
    ruler.slot_BtnRelease(7, 0); // before any layout
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), 0);
    ruler.grab(); // laying out a ruler with no room must not fail either
    ruler.slot_MouseDbClice(3);
    QCOMPARE(ruler.Value(), 0);
}

void TestTimeline::barPaintsRunsOfColour()
{
    CTimerLine bar(nullptr, CTimerSlider::DayRuler);
    bar.SetCellCount(86400);
    bar.resize(864, 8); // 100 seconds per pixel
    std::vector<unsigned int> colours(86400, qRgb(220, 0, 0));
    for (int s = 43200; s < 86400; ++s)
        colours[size_t(s)] = qRgb(0, 0, 220);
    // Alpha is ignored: a transparent green second still counts as green.
    for (int s = 21600; s < 28800; ++s)
        colours[size_t(s)] = qRgba(0, 220, 0, 0);
    bar.SetColours(colours.data());
    const QImage image = bar.grab().toImage();
    QCOMPARE(image.pixelColor(100, 4), QColor(220, 0, 0));
    QCOMPARE(image.pixelColor(250, 4), QColor(0, 220, 0));
    QCOMPARE(image.pixelColor(350, 4), QColor(220, 0, 0));
    QCOMPARE(image.pixelColor(700, 4), QColor(0, 0, 220));
    // The run after a change starts where the previous one ended: blue reaches the bar's end.
    QCOMPARE(image.pixelColor(862, 4), QColor(0, 0, 220));
}

QTEST_MAIN(TestTimeline)
#include "tst_Timeline.moc"
