// preview.xml in the user's folder: the live panes that were open at the last exit, so that they
// reopen at the next start, and the monitoring plan that was running.
#pragma once

#include <QList>
#include <QString>

struct PreviewPane
{
    qint32 WndNo = 0;        // live pane 0-74
    qint32 RealPlayType = 0; // stream
    quint32 DevID = 0;
    qint32 ChannelNo = 0;
    qint32 PlayStatus = 0; // only 1 is restored
    quint32 NerverFocus = 0;
};

struct PreviewState
{
    qint32 ScreenNumber = 0; // live pane count of the layout
    bool bProj = false;      // a monitoring plan ran at exit
    QString ProjName;        // its name; empty when bProj is false
    QList<PreviewPane> Panes;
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

// Writes the document atomically; false when it could not be written.
bool Save(const QString& path, const PreviewState& state);
// Reads the file. False when it is missing, does not parse or lacks preview, monitor or
// ScreenNumber; a file that does not parse, holds more than its preview element, lacks its monitor
// or ScreenNumber or has a ScreenNumber outside 0-75 is kept aside as "<path>.broken-<time>" (and
// told). Only the first
// ScreenNumber children of monitor are looked at, and of those only panes with WndNo, DevID,
// ChannelNo, RealPlayType and PlayStatus 1 and a pane number 0-74 are returned.
bool Load(const QString& path, PreviewState& out);
} // namespace PreviewFile
