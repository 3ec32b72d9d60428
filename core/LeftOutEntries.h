// Entries of a stored file that were left out of use because a number in them is outside what it
// may be: the entry stays in the file as it was (a save writes it back unchanged), and the operator
// learns once per file which entries were left out and why. Readers note them on whatever thread
// reads the file; the main window tells them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace LeftOutEntries
{
struct File
{
    QString path;        // the stored file
    QStringList entries; // one line per entry left out: which entry and why
};

// Notes an entry of the file at path that was left out, with the reason ("Channel 3 of Window 1:
// no=-1 is not a channel of device 7"), and logs it with the file. Names and values of the file in
// the line are given as ShownText::Value shows them; the line stays one line in the log and the box. A file
// already told in this run is only logged: the operator hears of each file once. Calls the listener, if any,
// under the record's lock.
void Note(const QString& path, const QString& line);

// The files with entries not told yet, in the order they were first noted; each is handed out
// once and then counts as told.
QList<File> TakeUntold();

// As KeptAsideFiles::SetListener: called after each new note, under the record's lock.
void SetListener(std::function<void()> listener);
} // namespace LeftOutEntries
