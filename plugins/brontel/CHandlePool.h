// The plugin handles Brontel hands to the host (1000 to 1999), each standing for one SDK handle of one
// kind. The SDK counts each kind from 0 on its own, so the maps key on the kind as well as the value.
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

class CHandlePool
{
public:
    enum Kind
    {
        Login,
        Live,
        Playback,
        Download
    };
    static constexpr int kFirst = 1000;
    static constexpr int kSize = 1000;

    CHandlePool();

    // Takes the lowest free slot for the SDK handle; 0 when every slot is taken (logged).
    int Allocate(Kind kind, int sdkHandle);
    // Frees the slot of a plugin handle and both of its map entries.
    void Release(int pluginHandle);
    // The SDK handle of a plugin handle of that kind; false when the handle is unknown or of another kind.
    bool ToSdk(int pluginHandle, Kind kind, int* sdkHandle) const;
    // The plugin handle of an SDK handle of that kind, 0 when none.
    int ToPlugin(Kind kind, int sdkHandle) const;
    int InUse() const;

private:
    mutable std::mutex m_poolMutex; // guards m_used
    std::vector<int> m_used;
    mutable std::mutex m_sdkMutex; // guards m_toPlugin
    std::map<std::pair<Kind, int>, int> m_toPlugin;
    mutable std::mutex m_pluginMutex; // guards m_toSdk
    std::map<int, std::pair<Kind, int>> m_toSdk;
};
