// The exported PlayApi_ functions: a table of ports, each call handed to its CPlayPort. No
// exception leaves this file.
#include "PlayApi.h"

#include "CAudioCapture.h"
#include "CPlayPort.h"

#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

using playsdk::CPlayPort;

namespace
{
// The ports of the process; g_portsMutex guards the table, each port guards itself.
struct PortTable
{
    // Not recursive, and Port, NewPort and TakePort each lock it themselves, so none of them may
    // be called by code that already holds it.
    std::mutex mutex;
    // An empty pointer means the number is free. Shared ownership lets a call that has looked up
    // its port finish on a live object even when another thread closes that port meanwhile.
    std::array<std::shared_ptr<CPlayPort>, PLAYAPI_MAX_PORT> ports;
    // Registered per port number, whether or not the port is open: channels register it once.
    std::array<PlayApi_DecodePasswordCallback, PLAYAPI_MAX_PORT> passwordCb{};
    // Pairs by index with passwordCb; both entries are read and written under one lock, so a
    // callback never meets another registration's pointer.
    std::array<void*, PLAYAPI_MAX_PORT> passwordUser{};
    // Stops the ports nobody closed when the static table is destroyed. Dropping the reference
    // alone might not end a port, as a copy can still be held elsewhere.
    ~PortTable()
    {
        for (auto& p : ports)
            if (p)
                p->Stop();
    }
};

PortTable& Table()
{
    // Built on first use, which C++ makes thread-safe, so no call depends on the order in which
    // static objects are initialised.
    static PortTable table;
    return table;
}

// Has to pass before a number is used as an index: cast to size_t, -1 would become a huge value
// far outside the arrays.
bool ValidPort(int32_t port)
{
    return port >= 0 && port < PLAYAPI_MAX_PORT;
}

// Returns a copy of the table's pointer, or null for a bad number or a free slot. The lock covers
// only the copy, so callers work on the port without holding up calls for other ports.
std::shared_ptr<CPlayPort> Port(int32_t port)
{
    if (!ValidPort(port))
        return nullptr;
    std::lock_guard<std::mutex> lk(Table().mutex);
    return Table().ports[size_t(port)];
}

// A fresh port, unless one is already open on that number.
std::shared_ptr<CPlayPort> NewPort(int32_t port)
{
    if (!ValidPort(port))
        return nullptr;
    // The test for a free slot and the filling of it share one lock, so of two threads opening the
    // same number only one gets a port.
    std::lock_guard<std::mutex> lk(Table().mutex);
    auto& slot = Table().ports[size_t(port)];
    if (slot)
        return nullptr;
    // The slot is taken from here on, before the caller has opened anything on the port. A caller
    // whose open then fails must give the number back with TakePort.
    slot = std::make_shared<CPlayPort>(port);
    // Hands over what was registered for this number earlier, while the lock still keeps other
    // threads from finding the port.
    slot->SetPasswordCallback(Table().passwordCb[size_t(port)], Table().passwordUser[size_t(port)]);
    return slot;
}

// Empties the slot and passes its reference to the caller, without stopping the port. The
// reference outlives the lock, so a port released through it is destroyed outside the mutex.
std::shared_ptr<CPlayPort> TakePort(int32_t port)
{
    if (!ValidPort(port))
        return nullptr;
    std::lock_guard<std::mutex> lk(Table().mutex);
    return std::move(Table().ports[size_t(port)]);
}

// Stop runs after TakePort has released the mutex, so calls for other ports go on while this one
// stops. The number is already free for a new open by then.
void DropPort(int32_t port)
{
    if (auto p = TakePort(port))
        p->Stop();
}

bool ValidPath(const char* path)
{
    if (!path)
        return false;
    // Looks at no more than 256 bytes, one past the limit, which is enough to tell a path of 255
    // characters (accepted) from a longer one (refused). An empty path is refused too.
    const size_t len = strnlen(path, PLAYAPI_MAX_PATH + 1);
    return len > 0 && len <= PLAYAPI_MAX_PATH;
}

// Runs f and turns an exception into the failure value, since C callers cannot catch one. The
// result type comes from f alone, so the failure value is converted to it. Lambdas may capture by
// reference because f has finished before Guard returns.
template <typename F> auto Guard(F&& f, decltype(f()) failure) noexcept -> decltype(f())
{
    try
    {
        return f();
    }
    catch (...)
    {
        return failure;
    }
}
} // namespace

extern "C"
{

    bool PlayApi_OpenStreamEx(int32_t port, int32_t bufferSize, int32_t streamMode,
                              PlayApi_DecodedFrameCallback callback, int32_t flag, void* user)
    {
        return Guard(
            [&]
            {
                auto p = NewPort(port);
                if (!p)
                    return false;
                if (!p->OpenStream(bufferSize, streamMode, callback, user))
                {
                    // Without this the failed port would keep its slot, and NewPort would refuse
                    // each later open on that number. The local p still holds the object until the
                    // lambda ends.
                    TakePort(port);
                    return false;
                }
                return true;
            },
            false);
    }

    bool PlayApi_OpenStream(int32_t port, const uint8_t* header, int32_t headerSize, int32_t bufferSize)
    {
        return Guard(
            [&]
            {
                auto p = NewPort(port);
                if (!p)
                    return false;
                // Live mode with no frame callback; one can be set afterwards through
                // PlayApi_SetDisplayCallBack or PlayApi_SetPictureCallBack.
                p->OpenStream(bufferSize, PLAYAPI_STREAM_LIVE, nullptr, nullptr);
                p->SetTalkAudio(true);
                // The header is optional. It goes in as a block of its own type before this call
                // returns, so ahead of the data the caller sends next.
                if (header && headerSize > 0)
                    p->Input(header, uint32_t(headerSize), KAVO_DATA_STREAM_HEADER);
                return true;
            },
            false);
    }

    bool PlayApi_SetStreamOpenMode(int32_t port, int32_t mode)
    {
        // Only answers whether the port is open and the mode is a known one; the mode given when
        // the stream was opened stays in force.
        return Port(port) != nullptr && (mode == PLAYAPI_STREAM_LIVE || mode == PLAYAPI_STREAM_FILE);
    }

    bool PlayApi_SetDisplayBuf(int32_t port, int32_t frames)
    {
        // A check of the arguments only: the count is not passed on to the port.
        return Port(port) != nullptr && frames > 0;
    }

    bool PlayApi_CloseStream(int32_t port)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                // A port opened on a file is refused here and must go through PlayApi_CloseFile,
                // which in turn refuses streams.
                if (!p || p->IsFile())
                    return false;
                DropPort(port);
                return true;
            },
            false);
    }

    bool PlayApi_StartPlay(int32_t port, intptr_t window)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                return p && p->Start();
            },
            false);
    }

    bool PlayApi_StopPlay(int32_t port)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                if (!p)
                    return false;
                // The port keeps its slot, unlike on a close, so the number cannot be opened again
                // until the stream or file is closed.
                p->Stop();
                return true;
            },
            false);
    }

    bool PlayApi_InputData(int32_t port, const uint8_t* data, int32_t length, int32_t dataType)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                // The length is tested before the cast, as -1 would turn into 4294967295 bytes.
                return p && length > 0 && p->Input(data, uint32_t(length), dataType);
            },
            false);
    }

    bool PlayApi_PlaySound(int32_t port)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                return p && p->SetSound(true);
            },
            false);
    }

    bool PlayApi_StopSoundShare(int32_t port)
    {
        auto p = Port(port);
        return p && p->SetSound(false);
    }

    // Turns the sound off on each open port, and returns true even when none is open.
    bool PlayApi_StopSound(void)
    {
        std::array<std::shared_ptr<CPlayPort>, PLAYAPI_MAX_PORT> ports;
        {
            std::lock_guard<std::mutex> lk(Table().mutex);
            // Copies the pointers so that SetSound runs without the table's lock; the copies keep
            // the ports alive if they are closed during the loop.
            ports = Table().ports;
        }
        for (auto& p : ports)
            if (p)
                p->SetSound(false);
        return true;
    }

    bool PlayApi_SetVolume(int32_t port, int32_t volume)
    {
        auto p = Port(port);
        // Out-of-range values are refused, not clamped: 65535 is accepted, 65536 leaves the volume
        // as it was.
        if (!p || volume < 0 || volume > 0xFFFF)
            return false;
        p->SetVolume(volume);
        return true;
    }

    int32_t PlayApi_GetVolume(int32_t port)
    {
        auto p = Port(port);
        // A closed port also gives 0, so the result alone does not tell it from a port whose
        // volume is 0.
        return p ? p->Volume() : 0;
    }

    bool PlayApi_PlayPause(int32_t port, int32_t pause)
    {
        auto p = Port(port);
        return p && p->Pause(pause != 0);
    }

    bool PlayApi_PlayFast(int32_t port)
    {
        auto p = Port(port);
        return p && p->Fast();
    }

    bool PlayApi_PlaySlow(int32_t port)
    {
        auto p = Port(port);
        return p && p->Slow();
    }

    bool PlayApi_PlayOneByOneForhead(int32_t port)
    {
        auto p = Port(port);
        return p && p->StepForward();
    }

    bool PlayApi_PlayOneByOneBack(int32_t port)
    {
        auto p = Port(port);
        return p && p->StepBack();
    }

    float PlayApi_GetPlayPos(int32_t port)
    {
        auto p = Port(port);
        return p ? p->Position() : 0.0f;
    }

    bool PlayApi_SetPlayPos(int32_t port, float position)
    {
        auto p = Port(port);
        return p && p->SetPosition(position);
    }

    bool PlayApi_OpenFileEx(int32_t port, const char* path, PlayApi_FileRefDoneCallback refDone,
                            PlayApi_DecodedFrameCallback callback, void* user)
    {
        return Guard(
            [&]
            {
                // Checked before a port is claimed, so a bad path leaves the slot untouched.
                if (!ValidPath(path))
                    return false;
                auto p = NewPort(port);
                if (!p)
                    return false;
                if (!p->OpenFile(path, refDone, callback, user))
                {
                    // Frees the number again, as in PlayApi_OpenStreamEx, so that the caller can
                    // retry with another file.
                    TakePort(port);
                    return false;
                }
                return true;
            },
            false);
    }

    bool PlayApi_OpenFile(int32_t port, const char* path)
    {
        // Opens without callbacks; the separate setters can add them once the port exists.
        return PlayApi_OpenFileEx(port, path, nullptr, nullptr, nullptr);
    }

    bool PlayApi_CloseFile(int32_t port)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                if (!p || !p->IsFile())
                    return false;
                DropPort(port);
                return true;
            },
            false);
    }

    bool PlayApi_SetFileEndCallBack(int32_t port, PlayApi_FileEndCallback callback, void* user)
    {
        auto p = Port(port);
        if (!p)
            return false;
        p->SetFileEndCallback(callback, user);
        return true;
    }

    bool PlayApi_SetFileRefCallBack(int32_t port, PlayApi_FileRefDoneCallback callback, void* user)
    {
        auto p = Port(port);
        if (!p)
            return false;
        // This callback type has no user argument, so only the function itself is passed on.
        p->SetFileRefCallback(callback);
        return true;
    }

    bool PlayApi_CatchPic(int32_t port, const char* path, int32_t pictureType)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                return p && ValidPath(path) && p->CatchPic(path, pictureType);
            },
            false);
    }

    bool PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast,
                          int32_t saturation, int32_t hue)
    {
        auto p = Port(port);
        // Region 0, the whole picture as far as callers can choose, is the one region accepted.
        return p && region == 0 && p->SetColor(brightness, contrast, saturation, hue);
    }

    bool PlayApi_GetColor(int32_t port, int32_t region, int32_t* brightness, int32_t* contrast,
                          int32_t* saturation, int32_t* hue)
    {
        auto p = Port(port);
        // All pointers are checked before anything is written, so a refused call leaves the
        // caller's values unchanged.
        if (!p || region != 0 || !brightness || !contrast || !saturation || !hue)
            return false;
        int b, c, s, h;
        p->GetColor(b, c, s, h);
        *brightness = b;
        *contrast = c;
        *saturation = s;
        *hue = h;
        return true;
    }

    int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind)
    {
        auto p = Port(port);
        // 0 stands for a closed port as well as for an empty buffer.
        return p ? p->BufferValue(kind) : 0;
    }

    int32_t PlayApi_GetSourceBufferRemain(int32_t port)
    {
        auto p = Port(port);
        return p ? p->BufferValue(PLAYAPI_BUFFER_SOURCE) : 0;
    }

    bool PlayApi_ResetBuffer(int32_t port, int32_t kind)
    {
        auto p = Port(port);
        return p && p->ResetBuffer(kind);
    }

    bool PlayApi_ResetSourceBuffer(int32_t port)
    {
        auto p = Port(port);
        return p && p->ResetBuffer(PLAYAPI_BUFFER_SOURCE);
    }

    bool PlayApi_RefreshPlay(int32_t port)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                return p && p->Refresh();
            },
            false);
    }

    // Each type checks the size for its own layout, then copies its value into the buffer. The
    // count in returned is optional and is written only on success.
    bool PlayApi_QueryInfo(int32_t port, int32_t type, void* buffer, int32_t size, int32_t* returned)
    {
        auto p = Port(port);
        if (!p || !buffer)
            return false;
        if (type == PLAYAPI_INFO_RECORD_ERROR)
        {
            // The cast keeps the comparison signed. Against a plain sizeof, a size of -1 would
            // become a huge unsigned number and pass the test.
            if (size < int32_t(sizeof(int32_t)))
                return false;
            const int32_t error = int32_t(p->RecordError());
            // Copied bytewise because the caller's buffer is untyped and need not be aligned for
            // the value.
            std::memcpy(buffer, &error, sizeof error);
            if (returned)
                *returned = int32_t(sizeof error);
            return true;
        }
        if (type == PLAYAPI_INFO_RECORD_BYTES)
        {
            if (size < int32_t(sizeof(int64_t)))
                return false;
            const int64_t bytes = p->RecordBytes();
            std::memcpy(buffer, &bytes, sizeof bytes);
            if (returned)
                *returned = int32_t(sizeof bytes);
            return true;
        }
        // Turns away unknown types together with buffers under 24 bytes, the room for six int32
        // fields.
        if (type != PLAYAPI_INFO_FRAME_TIME || size < int32_t(6 * sizeof(int32_t)))
            return false;
        int64_t ms = 0;
        if (!p->FrameTime(ms))
            return false;
        // Drops the milliseconds, as the fields go down to seconds only: 5999 ms gives 5.
        const time_t seconds = time_t(ms / 1000);
        struct tm local;
        // The reentrant form fills our own struct, where localtime would share one between
        // threads.
        if (!localtime_r(&seconds, &local))
            return false;
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 come out as year 2024, month 1.
        const int32_t fields[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour,        local.tm_min,     local.tm_sec};
        std::memcpy(buffer, fields, sizeof fields);
        if (returned)
            *returned = int32_t(sizeof fields);
        return true;
    }

    bool PlayApi_StartDataRecord(int32_t port, const char* path, int32_t recordType)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                // The path is checked before the port sees it, so a null, empty or overlong one
                // never reaches StartRecord.
                return p && ValidPath(path) && p->StartRecord(path, recordType);
            },
            false);
    }

    bool PlayApi_StopDataRecord(int32_t port)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                return p && p->StopRecord();
            },
            false);
    }

    bool PlayApi_SetParam(int32_t port, int32_t id, intptr_t value)
    {
        return Guard(
            [&]
            {
                auto p = Port(port);
                // The value goes through unchanged; for the capture ids it is an address, which
                // must be valid during the call.
                return p && p->SetParam(id, value);
            },
            false);
    }

    bool PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port, PlayApi_DecodePasswordCallback callback,
                                                  void* user)
    {
        // The decode channels register this once, before any stream is open on their port.
        if (!ValidPort(port))
            return false;
        std::shared_ptr<CPlayPort> p;
        {
            // Storing the callback and looking up the port share one lock with NewPort's work. A
            // port opened at the same moment either picks the callback up from the table or is
            // found here, so it cannot miss it.
            std::lock_guard<std::mutex> lk(Table().mutex);
            Table().passwordCb[size_t(port)] = callback;
            Table().passwordUser[size_t(port)] = user;
            p = Table().ports[size_t(port)];
        }
        // Brings an already open port up to date, outside the table's lock. With no port open, the
        // stored entry waits for the next NewPort.
        if (p)
            p->SetPasswordCallback(callback, user);
        return true;
    }

    bool PlayApi_OpenAudioRecord(PlayApi_AudioCaptureCallback callback, int32_t bitsPerSample,
                                 int32_t sampleRate, int32_t frameSize, int32_t reserved, void* user)
    {
        return Guard(
            [&]
            { return playsdk::CAudioCapture::Open(callback, bitsPerSample, sampleRate, frameSize, user); },
            false);
    }

    bool PlayApi_CloseAudioRecord(void)
    {
        return Guard([&] { return playsdk::CAudioCapture::Close(); }, false);
    }

    bool PlayApi_InitDDraw(int32_t window)
    {
        // This library never draws into windows.
        return false;
    }

    bool PlayApi_SetDisplayCallBack(int32_t port, PlayApi_DecodedFrameCallback callback, void* user)
    {
        auto p = Port(port);
        if (!p)
            return false;
        // Replaces the callback and user pointer given when the port was opened.
        p->SetFrameCallback(callback, user);
        return true;
    }

    bool PlayApi_SetPictureCallBack(int32_t port, PlayApi_PictureCallback callback, void* user)
    {
        auto p = Port(port);
        if (!p)
            return false;
        p->SetPictureCallback(callback, user);
        return true;
    }

    int32_t PlayApi_GetDroppedFrameCount(int32_t port)
    {
        auto p = Port(port);
        // -1 sets a closed port apart from an open one that has dropped nothing, which gives 0.
        return p ? p->Dropped() : -1;
    }

    int32_t PlayApi_GetDecodedFrameCount(int32_t port)
    {
        auto p = Port(port);
        return p ? p->Decoded() : -1;
    }

} // extern "C"
