#include "ui/mainwindow/ScreenshotTimer.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

Q_LOGGING_CATEGORY(lcScreenshot, "vistrel.mainwindow.screenshot")

namespace
{
constexpr int kDefaultPeriodSeconds = 5;
}

ScreenshotTimer::ScreenshotTimer(const QString& folder, int periodSeconds, QObject* parent)
    : QObject(parent), m_folder(folder)
{
    QDir().mkpath(m_folder);
    m_timer.setInterval(qMax(1, periodSeconds) * 1000);
    connect(&m_timer, &QTimer::timeout, this, &ScreenshotTimer::SaveNow);
    m_timer.start();
}

ScreenshotTimer* ScreenshotTimer::FromEnvironment(QObject* parent)
{
    const QString folder = qEnvironmentVariable("VISTREL_SCREENSHOTS");
    if (folder.isEmpty())
        return nullptr;
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("VISTREL_SCREENSHOT_SECONDS", &ok);
    if (!ok || seconds <= 0)
        seconds = kDefaultPeriodSeconds;
    qCInfo(lcScreenshot) << "saving a screenshot every" << seconds << "s to" << folder;
    return new ScreenshotTimer(folder, seconds, parent);
}

QString ScreenshotTimer::LatestPath() const
{
    return m_folder + QStringLiteral("/latest.png");
}

bool ScreenshotTimer::SaveNow()
{
    QPixmap picture;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        picture = screen->grabWindow(0);
    if (picture.isNull())
    {
        // Platforms without a screen to grab: the active window, else the first one shown.
        QWidget* window = QApplication::activeWindow();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!window && w->isVisible())
                window = w;
        if (window)
            picture = window->grab();
    }
    if (picture.isNull())
        return false;
    QSaveFile file(LatestPath());
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG"))
    {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
