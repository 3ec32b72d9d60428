// A page's own box for a save the disk refused: its text, then the file and why, so that the
// operator learns what to mend. The failure is taken from the store's record (UnwrittenFiles), so
// that the main window does not tell it a second time. GUI thread.
#pragma once

#include <QString>

namespace UnwrittenNotice
{
// What the page does with the change it could not write: keeps it in use, to be written with the
// retry or the next save, or gives it up (it has put back what it held before).
enum class Change
{
    Kept,
    GivenUp,
};

// Shows textKey's text, followed by a line that names the file at path and why the disk refused it
// when the record holds that; titled titleKey, OK only. A change given up is not written later.
void Warn(const QString& textKey, const QString& titleKey, const QString& path, Change change);
} // namespace UnwrittenNotice
