// Threads the process stopped waiting for while they were still inside code it does not own: a
// plugin's login that hangs past the login module's stop, a call still inside a plugin as the plugin
// is closed. Such a thread comes back into the plugin, its vendor library and the C and C++ run-time
// state they use whenever its wait ends, so the process must not tear that state down under it:
// once everything is saved and closed, a process that left threads ends without its static
// destructors (EndProcess in app/Startup.h).
#pragma once

namespace LeftThreads
{
// A stop left `count` threads to end on their own.
void Note(int count);
// A plugin was closed with `calls` still inside it: its clean-up waits for them.
void NoteInsidePlugin(int calls);
// What was noted so far in this process. It never goes down: a thread that has left the plugin may
// still be on its way out of the process's code.
int Noted();
int InsidePlugins();
bool Any();
} // namespace LeftThreads
