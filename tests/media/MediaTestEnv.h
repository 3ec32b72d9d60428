// Shared pieces of the media tests: a pane surface that collects the pictures painted into it,
// a bounded wait that keeps the user-interface thread's events running, and a collector of the
// records the hub hands to the user interface.
#pragma once

#include "device/bus/AppMessage.h"
#include "device/bus/CProcessBase.h"
#include "tests/common/FixtureTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <vector>

class PaneSurface : public QObject
{
    Q_OBJECT
public:
    PaneSurface() { setProperty("size", QSize(176, 144)); }
    int Pictures() const
    {
        int n = 0;
        for (const QImage& i : images)
            n += !i.isNull() && i.pixel(0, 0) != qRgb(255, 255, 255);
        return n;
    }
    QList<QImage> images;
public slots:
    void slot_SetImage(const QImage& image) { images.append(image); }
};

// Copies a fixture folder with everything below it; the copies are writable.
using FixtureTree::CopyTree;

// Makes sdk a plugin folder with the Nauvo plugin of nauvoDir and, unless playDir is empty, the play
// library of playDir, each linked in, and the list that names them.
inline bool MakeSdkFolder(const QString& sdk, const QString& nauvoDir, const QString& playDir)
{
    if (!QDir().mkpath(sdk) || !QFile::link(nauvoDir, sdk + QStringLiteral("/Nauvo")))
        return false;
    if (!playDir.isEmpty() && !QFile::link(playDir, sdk + QStringLiteral("/PlaySdk")))
        return false;
    QFile info(sdk + QStringLiteral("/SDKInfo.xml"));
    if (!info.open(QIODevice::WriteOnly))
        return false;
    info.write(
        "<?xml version=\"1.0\"?>\n<NetSDK><Total Number=\"1\">"
        "<NetSDKName path=\"Nauvo/Nauvo.dll\" fac=\"1\" Dirpath=\"Nauvo\" Info=\"Nauvo\" decode=\"0\"/>"
        "</Total></NetSDK>\n");
    if (playDir.isEmpty())
        info.write("<PlaySDK><Total Number=\"0\"></Total></PlaySDK>\n");
    else
        info.write("<PlaySDK><Total Number=\"1\">"
                   "<PlaySDKName path=\"PlaySdk/VistrelPlay.dll\" fac=\"0\" Dirpath=\"PlaySdk\"/>"
                   "</Total></PlaySDK>\n");
    return info.flush();
}

// Runs the user-interface thread's events until `done` holds or the bound passes. Between events
// the thread waits in the event loop instead of spinning on it, which would take a processor from
// the threads it waits for; a short timer wakes it to look at `done`, which other threads change
// without an event.
inline bool WaitFor(const std::function<bool()>& done, int boundMs = 15000)
{
    QDeadlineTimer deadline(boundMs);
    QTimer look;
    look.start(2);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct UiRecords
{
    QMutex mutex; // guards got
    std::vector<AppMessage> got;

    static int Callback(ModuleMessage* msg, void* user)
    {
        auto* self = static_cast<UiRecords*>(user);
        QMutexLocker lock(&self->mutex);
        self->got.push_back(msg->msg);
        return 0;
    }
    std::vector<AppMessage> All()
    {
        QMutexLocker lock(&mutex);
        return got;
    }
    void Clear()
    {
        QMutexLocker lock(&mutex);
        got.clear();
    }
    // Waits (bounded, events running) for a record that matches and returns it.
    bool Wait(const std::function<bool(const AppMessage&)>& match, AppMessage* out = nullptr,
              int boundMs = 15000)
    {
        return WaitFor(
            [&]
            {
                QMutexLocker lock(&mutex);
                for (const AppMessage& m : got)
                    if (match(m))
                    {
                        if (out)
                            *out = m;
                        return true;
                    }
                return false;
            },
            boundMs);
    }
};
