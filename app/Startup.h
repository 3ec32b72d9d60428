// The fixed names and small decisions of start-up, kept together so that main reads as the
// sequence of its steps.
#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

constexpr int kRestartExitCode = 773;      // leaving the event loop with it restarts the program
constexpr int kWaitOldInstanceMs = 30000;  // a restarted copy waits this long for its parent to end
extern const char kAutoArgument[];         // "-Auto": the start is a restart
extern const char kGlobalSettingsSuffix[]; // "/../User/Config.ini", after the base folder
extern const char kStyleSheetFile[];       // "../Resources/Style.conf", beside the program folder

// The program's own path: the executable the kernel runs (/proc/self/exe), or argv0 when that
// cannot be read.
QString ProgramPath(const char* argv0);
// The program path cut before its last "/"; a path without any "/" is its own base folder.
QString BaseFolderOf(const QString& programPath);
QString GlobalSettingsPath(const QString& baseFolder);
// The first argument after the program path is exactly "-Auto" (case-sensitive).
bool IsAutoRestart(const QStringList& arguments);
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
// After the event loop: for exit code 773 starts program detached with the single argument
// "-Auto". True when a copy was started.
bool RestartIfAsked(int exitCode, const QString& program);
