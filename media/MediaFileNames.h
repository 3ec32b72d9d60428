// Names of the files the media pipeline writes (recordings, snapshots, clips, downloads) and the
// fixed path buffers they travel in.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>

// Path buffers handed to the play library and the plugins hold this many bytes with the
// terminator.
constexpr size_t kMediaPathBytes = 256;

// Combining marks a letter of a file name keeps. A letter of any script carries at most three
// (a Vietnamese e with a dot below and a circumflex two, pointed Hebrew and Devanagari three); one that
// stacks more only makes itself taller than its line, and a file list or a shell shows such a file as
// a smear over its neighbours. The marks past these are left out.
constexpr int kFileNameMarksPerLetter = 3;

// A device or channel name as a part of a file name: characters that no file name may hold
// (path separators, the reserved punctuation of the other platforms) and those that never show as
// themselves (ShownText::IsControl: a line break, a mark that turns "exe.txt" into "txt.exe") become
// "_"; spaces and letters of any script stay as they are, each with at most
// kFileNameMarksPerLetter marks. Every name made from a stored name takes its parts through here;
// a part it made comes back as it is.
QString FileNameSafe(const QString& part);

// The name of a live recording, without folder: "<key>_<device>_<channel + 1>_<yyyyMMdd_HHmmss>" and
// ".avi" for record file type 1, ".h264" otherwise. The key is the device's plugin family ("%02d"),
// read back when the file is played; the device is its name made safe (FileNameSafe); the time is
// the recording's start (seconds since 1970), in local time.
QString LiveRecordFileName(int fac, const QString& devName, int channel, qint64 startSecs,
                           int recordFileType);

// What the name of a live recording tells.
struct LiveRecordName
{
    int fac = 0;
    QString device;  // as the name holds it: the device's name made safe
    int channel = 0; // 0-based
    qint64 startSecs = 0;
    bool avi = false;
};

// The parts of a name that LiveRecordFileName makes, also numbered as CreateFreshFile numbers it; false
// for any other name (a clip, a time that is no time of the calendar, a channel past what a device has).
bool ParseLiveRecordFileName(const QString& name, LiveRecordName& out);

// The highest number CreateFreshFile gives a name: enough for any burst of pictures within one
// second; past it something else is wrong.
constexpr int kMostFreshNumbers = 1000;

// Creates an empty file named `path`, or, when that name is taken, `path` with "_2", "_3", ...
// before its extension, and returns the name created (empty text when none could be). The file is
// created exclusively, so a name already on the disk, or taken meanwhile by another writer, is
// never handed out: two files made within the same second never replace one another. The caller
// writes into the file it got, or removes it when it writes nothing.
QString CreateFreshFile(const QString& path);

// Copies a path as UTF-8 into a path buffer. A path that does not fit is refused (false, the
// buffer left empty) rather than cut, which would write to another file than the one named.
bool CopyPathBuffer(const QString& path, char* buffer, size_t size = kMediaPathBytes);
