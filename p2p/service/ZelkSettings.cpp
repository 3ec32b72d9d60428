/*
 * Keeps one set of connection settings for the whole process and hands out copies of them. The
 * public setters and getters only name a field, by pointer to member; four small helpers do the
 * locking and the access. Each call locks for itself, so two settings read one after the other may
 * come from before and after a change. A new setting needs a field with its default in the struct
 * and a setter and getter pair.
 */
#include "ZelkSettings.h"

#include <mutex>
#include <string>

namespace tarvik
{
namespace
{
// The initialisers here are the defaults, both at first use and after resetToDefaults.
struct Values
{
    std::string lbsHost = "localhost";
    std::string lbsSecondHost = "localhost";
    std::string lbsFallback = "127.0.0.1";
    std::string lbsKey = "qorvesk-5d3b9e71c08a4f";
    std::string cloudAddr = "127.0.0.1";
    std::string nameserver = "127.0.0.1";
    std::string broadcast = "255.255.255.255";
    uint16_t lbsPort = 48500;
    uint16_t raskUdpPort = 28678;
    uint16_t cloudPort = 28640;
    uint16_t dnsPort = 53;
    uint16_t lanSearchPort = 1500;
};

// Created on first use, which C++ makes thread-safe, so settings can be used even while other
// static objects are being built. The mutex is not recursive: code that holds it must not call the
// helpers below.
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

Values& values()
{
    static Values v;
    return v;
}

// A null text is stored as an empty one, because assigning a null pointer to std::string is
// undefined.
void setText(std::string Values::*field, const char* text)
{
    std::lock_guard<std::mutex> guard(lock());
    values().*field = text != nullptr ? text : "";
}

// The copy is built before the guard is released, so a setter running at the same time cannot
// change the text under the reader.
String8 text(std::string Values::*field)
{
    std::lock_guard<std::mutex> guard(lock());
    return String8((values().*field).c_str());
}

void setPort(uint16_t Values::*field, uint16_t port)
{
    std::lock_guard<std::mutex> guard(lock());
    values().*field = port;
}

uint16_t port(uint16_t Values::*field)
{
    std::lock_guard<std::mutex> guard(lock());
    return values().*field;
}
} // namespace

void ZelkSettings::setLbsHostName(const char* name)
{
    setText(&Values::lbsHost, name);
}
String8 ZelkSettings::lbsHostName()
{
    return text(&Values::lbsHost);
}
void ZelkSettings::setLbsSecondHostName(const char* name)
{
    setText(&Values::lbsSecondHost, name);
}
String8 ZelkSettings::lbsSecondHostName()
{
    return text(&Values::lbsSecondHost);
}
void ZelkSettings::setLbsFallbackAddr(const char* address)
{
    setText(&Values::lbsFallback, address);
}
String8 ZelkSettings::lbsFallbackAddr()
{
    return text(&Values::lbsFallback);
}
void ZelkSettings::setLbsKey(const char* key)
{
    setText(&Values::lbsKey, key);
}
String8 ZelkSettings::lbsKey()
{
    return text(&Values::lbsKey);
}
void ZelkSettings::setCloudSvrAddr(const char* address)
{
    setText(&Values::cloudAddr, address);
}
String8 ZelkSettings::cloudSvrAddr()
{
    return text(&Values::cloudAddr);
}
void ZelkSettings::setDefaultNameserver(const char* address)
{
    setText(&Values::nameserver, address);
}
String8 ZelkSettings::defaultNameserver()
{
    return text(&Values::nameserver);
}
void ZelkSettings::setLbsPort(uint16_t p)
{
    setPort(&Values::lbsPort, p);
}
uint16_t ZelkSettings::lbsPort()
{
    return port(&Values::lbsPort);
}
void ZelkSettings::setRaskUdpPort(uint16_t p)
{
    setPort(&Values::raskUdpPort, p);
}
uint16_t ZelkSettings::raskUdpPort()
{
    return port(&Values::raskUdpPort);
}
void ZelkSettings::setCloudPort(uint16_t p)
{
    setPort(&Values::cloudPort, p);
}
uint16_t ZelkSettings::cloudPort()
{
    return port(&Values::cloudPort);
}
void ZelkSettings::setDnsPort(uint16_t p)
{
    setPort(&Values::dnsPort, p);
}
uint16_t ZelkSettings::dnsPort()
{
    return port(&Values::dnsPort);
}
void ZelkSettings::setLanSearchPort(uint16_t p)
{
    setPort(&Values::lanSearchPort, p);
}
uint16_t ZelkSettings::lanSearchPort()
{
    return port(&Values::lanSearchPort);
}
void ZelkSettings::setLanBroadcastAddr(const char* address)
{
    setText(&Values::broadcast, address);
}
String8 ZelkSettings::lanBroadcastAddr()
{
    return text(&Values::broadcast);
}

// All fields are replaced under a single lock, so no getter can run while the reset is half done.
void ZelkSettings::resetToDefaults()
{
    std::lock_guard<std::mutex> guard(lock());
    values() = Values();
}
} // namespace tarvik
