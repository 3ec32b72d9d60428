// preview.xml in the user's folder: the live panes that were open at the last exit, so that they
// reopen at the next start, and the monitoring plan that was running.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

struct PreviewPane
{
    qint32 WndNo = 0;        // live pane 0-74
    qint32 RealPlayType = 0; // stream
    quint32 DevID = 0;
    qint32 ChannelNo = 0;
    qint32 PlayStatus = 0; // only 1 is restored
    quint32 NerverFocus = 0;
};

// What the file held that reopens no pane, each as it was read: the exit writes the open panes in
// place of the panes the start reopened, and this back around them, so that a start and an exit
// lose nothing of the file but what the operator closed.
struct PreviewKept
{
    using Attribute = std::pair<QByteArray, QByteArray>; // name, value
    QList<Attribute> RootAttributes;                     // of preview, which no reader knows
    QList<Attribute> MonitorAttributes;                  // of monitor, but ScreenNumber, bProj and ProjName
    QList<QByteArray> BeforeMonitor;                     // elements of preview before monitor
    QList<QByteArray> Entries;      // children of monitor that reopen no pane, in their order
    QList<QByteArray> AfterMonitor; // elements of preview after monitor

    bool operator==(const PreviewKept&) const = default;
};

struct PreviewState
{
    qint32 ScreenNumber = 0; // live pane count of the layout
    bool bProj = false;      // a monitoring plan ran at exit
    QString ProjName;        // its name; empty when bProj is false
    QList<PreviewPane> Panes;
    PreviewKept Kept; // written after the panes
};

namespace PreviewFile
{
// Longest plan name kept when reading (bytes of UTF-8).
constexpr int kMaxPlanNameBytes = 255;
constexpr int kLivePaneCount = 75;
constexpr int kMaxRealPlayType = 2; // 1 main stream, 2 sub stream
// Bounds of preview.xml, checked before it is parsed: a pane is one element of 7 attributes and
// about 110 bytes; 16 nodes and 1 KiB for each pane, and as much again, leave room for hand edits.
constexpr qint64 kFileBytes = qint64(kLivePaneCount) * 1024 * 2;
constexpr qint64 kFileNodes = qint64(kLivePaneCount) * 16 * 2;

// What the device tree says of the devices the panes name.
struct Devices
{
    // The count of the device's channels, or -1 when the tree does not hold it. Unset: every device
    // is taken as held, and a channel is not checked against it.
    std::function<int(quint32 devId)> channels;
    // The tree was read whole, so that a device it does not hold was deleted: its entries go. A tree
    // read as less leaves them in the file.
    bool whole = true;
};

// Writes the document atomically, the panes first and then what state.Kept holds; false when it could
// not be written.
bool Save(const QString& path, const PreviewState& state);
// Reads the file. False when it is missing, does not parse or lacks preview, monitor or
// ScreenNumber; a file that does not parse, holds more than its preview element, lacks its monitor
// or ScreenNumber, has a ScreenNumber outside 0-75 or holds what Save could not write back as it was
// read (an entry whose bytes read otherwise once written, or more than a file may hold once every
// pane is open) is kept aside as "<path>.broken-<time>" (and told).
// Only the first ScreenNumber children of monitor are panes, and of those a pane with PlayStatus 1 is
// returned when it has WndNo, DevID, ChannelNo and RealPlayType within their ranges, a pane number of
// the layout, a channel of its device and a pane number no pane before it has. A pane left out for one
// of these is noted (LeftOutEntries); those and the children not restored for the file's own rules (a
// PlayStatus other than 1, past the ScreenNumber first) are kept in out.Kept. Entries of a device the
// whole tree does not hold go.
bool Load(const QString& path, PreviewState& out, const Devices& devices = {});
} // namespace PreviewFile
