// A pane and its surface: PTZ sectors and commands from mouse gestures, wheel zoom, region
// selection, speed texts, messages, and how the surface wraps and paints the host's frames.
#include "CAlarmWidget.h"
#include "CMonitorWidget.h"
#include "CPlaybackWidget.h"
#include "CTessel.h"
#include "QMyLabel.h"
#include "QSubWidget.h"
#include "TesselTestSkin.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace
{
// Moves carry the buttons held since the last press, as the window system reports them.
Qt::MouseButtons g_held;

// The surface's label is 200 × 100 inside a 1-pixel margin: centre (100, 50), dead zone ±20 × ±10.
std::unique_ptr<QSubWidget> MakeSurface(int mode)
{
    // The id 7 comes back as the first argument of the region signals, so the region tests expect
    // it there.
    auto surface = std::make_unique<QSubWidget>(nullptr, 7);
    // The one-pixel margin takes 2 pixels from each dimension, so 202 × 102 leaves the 200 × 100
    // label on which all the test coordinates rest.
    surface->resize(202, 102);
    surface->show();
    // Mode 1 turns on PTZ control and 2 region selection; 0 and -1 turn both off.
    surface->SetFunctionParam(mode);
    // The pointer enters the surface first, which turns on mouse tracking.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(surface->Label()->mapToGlobal(QPoint(1, 1))));
    QCoreApplication::sendEvent(surface->Label(), &enter);
    // A test may end with the button still down, as dragFromRightIntoDeadZoneStopsOnce does.
    // Without this reset the moves of the next test would look like a drag.
    g_held = Qt::NoButton;
    return surface;
}

// Sends the event straight to the widget, in its own coordinates and synchronously, so its direct
// effects can be checked on the next line. Positions outside the widget are delivered too, as they
// are during a real drag that began inside it.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton)
{
    // The held set changes before the event is built because Qt reports the state after the
    // change: a press includes its own button in buttons(), a release no longer does.
    if (type == QEvent::MouseButtonPress)
        g_held |= button;
    else if (type == QEvent::MouseButtonRelease)
        g_held &= ~Qt::MouseButtons(button);
    const Qt::MouseButtons buttons = g_held;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The delta is in eighths of a degree, so 120 is one notch of a common wheel (15 degrees).
// Positive turns away from the user.
void SendWheel(QWidget* w, int delta)
{
    const QPointF pos(50, 50);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// Copies the recorded emissions into a plain list, so that one QCOMPARE checks their number, order
// and arguments together.
QList<QList<QVariant>> Calls(const QSignalSpy& spy)
{
    QList<QList<QVariant>> calls;
    for (const QList<QVariant>& c : spy)
        calls << c;
    return calls;
}

using Cmd = QList<QVariant>;
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the test
// of the same name. Each test builds its own widgets, so apart from g_held, which MakeSurface
// clears, nothing carries over between them.
class TestPaneWidgets : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so the skin is in place before any widget is built.
    void initTestCase() { TesselTestSkin::Use(); }

    void sectorOfPoint_data();
    void sectorOfPoint();
    void pressAndReleaseInDeadZone();
    void dragFromRightIntoDeadZoneStopsOnce();
    void dragAcrossSectorsSwitchesCommand();
    void leavingSurfaceStopsMovement();
    void wheelZoomIn();
    void wheelDirectionChangeWhileZooming();
    void wheelZoomOutStopsAtFirstTick();
    void regionSelection();
    void regionEndClampedToSurface();
    void mouseModes_data();
    void mouseModes();
    void speedTexts_data();
    void speedTexts();
    void messagesAndReset();
    void longCaptionIsElidedToTheTitleBar();
    void recordingPaneShowsItsMarkUntilStopOrReset();
    void bufferWrappedWithPackedRows_data();
    void bufferWrappedWithPackedRows();
    void setImageSharesFrame();
    void paintOrder();
};

// Sector codes: 0 dead zone, 1 up, 2 down, 3 left, 4 right, 5 left up, 6 left down, 7 right up, 8
// right down. Since y grows downwards, a point with y below 50 lies in the upper half.
void TestPaneWidgets::sectorOfPoint_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("sector");
    QTest::newRow("centre") << QPoint(100, 50) << 0;
    // The offset from the centre is exactly (20, 10): the border still belongs to the dead zone.
    QTest::newRow("dead zone corner") << QPoint(120, 60) << 0;
    // An offset of 21 in x is enough to leave the dead zone, even with no offset in y.
    QTest::newRow("just outside dead zone") << QPoint(121, 50) << 4;
    QTest::newRow("up") << QPoint(100, 10) << 1;
    QTest::newRow("down") << QPoint(100, 95) << 2;
    QTest::newRow("left") << QPoint(20, 50) << 3;
    QTest::newRow("right") << QPoint(180, 50) << 4;
    QTest::newRow("left up") << QPoint(60, 10) << 5;
    QTest::newRow("left down") << QPoint(60, 90) << 6;
    QTest::newRow("right up") << QPoint(140, 10) << 7;
    QTest::newRow("right down") << QPoint(140, 90) << 8;
    // Offset (40, 23), an angle of about 29.9 degrees, so both axes count.
    QTest::newRow("30 degrees below x axis: diagonal") << QPoint(140, 73) << 8;
    // Offset (60, 11), about 10.4 degrees. Although y is already past the dead zone's 10, the
    // angle is too flat for a diagonal and the sector is plain right.
    QTest::newRow("10 degrees below x axis: flat") << QPoint(160, 61) << 4;
    // Offset (5, 28), about 79.9 degrees: too steep for a diagonal, so the small shift to the
    // right is ignored.
    QTest::newRow("80 degrees below x axis: steep") << QPoint(105, 78) << 2;
    QTest::newRow("steep on the left going up") << QPoint(95, 5) << 1;
}

void TestPaneWidgets::sectorOfPoint()
{
    QFETCH(QPoint, pos);
    QFETCH(int, sector);
    auto surface = MakeSurface(1);
    // Guards the geometry: with another label size the rows would fail for reasons unrelated to
    // the sector rule.
    QCOMPARE(surface->Label()->size(), QSize(200, 100));
    QCOMPARE(surface->SectorOf(pos), sector);
    // Moving there without a button only changes the sector and its cursor.
    QSignalSpy ptz(surface.get(), &QSubWidget::sig_sendPtzCommand);
    SendMouse(surface->Label(), QEvent::MouseMove, pos);
    QCOMPARE(surface->CurrentSector(), sector);
    QCOMPARE(ptz.count(), 0);
}

// The signal carries the sector and a flag, 0 for start and 1 for stop. A click in the dead zone
// still sends the pair, with sector 0.
void TestPaneWidgets::pressAndReleaseInDeadZone()
{
    auto surface = MakeSurface(1);
    QSignalSpy ptz(surface.get(), &QSubWidget::sig_sendPtzCommand);
    QSignalSpy action(surface.get(), &QSubWidget::action);
    SendMouse(surface->Label(), QEvent::MouseButtonPress, QPoint(100, 50), Qt::LeftButton);
    SendMouse(surface->Label(), QEvent::MouseButtonRelease, QPoint(100, 50), Qt::LeftButton);
    QCOMPARE(Calls(ptz), (QList<Cmd>{{0, 0}, {0, 1}}));
    QCOMPARE(action.count(), 1);
}

void TestPaneWidgets::dragFromRightIntoDeadZoneStopsOnce()
{
    auto surface = MakeSurface(1);
    QSignalSpy ptz(surface.get(), &QSubWidget::sig_sendPtzCommand);
    QWidget* label = surface->Label();
    // The sector is set by a move before the press, so the press starts command 4.
    SendMouse(label, QEvent::MouseMove, QPoint(180, 50));
    SendMouse(label, QEvent::MouseButtonPress, QPoint(180, 50), Qt::LeftButton);
    // Offset (5, 2) is inside the dead zone, so the running command stops although the button
    // stays down. The next move stays in the zone and must not send a second stop.
    SendMouse(label, QEvent::MouseMove, QPoint(105, 52));
    SendMouse(label, QEvent::MouseMove, QPoint(100, 50));
    QCOMPARE(Calls(ptz), (QList<Cmd>{{4, 0}, {4, 1}}));
}

void TestPaneWidgets::dragAcrossSectorsSwitchesCommand()
{
    auto surface = MakeSurface(1);
    QSignalSpy ptz(surface.get(), &QSubWidget::sig_sendPtzCommand);
    QWidget* label = surface->Label();
    SendMouse(label, QEvent::MouseMove, QPoint(180, 50));
    SendMouse(label, QEvent::MouseButtonPress, QPoint(180, 50), Qt::LeftButton);
    SendMouse(label, QEvent::MouseMove, QPoint(185, 52)); // same sector: nothing
    // Offset (40, 40) is sector 8. The old command must be stopped before the new one starts, and
    // the release then stops 8, not 4.
    SendMouse(label, QEvent::MouseMove, QPoint(140, 90));
    SendMouse(label, QEvent::MouseButtonRelease, QPoint(140, 90), Qt::LeftButton);
    QCOMPARE(Calls(ptz), (QList<Cmd>{{4, 0}, {4, 1}, {8, 0}, {8, 1}}));
}

void TestPaneWidgets::leavingSurfaceStopsMovement()
{
    auto surface = MakeSurface(1);
    QSignalSpy ptz(surface.get(), &QSubWidget::sig_sendPtzCommand);
    QWidget* label = surface->Label();
    SendMouse(label, QEvent::MouseMove, QPoint(100, 10));
    SendMouse(label, QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton);
    // Five pixels above the top edge with the button held: leaving has to stop the movement, since
    // the camera would otherwise go on moving until the release.
    SendMouse(label, QEvent::MouseMove, QPoint(100, -5));
    QCOMPARE(Calls(ptz), (QList<Cmd>{{1, 0}, {1, 1}}));
    QCOMPARE(surface->CurrentSector(), 0);
    QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
    // Back inside: the pointing hand on entering, then the sector's picture on the next move.
    QEnterEvent enter(QPointF(100, 10), QPointF(100, 10), QPointF(label->mapToGlobal(QPoint(100, 10))));
    QCoreApplication::sendEvent(label, &enter);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    SendMouse(label, QEvent::MouseMove, QPoint(100, 10));
    QCOMPARE(label->cursor().shape(), Qt::BitmapCursor);
}

// Zooming in is command 9, zooming out 10. A wheel has no release event, so the stop comes by
// itself some time after the last notch; the test waits for it in the event loop.
void TestPaneWidgets::wheelZoomIn()
{
    auto surface = MakeSurface(1);
    QSignalSpy ptz(surface.get(), &QSubWidget::sig_sendPtzCommand);
    SendWheel(surface->Label(), 120);
    SendWheel(surface->Label(), 120); // same direction while zooming: only the time is renewed
    QCOMPARE(Calls(ptz), (QList<Cmd>{{9, 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(ptz.count(), 2, 5000);
    QCOMPARE(ptz.at(1), (Cmd{9, 1}));
    // Without PTZ mode the wheel does nothing.
    surface->SetFunctionParam(0);
    SendWheel(surface->Label(), 120);
    QCOMPARE(ptz.count(), 2);
}

// Reversing the wheel ends the running zoom at once and starts the opposite one. Only one stop is
// then left to come, for command 10, which makes four signals in all.
void TestPaneWidgets::wheelDirectionChangeWhileZooming()
{
    auto surface = MakeSurface(1);
    QSignalSpy ptz(surface.get(), &QSubWidget::sig_sendPtzCommand);
    SendWheel(surface->Label(), 120);
    SendWheel(surface->Label(), -120);
    QCOMPARE(Calls(ptz), (QList<Cmd>{{9, 0}, {9, 1}, {10, 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(ptz.count(), 4, 5000);
    QCOMPARE(ptz.at(3), (Cmd{10, 1}));
}

void TestPaneWidgets::wheelZoomOutStopsAtFirstTick()
{
    auto surface = MakeSurface(1);
    QSignalSpy ptz(surface.get(), &QSubWidget::sig_sendPtzCommand);
    SendWheel(surface->Label(), -120);
    QCOMPARE(Calls(ptz), (QList<Cmd>{{10, 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(ptz.count(), 2, 10000);
    QCOMPARE(ptz.at(1), (Cmd{10, 1}));
}

void TestPaneWidgets::regionSelection()
{
    auto surface = MakeSurface(2);
    QSignalSpy rect(surface.get(), &QSubWidget::sig_RectanglePoint);
    QSignalSpy region(surface.get(), &QSubWidget::sig_selectRegion);
    QWidget* label = surface->Label();
    SendMouse(label, QEvent::MouseButtonPress, QPoint(10, 12), Qt::LeftButton);
    SendMouse(label, QEvent::MouseMove, QPoint(50, 40));
    // The rectangle is reported with a delay, not directly from the move, so the event loop has to
    // run before the signal can be seen.
    QTRY_VERIFY_WITH_TIMEOUT(!rect.isEmpty(), 5000);
    QCOMPARE(rect.last(), (Cmd{7, QPoint(10, 12), QPoint(50, 40)}));
    SendMouse(label, QEvent::MouseButtonRelease, QPoint(50, 40), Qt::LeftButton);
    QCOMPARE(Calls(region), (QList<Cmd>{{7, QPoint(10, 12), QPoint(50, 40)}}));
    // Two zero points, sent along with the release, clear the rectangle drawn during the drag.
    QCOMPARE(rect.last(), (Cmd{7, QPoint(0, 0), QPoint(0, 0)}));
}

void TestPaneWidgets::regionEndClampedToSurface()
{
    auto surface = MakeSurface(2);
    QSignalSpy region(surface.get(), &QSubWidget::sig_selectRegion);
    QWidget* label = surface->Label();
    SendMouse(label, QEvent::MouseButtonPress, QPoint(30, 30), Qt::LeftButton);
    SendMouse(label, QEvent::MouseMove, QPoint(400, -20));
    SendMouse(label, QEvent::MouseButtonRelease, QPoint(400, -20), Qt::LeftButton);
    // (400, -20) is limited on each axis: x to 200, the label's width itself and not 199, and y to
    // 0.
    QCOMPARE(Calls(region), (QList<Cmd>{{7, QPoint(30, 30), QPoint(200, 0)}}));
}

void TestPaneWidgets::mouseModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("ptz");
    QTest::addColumn<bool>("region");
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("none (-1)") << -1 << false << false;
    QTest::newRow("ptz") << 1 << true << false;
    QTest::newRow("region") << 2 << false << true;
    // An unknown mode changes nothing, so the result is the region mode that the test sets
    // beforehand.
    QTest::newRow("unknown keeps region") << 5 << false << true;
}

void TestPaneWidgets::mouseModes()
{
    QFETCH(int, mode);
    QFETCH(bool, ptz);
    QFETCH(bool, region);
    // Starts in region mode so that the rows show both cases: 0, -1 and 1 must switch it off, 5
    // must leave it on.
    auto surface = MakeSurface(2);
    surface->SetFunctionParam(mode);
    QCOMPARE(surface->IsPtzMode(), ptz);
    QCOMPARE(surface->IsRegionMode(), region);
    // A release outside both modes reports a plain mouse release.
    QSignalSpy release(surface.get(), &QSubWidget::sig_mouseRelease);
    SendMouse(surface->Label(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    SendMouse(surface->Label(), QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton);
    QCOMPARE(release.count(), (ptz || region) ? 0 : 1);
}

// The code is the speed in units of 1/1024: 128 / 1024 gives 1/8X and 8192 / 1024 gives 8X. 0 also
// reads as 1X, while a code outside the table, such as 64, gives an empty text.
void TestPaneWidgets::speedTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "1X";
    QTest::newRow("128") << 128 << "1/8X";
    QTest::newRow("256") << 256 << "1/4X";
    QTest::newRow("512") << 512 << "1/2X";
    QTest::newRow("1024") << 1024 << "1X";
    QTest::newRow("2048") << 2048 << "2X";
    QTest::newRow("4096") << 4096 << "4X";
    QTest::newRow("8192") << 8192 << "8X";
    QTest::newRow("64 unknown") << 64 << "";
}

void TestPaneWidgets::speedTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    CPlaybackWidget playback(nullptr, 0);
    QCOMPARE(playback.GetSpeedInfo(), QStringLiteral("1X"));
    // The pane handles its own signal, so emitting it from outside is how a message is delivered.
    emit playback.sig_wndMesInfo(WND_MSG_SPEED, code, QString());
    QCOMPARE(playback.GetSpeedInfo(), text);
    // Live and alarm panes show no speed: the same message must leave their text empty.
    CMonitorWidget live(nullptr, 0);
    CAlarmWidget alarm(nullptr, 0);
    emit live.sig_wndMesInfo(WND_MSG_SPEED, code, QString());
    emit alarm.sig_wndMesInfo(WND_MSG_SPEED, code, QString());
    QCOMPARE(live.GetSpeedInfo(), QString());
    QCOMPARE(alarm.GetSpeedInfo(), QString());
}

void TestPaneWidgets::messagesAndReset()
{
    CPlaybackWidget pane(nullptr, 3);
    QVERIFY(pane.TitleBar()->isHidden());
    emit pane.sig_wndMesInfo(WND_MSG_TITLE, 0, QStringLiteral("Lobby"));
    emit pane.sig_wndMesInfo(WND_MSG_TITLE2, 0, QStringLiteral(" [rec]"));
    QCOMPARE(pane.Caption(), QStringLiteral("Lobby [rec]"));
    // The caption is made of two parts kept separately, so a new title replaces "Lobby" and leaves
    // " [rec]" in place.
    emit pane.sig_wndMesInfo(WND_MSG_TITLE, 0, QStringLiteral("Hall"));
    QCOMPARE(pane.Caption(), QStringLiteral("Hall [rec]"));
    emit pane.sig_wndMesInfo(WND_MSG_TEXT, 0, QStringLiteral("No signal"));
    QCOMPARE(pane.Surface()->Label()->Message(), QStringLiteral("No signal"));
    std::vector<uchar> frame(4 * 4 * 3, 0x40);
    pane.Surface()->Label()->slot_BufferChange(reinterpret_cast<ulong>(frame.data()), 4, 4);
    pane.Surface()->SetFunctionParam(1);
    emit pane.sig_resetWnd();
    QCOMPARE(pane.Caption(), QString());
    QCOMPARE(pane.Surface()->Label()->Message(), QString());
    // After a reset the speed is empty, unlike the 1X of a newly built playback pane.
    QCOMPARE(pane.GetSpeedInfo(), QString());
    QVERIFY(!pane.Surface()->IsPtzMode());
    QVERIFY(!pane.Surface()->Label()->Image().isNull()); // the frame stays
    // The label only refers to the frame's memory. The vector was declared after the pane and is
    // destroyed before it, so the image is dropped first.
    pane.Surface()->Label()->slot_BufferChange(0, 0, 0);
}

// The grid's record state reaches the pane as a mark in its title bar.
void TestPaneWidgets::recordingPaneShowsItsMarkUntilStopOrReset()
{
    CTessel grid(nullptr, WND_TYPE_LIVE, 4);
    CVideoWidget* pane = grid.GetVideoWidget(1);
    QVERIFY(pane && !pane->RecordMarkShown());
    grid.SetWndBtnState(1, BTN_RECORD, 1);
    QVERIFY(pane->RecordMarkShown());
    QVERIFY(!grid.GetVideoWidget(0)->RecordMarkShown());
    grid.SetWndBtnState(1, BTN_RECORD, 0);
    QVERIFY(!pane->RecordMarkShown());
    grid.SetWndBtnState(1, BTN_RECORD, 1);
    // The mark is on again at this point, so it is the reset alone that has to remove it, without
    // a stop message.
    grid.ResetWnd(1);
    QVERIFY(!pane->RecordMarkShown());
}

void TestPaneWidgets::longCaptionIsElidedToTheTitleBar()
{
    CMonitorWidget pane(nullptr, 0);
    pane.resize(70, 60); // a pane of the 64-pane layout
    pane.show();
    // The layout must have given the label its real width before the caption arrives, since the
    // text is shortened to that width.
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QString caption = QStringLiteral("Gate camera 10.0.0.1 channel 12");
    emit pane.sig_wndMesInfo(WND_MSG_TITLE, 0, caption);
    auto* label = pane.findChild<QLabel*>(QStringLiteral("TitleLabel"));
    QVERIFY(label);
    // Only the displayed text is shortened; the caption and the tooltip keep the whole string.
    QCOMPARE(pane.Caption(), caption);
    QCOMPARE(label->toolTip(), caption);
    // U+2026 is the single ellipsis character with which Qt ends an elided text.
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    pane.resize(600, 300);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), caption, 5000); // room again: shown whole
}

// QImage assumes rows aligned to 4 bytes unless told the row length. Width 5 takes 15 bytes, not
// 16, width 7 takes 21, not 24, and width 1 takes 3, not 4; with the wrong length each row would
// start further off than the last. Width 4 takes 12 either way and serves as the control.
void TestPaneWidgets::bufferWrappedWithPackedRows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("width 5") << 5 << 3;
    QTest::newRow("width 4") << 4 << 3;
    QTest::newRow("width 7") << 7 << 2;
    QTest::newRow("width 1") << 1 << 4;
}

void TestPaneWidgets::bufferWrappedWithPackedRows()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // Rows of width × 3 bytes, no padding, as the renderer writes them.
    std::vector<uchar> frame(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Red encodes the column and green the row, so a shifted row or swapped channels show
            // up in the pixel comparison below.
            uchar* px = &frame[(size_t(y) * width + x) * 3];
            px[0] = uchar(10 * x);
            px[1] = uchar(20 * y);
            px[2] = 7;
        }
    QMyLabel label;
    label.slot_BufferChange(reinterpret_cast<ulong>(frame.data()), width, height);
    const QImage& image = label.Image();
    QCOMPARE(image.size(), QSize(width, height));
    // Equal addresses prove the sharing; constBits is used because bits() could detach the image
    // and copy it. The buffer must therefore outlive its use by the label.
    QCOMPARE(image.constBits(), frame.data()); // wrapped, not copied
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QCOMPARE(image.pixel(x, y), qRgb(10 * x, 20 * y, 7));
    // A zero address drops the image even when the size is valid.
    label.slot_BufferChange(0, width, height);
    QVERIFY(label.Image().isNull());
    label.slot_BufferChange(reinterpret_cast<ulong>(frame.data()), 0, height); // no size: no image
    QVERIFY(label.Image().isNull());
}

void TestPaneWidgets::setImageSharesFrame()
{
    QImage frame(64, 36, QImage::Format_RGB888);
    frame.fill(QColor(1, 2, 3));
    QMyLabel label;
    label.slot_SetImage(frame);
    // QImage is implicitly shared, so handing over a frame costs no pixel copy as long as neither
    // side writes to it.
    QCOMPARE(label.Image().constBits(), frame.constBits());
}

void TestPaneWidgets::paintOrder()
{
    QMyLabel label;
    label.resize(80, 80);
    label.SetMessage(QStringLiteral("XXXXXXXX"));
    // Grabbed before a frame is set, since the frame would cover the text.
    const QImage messageOnly = label.grab().toImage();
    bool red = false;
    for (int y = 0; y < messageOnly.height() && !red; ++y)
        for (int x = 0; x < messageOnly.width() && !red; ++x)
            red = messageOnly.pixelColor(x, y).red() > 200 && messageOnly.pixelColor(x, y).green() < 60;
    QVERIFY(red);

    std::vector<uchar> frame(2 * 2 * 3);
    // Blue is the third byte of each pixel, which makes the frame easy to tell from the red
    // message.
    for (size_t i = 0; i < frame.size(); i += 3)
    {
        frame[i] = 0;
        frame[i + 1] = 0;
        frame[i + 2] = 255;
    }
    label.slot_BufferChange(reinterpret_cast<ulong>(frame.data()), 2, 2);
    const QImage both = label.grab().toImage();
    // The frame is drawn over the message, from (2, 2), scaled to the label.
    QCOMPARE(both.pixelColor(40, 40), QColor(0, 0, 255));
    // One pixel inside the corner where drawing starts, so a frame that is centred or not scaled
    // up would miss it.
    QCOMPARE(both.pixelColor(3, 3), QColor(0, 0, 255));
    // The vector is destroyed before the label, so the label has to let go of its memory here.
    label.slot_BufferChange(0, 0, 0);
}

// Creates the QApplication that widgets need before it runs the tests. The .moc file is included
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPaneWidgets)
#include "tst_PaneWidgets.moc"
