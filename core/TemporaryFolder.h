// The one answer to where the program may make its private temporary folders (settings copies,
// pictures fetched for viewing): a folder of the temporary kind that really is one, never the
// current folder that Qt would take a relative or missing TMPDIR for.
#pragma once

#include <QString>

namespace TemporaryFolder
{
// $TMPDIR, or /tmp when it is unset or empty, as Qt takes it; clean. Empty when that is not the
// absolute path of a folder this user may write in: Qt would then make its folders in the current
// one (the program's folder), or fail.
QString Usable();
} // namespace TemporaryFolder
