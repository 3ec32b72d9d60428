// Names of the files the media pipeline writes (recordings, snapshots, clips, downloads) and the
// fixed path buffers they travel in.
#pragma once

#include <QString>

#include <cstddef>

// Path buffers handed to the play library and the plugins hold this many bytes with the
// terminator.
constexpr size_t kMediaPathBytes = 256;

// A device or channel name as a part of a file name: characters that no file name may hold
// (path separators, the reserved punctuation of the other platforms, control characters) become
// "_"; spaces and letters of any script stay as they are.
QString FileNameSafe(const QString& part);

// Creates an empty file named `path`, or, when that name is taken, `path` with "_2", "_3", ...
// before its extension, and returns the name created (empty text when none could be). The file is
// created exclusively, so a name already on the disk, or taken meanwhile by another writer, is
// never handed out: two files made within the same second never replace one another. The caller
// writes into the file it got, or removes it when it writes nothing.
QString CreateFreshFile(const QString& path);

// Copies a path as UTF-8 into a path buffer. A path that does not fit is refused (false, the
// buffer left empty) rather than cut, which would write to another file than the one named.
bool CopyPathBuffer(const QString& path, char* buffer, size_t size = kMediaPathBytes);
