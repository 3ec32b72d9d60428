/*
 * Loads the plugins and play libraries named in SDKInfo.xml and hands out their wrappers by key.
 * LoadAllSdkFrom sets the folder, reads the list through the base class, then opens each library
 * that is not loaded yet; device plugins loaded earlier are reopened instead. m_mutex guards the
 * wrapper maps, the decode table and the two cursors, and is let go before slow work such as
 * dlopen or closing a plugin. Loaded wrappers stay in the maps after a close, so pointers handed
 * out by the getters remain usable.
 */
#include "device/bus/CSdkManager.h"

#include "CDataCenter.h"
#include "TextField.h"
#include "core/LeftThreads.h"
#include "device/bus/DeviceLog.h"

#include <QCoreApplication>
#include <QDir>
#include <dlfcn.h>

#include <algorithm>

CSdkManager* CSdkManager::GetInstance()
{
    // Created on first use, never destroyed: plugins stay loaded until the process ends.
    static CSdkManager* instance = new CSdkManager;
    return instance;
}

void CSdkManager::ReleaseInstance()
{
    // Closes the device plugins but keeps the manager and its wrappers, so a later LoadAllSdk can
    // reopen them. If nothing has used the manager yet, this creates it and finds an empty list.
    GetInstance()->CloseNetSdks();
}

int CSdkManager::CloseNetSdks()
{
    int waiting = 0;
    for (CNetSdkInterface* sdk : NetSdkList())
    {
        // IsCleanedUp is asked only when Close reports failure; a plugin that is cleaned up anyway
        // does not count as waiting.
        if (sdk->Close() || sdk->IsCleanedUp())
            continue;
        ++waiting;
        // Whatever is inside goes on there past the close: the process's end must not tear down
        // what it still reaches.
        LeftThreads::NoteInsidePlugin(std::max(1, sdk->CallsInside()));
    }
    return waiting;
}

CSdkManager::CSdkManager()
{
    // By default device types go to the data store and the NAT-service settings come from it.
    m_registrar = [](int fac, const char* info)
    {
        SdkTypeInfo type;
        type.Available = true;
        type.fac = fac;
        CopyTextField(type.Info, sizeof(type.Info), info);
        CDataCenter::GetInstance()->RegisterSdkType(fac, type);
    };
    m_natProvider = []
    {
        const NatServiceSettings s = CDataCenter::GetInstance()->SettingsCopy().NatService;
        PluginNatSettings nat;
        nat.serverAddress = s.ServerIP.toUtf8();
        nat.serverPort = s.ServerPort;
        nat.loginName = s.LoginName.toUtf8();
        nat.loginPassword = s.LoginPwd.toUtf8();
        nat.serviceType = s.Type;
        return nat;
    };
    // -1 means that the family names no play library of its own; PlaySdkForFac then falls back to
    // the family's own key.
    std::fill(std::begin(m_decode), std::end(m_decode), -1);
    // Starting at the end makes a Next call without a First call return null.
    m_netCursor = m_netSdks.end();
    m_playCursor = m_playSdks.end();
}

CSdkManager::~CSdkManager()
{
    for (auto& [fac, sdk] : m_netSdks)
        delete sdk;
    for (auto& [key, sdk] : m_playSdks)
        delete sdk;
}

void CSdkManager::LoadAllSdk()
{
    LoadAllSdkFrom(QCoreApplication::applicationDirPath() + QLatin1String("/SDK"));
}

void CSdkManager::LoadAllSdkFrom(const QString& sdkFolder)
{
    {
        QMutexLocker lock(&m_mutex);
        m_sdkFolder = QDir(sdkFolder).absolutePath();
        // Reset on each load, so a family that is no longer in the list loses its old decode
        // entry.
        std::fill(std::begin(m_decode), std::end(m_decode), -1);
    }
    // A list that cannot be read, or lacks a section, loads nothing and is only logged; one read
    // whole with a refused entry is told to the operator.
    if (ReadFile(m_sdkFolder + QLatin1String("/SDKInfo.xml")) == 0 && !AllEntriesValid())
    {
        qCWarning(lcDevice) << "An error occurred while loading the plugin list" << FilePath();
        if (m_listErrorReporter)
            m_listErrorReporter();
    }

    const PluginNatSettings nat = m_natProvider ? m_natProvider() : PluginNatSettings();
    for (const auto& [fac, rec] : NetTable())
    {
        CNetSdkInterface* loaded = nullptr;
        {
            QMutexLocker lock(&m_mutex);
            // ReadFile refuses a fac outside 0 to kMaxFac - 1, so the index is in range. It is set
            // before the library is opened and therefore stands even if that fails.
            m_decode[fac] = rec.decode;
            const auto it = m_netSdks.find(fac);
            loaded = it == m_netSdks.end() ? nullptr : it->second;
        }
        if (loaded)
        {
            // Closed by an earlier main window of this process: in use again.
            loaded->Reopen(nat);
            continue;
        }
        void* library = LoadLibrary(rec.path);
        if (!library)
            continue;
        auto* sdk = new CNetSdkInterface(fac, library, nat);
        QMutexLocker lock(&m_mutex);
        m_netSdks[fac] = sdk;
    }
    for (const auto& [key, rec] : PlayTable())
    {
        {
            QMutexLocker lock(&m_mutex);
            // A play library already loaded is left as it is; unlike a device plugin, it has no
            // reopen step.
            if (m_playSdks.count(key))
                continue;
        }
        void* library = LoadLibrary(rec.path);
        if (!library)
            continue;
        QMutexLocker lock(&m_mutex);
        m_playSdks[key] = new CPlaySdkInterface(key, library);
    }
}

void* CSdkManager::LoadLibrary(const char* relativePath) const
{
    // Loaded by absolute path; the library finds its own dependencies through its run path,
    // so the process's working folder never changes.
    const QString full =
        m_sdkFolder + QLatin1Char('/') + PlatformLibraryName(QString::fromUtf8(relativePath));
    // RTLD_NOW makes a library with unresolved functions fail here, where it is logged, and not at
    // some later call. RTLD_LOCAL keeps its symbols apart from those of other plugins that export
    // the same names.
    void* handle = dlopen(full.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        qCWarning(lcDevice) << "cannot load" << full << ":" << dlerror();
    return handle;
}

void CSdkManager::OnNetEntryAccepted(const NetSdkRecord& rec)
{
    // Runs while the list is being read, before any library is opened, so a device type is
    // registered even if its plugin then fails to load.
    if (m_registrar)
        m_registrar(rec.fac, rec.Info);
}

CNetSdkInterface* CSdkManager::GetNetSdk(int fac) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_netSdks.find(fac);
    return it == m_netSdks.end() ? nullptr : it->second;
}

CPlaySdkInterface* CSdkManager::GetPlaySdk(int key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_playSdks.find(key);
    return it == m_playSdks.end() ? nullptr : it->second;
}

int CSdkManager::GetDecodeType(int fac) const
{
    // Keys can come from outside the list, so the range is checked before the array is indexed.
    if (fac < 0 || fac >= kMaxFac)
        return -1;
    QMutexLocker lock(&m_mutex);
    return m_decode[fac];
}

CPlaySdkInterface* CSdkManager::PlaySdkForFac(int fac) const
{
    const int decode = GetDecodeType(fac);
    // With fac 3 and decode 7 this gives play library 7; with decode -1 it gives play library 3. A
    // fac out of range also yields -1 and is then looked up as it is, which gives null unless a
    // play library has that key.
    return GetPlaySdk(decode == -1 ? fac : decode);
}

std::vector<CNetSdkInterface*> CSdkManager::NetSdkList() const
{
    QMutexLocker lock(&m_mutex);
    // A copy lets callers such as CloseNetSdks and StopAllSound make long calls into the libraries
    // without holding the lock.
    std::vector<CNetSdkInterface*> out;
    for (const auto& [fac, sdk] : m_netSdks)
        out.push_back(sdk);
    return out;
}

std::vector<CPlaySdkInterface*> CSdkManager::PlaySdkList() const
{
    QMutexLocker lock(&m_mutex);
    std::vector<CPlaySdkInterface*> out;
    for (const auto& [key, sdk] : m_playSdks)
        out.push_back(sdk);
    return out;
}

CNetSdkInterface* CSdkManager::FirstNetSdk()
{
    QMutexLocker lock(&m_mutex);
    // The manager has one cursor per kind, shared by all callers, so a new walk restarts one
    // already under way. NetSdkList suits callers that may overlap.
    m_netCursor = m_netSdks.begin();
    return m_netCursor == m_netSdks.end() ? nullptr : m_netCursor->second;
}

CNetSdkInterface* CSdkManager::NextNetSdk()
{
    QMutexLocker lock(&m_mutex);
    // The first test keeps the cursor from being advanced past the end, so further calls after the
    // last plugin go on returning null.
    if (m_netCursor == m_netSdks.end() || ++m_netCursor == m_netSdks.end())
        return nullptr;
    return m_netCursor->second;
}

CPlaySdkInterface* CSdkManager::FirstPlaySdk()
{
    QMutexLocker lock(&m_mutex);
    m_playCursor = m_playSdks.begin();
    return m_playCursor == m_playSdks.end() ? nullptr : m_playCursor->second;
}

CPlaySdkInterface* CSdkManager::NextPlaySdk()
{
    QMutexLocker lock(&m_mutex);
    // Same rule as in NextNetSdk, on a cursor of its own, so walks over plugins and over play
    // libraries do not disturb each other.
    if (m_playCursor == m_playSdks.end() || ++m_playCursor == m_playSdks.end())
        return nullptr;
    return m_playCursor->second;
}

void CSdkManager::StopAllSound()
{
    for (CPlaySdkInterface* sdk : PlaySdkList())
        sdk->StopSound();
}

QString CSdkManager::SdkFolderPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_sdkFolder;
}
