// The set-up the plugin-road benchmarks share: a temporary users folder holding one device, an SDK
// folder that lists only the plugin under test, that plugin loaded through the plugin host, a
// simulated device on 127.0.0.1 logged in through it, and the data store loaded with the device online.
#pragma once

#include "data/CDataCenter.h"
#include "device/bus/CNetSdkInterface.h"
#include "device/bus/CSdkManager.h"
#include "sim/simdevice/SimHub.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

namespace BenchDevice
{
struct Spec
{
    const char* plugin = "";    // the plugin's name, its folder and file name
    const char* pluginDir = ""; // where the build put it
    int fac = 0;                // its manufacturer code
    const char* name = "";      // the device's name
    int port = 0;
    int devType = 0;
    int channels = 1;
};

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Writes the users and SDK folders into temp and loads the plugin; nullptr when a file cannot be
// written or the plugin host has no plugin for the code.
inline CNetSdkInterface* LoadPlugin(const QTemporaryDir& temp, const Spec& spec)
{
    const QString sdk = temp.path() + QStringLiteral("/SDK");
    QDir().mkpath(sdk);
    QDir().mkpath(temp.path() + QStringLiteral("/admin"));
    QFile::link(QString::fromUtf8(spec.pluginDir), sdk + QLatin1Char('/') + QString::fromUtf8(spec.plugin));
    const QByteArray plugin(spec.plugin);
    const QByteArray sdkInfo =
        "<?xml version=\"1.0\"?>\n<NetSDK><Total Number=\"1\"><NetSDKName path=\"" + plugin + "/" + plugin +
        ".dll\" fac=\"" + QByteArray::number(spec.fac) + "\" Dirpath=\"" + plugin + "\" Info=\"" + plugin +
        "\" decode=\"0\"/></Total></NetSDK>\n<PlaySDK><Total Number=\"0\"></Total></PlaySDK>\n";
    const QByteArray data =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"20\" />\n<OrgInfo>\n"
        "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\" />\n</OrgInfo>\n<DeviceInfo>\n"
        "<Device ID=\"1\" bIp=\"0\" MAC=\"\" DevName=\"" +
        QByteArray(spec.name) + "\" Adress=\"127.0.0.1\" Port=\"" + QByteArray::number(spec.port) +
        "\" UserName=\"admin\" PassWord=\"pw\" TotalChannel=\"" + QByteArray::number(spec.channels) +
        "\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"" + QByteArray::number(spec.fac) +
        "\" DevType=\"" + QByteArray::number(spec.devType) + "\" OrgID=\"0\" />\n</DeviceInfo>\n";
    const bool written =
        WriteFile(sdk + QStringLiteral("/SDKInfo.xml"), sdkInfo) &&
        WriteFile(temp.path() + QStringLiteral("/admin/data.xml"), data) &&
        WriteFile(
            temp.path() + QStringLiteral("/admin/userinfo.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"admin\" PicturePath=\"\" "
            "UserPhone=\"\" UserPassword=\"\" UserID=\"1\" UserType=\"1\" UserPower=\"0\" />\n");
    if (!written)
        return nullptr;
    CSdkManager::GetInstance()->LoadAllSdkFrom(sdk);
    return CSdkManager::GetInstance()->GetNetSdk(spec.fac);
}

// Adds the simulated device, logs in to it through the plugin and loads the store with device 1
// online on that login; the login, or 0 (with a message) when it failed.
inline int LogIn(const QTemporaryDir& temp, CNetSdkInterface* plugin, const Spec& spec)
{
    simdev::DeviceConfig device;
    device.name = spec.name;
    device.address = "127.0.0.1";
    device.port = spec.port;
    device.password = "pw";
    device.analogChannels = spec.channels;
    simdev::SimHub::Instance().AddDevice(device);
    Dev_Login_Info info{};
    const int login = plugin->LoginDevice("127.0.0.1", spec.port, "admin", "pw", &info, 0);
    if (login == 0)
    {
        std::fprintf(stderr, "login failed\n");
        return 0;
    }
    CDataCenter* store = CDataCenter::GetInstance();
    store->SetUserRoot(temp.path());
    store->SetCurrentUser(QStringLiteral("admin"));
    store->LoadAll();
    if (DEVICE_INFO* stored = store->GetDevice(1))
    {
        stored->LoginHandle = login;
        stored->Release();
    }
    store->SetDeviceStatus(1, 2);
    return login;
}
} // namespace BenchDevice
