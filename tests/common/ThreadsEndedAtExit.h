// The threads a test program waits for at exit, so that LeakSanitizer's check never runs beside a
// thread of Qt's that is still ending (ThreadsEndedAtExit.cpp, linked into every test program).
#pragma once

#include <string>

namespace ThreadsEndedAtExit
{
// A thread of that name (as /proc names it) has ended before the program's exit is over.
bool WaitedFor(const std::string& name);
} // namespace ThreadsEndedAtExit
