// The step slider's reports and the PTZ pad's geometry.

#include "CMySlider.h"
#include "CPTZButtons.h"
#include "CPushButton.h"
#include "KitTest.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace KitTest;

// Drives CMySlider and CPTZButtons as a user would and checks what they report and where their
// parts lie. The slider tests watch valueChanged while its buttons and inner QSlider are worked,
// and one rewrites the skin's configuration before building a slider. The pad tests set the sizes
// in the shared CAppContext first and build the pad after, then look up which button lies under a
// point or press one. The context outlives each test, so each pad test sets the three values it
// depends on.
class tst_SliderAndPad : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_skin;

    // Finds a step button by object name, so those names are part of what the tests rely on. An
    // unknown name gives null, which the callers do not test for.
    static QToolButton* button(CMySlider& s, const char* name) { return s.findChild<QToolButton*>(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_skin.isValid());
        // One skin folder serves the whole run; the test of button sizes later writes its
        // configuration into it.
        useSkin(m_skin.path());
    }

    void setValueIsSilent()
    {
        CMySlider s;
        s.setRange(0, 100);
        // Watching starts before setValue, so a report made by the call itself would be counted.
        QSignalSpy spy(&s, &CMySlider::valueChanged);
        s.setValue(50);
        QCOMPARE(s.value(), 50);
        QCOMPARE(spy.count(), 0);
    }

    void stepButtonsStayInRange_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("expected");
        QTest::newRow("plus in the middle") << 40 << true << 41;
        QTest::newRow("minus in the middle") << 40 << false << 39;
        // At an end the value stays put, yet the click is still reported: 100 gives one signal
        // carrying 100.
        QTest::newRow("plus at the maximum") << 100 << true << 100;
        QTest::newRow("minus at the minimum") << 0 << false << 0;
        QTest::newRow("plus just below the maximum") << 99 << true << 100;
    }

    void stepButtonsStayInRange()
    {
        QFETCH(int, start);
        QFETCH(bool, plus);
        QFETCH(int, expected);
        CMySlider s;
        s.setRange(0, 100);
        // Set before the spy exists, so that only the click can account for the one signal counted
        // below.
        s.setValue(start);
        QSignalSpy spy(&s, &CMySlider::valueChanged);
        button(s, plus ? "m_btnPlus" : "m_btnSub")->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), expected);
        QCOMPARE(s.value(), expected);
    }

    void onlyPageStepsAndDragsAreReported()
    {
        CMySlider s;
        s.setRange(0, 100);
        s.resize(300, 21);
        s.show();
        auto* slider = s.findChild<QSlider*>("m_hSlider");
        QVERIFY(slider);
        QCOMPARE(slider->focusPolicy(), Qt::NoFocus);
        // Without tracking, QSlider keeps its value during a drag and emits only sliderMoved until
        // release. The drag at the end of this test relies on that.
        QVERIFY(!slider->hasTracking());
        slider->setPageStep(10);
        QSignalSpy spy(&s, &CMySlider::valueChanged);

        // Both actions change the inner slider's value, to 1 and then to 100, and neither may
        // reach the owner.
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(spy.count(), 0);

        // Brings the slider back from its maximum, where a page step would have nowhere to go. The
        // step of 10 then gives the reported 30.
        slider->setValue(20);
        slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 30);

        const QPointF at(slider->width() / 2, slider->height() / 2);
        // An angle of 120 is one notch of an ordinary wheel.
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        // Shows that the wheel really moved the slider; otherwise the unchanged count below would
        // prove nothing.
        QVERIFY(slider->value() != 30);
        QCOMPARE(spy.count(), 1);

        // A position set while the slider is down counts as a drag. The report of 70 comes while
        // it is still held, not on release.
        slider->setSliderDown(true);
        slider->setSliderPosition(70);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toInt(), 70);
    }

    void stepButtonSizeComesFromTheSkin_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("no size") << QByteArray("Normal=a.png\n") << QSize(16, 16);
        QTest::newRow("size given") << QByteArray("Normal=a.png\nsize=20:18\n") << QSize(20, 18);
        // A size needs both numbers, as in 20:18 for width and height; a lone 20 is dropped as a
        // whole and the default of 16 by 16 stands.
        QTest::newRow("half a size") << QByteArray("Normal=a.png\nsize=20\n") << QSize(16, 16);
    }

    void stepButtonSizeComesFromTheSkin()
    {
        QFETCH(QByteArray, section);
        QFETCH(QSize, expected);
        // Written before the slider is built, because its buttons must have their size as soon as
        // it exists. Both sections get the same body.
        QVERIFY(writeFile(m_skin.path(), "buttons/PicSetting.Conf",
                          "[MYSLIDER_operation_ADD]\n" + section + "[MYSLIDER_operation_DEL]\n" + section));
        CMySlider s;
        // One button is read by its minimum and the other by its maximum, so setting only one of
        // the two limits on both buttons would fail.
        QCOMPARE(button(s, "m_btnPlus")->minimumSize(), expected);
        QCOMPARE(button(s, "m_btnSub")->maximumSize(), expected);
        s.setButtonsVisible(false);
        QVERIFY(button(s, "m_btnPlus")->isHidden());
        QVERIFY(button(s, "m_btnSub")->isHidden());
    }

    void circlePointsMatchThePad_data()
    {
        QTest::addColumn<int>("radius");
        QTest::addColumn<QList<QPoint>>("points");
        // Four groups of four. Each begins with a point on an axis, followed by three at 22.5, 45
        // and 67.5 degrees from the vertical, rounded to whole pixels: for radius 62, 62 + 62 x
        // sin 22.5 = 85.7 gives 86, and 62 - 62 x cos 22.5 = 4.7 gives 5. The list is therefore no
        // walk round the circle: after (124,62) it jumps to (86,119) and climbs back. The order is
        // compared too.
        QTest::newRow("outer") << 62 << QList<QPoint>{{62, 0},   {86, 5},   {106, 18},  {119, 38},
                                                      {124, 62}, {86, 119}, {106, 106}, {119, 86},
                                                      {62, 124}, {38, 119}, {18, 106},  {5, 86},
                                                      {0, 62},   {38, 5},   {18, 18},   {5, 38}};
        QTest::newRow("inner") << 25
                               << QList<QPoint>{{62, 37}, {72, 39}, {80, 44}, {85, 52}, {87, 62}, {72, 85},
                                                {80, 80}, {85, 72}, {62, 87}, {52, 85}, {44, 80}, {39, 72},
                                                {37, 62}, {52, 39}, {44, 44}, {39, 52}};
    }

    void circlePointsMatchThePad()
    {
        QFETCH(int, radius);
        QFETCH(QList<QPoint>, points);
        // The second argument is the centre, used for both x and y, so the two rings share the
        // point (62,62).
        QCOMPARE(CPTZButtons::circlePoints(radius, 62).toList(), points);
    }

    void pressLandsOnTheRightSector_data()
    {
        QTest::addColumn<int>("outer");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("expected");
        QTest::newRow("up") << 62 << QPoint(62, 10) << "up";
        QTest::newRow("right") << 62 << QPoint(110, 62) << "right";
        QTest::newRow("down") << 62 << QPoint(62, 115) << "down";
        QTest::newRow("left") << 62 << QPoint(10, 62) << "left";
        QTest::newRow("up-right") << 62 << QPoint(100, 25) << "upRight";
        QTest::newRow("down-left") << 62 << QPoint(25, 100) << "downLeft";
        QTest::newRow("centre") << 62 << QPoint(62, 62) << "center";
        // The point is 60 left of and 60 above the centre, about 85 away, which is beyond the
        // radius of 62.
        QTest::newRow("outside the disc") << 62 << QPoint(2, 2) << "";
        // A disc of radius 50 is 100 across at most, so a pad of 127 keeps a strip that belongs to
        // no button.
        QTest::newRow("strip left by a small radius") << 50 << QPoint(120, 120) << "";
    }

    void pressLandsOnTheRightSector()
    {
        QFETCH(int, outer);
        QFETCH(QPoint, at);
        QFETCH(QString, expected);
        CAppContext* ctx = CAppContext::GetInstance();
        // The pad's size is checked straight after it is built, so these values have to be in
        // place first.
        ctx->m_ptzPadSize = QSize(127, 127);
        ctx->m_ptzOuterRadius = outer;
        ctx->m_ptzInnerRadius = 25;
        CPTZButtons pad;
        QCOMPARE(pad.size(), QSize(127, 127));
        // All nine buttons are listed, though the rows expect only seven of them, so a point that
        // lands on a wrong one is reported by name.
        const QMap<QWidget*, QString> names{{pad.m_btnUp, "up"},        {pad.m_btnUpRight, "upRight"},
                                            {pad.m_btnRight, "right"},  {pad.m_btnDownRight, "downRight"},
                                            {pad.m_btnDown, "down"},    {pad.m_btnDownLeft, "downLeft"},
                                            {pad.m_btnLeft, "left"},    {pad.m_btnUpLeft, "upLeft"},
                                            {pad.m_btnCenter, "center"}};
        // childAt respects the mask of each child, so buttons may overlap as rectangles. Where no
        // button lies it returns null, which is not in the map and gives the empty text the last
        // two rows expect.
        QCOMPARE(names.value(pad.childAt(at)), expected);
    }

    void sectorAndCentreBehaviour()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_ptzPadSize = QSize(127, 127);
        // The row with the small radius ran before this and left 50 in the shared context.
        ctx->m_ptzOuterRadius = 62;
        ctx->m_ptzInnerRadius = 25;
        CPTZButtons pad;
        pad.m_btnUp->setState(21);
        QSignalSpy up(pad.m_btnUp, &CPushButton::sig_btnClick);
        press(pad.m_btnUp, QPoint(62, 10));
        QVERIFY(pad.m_btnUp->isDown());
        // Only the pressed sector goes down; the other main directions and the centre stay up.
        for (CPushButton* other : {pad.m_btnRight, pad.m_btnDown, pad.m_btnLeft, pad.m_btnCenter})
            QVERIFY(!other->isDown());
        release(pad.m_btnUp, QPoint(62, 10));
        // One press and release together give two signals, not the single one of a plain click.
        QCOMPARE(up.count(), 2);

        QVERIFY(pad.m_btnCenter->isCheckable());
        QVERIFY(pad.m_btnCenter->toggleMode());
        // The centre keeps its state between clicks: the first press and release checks it, the
        // second unchecks it.
        press(pad.m_btnCenter, QPoint(62, 62));
        release(pad.m_btnCenter, QPoint(62, 62));
        QVERIFY(pad.m_btnCenter->isChecked());
        press(pad.m_btnCenter, QPoint(62, 62));
        release(pad.m_btnCenter, QPoint(62, 62));
        QVERIFY(!pad.m_btnCenter->isChecked());
    }
};

// Supplies main() with the application object that widgets cannot be built without.
QTEST_MAIN(tst_SliderAndPad)
#include "tst_SliderAndPad.moc"
