// The crash dump: on a fatal signal the process writes a backtrace into a dump file ("Test.dmp";
// the program puts it in its user tree, CrashDumpPath; each crash replaces the previous dump),
// then ends through the signal's default action.
#pragma once

// File name of the dump; a relative path given to the filter is taken from the folder that is
// current at the time of the failure.
extern const char kCrashDumpFile[];

// Installs the handler for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL. Failures before this
// call produce no dump. path is copied (at most 511 bytes); the handler keeps no other state.
bool InstallCrashDumpFilter(const char* path = kCrashDumpFile);

// Writes the dump of the running process for the given signal to path. Uses only
// async-signal-safe calls; an unwritable path leaves no dump and reports nothing.
void WriteMiniDump(const char* path, int signal);
