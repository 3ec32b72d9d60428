// Opening files that anyone may have put in place: the user tree, the skin and language folders,
// files the operator picks. Only regular files are read, none is waited on (a FIFO blocks its open,
// a device never ends), and none is read past a bound far above any real file of its kind, so that
// a huge or endless file is refused before it can exhaust memory. Every reader of such a file goes
// through here.
#pragma once

#include "core/KeptAsideFiles.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class QFile;

namespace OutsideFile
{
// Bounds per kind of file, checked before reading.
// INI text (settings, language, skin and style files): the shipped ones are a few KiB.
constexpr qint64 kTextBytes = qint64(4) << 20;
// XML stores: the device tree of 100,000 devices, the most the store is measured with, is about
// 22 MiB; a wall or map file is far smaller.
constexpr qint64 kStoreBytes = qint64(64) << 20;
// Pictures (maps, user pictures): Qt decodes no image above 128 MiB by default, and a picture file
// is seldom larger than its image; twice that leaves room for text formats such as XPM.
constexpr qint64 kPictureBytes = qint64(256) << 20;

enum class Status
{
    Ok,
    Missing,    // nothing of that name, or a link to nothing
    NotRegular, // a FIFO, device, socket or folder
    TooLarge,   // larger than the bound, or grown past it while read
    Unreadable, // no permission, or the read failed
};

// Text of a status for the log.
const char* Describe(Status status);

// Opens the file for reading when it is a regular file within maxBytes; null otherwise, with the
// reason in *status (and, when Missing or Unreadable, the errno in *error). The open never waits, and
// the type is taken from what was opened, so a name replaced between a check and the open changes
// nothing.
std::unique_ptr<QFile> Open(const QString& path, qint64 maxBytes, Status* status = nullptr,
                            int* error = nullptr);

// Reads the whole file; out is empty unless Ok, and *error, when given, holds the errno of a file
// Missing or Unreadable. The read stops past maxBytes whatever the file's size said.
Status Read(const QString& path, qint64 maxBytes, QByteArray& out, int* error = nullptr);

// What Read would find, without reading: for readers that open the file by name themselves.
Status Check(const QString& path, qint64 maxBytes);

// Renames the file (whatever kind it is) to "<path>.broken-<time>", so that nothing overwrites it
// and the next save starts afresh; false when it could not be moved. A file moved is noted in
// KeptAsideFiles with the reason and what it was (its mode, owner and group, which the file a save
// then makes in its place takes), so that the operator is told of it.
bool KeepAside(const QString& path, KeptAsideFiles::Reason reason = KeptAsideFiles::Reason::Unreadable);

// Read for a file of the store, which a save of what it held writes back: a file refused as not
// regular or too large is kept aside with a warning; one that is there and cannot be read, or cannot
// be moved aside, is noted in UnreadFiles, so that nothing of this run is written over it.
Status ReadOrKeepAside(const QString& path, qint64 maxBytes, QByteArray& out);

// Prepares an INI settings file for QSettings, which opens, locks and reads it by name: a file
// that is not regular or is larger than kTextBytes is kept aside (noted in UnreadFiles where it cannot
// be), and so is a "<path>.lock" that is not a regular file (QLockFile would wait on it for ever).
// Call before each QSettings of a file in the user tree.
void PrepareSettingsFile(const QString& path);
} // namespace OutsideFile
