// What the plan pages share: the operator-log line they post for every change they store, the
// test for the monitoring task that runs now, the reading of channels dragged out of the
// program's own device trees, and the pace at which a long run of new widgets is laid out.
#pragma once

#include "data/DataRecords.h"

#include <QList>
#include <QString>

class QMimeData;
class QObject;
struct Tree_Item_Node;

namespace PlanSupport
{
// Posts one operator-log line (code 5, notification, type 10) stamped with the clock of the UI
// seams; the text is cut to its field at a character boundary.
void PostOperatorLog(const QString& text);

// True while a monitoring task of exactly that name runs (the live view's tour list records it).
bool IsRunningTask(const QString& name);

// The nodes of an item-model drag, in drag order; a role-33 value of 0 ends the list. Node
// addresses are only trusted from a view of this program that shows a device model, and only
// while that model still owns every one of them: otherwise `ok` is false and the list empty.
QList<Tree_Item_Node*> DroppedNodes(const QMimeData* data, const QObject* source, bool& ok);

// The item-model drag format of the device trees.
const char* ItemModelFormat();

// Call after each widget of a long run made at once, with the number made so far. Every new widget
// posts its polish and layout requests, and Qt looks through all pending events each time one is
// posted: those two kinds are handed over after every 64 widgets, which keeps that list short.
// Other events (queued signals, timers' work) wait for the event loop as before.
void HandOverLayoutRequests(int made);
} // namespace PlanSupport

namespace PlanSupport
{
// A device record of the data store held for one scope: the added reference goes back at the end.
class DeviceRef
{
public:
    explicit DeviceRef(qint32 devId);
    ~DeviceRef();
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;

    DEVICE_INFO* get() const { return m_dev; }
    DEVICE_INFO* operator->() const { return m_dev; }
    explicit operator bool() const { return m_dev != nullptr; }

private:
    DEVICE_INFO* m_dev = nullptr;
};

using ::DeviceDisplayName;
} // namespace PlanSupport
