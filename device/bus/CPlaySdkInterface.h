// Wraps one loaded play library (PlayApi_ functions). The exports are looked up by name once, when
// the wrapper is made (the library is never unloaded, so an export found or missing then stays so); a
// missing library or export gives the failure value (false, 0, 0.0).
// The decode channels and the decode-channel pool are its only direct users.
#pragma once

#include "PlayApi.h"

#include <cstdint>

// Its fields are the key, the library handle and the table of export addresses; nothing is kept
// per port. A port number therefore means something only to the library behind this wrapper, and a
// caller has to keep track itself of what it opened on which port. A copied wrapper would share
// the same handle and the same addresses.
class CPlaySdkInterface
{
public:
    // CSdkManager makes a wrapper only after LoadLibrary has given it a non-null handle. It does
    // so while holding its own mutex, so the time the export lookup takes also holds up threads
    // that ask the manager for a library.
    CPlaySdkInterface(int key, void* library);
    ~CPlaySdkInterface() = default; // the library is never unloaded

    // The fac value of the library's entry in SDKInfo.xml, which is also the number
    // CSdkManager::GetPlaySdk finds this wrapper by.
    int Key() const { return m_key; }
    void* Library() const { return m_library; }

    // The callback and user are handed over per port at the open. The wrapper has no field to keep
    // them in, so whatever user points to is the caller's to keep alive for as long as the port
    // may still call back.
    bool OpenStreamEx(int port, int bufferSize, int streamMode, PlayApi_DecodedFrameCallback callback,
                      int flag, void* user);
    // Takes the stream header but no callback, unlike OpenStreamEx; a caller that wants decoded
    // frames on such a port has to register for them separately, through SetDisplayCallBack.
    bool OpenStream(int port, const uint8_t* header, int headerSize, int bufferSize);
    bool SetStreamOpenMode(int port, int mode);
    bool SetDisplayBuf(int port, int frames);
    bool CloseStream(int port);
    bool StartPlay(int port, intptr_t window);
    bool StopPlay(int port);
    bool InputData(int port, const uint8_t* data, int length, int dataType);
    bool PlaySound(int port);
    bool StopSoundShare(int port);
    // Takes no port, so it speaks to the library as a whole. CSdkManager::StopAllSound calls it
    // once on each loaded play library.
    bool StopSound();
    bool SetVolume(int port, int volume);
    // A missing export gives 0, so a 0 here does not by itself prove that the volume is zero.
    int GetVolume(int port);
    bool PlayPause(int port, int pause);
    bool PlayFast(int port);
    bool PlaySlow(int port);
    bool PlayOneByOneForhead(int port);
    bool PlayOneByOneBack(int port);
    // As with GetVolume, the failure value 0.0 looks the same as a real position of 0.0, so a
    // caller should not take it as proof that the file is at its start.
    float GetPlayPos(int port);
    bool SetPlayPos(int port, float position);
    bool OpenFileEx(int port, const char* path, PlayApi_FileRefDoneCallback refDone,
                    PlayApi_DecodedFrameCallback callback, void* user);
    bool CloseFile(int port);
    bool SetFileEndCallBack(int port, PlayApi_FileEndCallback callback, void* user);
    bool CatchPic(int port, const char* path, int pictureType);
    bool SetColor(int port, int region, int brightness, int contrast, int saturation, int hue);
    // Takes the same four values as SetColor, but through pointers. A caller should look at the
    // result before using them, since a missing export leaves nothing to fill them in.
    bool GetColor(int port, int region, int32_t* brightness, int32_t* contrast, int32_t* saturation,
                  int32_t* hue);
    int GetBufferValue(int port, int kind);
    int GetSourceBufferRemain(int port);
    bool ResetBuffer(int port, int kind);
    bool ResetSourceBuffer(int port);
    bool RefreshPlay(int port);
    // The buffer is untyped, so the compiler cannot check that it suits the given type; the caller
    // has to pair the two and pass the matching size.
    bool QueryInfo(int port, int type, void* buffer, int size, int32_t* returned);
    bool StartDataRecord(int port, const char* path, int recordType);
    bool StopDataRecord(int port);
    // The value is intptr_t, wide enough to hold an address as well as a number, so a pointer
    // passes through on a 64-bit build without being cut.
    bool SetParam(int port, int id, intptr_t value);
    bool SetNeedDecodePasswordCallbackFun(int port, PlayApi_DecodePasswordCallback callback, void* user);
    // Neither this call nor CloseAudioRecord names a port: audio capture is opened and closed per
    // library, not per decode channel.
    bool OpenAudioRecord(PlayApi_AudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                         int frameSize, int reserved, void* user);
    bool CloseAudioRecord();
    bool InitDDraw(int window);
    // Uses the same callback type as OpenStreamEx and OpenFileEx, so one function can serve ports
    // opened in different ways.
    bool SetDisplayCallBack(int port, PlayApi_DecodedFrameCallback callback, void* user);
    // False where the library hands out no pictures by reference (the decoded-frame callback stays).
    bool SetPictureCallBack(int port, PlayApi_PictureCallback callback, void* user);
    // Takes neither of the callbacks that OpenFileEx accepts; they can be given on their own
    // through SetFileRefCallBack and SetDisplayCallBack.
    bool OpenFile(int port, const char* path);
    bool SetFileRefCallBack(int port, PlayApi_FileRefDoneCallback callback, void* user);

    // Talk play port: open, stream mode, display buffer, play and sound; any failure undoes
    // what was done and fails the open.
    bool OpenTalkPort(int port);
    // Stops sound and play and closes the stream; true only when all three succeed.
    bool CloseTalkPort(int port);

// Every export the wrapper calls, for the table it looks them up into.
#define VISTREL_PLAYAPI_EXPORTS(X)                                                                           \
    X(OpenStreamEx)                                                                                          \
    X(OpenStream)                                                                                            \
    X(SetStreamOpenMode)                                                                                     \
    X(SetDisplayBuf)                                                                                         \
    X(CloseStream)                                                                                           \
    X(StartPlay)                                                                                             \
    X(StopPlay)                                                                                              \
    X(InputData)                                                                                             \
    X(PlaySound)                                                                                             \
    X(StopSoundShare)                                                                                        \
    X(StopSound)                                                                                             \
    X(SetVolume)                                                                                             \
    X(GetVolume)                                                                                             \
    X(PlayPause)                                                                                             \
    X(PlayFast)                                                                                              \
    X(PlaySlow)                                                                                              \
    X(PlayOneByOneForhead)                                                                                   \
    X(PlayOneByOneBack)                                                                                      \
    X(GetPlayPos)                                                                                            \
    X(SetPlayPos)                                                                                            \
    X(OpenFileEx)                                                                                            \
    X(CloseFile)                                                                                             \
    X(SetFileEndCallBack)                                                                                    \
    X(CatchPic)                                                                                              \
    X(SetColor)                                                                                              \
    X(GetColor)                                                                                              \
    X(GetBufferValue)                                                                                        \
    X(GetSourceBufferRemain)                                                                                 \
    X(ResetBuffer)                                                                                           \
    X(ResetSourceBuffer)                                                                                     \
    X(RefreshPlay)                                                                                           \
    X(QueryInfo)                                                                                             \
    X(StartDataRecord)                                                                                       \
    X(StopDataRecord)                                                                                        \
    X(SetParam)                                                                                              \
    X(SetNeedDecodePasswordCallbackFun)                                                                      \
    X(OpenAudioRecord)                                                                                       \
    X(CloseAudioRecord)                                                                                      \
    X(InitDDraw)                                                                                             \
    X(SetDisplayCallBack)                                                                                    \
    X(SetPictureCallBack)                                                                                    \
    X(OpenFile)                                                                                              \
    X(SetFileRefCallBack)

private:
    // One function pointer per name in the list above. OpenTalkPort and CloseTalkPort have no
    // entry because they are sequences of the other calls, not exports of their own.
    struct Exports
    {
// For OpenStream this expands to a field named OpenStream of type decltype(&PlayApi_OpenStream),
// set to nullptr. The type follows the declaration in PlayApi.h, so a signature changed there
// changes the field too. Since decltype does not evaluate its operand, naming the function here
// creates no link dependency on the library.
#define VISTREL_PLAYAPI_EXPORT_ENTRY(name) decltype(&PlayApi_##name) name = nullptr;
        // A new wrapper method needs its name in the list, without the PlayApi_ prefix, or there
        // is no field to call through. A name that PlayApi.h does not declare fails to compile
        // here.
        VISTREL_PLAYAPI_EXPORTS(VISTREL_PLAYAPI_EXPORT_ENTRY)
#undef VISTREL_PLAYAPI_EXPORT_ENTRY
    };

    // Comes from dlopen with RTLD_LOCAL, so the library's symbols are not visible process-wide and
    // have to be looked up through this handle.
    void* m_library;
    // Declared after m_library, so it is initialised second, although the constructor takes it
    // first.
    int m_key;
    // Each wrapper has its own table, so two play libraries that export the same names do not get
    // in each other's way.
    Exports m_exports;
};
