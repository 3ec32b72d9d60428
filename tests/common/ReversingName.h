// A stored name made to read as something else: "FR", a mark that turns the direction of what
// follows (so that "exe.txt" shows as "txt.exe"), a line separator, "LS". Views show it on one line
// with its marks in the log's own form.
#pragma once

#include <QString>

namespace ReversingName
{
inline const QString kStored = QStringLiteral("FR\u202Eexe.txt\u2028LS");
inline const QString kShown = QStringLiteral("FR&#x202E;exe.txt&#x2028;LS");
} // namespace ReversingName
