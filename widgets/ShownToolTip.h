#pragma once
// A tool tip shows its text as rich text whenever it merely looks like markup (a tag, or "&lt;",
// before its first line break). A stored name such as "<b></b>FR&#x202E;exe.txt" in it would then
// turn the log's escapes back into the marks they stand for, and the tool tip would read "FRtxt.exe".
// A tool tip that names something from outside shows its text as written. Header-only, so that the
// pane grid library, which links no widgets kit, uses the same rule.

#include <QString>
#include <QTextDocument>

inline QString ShownToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
