// The files this run has kept aside, so that the operator learns of each one once: an empty device
// tree or wall with no word reads as lost data. OutsideFile::KeepAside notes every file it moves,
// on whatever thread read it; the main window takes the files it has not told yet.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace KeptAsideFiles
{
// Whose file it was, as far as its name tells: the store files the operator knows by what they
// show, and the rest.
enum class Kind
{
    DeviceList,   // data.xml
    MonitorPlans, // MonitorScheme.xml
    TvWall,       // TVWall.xml
    Map,          // map.info
    Other,
};

// Why the file was kept aside: it did not read, or it read but holds more than its readers may
// take in (the operator must learn which bound it passed, not that it is broken).
enum class Reason
{
    Unreadable,
    PastChannelBound, // a device tree of more channels than a tree may hold
};

// What a file kept aside was, for the file a save makes in its place: it has the same permissions,
// owner and group, so that the people who shared the file keep it.
struct Origin
{
    mode_t mode = 0; // the file's type and permissions, as stat gives them
    uid_t owner = 0;
    gid_t group = 0;
};

struct Entry
{
    Kind kind = Kind::Other;
    QString path;  // where the file was
    QString aside; // the name it was moved to, in the same folder
    Reason reason = Reason::Unreadable;
};

// Kind of a file by its name (case counts, as the readers open them).
Kind KindOf(const QString& path);

// Records a file just moved from path to aside, once: the same move noted again while its entry
// waits changes nothing. Then calls the listener, if any, under the record's lock. Nothing of a
// move stays once its entry is taken or counted past kMaxUntold: every move has a name of its own.
void Note(const QString& path, const QString& aside, Reason reason = Reason::Unreadable,
          std::optional<Origin> origin = std::nullopt);

// The entries not taken before, oldest first; each is handed out once.
QList<Entry> TakeUntold();
// The entry of the file at path not taken before, if any: for the one place that tells of that file
// (the login, of the user file it could not read). The others stay.
std::optional<Entry> TakeUntold(const QString& path);
// How many files were kept aside since the last call without an entry, past kMaxUntold; the log
// names each of them.
int TakeNotListed();

// Called after each new entry on the thread that noted it, with the record's lock held: it may only
// hand over (a queued call) and must not call back into the record. Empty clears it; once set
// again or cleared, the old one is never called.
void SetListener(std::function<void()> listener);

// True when this run has kept the file at path aside, told or not: what was read from it is not
// what it held, and whatever is written from that must not replace what depends on it.
bool KeptThisRun(const QString& path);

// What the last file this run kept aside from path (by its absolute name) was, when that is known.
std::optional<Origin> OriginOf(const QString& path);

// Most entries kept untold: a file kept aside over and over (a broken disk) must not grow the
// record without end; the log has every one of them.
constexpr int kMaxUntold = 64;

// How a box names the file at path: with its folder ("admin/data.xml"), as every user's files have
// the same names and a whole path would not fit the box.
QString ShownName(const QString& path);
// How a box names the file it was kept as: the name, which is longer than a line of the box, with a
// place to break it after each hyphen (a hyphen before a digit is none).
QString ShownAsideName(const QString& aside);
// Where the log of this run is, for a box that sends the operator there: what the standard error is
// written to (a file, a terminal, or a pipe or socket of the desktop's journal).
QString LogPlace();
} // namespace KeptAsideFiles
