// zelkpeers_run: runs chosen simulated peers on given addresses until it is told to stop (SIGINT,
// SIGTERM or the end of its standard input), for tests that run the library in a network namespace
// and its servers in another.
//
//   zelkpeers_run --lbs ADDR:PORT [--lbs-device GID=RASKADDR:RASKPORT[:PUSHADDR:PUSHPORT]]...
//                 [--lbs-key KEY]
//                 --rask ADDR:PORT [--rask-device GID=STATUS:MODE:ADDR:PORT]...
//
// Once every peer listens it prints one line per peer ("lbs 10.78.2.2:48500") and then "ready".
#include "LbsPeer.h"
#include "RaskPeer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A volatile sig_atomic_t is what a signal handler may portably write; main reads it between
// polls.
volatile std::sig_atomic_t gStop = 0;

void onSignal(int)
{
    gStop = 1;
}

// Empty fields are kept, so "a::b" gives three and an empty text gives one empty field. The result
// therefore holds at least one element.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

bool hostPort(const std::string& text, std::string& host, uint16_t& port)
{
    // The last colon separates the port, so any earlier colon stays in the host part.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = text.substr(0, colon);
    const long value = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    // Checked while still a long; narrowing first would turn 65536 into port 0.
    if (value < 0 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: zelkpeers_run --lbs ADDR:PORT [--lbs-device GID=RASKADDR:RASKPORT[:PUSH:PORT]] "
                 "[--lbs-key KEY] --rask ADDR:PORT [--rask-device GID=STATUS:MODE:ADDR:PORT]\n");
    // Callers return this value directly as the exit code, which keeps a bad command line (2)
    // apart from a peer that cannot listen (1).
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<zelkpeers::LbsPeer> lbs;
    std::unique_ptr<zelkpeers::RaskPeer> rask;
    std::string lbsAt, raskAt;
    std::vector<std::string> lbsDevices, raskDevices;
    std::string key;
    // Options are only collected here and applied afterwards, so a device may be named before its
    // server's address. Device options add up, while a repeated address or key replaces the
    // earlier one.
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Each option takes a value, so one standing last on the command line is an error.
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (option == "--lbs")
            lbsAt = value;
        else if (option == "--lbs-device")
            lbsDevices.push_back(value);
        else if (option == "--lbs-key")
            key = value;
        else if (option == "--rask")
            raskAt = value;
        else if (option == "--rask-device")
            raskDevices.push_back(value);
        else
            return usage();
    }
    std::string host;
    uint16_t port = 0;
    if (!lbsAt.empty())
    {
        if (!hostPort(lbsAt, host, port))
            return usage();
        lbs = std::make_unique<zelkpeers::LbsPeer>();
        if (!key.empty())
            lbs->setKey(key);
        // Key and answers are in place before start(), so the first request already meets the full
        // script.
        for (const std::string& device : lbsDevices)
        {
            const size_t eq = device.find('=');
            // Without '=' the whole text is split merely to have something to split, and the check
            // below refuses it. "G=a:1:b:2" gives rask a, port 1 and push b, port 2; with two or
            // three fields the push pair keeps its defaults.
            const auto fields = split(device.substr(eq == std::string::npos ? 0 : eq + 1), ':');
            if (eq == std::string::npos || fields.size() < 2)
                return usage();
            zelkpeers::LbsPeer::Answer answer;
            answer.raskAddr = fields[0];
            answer.raskPort = uint16_t(std::atoi(fields[1].c_str()));
            if (fields.size() >= 4)
            {
                answer.pushAddr = fields[2];
                answer.pushPort = uint16_t(std::atoi(fields[3].c_str()));
            }
            lbs->setAnswer(device.substr(0, eq), answer);
        }
        if (!lbs->start(host, port))
        {
            std::fprintf(stderr, "cannot listen on %s\n", lbsAt.c_str());
            return 1;
        }
        // Prints the port the peer reports, not the one asked for.
        std::printf("lbs %s:%u\n", host.c_str(), unsigned(lbs->port()));
    }
    if (!raskAt.empty())
    {
        if (!hostPort(raskAt, host, port))
            return usage();
        rask = std::make_unique<zelkpeers::RaskPeer>();
        for (const std::string& device : raskDevices)
        {
            const size_t eq = device.find('=');
            // All four fields are needed here: "G=0:1:h:80" sets status 0, mode 1, address h and
            // port 80.
            const auto fields = split(device.substr(eq == std::string::npos ? 0 : eq + 1), ':');
            if (eq == std::string::npos || fields.size() < 4)
                return usage();
            zelkpeers::RaskPeer::Answer answer;
            answer.status = std::atoi(fields[0].c_str());
            answer.mode = std::atoi(fields[1].c_str());
            answer.addr = fields[2];
            answer.port = uint16_t(std::atoi(fields[3].c_str()));
            rask->setAnswer(device.substr(0, eq), answer);
        }
        if (!rask->start(host, port))
        {
            std::fprintf(stderr, "cannot listen on %s\n", raskAt.c_str());
            return 1;
        }
        std::printf("rask %s:%u\n", host.c_str(), unsigned(rask->port()));
    }
    // Device options alone start nothing, so a command line without a server address ends here.
    if (!lbs && !rask)
        return usage();
    std::printf("ready\n");
    // Output to a pipe is block-buffered; without the flush a waiting test would not see "ready"
    // while this process runs.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!gStop)
    {
        pollfd in{0, POLLIN, 0};
        // The 200 ms limit bounds how long a stop can go unnoticed when the signal lands between
        // the test of gStop and the poll.
        if (poll(&in, 1, 200) > 0)
        {
            char buffer[256];
            // What arrives on standard input is discarded; only its end or a read error matters.
            if (read(0, buffer, sizeof(buffer)) <= 0)
                break; // standard input closed: the test is gone
        }
    }
    return 0;
}
