// Stands in for the Run key of the Windows registry, where a program names itself to be started
// with the user's session. Here a named value is an XDG autostart entry "<name>.desktop" in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable is unset, empty or relative),
// whose Exec line starts the program by its absolute path. Tests point XDG_CONFIG_HOME at a
// folder of their own.
#pragma once

#include <QString>

namespace AutoStart
{
// The folder the entries live in, and the entry file of a value name.
QString Folder();
QString EntryPath(const QString& name);

// Writes the entry so that the session starts `program` (an absolute path with "/" separators).
// False when the entry cannot be written; an existing entry is then left as it was.
bool SetValue(const QString& name, const QString& program);
// Removes the entry; true also when there was none. False when it is there and cannot be removed.
bool RemoveValue(const QString& name);
// The program the entry starts; empty when there is no entry or it names none.
QString Value(const QString& name);

// The Exec value of a desktop entry that runs `program` without arguments, quoted as desktop
// entries require, and its reading back (empty for a line that is not one quoted program).
QString ExecLine(const QString& program);
QString ProgramOfExecLine(const QString& exec);
} // namespace AutoStart
