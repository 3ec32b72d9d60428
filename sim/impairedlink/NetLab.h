// A small network of namespaces for the service's tests, built like the impaired link (TUN devices
// joined by a forwarder thread with delay and loss): a LAN segment with the client, a device that
// answers LAN searches and a router, and behind the router a "public" segment with the servers and the
// device side of hole punching. The router forwards between the two and, where nftables can be used,
// translates the client's address (masquerade), so that hole punching crosses a real NAT. Broadcasts on
// the LAN segment reach every other member. Needs root; create() says what is missing otherwise.
// Everything exists only while the object does.
#pragma once

#include "ImpairedLink.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace impairedlink
{
class NetLab
{
public:
    enum Node
    {
        Client = 0,    // 10.78.1.2 on the LAN
        LanDevice = 1, // 10.78.1.3 on the LAN
        Router = 2,    // 10.78.1.1 on the LAN, 10.78.2.1 on the public side
        Servers = 3,   // 10.78.2.2 on the public side
    };

    // null, with the reason in whyNot, when the namespaces or TUN devices cannot be made. A router
    // without address translation (no nftables) is not a failure: natActive() tells.
    static std::unique_ptr<NetLab> create(const LinkConfig& config, std::string* whyNot);
    ~NetLab();

    static const char* address(Node node);
    // The address the servers see for the client: the router's public address behind the NAT.
    const char* clientSeenAddress() const { return mNat ? "10.78.2.1" : address(Client); }
    bool natActive() const { return mNat; }
    // Why the router translates no addresses, when it does not.
    const std::string& natWhyNot() const { return mNatWhyNot; }

    // A new socket of the type living in the node's namespace; -1 on failure.
    int socketIn(Node node, int type) const;
    // Runs fn on a thread of its own inside the node's namespace and waits for it. Threads that fn
    // starts stay in that namespace.
    void runIn(Node node, const std::function<void()>& fn) const;

    void setConfig(const LinkConfig& config);
    LinkStats stats() const;

private:
    struct Port
    {
        int tun = -1;
        int segment = 0;
        uint32_t address = 0; // network order
        bool gateway = false;
    };
    NetLab() = default;
    void forward();

    int mNs[4] = {-1, -1, -1, -1};
    std::vector<Port> mPorts;
    bool mNat = false;
    std::string mNatWhyNot;
    mutable std::mutex mLock; // guards mConfig and mStats
    LinkConfig mConfig;
    LinkStats mStats;
    ForwarderThread mForwarder;
};
} // namespace impairedlink
