// Pictures of a client that runs where nobody can see it: saved on the period into the folder the
// environment names, one file replaced each time.
#include "ui/mainwindow/ScreenshotTimer.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

class ScreenshotTimerTest : public QObject
{
    Q_OBJECT

private slots:
    void nothingWithoutTheEnvironment()
    {
        qunsetenv("VISTREL_SCREENSHOTS");
        QCOMPARE(ScreenshotTimer::FromEnvironment(nullptr), nullptr);
    }

    void savesTheShownWindowOnThePeriod()
    {
        QTemporaryDir dir;
        QLabel window(QStringLiteral("Vistrel"));
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        qputenv("VISTREL_SCREENSHOTS", (dir.path() + QStringLiteral("/shots")).toUtf8());
        qputenv("VISTREL_SCREENSHOT_SECONDS", "1");
        std::unique_ptr<ScreenshotTimer> timer(ScreenshotTimer::FromEnvironment(nullptr));
        qunsetenv("VISTREL_SCREENSHOTS");
        QVERIFY(timer);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(timer->LatestPath()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QImage(timer->LatestPath()).isNull(), 5000);
        QVERIFY(timer->SaveNow());
        QCOMPARE(QDir(dir.path() + QStringLiteral("/shots")).entryList(QDir::Files).size(), 1);
    }
};

QTEST_MAIN(ScreenshotTimerTest)
#include "tst_ScreenshotTimer.moc"
