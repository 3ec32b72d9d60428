// The plugin host: loads every device plugin and play library that SDKInfo.xml names, once,
// wraps each in its call object and answers which plugin and which play library serve a
// device-type key. Libraries are never unloaded, nor their call objects freed: at the client's close
// the device plugins are closed and cleaned up (ReleaseInstance), each once no call is inside it.
#pragma once

#include "device/bus/CNetSdkInterface.h"
#include "device/bus/CPlaySdkInterface.h"
#include "device/bus/CSdkInfoReader.h"

#include <QMutex>
#include <functional>
#include <map>
#include <vector>

class CSdkManager : public CSdkInfoReader
{
public:
    // Registers a device type {fac, display name} with the data store.
    using TypeRegistrar = std::function<void(int fac, const char* info)>;
    // Supplies the NAT-service settings handed to every plugin at creation.
    using NatProvider = std::function<PluginNatSettings()>;
    // Tells the operator that the plugin list held an entry the host refused (the user interface
    // hands in its message box; without one the refusal is only logged).
    using ListErrorReporter = std::function<void()>;

    static CSdkManager* GetInstance();
    // The close of the process-wide host, once nothing of the client calls a plugin any more (the
    // hub and its modules are gone): CloseNetSdks.
    static void ReleaseInstance();

    CSdkManager();
    // Frees the call objects of a manager made for a test; the libraries stay loaded.
    ~CSdkManager() override;

    void SetTypeRegistrar(TypeRegistrar registrar) { m_registrar = std::move(registrar); }
    void SetNatProvider(NatProvider provider) { m_natProvider = std::move(provider); }
    void SetListErrorReporter(ListErrorReporter reporter) { m_listErrorReporter = std::move(reporter); }

    // Reads <application folder>/SDK/SDKInfo.xml and loads every plugin, then every play
    // library. The application folder is taken here, once the application object exists. When
    // both sections were read and an entry was refused, the list-error reporter runs once.
    void LoadAllSdk();
    // The same from an explicit SDK folder (tests, tools). A plugin loaded before and closed since is
    // opened again.
    void LoadAllSdkFrom(const QString& sdkFolder);
    // Closes every device plugin (CNetSdkInterface::Close): none takes a call any more, and each is
    // cleaned up once no call is inside it. Returns the plugins whose clean-up waits for calls still
    // inside them (logins that hang past the login module's stop); those calls are noted as left
    // (LeftThreads).
    int CloseNetSdks();

    CNetSdkInterface* GetNetSdk(int fac) const;
    CPlaySdkInterface* GetPlaySdk(int key) const;
    // The play-library key of a device family; -1 when none, or for a key outside 0..9.
    int GetDecodeType(int fac) const;
    // The play library that decodes a device family: its decode entry, or its own key.
    CPlaySdkInterface* PlaySdkForFac(int fac) const;
    bool IsNetSdkLoaded(int fac) const { return GetNetSdk(fac) != nullptr; }
    bool IsPlaySdkLoaded(int key) const { return GetPlaySdk(key) != nullptr; }

    // Snapshots in ascending key order; safe on any thread.
    std::vector<CNetSdkInterface*> NetSdkList() const;
    std::vector<CPlaySdkInterface*> PlaySdkList() const;
    // Cursor iteration shared by all callers (kept for the callers that walk it once).
    CNetSdkInterface* FirstNetSdk();
    CNetSdkInterface* NextNetSdk();
    CPlaySdkInterface* FirstPlaySdk();
    CPlaySdkInterface* NextPlaySdk();

    void StopAllSound();
    QString SdkFolderPath() const;

protected:
    void OnNetEntryAccepted(const NetSdkRecord& rec) override;
    QString SdkFolder() const override { return m_sdkFolder; }

private:
    void* LoadLibrary(const char* relativePath) const;

    // Guards the maps, the decode table and the cursors. Loading happens before any module
    // thread exists; later access only reads.
    mutable QMutex m_mutex;
    std::map<int, CNetSdkInterface*> m_netSdks;
    std::map<int, CPlaySdkInterface*> m_playSdks;
    std::map<int, CNetSdkInterface*>::const_iterator m_netCursor;
    std::map<int, CPlaySdkInterface*>::const_iterator m_playCursor;
    QString m_sdkFolder;
    int m_decode[kMaxFac];
    TypeRegistrar m_registrar;
    NatProvider m_natProvider;
    ListErrorReporter m_listErrorReporter;
};
