// Live streams, key frames and talk of our HCNetSDK stand-in.
#include "HCNetSDK.h"

#include "HCNetSDKPrivate.h"

#include <cstdint>
#include <mutex>

using namespace hcnet;

// Bridges live video, key-frame requests and two-way audio from C calls to the simulated-device
// hub. A start call turns the login into a hub session, reserves a handle in the shared state,
// starts the hub stream and then stores the hub's id beside the handle, which the stop call later
// uses to end it. Live blocks come back through Deliver, which looks the handle up again for each
// block, while talk blocks go straight to the captured callback. The state mutex is held only
// around table access and not across hub calls, because hub callbacks may need the same
// non-recursive mutex.
extern "C"
{

    int32_t NET_DVR_RealPlay_V30(int32_t userId, const HC_CLIENT_INFO* client, HC_RealDataCallback callback,
                                 void* user, bool blocked)
    {
        Record("NET_DVR_RealPlay_V30",
               {userId, client ? client->channel : -1, client ? int64_t(client->linkMode) : -1, blocked});
        // A forced answer skips the hub and adds nothing to the reals table, so a forced handle
        // has no entry there for Deliver or TakeHandle to find.
        int64_t v;
        if (Forced("NET_DVR_RealPlay_V30", &v))
        {
            g_lastError = v < 0 ? 4 : 0;
            return static_cast<int32_t>(v);
        }
        const int session = SessionOf(userId);
        // A null client becomes channel -1, so the check below returns before linkMode is read.
        const int ch = client ? SimChannel(session, client->channel) : -1;
        if (!session || ch < 0)
        {
            g_lastError = 4; // channel number error
            return -1;
        }
        // The entry must exist before the hub starts, because Deliver drops blocks whose handle it
        // cannot find. Its hub id stays 0 until StartLive has answered.
        int handle;
        {
            std::lock_guard<std::mutex> lock(St().mutex);
            handle = St().NewHandle();
            St().reals[handle] = Real{session, 0, ch, callback, user};
        }
        // Only bit 31 counts: linkMode 0 gives stream 0, 0x80000000 gives stream 1.
        const int stream = (client->linkMode & HC_LINK_SUB_STREAM) ? 1 : 0;
        const int id = Hub().StartLive(session, ch, stream,
                                       [handle](int, int dataType, const uint8_t* data, int length)
                                       { Deliver(&State::reals, handle, dataType, data, length); });
        std::lock_guard<std::mutex> lock(St().mutex);
        // Hub id 0 means the start failed, so the reserved entry is removed again.
        if (!id)
        {
            St().reals.erase(handle);
            g_lastError = 4;
            return -1;
        }
        St().reals[handle].hubId = id;
        return handle;
    }

    bool NET_DVR_StopRealPlay(int32_t realHandle)
    {
        Record("NET_DVR_StopRealPlay", {realHandle});
        int64_t v;
        if (Forced("NET_DVR_StopRealPlay", &v))
            return v != 0;
        // Removing the entry first makes Deliver ignore blocks that arrive while the hub is still
        // stopping. A second stop of the same handle finds nothing and returns false.
        Real r;
        if (!TakeHandle(&State::reals, realHandle, &r))
            return false;
        Hub().StopLive(r.hubId);
        return true;
    }

    bool NET_DVR_MakeKeyFrame(int32_t userId, int32_t channel)
    {
        Record("NET_DVR_MakeKeyFrame", {userId, channel});
        const int session = SessionOf(userId);
        return session && Hub().RequestKeyFrame(session, SimChannel(session, channel), 0);
    }

    bool NET_DVR_MakeKeyFrameSub(int32_t userId, int32_t channel)
    {
        Record("NET_DVR_MakeKeyFrameSub", {userId, channel});
        const int session = SessionOf(userId);
        return session && Hub().RequestKeyFrame(session, SimChannel(session, channel), 1);
    }

    int32_t NET_DVR_StartVoiceCom(int32_t userId, HC_VoiceDataCallback callback, void* user)
    {
        Record("NET_DVR_StartVoiceCom", {userId, callback != nullptr});
        int64_t v;
        if (Forced("NET_DVR_StartVoiceCom", &v))
        {
            // A forced success plays four bytes to the callback before the call returns, so the
            // caller sees data for a handle it has not received yet.
            if (v >= 0 && callback)
            {
                const char tone[4] = {1, 2, 3, 4};
                callback(static_cast<int32_t>(v), tone, sizeof tone, 1, user);
            }
            return static_cast<int32_t>(v);
        }
        const int session = SessionOf(userId);
        if (!session)
            return -1;
        int handle;
        {
            std::lock_guard<std::mutex> lock(St().mutex);
            handle = St().NewHandle();
            St().voices[handle] = 0;
        }
        // The voices table holds only hub ids, so callback and user travel in the capture and no
        // lock is taken per block.
        const int id = Hub().StartTalk(session,
                                       [handle, callback, user](int, const uint8_t* data, int length)
                                       {
                                           if (callback)
                                               callback(handle, reinterpret_cast<const char*>(data),
                                                        static_cast<uint32_t>(length), 1, user);
                                       });
        std::lock_guard<std::mutex> lock(St().mutex);
        if (!id)
        {
            St().voices.erase(handle);
            return -1;
        }
        St().voices[handle] = id;
        return handle;
    }

    bool NET_DVR_StopVoiceCom(int32_t voiceHandle)
    {
        Record("NET_DVR_StopVoiceCom", {voiceHandle});
        int id = 0;
        // The hub is asked to stop only if the handle was in the table, and its answer becomes the
        // result.
        return TakeHandle(&State::voices, voiceHandle, &id) && Hub().StopTalk(id);
    }

    bool NET_DVR_VoiceComSendData(int32_t voiceHandle, const char* buffer, uint32_t size)
    {
        Record("NET_DVR_VoiceComSendData", {voiceHandle, size});
        int id = 0;
        {
            std::lock_guard<std::mutex> lock(St().mutex);
            auto it = St().voices.find(voiceHandle);
            if (it == St().voices.end())
                return false;
            // The id is copied so that SendTalk runs after the lock is released.
            id = it->second;
        }
        return Hub().SendTalk(id, reinterpret_cast<const uint8_t*>(buffer), static_cast<int>(size));
    }

} // extern "C"
