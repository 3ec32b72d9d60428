/*
 * Forwards playback, decoding and audio operations to the PlayApi_ exports of one library, through
 * a table of function pointers filled once in the constructor. A wrapper calls its pointer if the
 * library has the export and otherwise returns a fixed failure value, so an incomplete library
 * still works for what it does export. Unlike the device plugin's wrapper, these calls are neither
 * counted nor refused after a close. OpenTalkPort and CloseTalkPort are built from the single
 * steps: one brings a port up for talk sound and undoes a partial start, the other takes it down
 * in reverse order.
 */
#include "device/bus/CPlaySdkInterface.h"

#include "device/bus/CNetSdkInterface.h"

// Calls the looked-up PlayApi_<name>, or returns the failure value when it is missing.
#define PLAYAPI_CALL(name, failure, ...) return m_exports.name ? m_exports.name(__VA_ARGS__) : (failure)

// Looks up the whole table at once, so later calls cost no symbol search. A null library or a
// missing export gives a null pointer, which is no error here and shows only when that operation
// is called.
CPlaySdkInterface::CPlaySdkInterface(int key, void* library) : m_library(library), m_key(key)
{
// For OpenStream this makes m_exports.OpenStream = the address of "PlayApi_OpenStream". decltype
// takes the pointer type from the declared function without using the function itself, so the
// declaration must match what the library really exports; the cast checks nothing.
#define VISTREL_PLAYAPI_RESOLVE(name)                                                                        \
    m_exports.name = reinterpret_cast<decltype(&PlayApi_##name)>(                                            \
        CNetSdkInterface::ResolveExport(library, "PlayApi_" #name));
    // Applies the macro to each name in the export list. A name left out of that list is not
    // looked up here, so a new wrapper needs its entry there too.
    VISTREL_PLAYAPI_EXPORTS(VISTREL_PLAYAPI_RESOLVE)
#undef VISTREL_PLAYAPI_RESOLVE
}

bool CPlaySdkInterface::OpenStreamEx(int port, int bufferSize, int streamMode,
                                     PlayApi_DecodedFrameCallback callback, int flag, void* user)
{
    // The return sits inside the macro, so a statement placed after it would never run. The
    // arguments are evaluated only when the export exists.
    PLAYAPI_CALL(OpenStreamEx, false, port, bufferSize, streamMode, callback, flag, user);
}
bool CPlaySdkInterface::OpenStream(int port, const uint8_t* header, int headerSize, int bufferSize)
{
    PLAYAPI_CALL(OpenStream, false, port, header, headerSize, bufferSize);
}
bool CPlaySdkInterface::SetStreamOpenMode(int port, int mode)
{
    PLAYAPI_CALL(SetStreamOpenMode, false, port, mode);
}
bool CPlaySdkInterface::SetDisplayBuf(int port, int frames)
{
    PLAYAPI_CALL(SetDisplayBuf, false, port, frames);
}
bool CPlaySdkInterface::CloseStream(int port)
{
    PLAYAPI_CALL(CloseStream, false, port);
}
bool CPlaySdkInterface::StartPlay(int port, intptr_t window)
{
    PLAYAPI_CALL(StartPlay, false, port, window);
}
bool CPlaySdkInterface::StopPlay(int port)
{
    PLAYAPI_CALL(StopPlay, false, port);
}
bool CPlaySdkInterface::InputData(int port, const uint8_t* data, int length, int dataType)
{
    PLAYAPI_CALL(InputData, false, port, data, length, dataType);
}
bool CPlaySdkInterface::PlaySound(int port)
{
    PLAYAPI_CALL(PlaySound, false, port);
}
bool CPlaySdkInterface::StopSoundShare(int port)
{
    PLAYAPI_CALL(StopSoundShare, false, port);
}
bool CPlaySdkInterface::StopSound()
{
    // Takes no port, unlike StopSoundShare, so the library is not told whose sound to stop.
    PLAYAPI_CALL(StopSound, false);
}
bool CPlaySdkInterface::SetVolume(int port, int volume)
{
    PLAYAPI_CALL(SetVolume, false, port, volume);
}
int CPlaySdkInterface::GetVolume(int port)
{
    // 0 also stands for a missing export, so it cannot be told from a volume of zero.
    PLAYAPI_CALL(GetVolume, 0, port);
}
bool CPlaySdkInterface::PlayPause(int port, int pause)
{
    PLAYAPI_CALL(PlayPause, false, port, pause);
}
bool CPlaySdkInterface::PlayFast(int port)
{
    PLAYAPI_CALL(PlayFast, false, port);
}
bool CPlaySdkInterface::PlaySlow(int port)
{
    PLAYAPI_CALL(PlaySlow, false, port);
}
bool CPlaySdkInterface::PlayOneByOneForhead(int port)
{
    PLAYAPI_CALL(PlayOneByOneForhead, false, port);
}
bool CPlaySdkInterface::PlayOneByOneBack(int port)
{
    PLAYAPI_CALL(PlayOneByOneBack, false, port);
}
float CPlaySdkInterface::GetPlayPos(int port)
{
    // A missing export reads as position 0.0, the same as a true answer of zero.
    PLAYAPI_CALL(GetPlayPos, 0.0f, port);
}
bool CPlaySdkInterface::SetPlayPos(int port, float position)
{
    PLAYAPI_CALL(SetPlayPos, false, port, position);
}
bool CPlaySdkInterface::OpenFileEx(int port, const char* path, PlayApi_FileRefDoneCallback refDone,
                                   PlayApi_DecodedFrameCallback callback, void* user)
{
    // The callbacks and user go straight to the library. Nothing here keeps user alive or
    // withdraws a callback, so that is up to the caller.
    PLAYAPI_CALL(OpenFileEx, false, port, path, refDone, callback, user);
}
bool CPlaySdkInterface::CloseFile(int port)
{
    PLAYAPI_CALL(CloseFile, false, port);
}
bool CPlaySdkInterface::SetFileEndCallBack(int port, PlayApi_FileEndCallback callback, void* user)
{
    PLAYAPI_CALL(SetFileEndCallBack, false, port, callback, user);
}
bool CPlaySdkInterface::CatchPic(int port, const char* path, int pictureType)
{
    PLAYAPI_CALL(CatchPic, false, port, path, pictureType);
}
bool CPlaySdkInterface::SetColor(int port, int region, int brightness, int contrast, int saturation, int hue)
{
    PLAYAPI_CALL(SetColor, false, port, region, brightness, contrast, saturation, hue);
}
bool CPlaySdkInterface::GetColor(int port, int region, int32_t* brightness, int32_t* contrast,
                                 int32_t* saturation, int32_t* hue)
{
    // Without the export the four outputs keep whatever they held, so read them only after true.
    PLAYAPI_CALL(GetColor, false, port, region, brightness, contrast, saturation, hue);
}
int CPlaySdkInterface::GetBufferValue(int port, int kind)
{
    // A missing export looks the same as a value of 0, so a caller waiting for 0 would stop
    // waiting at once.
    PLAYAPI_CALL(GetBufferValue, 0, port, kind);
}
int CPlaySdkInterface::GetSourceBufferRemain(int port)
{
    PLAYAPI_CALL(GetSourceBufferRemain, 0, port);
}
bool CPlaySdkInterface::ResetBuffer(int port, int kind)
{
    PLAYAPI_CALL(ResetBuffer, false, port, kind);
}
bool CPlaySdkInterface::ResetSourceBuffer(int port)
{
    PLAYAPI_CALL(ResetSourceBuffer, false, port);
}
bool CPlaySdkInterface::RefreshPlay(int port)
{
    PLAYAPI_CALL(RefreshPlay, false, port);
}
bool CPlaySdkInterface::QueryInfo(int port, int type, void* buffer, int size, int32_t* returned)
{
    // returned is not written when the export is missing, so its value counts only after true.
    PLAYAPI_CALL(QueryInfo, false, port, type, buffer, size, returned);
}
bool CPlaySdkInterface::StartDataRecord(int port, const char* path, int recordType)
{
    PLAYAPI_CALL(StartDataRecord, false, port, path, recordType);
}
bool CPlaySdkInterface::StopDataRecord(int port)
{
    PLAYAPI_CALL(StopDataRecord, false, port);
}
bool CPlaySdkInterface::SetParam(int port, int id, intptr_t value)
{
    // The value is pointer-sized, so it is passed on without being cut to an int.
    PLAYAPI_CALL(SetParam, false, port, id, value);
}
bool CPlaySdkInterface::SetNeedDecodePasswordCallbackFun(int port, PlayApi_DecodePasswordCallback callback,
                                                         void* user)
{
    PLAYAPI_CALL(SetNeedDecodePasswordCallbackFun, false, port, callback, user);
}
bool CPlaySdkInterface::OpenAudioRecord(PlayApi_AudioCaptureCallback callback, int bitsPerSample,
                                        int sampleRate, int frameSize, int reserved, void* user)
{
    // Has no port: the capture is opened and closed for the library as a whole, and
    // CloseAudioRecord takes no handle either.
    PLAYAPI_CALL(OpenAudioRecord, false, callback, bitsPerSample, sampleRate, frameSize, reserved, user);
}
bool CPlaySdkInterface::CloseAudioRecord()
{
    PLAYAPI_CALL(CloseAudioRecord, false);
}
bool CPlaySdkInterface::InitDDraw(int window)
{
    PLAYAPI_CALL(InitDDraw, false, window);
}
bool CPlaySdkInterface::SetDisplayCallBack(int port, PlayApi_DecodedFrameCallback callback, void* user)
{
    PLAYAPI_CALL(SetDisplayCallBack, false, port, callback, user);
}
bool CPlaySdkInterface::SetPictureCallBack(int port, PlayApi_PictureCallback callback, void* user)
{
    PLAYAPI_CALL(SetPictureCallBack, false, port, callback, user);
}
bool CPlaySdkInterface::OpenFile(int port, const char* path)
{
    PLAYAPI_CALL(OpenFile, false, port, path);
}
bool CPlaySdkInterface::SetFileRefCallBack(int port, PlayApi_FileRefDoneCallback callback, void* user)
{
    PLAYAPI_CALL(SetFileRefCallBack, false, port, callback, user);
}

// Brings the port up in the order stream, mode and buffer, play, sound. Either all steps succeed
// and the port is left running, or it returns false after undoing what had started. A missing
// export counts as a failed step.
bool CPlaySdkInterface::OpenTalkPort(int port)
{
    // Opened with no header and a buffer size of 1024000. If this fails nothing has been started,
    // so there is nothing to undo.
    if (!OpenStream(port, nullptr, 0, 1024000))
        return false;
    // Remembers whether play began, as the undo below must stop play only in that case.
    bool played = false;
    bool ok = SetStreamOpenMode(port, 0) && SetDisplayBuf(port, 6);
    // Sets both flags from one result. If PlaySound then fails, ok turns false while played stays
    // true, and the undo still stops play.
    if (ok)
        ok = played = StartPlay(port, 0);
    if (ok)
        ok = PlaySound(port);
    // Undoes the steps in reverse. If SetDisplayBuf fails, only the stream is closed; if PlaySound
    // fails, play is stopped first. StopSound is not needed, since sound is the last step and is
    // the one that failed. The results of the undo are ignored, as the answer is false already.
    if (!ok)
    {
        if (played)
            StopPlay(port);
        CloseStream(port);
    }
    return ok;
}

bool CPlaySdkInterface::CloseTalkPort(int port)
{
    // Each result is stored before they are combined, so all three steps run whatever the earlier
    // ones return. Joined directly with &&, a failed StopSound would skip the other two and leave
    // the port playing with its stream open.
    const bool sound = StopSound();
    const bool play = StopPlay(port);
    const bool stream = CloseStream(port);
    // True only if all three succeeded. A false does not say which step failed, and the others may
    // well have taken effect.
    return sound && play && stream;
}
