// What ThreadSanitizer cannot see by itself. Qt is not built with the sanitizer, so the end of a
// QThread and a wait that sees it are not ordered for it: each of our thread classes marks the end
// of its run with a ThreadEndMark, and the test build's preloaded annotations (tests/tsan) take the
// mark over in QThread::wait. Nothing is emitted in other builds.
#pragma once

#include "core/SanitizerBuild.h"

#include <QThread>

#if defined(VISTREL_TSAN_BUILD)
#include <sanitizer/tsan_interface.h>
#endif

// First thing in a run(): announces the end of the run however it returns.
class ThreadEndMark
{
public:
    explicit ThreadEndMark(QThread* thread) : m_thread(thread) {}
    ThreadEndMark(const ThreadEndMark&) = delete;
    ThreadEndMark& operator=(const ThreadEndMark&) = delete;
    ~ThreadEndMark()
    {
#if defined(VISTREL_TSAN_BUILD)
        __tsan_release(static_cast<void*>(m_thread));
#endif
    }

private:
    QThread* m_thread;
};
