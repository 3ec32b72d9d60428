// Free helpers used across the program: colon-separated skin values, calendar fields,
// result texts of device requests, backup-link command words, small code maps, disk-space
// checks and the UTF-8 path conversion. No state, no lock: callable from any thread.
#pragma once

#include <QString>
#include <cstddef>
#include <ctime>

struct AppMessage;

// Same type as QtGui's QRgb (alpha, red, green, blue in one word); declared here so that the
// core does not need QtGui.
typedef unsigned int QRgb;

// Six calendar fields: year, month (1-12), day (1-31), hour, minute, second.
struct DateFields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// 0 on success; -1 (outputs untouched) when the text is empty or has no ":" past its first
// character. The second part keeps any further colons.
int SplitAtColon(const QString& text, QString& before, QString& after);

void TimeToFields(DateFields& fields, time_t t);
// Local time to seconds since 1970, as an unsigned 32-bit count widened to 64 bits.
qint64 FieldsToTime(const DateFields& fields);

QString ResultText(const AppMessage& msg);

// Backup-program link words: 0 start, 1 pause, 2 resume, 3 quit, 4 restart.
void BackupCommandText(int code, QString& text);
void ParseBackupCommand(const QString& text, int& code);

void StreamTypeToCode(int alarmKind, int& code, bool alarmFlag);
void CodeToStreamType(int code, int& alarmKind);

QRgb ParseColorTriple(const QString& text);
QString RgbText(const QString& text);
void ParseBorderSpec(const QString& text, int& a, int& b, int& c, int& d);

// Disk queries measure the file system that holds the path itself (the nearest existing folder of
// it). Room is what this process's user can write: a file system keeps blocks for root (5 % of an
// ext4 disk by default) that an ordinary user's writes cannot take, so the free blocks would promise
// room that is not there; and a user's quota refuses writes while the disk has room, so the room is
// the least of what the disk and the quota leave.
struct DiskSpace
{
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;      // every free block, the root's reserve included
    quint64 availableBytes = 0; // what this user may write: statvfs f_bavail, or less under a quota
    bool readOnly = false;
};
// False, with every size 0, when nothing can be measured.
bool DiskSpaceOf(const QString& path, DiskSpace& space);
// mode 0: total size in GiB; mode 1: the room available to this user in MiB; other modes give 0.
// False with 0 in amount when nothing can be measured.
bool DiskFree(quint64& amount, const QString& path, int mode);
// 0 more MiB available than minFreeMb; -2 that many or fewer; -1 cannot be measured.
int DiskFreeOfPath(const QString& path, quint64 minFreeMb);
// The drive a path lies on: for "c:\..." style paths the lower-case text before the first
// ":"; otherwise the mount point holding the path; empty when it cannot be told.
QString DriveOfPath(const QString& path);

// Re-encodes zero-terminated UTF-8 into the local code page (UTF-8 here): characters outside
// the 16-bit range are cut to it as the old conversion did, malformed lead bytes are dropped.
// Writes at most outSize bytes including the terminating zero, never a partial character.
// Returns the number of bytes written before the terminator.
size_t Utf8ToAnsi(const char* utf8, char* out, size_t outSize);

// printf-style diagnostics, cut to 255 characters, through the core's logging category.
void DebugPrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void MapSdkError(int code, int& result);
void MapSdkError2(int code, int& result);
