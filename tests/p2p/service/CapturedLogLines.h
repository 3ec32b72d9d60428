// The library's log lines while a test runs, for tests that check what it writes down or what it keeps
// out of its log. The hook is a plain function called on whichever thread logs, so the lines live in
// one list of the process behind a lock; both outlive the tests, as late loggers may still call.
#pragma once

#include "platform/p2pposix/P2pPosix.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace zelktest
{
class CapturedLogLines
{
public:
    // Forgets the lines so far and takes the library's lines from now on.
    static void start()
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            list().clear();
        }
        p2pposix::setDebugOutputHook(&capture);
    }
    static void stop() { p2pposix::setDebugOutputHook(nullptr); }

    static std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return list();
    }
    static bool contains(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex());
        return std::any_of(list().begin(), list().end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

private:
    static void capture(const char* line)
    {
        std::lock_guard<std::mutex> lock(mutex());
        list().emplace_back(line);
    }
    static std::mutex& mutex()
    {
        static std::mutex& m = *new std::mutex;
        return m;
    }
    static std::vector<std::string>& list()
    {
        static std::vector<std::string>& l = *new std::vector<std::string>;
        return l;
    }
};
} // namespace zelktest
