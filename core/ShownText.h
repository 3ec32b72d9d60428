// Text from outside the program (a stored name, a value read from a file) as a log line or a box
// shows it: a control character in it would start a line of its own that reads as the program's,
// and a value of thousands of characters would bury the line it stands in. Every place that puts
// such text into a log line or a notice goes through here.
#pragma once

#include <QString>
#include <QStringView>

namespace ShownText
{
// Characters of a value shown before it is cut: enough for any name or number a person reads.
constexpr qsizetype kValueChars = 256;

// The value with every control character (C0, DEL, C1, and the Unicode line and paragraph
// separators) written as "&#xNN;", as the program's XML files write them; past kValueChars
// characters it is cut, and "... (N characters)" tells its whole length.
QString Value(QStringView value);
QString Value(const char* utf8);

// A whole line made of such values and the program's own words: its control characters written as
// Value writes them, nothing cut.
QString Line(QStringView line);
} // namespace ShownText
