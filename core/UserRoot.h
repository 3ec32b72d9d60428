// Where the program keeps its settings and the users' data: the "User" folder beside its
// installation ("<program folder>/../User"). An installation the user may not write to (one under
// /opt or /usr) keeps that folder in the user's data folder instead ("$XDG_DATA_HOME/Vistrel/User",
// by default ~/.local/share/Vistrel/User), copied from the installed one on first start.
#pragma once

#include <QString>
#include <QStringList>

// The folder in use for the program folder appDir, made absolute and clean. The first call for a
// read-only installation makes the copy; the answer is remembered per program folder. Any thread.
QString UserRootFor(const QString& appDir);
// Makes folder the answer for appDir from then on, whatever the installation: for a program that
// keeps its users in a tree of its own (a test's temporary tree), so that every store follows it.
void SetUserRootFor(const QString& appDir, const QString& folder);

namespace UserRoot
{
// "<appDir>/../User", absolute and clean.
QString Beside(const QString& appDir);
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString DataHome();
// "<dataHome>/Vistrel/User".
QString InDataHome(const QString& dataHome);
// The user may write the installed folder (or, when it does not exist, the installation folder
// that would hold it).
bool InstallWritable(const QString& appDir);
// The decision with its inputs given. Writable: beside the installation. Otherwise the folder in
// dataHome; when that does not exist yet and the installation has a User folder, that folder is
// first copied there (owner-only files, as the data store keeps them; made whole before it takes
// the final name, so a start cut short leaves no half copy behind). An empty folder there counts
// as none, and unfinished copies of starts that have ended are removed. When the copy cannot be
// made the installed folder is given back, readable if not writable.
QString Resolve(const QString& appDir, bool installWritable, const QString& dataHome);

// Removes the temporaries that saves cut short left in the user tree at root: a save writes
// ".<file>.vistrel-save-XXXXXX" (AtomicSave) and renames it over the file, and a kill in between
// leaves it for ever. Only names of that form beside a data file the program saves there count, in
// root, the users' folders right below it that userFolders names (as the login names them: the
// lower-case user name) and their "maps" folders; any other folder keeps what it holds, and a name
// that is not a valid user name is passed over. Any other name is a person's own, "<file>." with six
// letters too (the form of older saves, which a person may as well give a copy). Regular files only
// (no link is followed, no other folder entered). Another running instance's save in progress looks
// the same: call it only while no other instance uses the tree (CUserTreeLock held alone). Returns
// how many were removed.
int RemoveStaleSaveTemporaries(const QString& root, const QStringList& userFolders);
} // namespace UserRoot
