// The fixed names and small decisions of start-up, kept together so that main reads as the
// sequence of its steps.
#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

class CUserTreeLock;

constexpr int kRestartExitCode = 773;     // leaving the event loop with it restarts the program
constexpr int kWaitOldInstanceMs = 30000; // a restarted copy waits this long for its parent to end
constexpr int kWaitUserTreeMs = 10000;    // a start waits this long for another start's clean-up
extern const char kAutoArgument[];        // "-Auto": the start is a restart
extern const char kStyleSheetFile[];      // "../Resources/Style.conf", beside the program folder

// The program's own path: the executable the kernel runs (/proc/self/exe), or argv0 when that
// cannot be read.
QString ProgramPath(const char* argv0);
// The program path cut before its last "/"; a path without any "/" is its own base folder.
QString BaseFolderOf(const QString& programPath);
// The global Config.ini of the user folder in use (core/UserRoot.h) for that program folder.
QString GlobalSettingsPath(const QString& baseFolder);
// Basic/Title of the settings as every window shows it (the application's name, which the platform
// shows with each window, and the titles of the login dialog and the main window): text from a file,
// so that a direction mark or an escape sequence written into it shows in the log's own form
// (ShownText::Line) and never turns or recolours the title, or what the desktop shows beside it.
QString ShownTitle(const QString& title);
// The first argument after the program path is exactly "-Auto" (case-sensitive).
bool IsAutoRestart(const QStringList& arguments);
// Vistrel's version, the project's as the build names it: four numbers ("1.0.0.0"). main makes it
// the application's version.
QString VistrelVersion();
// Style.conf of the resources folder beside appDir, with every "../Resources" replaced by the
// absolute resources folder (by the empty text when that folder does not exist). A missing or
// unreadable file gives the empty text.
QString ApplicationStyleSheet(const QString& appDir);
QString LoginStyleSheet(const QString& appDir);
// The palette of the skin: the [PALETTE] colours of OEMStyle.conf in the resources folder beside
// appDir over Qt's own palette. Roles the skin does not name keep Qt's colours.
QPalette ApplicationPalette(const QString& appDir);
// The program's diagnostics: debug lines of every subsystem are off unless QT_LOGGING_RULES
// (or QT_LOGGING_CONF) switches them on; information and warnings stay.
void ApplyDefaultLogRules();
// After the event loop: for exit code 773 starts program with the single argument "-Auto",
// without waiting for it, in this process's session and process group. True when a copy was
// started. None is started once a quit signal came (QuitSignals): a close that a desktop log-out,
// a system shut-down or Ctrl+C met ends the client for good, whatever it began as.
bool RestartIfAsked(int exitCode, const QString& program);
// The end of a run whose event loop returned exitCode: the restart it asks for (RestartIfAsked),
// told in the log. The status the process ends with: 0 where a quit signal dropped the restart.
int EndOfRun(int exitCode, const QString& program);
// The process's last step, once everything is saved and closed and the restart is started: the status
// to return from main when no stop of this run left a thread behind (LeftThreads). Otherwise the
// process ends here with that status, its output flushed, without the destructors of its static
// objects and of the libraries it loaded: a login left waiting in a plugin comes back into the
// plugin's vendor library, whose state they tear down, whenever its wait ends.
int EndProcess(int status);
// Where a crash leaves "Test.dmp": the user tree in use (userRoot, UserRootFor of the program's
// folder), the one folder the program writes, whatever folder is current.
QString CrashDumpPath(const QString& userRoot);
// The clean-up of the user tree at start, before its files are loaded: the temporaries of saves that
// a kill cut short are removed (UserRoot::RemoveStaleSaveTemporaries) in the tree's root, the
// administrator's folder and the folders of the users of the administrator's user list. Only when
// tree can be held alone: a temporary of another running instance, of this installation or of
// another sharing the tree, may be its save in progress. Afterwards tree is held shared, as long as
// this instance runs; another start's clean-up is waited for at most kWaitUserTreeMs. The count
// removed, or -1 (nothing touched) when another instance holds the tree or it cannot be locked.
// Whatever the tree's holders, the private folders that settings saves of ended processes left in the
// temporary folder go first (CSettingsCopyFolder::RemoveLeft); they are not counted.
int CleanUserTreeAtStart(CUserTreeLock& tree);
