// Renders a 16-pane live grid through the shared Tessel library, as the host uses it, with one
// pane showing a frame, one active and one with a message; writes the picture into the build
// folder and checks its pixels. Under Xvfb (DISPLAY set) it grabs the real window; otherwise it
// renders offscreen.
#include "CTessel.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <vector>

namespace
{
constexpr int kFrameW = 638; // rows of 1914 bytes: not a multiple of 4
constexpr int kFrameH = 358;
const QColor kSky(74, 128, 176);
const QColor kGround(58, 84, 52);
const QColor kPole(235, 235, 235);
constexpr int kPoleLeft = 300;
constexpr int kPoleRight = 316;

// A plain street scene: sky, ground, a building and a white pole from top to bottom.
std::vector<uchar> MakeFrame()
{
    std::vector<uchar> rgb(size_t(kFrameW) * kFrameH * 3);
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
        {
            QColor c = y < kFrameH / 2 ? kSky : kGround;
            if (x >= 420 && x < 560 && y >= 90 && y < 230)
                c = QColor(120 + (y / 20 % 2) * 30, 110, 100);
            if (x >= kPoleLeft && x < kPoleRight)
                c = kPole;
            uchar* px = &rgb[(size_t(y) * kFrameW + x) * 3];
            px[0] = uchar(c.red());
            px[1] = uchar(c.green());
            px[2] = uchar(c.blue());
        }
    return rgb;
}

bool Near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString Describe(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}
} // namespace

class TestTesselScreenshot : public QObject
{
    Q_OBJECT
private slots:
    void sixteenPaneGrid();
    void playbackGridWithTimeline();
};

void TestTesselScreenshot::sixteenPaneGrid()
{
    // Tessel's own English texts, under the section the library reads them from.
    QTemporaryDir dir;
    QFile fragment(QStringLiteral(VISTREL_SOURCE_DIR "/language/English/40-Tessel.ini"));
    QVERIFY(fragment.open(QIODevice::ReadOnly));
    QFile language(dir.filePath(QStringLiteral("English.ini")));
    QVERIFY(language.open(QIODevice::WriteOnly));
    language.write("[String]\n" + fragment.readAll());
    language.close();
    CTessel::SetLanguageFile(language.fileName());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vistrel - Live"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new CTessel(&window, WND_TYPE_LIVE, 75);
    layout->addWidget(grid);
    window.resize(1280, 800);
    grid->SetShowWndNo(16);
    for (int i = 0; i < 16; ++i)
        grid->SetTitle(
            i, QStringLiteral("Camera %1 - Gate %2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(i / 4 + 1));
    grid->SetMessage(9, QStringLiteral("Device offline"));
    grid->SetToolBtnEnable(true, true);

    const std::vector<uchar> frame = MakeFrame();
    auto* surface = static_cast<QWidget*>(grid->GetHWND(5));
    QVERIFY(surface);
    QVERIFY(QMetaObject::invokeMethod(surface, "slot_BufferChange", Qt::DirectConnection,
                                      Q_ARG(ulong, reinterpret_cast<ulong>(frame.data())),
                                      Q_ARG(int, kFrameW), Q_ARG(int, kFrameH)));
    grid->SetActiveWnd(5);
    grid->SetWndBtnState(5, BTN_AUDIO, 1);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    const bool onScreen = QGuiApplication::platformName() == QLatin1String("xcb");
    QImage shot;
    if (onScreen)
    {
        // What the X server shows, once the window has painted.
        QTRY_VERIFY_WITH_TIMEOUT(!(shot = window.screen()->grabWindow(window.winId()).toImage()).isNull() &&
                                     Near(shot.pixelColor(surface->mapTo(
                                              &window, QPoint(surface->width() / 8, surface->height() / 8))),
                                          kSky),
                                 10000);
    }
    else
    {
        shot = window.grab().toImage();
    }
    shot = shot.convertToFormat(QImage::Format_RGB32);
    QVERIFY(shot.save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/tessel-grid16.png")));
    QCOMPARE(shot.size(), window.size() * window.devicePixelRatio());

    auto at = [&](QWidget* w, QPoint p) { return shot.pixelColor(w->mapTo(&window, p)); };
    // The frame fills the pane: sky above, ground below, and the pole straight from top to bottom
    // (rows wrapped with the wrong stride would slant it).
    const int sw = surface->width();
    const int sh = surface->height();
    const int poleX = 2 + (kPoleLeft + kPoleRight) / 2 * sw / kFrameW;
    QVERIFY2(Near(at(surface, QPoint(sw / 8, sh / 6)), kSky),
             qPrintable(Describe(at(surface, QPoint(sw / 8, sh / 6)))));
    QVERIFY2(Near(at(surface, QPoint(sw / 8, sh * 5 / 6)), kGround),
             qPrintable(Describe(at(surface, QPoint(sw / 8, sh * 5 / 6)))));
    QVERIFY2(Near(at(surface, QPoint(poleX, 6)), kPole), qPrintable(Describe(at(surface, QPoint(poleX, 6)))));
    QVERIFY2(Near(at(surface, QPoint(poleX, sh - 3)), kPole),
             qPrintable(Describe(at(surface, QPoint(poleX, sh - 3)))));

    // The active pane's border (left of its surface) is cyan; another pane's is gray.
    QWidget* frame5 = surface->parentWidget();
    QCOMPARE(at(frame5, QPoint(0, frame5->height() / 2)), QColor(Qt::cyan));
    QWidget* frame6 = static_cast<QWidget*>(grid->GetHWND(6))->parentWidget();
    QCOMPARE(at(frame6, QPoint(0, frame6->height() / 2)), QColor(Qt::gray));

    // Empty panes show the dark background picture; the offline pane its message in red.
    auto* empty = static_cast<QWidget*>(grid->GetHWND(0));
    const QColor background = at(empty, QPoint(empty->width() / 6, empty->height() / 6));
    QVERIFY2(background.value() < 70, qPrintable(Describe(background)));
    auto* offline = static_cast<QWidget*>(grid->GetHWND(9));
    bool red = false;
    for (int y = 0; y < offline->height() && !red; ++y)
        for (int x = 0; x < offline->width() && !red; ++x)
        {
            const QColor c = at(offline, QPoint(x, y));
            red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    QVERIFY(red);

    // Sixteen panes in four rows under the tool bar; the seventeenth is on the next page.
    QVERIFY(static_cast<QWidget*>(grid->GetHWND(15))->isVisible());
    QVERIFY(!static_cast<QWidget*>(grid->GetHWND(16))->isVisible());
    QVERIFY(grid->GetHWND(75) == nullptr);
    QVERIFY(QMetaObject::invokeMethod(surface, "slot_BufferChange", Qt::DirectConnection, Q_ARG(ulong, 0UL),
                                      Q_ARG(int, 0), Q_ARG(int, 0)));
}

void TestTesselScreenshot::playbackGridWithTimeline()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new CTessel(&window, WND_TYPE_PLAYBACK, 9);
    layout->addWidget(grid);
    window.resize(1100, 760);
    grid->SetShowWndNo(4);
    grid->SetActiveWnd(0);
    grid->SetToolBtnEnable(true, true);
    // Recordings from 08:00 to 12:30 (green) and an alarm recording from 17:00 to 17:40 (red).
    std::vector<unsigned int> day(86400, qRgb(128, 128, 128));
    for (int s = 8 * 3600; s < 12 * 3600 + 1800; ++s)
        day[size_t(s)] = qRgb(40, 170, 90);
    for (int s = 17 * 3600; s < 17 * 3600 + 2400; ++s)
        day[size_t(s)] = qRgb(220, 60, 60);
    grid->SetTimerPeriod(day.data());
    short h = 10, m = 15, sec = 0;
    grid->SetTimerSliderPose(h, m, sec);
    const std::vector<uchar> frame = MakeFrame();
    auto* surface = static_cast<QWidget*>(grid->GetHWND(0));
    QVERIFY(QMetaObject::invokeMethod(surface, "slot_BufferChange", Qt::DirectConnection,
                                      Q_ARG(ulong, reinterpret_cast<ulong>(frame.data())),
                                      Q_ARG(int, kFrameW), Q_ARG(int, kFrameH)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(shot.save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/tessel-playback4.png")));
    // The day bar shows the green run around 10:00 and the red one around 17:20.
    bool green = false;
    bool redRun = false;
    for (int y = shot.height() - 90; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
        {
            const QRgb c = shot.pixel(x, y);
            green = green || c == qRgb(40, 170, 90);
            redRun = redRun || c == qRgb(220, 60, 60);
        }
    QVERIFY(green);
    QVERIFY(redRun);
    QVERIFY(QMetaObject::invokeMethod(surface, "slot_BufferChange", Qt::DirectConnection, Q_ARG(ulong, 0UL),
                                      Q_ARG(int, 0), Q_ARG(int, 0)));
}

int main(int argc, char** argv)
{
    // Renders on the X server when there is one (xvfb-run), offscreen otherwise.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestTesselScreenshot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TesselScreenshot.moc"
