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

// Copies a path as UTF-8 into a path buffer. A path that does not fit is refused (false, the
// buffer left empty) rather than cut, which would write to another file than the one named.
bool CopyPathBuffer(const QString& path, char* buffer, size_t size = kMediaPathBytes);
