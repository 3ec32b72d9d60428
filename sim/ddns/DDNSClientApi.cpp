// Table-driven stand-in for the DDNS client library; see DDNSClientApi.h.
#include "DDNSClientApi.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace
{
// The known servers and devices plus the handles given out, all guarded by g_mutex. Servers are
// matched on address and port together, so the same address with another port is a different
// server. Devices are keyed by DDNS id, so a later entry for an id replaces the earlier one.
struct Table
{
    std::set<std::pair<std::string, int>> servers;
    std::map<std::string, std::pair<std::string, int>> devices;
    std::set<int> open;
    int nextHandle = 1;
    bool loaded = false;
};

std::mutex g_mutex;
Table g_table;

std::string DefaultTablePath()
{
    if (const char* env = std::getenv("VISTREL_DDNS_TABLE"))
        return env;
    Dl_info info{};
    // Asking the loader which module holds one of our own functions gives the library's path, not
    // the program's: /opt/app/libx.so yields /opt/app/ddns.table. A path without a slash yields
    // the bare file name, looked up in the working directory.
    if (dladdr(reinterpret_cast<void*>(&DDNSClientApi_Close), &info) && info.dli_fname)
    {
        std::string path = info.dli_fname;
        const auto slash = path.rfind('/');
        return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "ddns.table";
    }
    return "ddns.table";
}

// Called with g_mutex held.
void LoadOnce()
{
    if (g_table.loaded)
        return;
    // Set before the file is opened, so a missing file leaves an empty table and is not tried
    // again.
    g_table.loaded = true;
    std::ifstream in(DefaultTablePath());
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string kind, a, b;
        int port = 0;
        words >> kind;
        // An entry counts only when all its words parse: "device cam1 host1 8000" maps cam1 to
        // host1 and 8000, while a line with a missing or non-numeric port is skipped.
        if (kind == "server" && (words >> a >> port))
            g_table.servers.insert({a, port});
        else if (kind == "device" && (words >> a >> b >> port))
            g_table.devices[a] = {b, port};
    }
}
} // namespace

extern "C"
{

    int DDNSClientApi_ConnectDDNSServer(const char* address, int port)
    {
        if (!address)
            return -1;
        std::lock_guard<std::mutex> lock(g_mutex);
        LoadOnce();
        if (!g_table.servers.count({address, port}))
            return -1;
        const int handle = g_table.nextHandle++;
        g_table.open.insert(handle);
        return handle;
    }

    int DDNSClientApi_QueryDevByID(int handle, const char* ddnsId, void* answer, int timeoutMs)
    {
        (void)timeoutMs;
        if (!ddnsId || !answer)
            return DDNS_ERR_SEND_QUERY;
        std::lock_guard<std::mutex> lock(g_mutex);
        // No LoadOnce is needed here: a handle gets into the open set only through a connect,
        // which has loaded the table.
        if (!g_table.open.count(handle))
            return DDNS_ERR_NOT_CONNECTED;
        auto it = g_table.devices.find(ddnsId);
        if (it == g_table.devices.end())
            return DDNS_ERR_NO_SUCH_DEVICE;
        auto* bytes = static_cast<unsigned char*>(answer);
        // The record must have room for DDNS_ANSWER_SIZE bytes. Clearing it first also ends the
        // address, as at most 63 characters are copied into a 64-byte space. Error returns come
        // earlier and leave the record untouched.
        std::memset(bytes, 0, DDNS_ANSWER_SIZE);
        std::strncpy(reinterpret_cast<char*>(bytes + DDNS_ANSWER_ADDRESS_OFFSET), it->second.first.c_str(),
                     63);
        const int32_t port = it->second.second;
        std::memcpy(bytes + DDNS_ANSWER_PORT_OFFSET, &port, sizeof(port));
        return 0;
    }

    int DDNSClientApi_Close(int handle)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_table.open.erase(handle) ? 0 : -1;
    }

    void DDNSClientApi_TestReset(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Drops the open handles too and restarts numbering at 1, so a handle from before the
        // reset may be given out again.
        g_table = Table();
        g_table.loaded = true; // a reset table stays empty until tests fill it
    }

    void DDNSClientApi_TestAddServer(const char* address, int port)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        LoadOnce();
        g_table.servers.insert({address ? address : "", port});
    }

    void DDNSClientApi_TestAddDevice(const char* ddnsId, const char* address, int port)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        LoadOnce();
        g_table.devices[ddnsId ? ddnsId : ""] = {address ? address : "", port};
    }

    int DDNSClientApi_TestOpenConnections(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return int(g_table.open.size());
    }
}
