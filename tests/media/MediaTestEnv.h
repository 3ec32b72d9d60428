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
