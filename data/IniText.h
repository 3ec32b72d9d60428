// The text of an INI settings file as QSettings reads it, line by line, so that a save changes only
// the lines of the keys it changes: QSettings writes a file anew from its keys, and what it does not
// keep (comments, blank lines, the order and spelling of keys, lines it passes over, a byte-order
// mark) would be gone after the first save of a setting.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace IniText
{
// One line of the text that QSettings reads as a key or a section header. A line that goes on over
// several lines of the file (a quoted value, a line ending in '\') is one. Lines QSettings passes
// over (comments, blank lines, text without '=') are none.
struct Line
{
    bool section = false; // a section header; else a key
    QString name;         // the section ("" for General), or the key with its section ("Basic/Title")
    qsizetype from = 0;   // the line's first byte
    qsizetype to = 0;     // past its last byte but trailing blanks (a comment after it is not part of it)
    QByteArray value;     // of a key: the bytes after its '=', trimmed
};

// Every key and section header of the text, in the order of the file.
QList<Line> Lines(const QByteArray& text);

// What QSettings makes of a key or section name as the file spells it ("my%20key", "sub\\key").
QString UnescapedKey(QByteArrayView spelled);

// The text `before` with a save's changes: the keys set and the keys removed (as QSettings names
// them), and `after`, the text QSettings wrote of the settings with those changes, from which the
// line of each key set is taken as QSettings writes it. The last line of a key set takes its new line,
// a key new to the file goes after the last key of its section, a section new to the file at the end
// (General at the top), every line of a key removed goes, and a section whose every key was removed
// goes with its header; every other byte of `before` stays as it was. Where the lines cannot say what
// `after` says of the keys changed, `after` itself.
QByteArray Merge(const QByteArray& before, const QByteArray& after, const QSet<QString>& set,
                 const QSet<QString>& removed);
} // namespace IniText
