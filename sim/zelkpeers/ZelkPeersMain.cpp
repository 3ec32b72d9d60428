// zelkpeers_run: runs chosen simulated peers on given addresses until it is told to stop (SIGINT,
// SIGTERM or the end of its standard input), for tests that run the library in a network namespace
// and its servers in another.
//
//   zelkpeers_run --lbs ADDR:PORT [--lbs-device GID=RASKADDR:RASKPORT[:PUSHADDR:PUSHPORT]]...
//                 [--lbs-key KEY]
//                 --rask ADDR:PORT [--rask-device GID=STATUS:MODE:ADDR:PORT]...
//                 --device ADDR:PORT [--device-sct ADDR:PORT] [--device-login USER:PASSWORD]
//                 [--device-lan ADDR:PORT=GID] --relay ADDR:PORT --ds ADDR:PORT
//
// --device runs a KWMP device (TCP, and SCT with --device-sct; --device-lan answers LAN searches for it
// with both ports); --relay and --ds run a forward relay and a DS server in front of that device.
//
// The name server, cloud server, LAN responder, Rask UDP server and punching device take the options of
// ServerPeerOptions.h.
//
// Once every peer listens it prints one line per peer ("lbs 10.78.2.2:48500") and then "ready".
#include "ForwardRelay.h"
#include "KwmpDevice.h"
#include "LanResponder.h"
#include "LbsPeer.h"
#include "RaskPeer.h"
#include "ServerPeerOptions.h"

#include "p2p/transport/SCglobal.h"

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
// The handler and main's loop share this flag. sig_atomic_t makes the write whole, and volatile
// makes the loop read it afresh on each pass.
volatile std::sig_atomic_t gStop = 0;

// Runs in signal context, where printing, locking or freeing memory is not allowed, so it leaves
// the orderly stop to main.
void onSignal(int)
{
    gStop = 1;
}

// Keeps empty fields, so positions stay fixed: "a::b" gives "a", "" and "b". The result has at
// least one field, even for an empty text, so fields[0] exists for the callers.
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
        // After a trailing separator start equals the text's length, which find and substr both
        // accept; the last field is then empty.
        start = at + 1;
    }
}

// Returns 2 so that main can end with "return usage()", and a caller can tell bad arguments from a
// peer that could not listen, which gives 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: zelkpeers_run --lbs ADDR:PORT [--lbs-device GID=RASKADDR:RASKPORT[:PUSH:PORT]] "
                 "[--lbs-key KEY] --rask ADDR:PORT [--rask-device GID=STATUS:MODE:ADDR:PORT] "
                 "--device ADDR:PORT [--device-sct ADDR:PORT] [--device-login USER:PASSWORD] "
                 "[--device-lan ADDR:PORT=GID] --relay ADDR:PORT --ds ADDR:PORT %s\n",
                 zelkpeers::ServerPeerOptions::usage());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // The early returns below skip the stop calls at the end of main and leave running peers to
    // their destructors. These run in reverse order of declaration, so the relay and the DS server
    // go before the device they were pointed at.
    std::unique_ptr<zelkpeers::LbsPeer> lbs;
    std::unique_ptr<zelkpeers::RaskPeer> rask;
    std::string lbsAt, raskAt;
    std::vector<std::string> lbsDevices, raskDevices;
    std::string key;
    std::string deviceAt, deviceSctAt, deviceLogin, deviceLan, relayAt, dsAt;
    std::unique_ptr<zelkpeers::KwmpDevice> device;
    std::unique_ptr<zelkpeers::LanResponder> lan;
    std::unique_ptr<zelkpeers::ForwardRelay> relay;
    std::unique_ptr<zelkpeers::DsServer> ds;
    zelkpeers::ServerPeerOptions serverPeers;
    // The loop gathers the options handled here as text, and the peers are built afterwards in a
    // fixed order, so these options may come in any order. A repeated address replaces the earlier
    // one, while the lbs and rask device entries add up.
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Each option needs a value, so a lone word at the end, such as "--help", prints the
        // usage.
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        // Names matched here never reach serverPeers. What is left goes to its take(), and a false
        // result there means that nobody knows the option.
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
        else if (option == "--device")
            deviceAt = value;
        else if (option == "--device-sct")
            deviceSctAt = value;
        else if (option == "--device-login")
            deviceLogin = value;
        else if (option == "--device-lan")
            deviceLan = value;
        else if (option == "--relay")
            relayAt = value;
        else if (option == "--ds")
            dsAt = value;
        else if (serverPeers.take(option, value))
            continue;
        else
            return usage();
    }
    // Shared by the blocks below: each hostPort call overwrites both, so a value needed later must
    // be copied first.
    std::string host;
    uint16_t port = 0;
    if (!lbsAt.empty())
    {
        if (!zelkpeers::hostPort(lbsAt, host, port))
            return usage();
        lbs = std::make_unique<zelkpeers::LbsPeer>();
        // Without a key on the command line setKey is not called, and the peer keeps what it was
        // built with.
        if (!key.empty())
            lbs->setKey(key);
        // The answers are set before start, so that even the first query finds them.
        for (const std::string& device : lbsDevices)
        {
            const size_t eq = device.find('=');
            const auto fields = split(device.substr(eq == std::string::npos ? 0 : eq + 1), ':');
            zelkpeers::LbsPeer::Answer answer;
            // The size test must come before fields[1] is read. The push pair is used only from
            // four fields on; with two, the answer keeps its default push address and port.
            if (eq == std::string::npos || fields.size() < 2 ||
                !zelkpeers::portNumber(fields[1], answer.raskPort) ||
                (fields.size() >= 4 && !zelkpeers::portNumber(fields[3], answer.pushPort)))
                return usage();
            answer.raskAddr = fields[0];
            if (fields.size() >= 4)
                answer.pushAddr = fields[2];
            lbs->setAnswer(device.substr(0, eq), answer);
        }
        if (!lbs->start(host, port))
        {
            std::fprintf(stderr, "cannot listen on %s\n", lbsAt.c_str());
            return 1;
        }
        // Shows the port the peer reports once it listens, not the one that was asked for.
        std::printf("lbs %s:%u\n", host.c_str(), unsigned(lbs->port()));
    }
    if (!raskAt.empty())
    {
        if (!zelkpeers::hostPort(raskAt, host, port))
            return usage();
        rask = std::make_unique<zelkpeers::RaskPeer>();
        for (const std::string& device : raskDevices)
        {
            const size_t eq = device.find('=');
            const auto fields = split(device.substr(eq == std::string::npos ? 0 : eq + 1), ':');
            zelkpeers::RaskPeer::Answer answer;
            if (eq == std::string::npos || fields.size() < 4 ||
                !zelkpeers::portNumber(fields[3], answer.port))
                return usage();
            // atoi gives 0 for text that is no number, so a status or mode of "x" counts as 0,
            // whereas a bad port is refused.
            answer.status = std::atoi(fields[0].c_str());
            answer.mode = std::atoi(fields[1].c_str());
            answer.addr = fields[2];
            rask->setAnswer(device.substr(0, eq), answer);
        }
        if (!rask->start(host, port))
        {
            std::fprintf(stderr, "cannot listen on %s\n", raskAt.c_str());
            return 1;
        }
        std::printf("rask %s:%u\n", host.c_str(), unsigned(rask->port()));
    }
    if (!deviceAt.empty())
    {
        if (!zelkpeers::hostPort(deviceAt, host, port))
            return usage();
        device = std::make_unique<zelkpeers::KwmpDevice>();
        zelkpeers::KwmpDevice::Script script;
        if (!deviceLogin.empty())
        {
            // Only the first colon separates, so "admin:a:b" means user "admin" with password
            // "a:b". Without a colon the whole text is the user and the password is empty.
            const size_t colon = deviceLogin.find(':');
            script.user = deviceLogin.substr(0, colon);
            script.password = colon == std::string::npos ? std::string() : deviceLogin.substr(colon + 1);
        }
        device->setScript(script);
        if (!device->start(host, port))
        {
            std::fprintf(stderr, "cannot listen on %s\n", deviceAt.c_str());
            return 1;
        }
        std::printf("device %s:%u\n", host.c_str(), unsigned(device->port()));
        if (!deviceSctAt.empty())
        {
            // Own variables, because host must still hold the device's TCP address when deviceHost
            // is made from it below.
            std::string sctHost;
            uint16_t sctPort = 0;
            if (!zelkpeers::hostPort(deviceSctAt, sctHost, sctPort))
                return usage();
            // Must come before startSct; the matching cleanup is at the end of main.
            tarvik::startup();
            if (!device->startSct(sctHost, sctPort))
            {
                std::fprintf(stderr, "cannot listen on %s\n", deviceSctAt.c_str());
                return 1;
            }
            std::printf("device-sct %s:%u\n", sctHost.c_str(), unsigned(device->sctPort()));
        }
        if (!deviceLan.empty())
        {
            const size_t eq = deviceLan.find('=');
            std::string lanHost;
            uint16_t lanPort = 0;
            if (eq == std::string::npos || !zelkpeers::hostPort(deviceLan.substr(0, eq), lanHost, lanPort))
                return usage();
            lan = std::make_unique<zelkpeers::LanResponder>();
            // Done after the device's listeners have started, so the ports passed on are those the
            // device reports.
            lan->addDevice({deviceLan.substr(eq + 1), device->sctPort(), device->port()});
            if (!lan->start(lanHost, lanPort))
            {
                std::fprintf(stderr, "cannot listen on %s\n", deviceLan.c_str());
                return 1;
            }
            std::printf("device-lan %s:%u\n", lanHost.c_str(), unsigned(lan->port()));
        }
        const uint16_t devicePort = device->port();
        const std::string deviceHost = host == "0.0.0.0" ? "127.0.0.1" : host;
        if (!relayAt.empty())
        {
            if (!zelkpeers::hostPort(relayAt, host, port))
                return usage();
            relay = std::make_unique<zelkpeers::ForwardRelay>();
            relay->setDevice(deviceHost, devicePort);
            if (!relay->start(host, port))
            {
                std::fprintf(stderr, "cannot listen on %s\n", relayAt.c_str());
                return 1;
            }
            std::printf("relay %s:%u\n", host.c_str(), unsigned(relay->port()));
        }
        if (!dsAt.empty())
        {
            if (!zelkpeers::hostPort(dsAt, host, port))
                return usage();
            ds = std::make_unique<zelkpeers::DsServer>();
            zelkpeers::DsServer::Script dsScript;
            // The DS server gets the same login as the device, both from --device-login.
            dsScript.user = script.user;
            dsScript.password = script.password;
            ds->setScript(dsScript);
            ds->setDevice(deviceHost, devicePort);
            if (!ds->start(host, port))
            {
                std::fprintf(stderr, "cannot listen on %s\n", dsAt.c_str());
                return 1;
            }
            std::printf("ds %s:%u\n", host.c_str(), unsigned(ds->port()));
        }
    }
    else if (!relayAt.empty() || !dsAt.empty())
        return usage(); // a relay or a DS server needs the device behind it
    if (!serverPeers.start())
        return 1;
    // With no peer at all there is nothing to wait for, so this counts as a usage error.
    if (!lbs && !rask && !device && !serverPeers.any())
        return usage();
    std::printf("ready\n");
    // Into a pipe, stdout is buffered in full; without the flush a test waiting for "ready" would
    // wait for good.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!gStop)
    {
        pollfd in{0, POLLIN, 0};
        // A signal during poll makes it return -1, and the loop then sees gStop. One that lands
        // just before poll interrupts nothing, so the 200 ms limit bounds the delay.
        if (poll(&in, 1, 200) > 0)
        {
            char buffer[256];
            // Input is read and dropped, since unread bytes would make poll return at once each
            // time. 0 means end of input, a negative result an error.
            if (read(0, buffer, sizeof(buffer)) <= 0)
                break; // standard input closed: the test is gone
        }
    }
    // The peers in front go first and the device last, so it is still there while they stop. The
    // lbs and rask peers are left to their destructors.
    serverPeers.stop();
    if (ds)
        ds->stop();
    if (relay)
        relay->stop();
    if (lan)
        lan->stop();
    // Asked before the stop, so that the choice does not depend on what a stopped device reports.
    // The cleanup itself waits until the device has stopped.
    const bool sct = device && device->sctPort() != 0;
    if (device)
        device->stop();
    if (sct)
        tarvik::cleanup();
    return 0;
}
