// Saves a picture of the screen every few seconds while the program runs, for a client started on a
// display nobody can see (scripts/run.sh under Xvfb): VISTREL_SCREENSHOTS names the folder and
// VISTREL_SCREENSHOT_SECONDS the period. The file "latest.png" there is replaced each time.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class ScreenshotTimer : public QObject
{
    Q_OBJECT

public:
    ScreenshotTimer(const QString& folder, int periodSeconds, QObject* parent = nullptr);

    // Started from the environment; null when VISTREL_SCREENSHOTS is not set.
    static ScreenshotTimer* FromEnvironment(QObject* parent);

    QString LatestPath() const;
    // Takes one picture now; false when nothing could be grabbed or written.
    bool SaveNow();

private:
    QString m_folder;
    QTimer m_timer;
};
