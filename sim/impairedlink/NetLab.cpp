/*
 * Builds a small routed network from four namespaces and five TUN ports, and runs one thread that
 * acts as the switch of both its segments. The thread passes packets only between ports of the
 * same segment; getting from one segment to the other is left to the kernel of the router
 * namespace, which owns a port on each. A packet from client to server is therefore read and
 * delivered twice. Ports are set up before the thread starts and stay unchanged until it has
 * ended, so it reads them without a lock, while mLock guards configuration and counters.
 */
#include "NetLab.h"
#include "Forwarding.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <net/route.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace impairedlink
{
namespace
{
// Indexed by Node, so the order must follow that enum. The router's entry is its address on the
// LAN side.
const char* const kNodeAddress[4] = {"10.78.1.2", "10.78.1.3", "10.78.1.1", "10.78.2.2"};

// Acts on the calling thread's namespace, where dev must already be up with an address that makes
// the gateway reachable. Destination and mask keep their zero addresses, which match everything
// and so make this the default route.
bool defaultRoute(const char* gateway, const char* dev, std::string& why)
{
    rtentry rt{};
    auto* dst = reinterpret_cast<sockaddr_in*>(&rt.rt_dst);
    dst->sin_family = AF_INET;
    auto* mask = reinterpret_cast<sockaddr_in*>(&rt.rt_genmask);
    mask->sin_family = AF_INET;
    auto* gw = reinterpret_cast<sockaddr_in*>(&rt.rt_gateway);
    gw->sin_family = AF_INET;
    inet_pton(AF_INET, gateway, &gw->sin_addr);
    rt.rt_flags = RTF_UP | RTF_GATEWAY;
    char name[IFNAMSIZ];
    std::snprintf(name, sizeof name, "%s", dev);
    // rt_dev takes a non-const pointer, hence the copy, which must last until the ioctl.
    rt.rt_dev = name;
    const int ctl = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool ok = ctl >= 0 && ioctl(ctl, SIOCADDRT, &rt) == 0;
    if (!ok)
        why = errnoText("cannot add the default route");
    if (ctl >= 0)
        close(ctl);
    return ok;
}

// Runs nft with the rules in the namespace; true when it exited with 0.
bool runNft(int nsFd, const std::string& rules, std::string& why)
{
    char path[] = "/tmp/vistrel-netlab-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
    {
        why = errnoText("cannot write the nftables rules");
        return false;
    }
    (void)!write(fd, rules.data(), rules.size());
    close(fd);
    // A child process enters the namespace, so the calling thread stays in its own.
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        if (setns(nsFd, CLONE_NEWNET) != 0)
            _exit(126);
        execlp("nft", "nft", "-f", path, static_cast<char*>(nullptr));
        // Reached only when exec failed. The parent reads 127 as nft not being installed, which is
        // why a failed setns exits with 126 instead.
        _exit(127);
    }
    // -1 does not read as a normal exit, so a failed wait counts as failure.
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    // Only after the child has ended, since nft opens the rules by path.
    unlink(path);
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        why = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "nft is not installed (scripts/deps.sh)"
                                                              : "nft could not set up address translation";
        return false;
    }
    return true;
}
} // namespace

const char* NetLab::address(Node node)
{
    return kNodeAddress[node];
}

std::unique_ptr<NetLab> NetLab::create(const LinkConfig& config, std::string* whyNot)
{
    std::unique_ptr<NetLab> lab(new NetLab);
    lab->mConfig = config;
    if (access("/dev/net/tun", R_OK | W_OK) != 0)
    {
        if (whyNot)
            *whyNot = "no usable /dev/net/tun (TUN devices are needed)";
        return nullptr;
    }
    struct TunSpec
    {
        Node node;
        const char* name;
        const char* addr;
        int segment;
        bool gateway;
    };
    // Segment 0 is the LAN and 1 the server side. Device names can repeat because each namespace
    // has its own set; the router alone has two ports.
    const TunSpec tuns[] = {{Client, "lan0", "10.78.1.2", 0, false},
                            {LanDevice, "lan0", "10.78.1.3", 0, false},
                            {Router, "lan0", "10.78.1.1", 0, true},
                            {Router, "wan0", "10.78.2.1", 1, true},
                            {Servers, "wan0", "10.78.2.2", 1, false}};
    std::string why;
    for (int node = 0; node < 4 && why.empty(); ++node)
        std::thread(
            [&]
            {
                lab->mNs[node] = enterNewNamespace(why);
                if (lab->mNs[node] < 0)
                    return;
                for (const TunSpec& t : tuns)
                    if (t.node == node && why.empty())
                    {
                        Port port;
                        port.tun = makeTun(t.name, t.addr, why);
                        port.segment = t.segment;
                        port.gateway = t.gateway;
                        // Kept in network byte order, as the forwarder compares it with the raw
                        // destination field of a packet.
                        inet_pton(AF_INET, t.addr, &port.address);
                        // Only open devices are stored, so the destructor can close every port
                        // without a check.
                        if (port.tun >= 0)
                            lab->mPorts.push_back(port);
                    }
                if (!why.empty())
                    return;
                if (node == Client || node == LanDevice)
                    defaultRoute("10.78.1.1", "lan0", why);
                else if (node == Servers)
                    defaultRoute("10.78.2.1", "wan0", why);
                else
                {
                    // Lets the router's kernel pass packets between lan0 and wan0.
                    writeProc("/proc/sys/net/ipv4/ip_forward", "1");
                    writeProc("/proc/sys/net/ipv4/conf/all/rp_filter", "0");
                }
            })
            .join();
    if (why.empty())
        lab->mForwarder.openPipe(why);
    if (!why.empty())
    {
        if (whyNot)
            *whyNot = why;
        return nullptr;
    }
    lab->mNat = runNft(lab->mNs[Router],
                       "table ip vistrel_nat {\n"
                       "  chain post {\n"
                       "    type nat hook postrouting priority 100; policy accept;\n"
                       "    oifname \"wan0\" masquerade\n"
                       "  }\n"
                       "}\n",
                       lab->mNatWhyNot);
    lab->mForwarder.start([l = lab.get()] { l->forward(); });
    return lab;
}

NetLab::~NetLab()
{
    // The thread still polls these descriptors, so it must end first.
    mForwarder.stop();
    for (const Port& p : mPorts)
        close(p.tun);
    closeAll({mNs[0], mNs[1], mNs[2], mNs[3]});
}

void NetLab::runIn(Node node, const std::function<void()>& fn) const
{
    runInNamespace(mNs[node], fn);
}

int NetLab::socketIn(Node node, int type) const
{
    return socketInNamespace(mNs[node], type);
}

void NetLab::setConfig(const LinkConfig& config)
{
    std::lock_guard<std::mutex> lock(mLock);
    mConfig = config;
}

LinkStats NetLab::stats() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mStats;
}

// Moves packets within segments, applying loss and delay; the rate and queue settings are not read
// here. The delay applies per segment crossed: with 20 ms configured, client to server takes 40 ms
// one way.
void NetLab::forward()
{
    LossDraw loss;
    DelayLine inFlight;
    std::vector<uint8_t> buf(65536);
    const size_t n = mPorts.size();

    while (!mForwarder.stopping())
    {
        int64_t now = nowUs();
        inFlight.deliverDue(now, [&](int to) { return mPorts[size_t(to)].tun; });
        const timespec timeout = inFlight.pollTimeout(now);
        std::vector<pollfd> fds;
        for (const Port& p : mPorts)
            fds.push_back({p.tun, POLLIN, 0});
        // Entries 0 to n - 1 match mPorts by index, which puts the wake pipe at n.
        fds.push_back({mForwarder.wakeFd(), POLLIN, 0});
        if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0)
            continue;
        const LinkConfig config = [this]
        {
            std::lock_guard<std::mutex> lock(mLock);
            return mConfig;
        }();
        loss.useSeed(config.seed);
        for (size_t from = 0; from < n; ++from)
        {
            if (!(fds[from].revents & POLLIN))
                continue;
            for (int i = 0; i < 64; ++i)
            {
                const ssize_t got = read(mPorts[from].tun, buf.data(), buf.size());
                if (got <= 0)
                    break;
                // Skips anything that is not IPv4 or is shorter than its 20-byte minimum header,
                // so the destination at bytes 16 to 19 was really read.
                if (got < 20 || (buf[0] >> 4) != 4)
                    continue;
                uint32_t dst;
                std::memcpy(&dst, &buf[16], 4);
                const int segment = mPorts[from].segment;
                // Either the limited broadcast or a last octet of 255, the broadcast address of a
                // /24, such as 10.78.1.255.
                const bool broadcast = dst == 0xffffffffu || (ntohl(dst) & 0xff) == 0xff;
                std::vector<size_t> targets;
                for (size_t to = 0; to < n; ++to)
                    if (to != from && mPorts[to].segment == segment &&
                        (broadcast || mPorts[to].address == dst))
                        targets.push_back(to);
                if (targets.empty() && !broadcast && !mPorts[from].gateway)
                    for (size_t to = 0; to < n; ++to)
                        if (to != from && mPorts[to].segment == segment && mPorts[to].gateway)
                            targets.push_back(to);
                now = nowUs();
                for (size_t to : targets)
                {
                    std::lock_guard<std::mutex> lock(mLock);
                    // Drawn per target, so a broadcast can reach one port and miss another, and
                    // the counters count deliveries rather than packets read.
                    if (loss.lose(config.lossRate, config.burst, now))
                    {
                        ++mStats.lost;
                        continue;
                    }
                    ++mStats.forwarded;
                    inFlight.push(now + config.oneWayDelayUs, int(to), buf.data(), size_t(got));
                }
            }
        }
        if (fds[n].revents & POLLIN)
        {
            char drain[16];
            (void)!read(mForwarder.wakeFd(), drain, sizeof drain);
        }
    }
}
} // namespace impairedlink
