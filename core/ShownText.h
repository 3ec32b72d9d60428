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

// A character that never shows as itself where text is shown or names a file: the C0 and C1
// controls, DEL, the Unicode line and paragraph separators, the marks and embeddings that turn
// the direction of the text after them (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069), which would show "(ID 98): Port" as "troP :(89 DI)" or a file's ".exe" as its end, and
// the characters that take no room and join or shape nothing (the zero-width space U+200B, the
// word joiner and invisible operators U+2060 to U+2064, the byte-order mark U+FEFF), which make
// "Gate" and "Ga<U+FEFF>te" two names that read alike. The joiners that letters and emoji need
// (U+200C, U+200D) are text.
bool IsControl(char16_t c);

// The value with every control character (IsControl) written as "&#xNN;", as the program's XML
// files write them; past kValueChars characters it is cut, and "... (N characters)" tells its whole
// length.
QString Value(QStringView value);
QString Value(const char* utf8);

// A whole line made of such values and the program's own words: its control characters written as
// Value writes them, nothing cut. Views show a stored name through it too (a tree row, the notice
// bar, a pane's title): one row, in the log's own form.
QString Line(QStringView line);
// The same; a text with nothing to escape comes back shared, not copied, so that a view that shows
// its rows through here at each paint allocates nothing for them.
QString Line(const QString& line);

// Text of several lines that the program put together (a tool tip: a name, then what it tells of
// it): each line as Line shows it, the program's own line feeds kept. A name put into such a text
// goes through Line first, so that a line feed of its own cannot start a line.
QString Lines(QStringView text);
} // namespace ShownText
