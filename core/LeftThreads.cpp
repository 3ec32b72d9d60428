#include "core/LeftThreads.h"

#include <atomic>

namespace
{
// Trivially destroyed: read and written by threads to the very end of the process.
std::atomic<int> g_noted{0};
std::atomic<int> g_insidePlugins{0};
} // namespace

void LeftThreads::Note(int count)
{
    if (count > 0)
        g_noted.fetch_add(count);
}

void LeftThreads::NoteInsidePlugin(int calls)
{
    if (calls > 0)
        g_insidePlugins.fetch_add(calls);
}

int LeftThreads::Noted()
{
    return g_noted.load();
}

int LeftThreads::InsidePlugins()
{
    return g_insidePlugins.load();
}

bool LeftThreads::Any()
{
    return Noted() > 0 || InsidePlugins() > 0;
}
