// One port of the play library together with the panes that show what it decodes. Producers
// (live channels, remote playback, local file play) open a stream or a file on it, attach the
// panes as render targets and feed data; decoded pictures are handed, by reference, to every pane's
// display object on the play library's decode thread, under the channel's mutex.
#pragma once

#include "PlayApi.h"

#include <QMutex>
#include <QObject>
#include <QPoint>

#include <atomic>
#include <map>

class CRenderTarget;
class CPlaySdkInterface;

class CDecodeChannel
{
public:
    explicit CDecodeChannel(int port) : m_nPort(port) {}
    virtual ~CDecodeChannel();
    CDecodeChannel(const CDecodeChannel&) = delete;
    CDecodeChannel& operator=(const CDecodeChannel&) = delete;

    // Render targets (implemented here, under m_mutex). The native window is not used.
    virtual void AddRenderTarget(QObject* pane, quintptr nativeWnd);
    // Number of panes left.
    virtual int RemoveRenderTarget(QObject* pane, quintptr nativeWnd);
    virtual void RemoveAllRenderTargets();
    virtual bool HasRenderTarget(QObject* pane);
    virtual int GetRenderTargetCount();
    virtual void SetDragRect(QObject* pane, int x1, int y1, int x2, int y2);
    virtual void SetZoomRect(QObject* pane, int x1, int y1, int x2, int y2, bool enable);

    // Play-library operations (implemented by the soft channel).
    virtual bool OpenStream(int fac, bool live) = 0;
    virtual bool CloseStream() = 0;
    virtual bool OpenFile(int fac, const QString& path) = 0;
    virtual bool CloseFile() = 0;
    virtual bool StartPlay(quintptr nativeWnd) = 0;
    virtual bool StopPlay(int flag) = 0;
    virtual bool InputData(const uint8_t* buffer, int size, int dataType) = 0;
    virtual bool PlaySound() = 0;
    virtual bool StopSoundShare() = 0;
    virtual bool CatchPic(const char* path, int pictureType) = 0;
    virtual bool SetColor(int brightness, int contrast, int saturation, int hue) = 0;
    virtual bool GetColor(int& brightness, int& contrast, int& saturation, int& hue) = 0;
    virtual bool PlayFast() = 0;
    virtual bool PlaySlow() = 0;
    virtual bool PlayPause(bool pause) = 0;
    virtual bool SetPlayPos(float position) = 0;
    virtual float GetPlayPos() = 0;
    virtual bool PlayOneByOneForhead() = 0;
    virtual bool PlayOneByOneBack() = 0;
    virtual int GetBufferValue(int kind) = 0;
    virtual int GetSourceBufferRemain() = 0;
    virtual bool ResetSourceBuffer() = 0;
    virtual bool ResetBuffer() = 0;
    virtual bool RefreshPlay() = 0;
    virtual bool QueryInfo(int type, void* buffer, int size, int& returned) = 0;
    virtual bool StartDataRecord(const char* path, int recordType) = 0;
    virtual bool StopDataRecord() = 0;
    virtual bool SetVolume(int volume) = 0;
    virtual int GetVolume() = 0;
    virtual bool SetParam(int id, intptr_t value) = 0;
    virtual bool SetFileEndCallBack(PlayApi_FileEndCallback callback, void* user) = 0;
    virtual bool SetNeedDecodePasswordCallbackFun(PlayApi_DecodePasswordCallback callback, void* user) = 0;
    // The errno of the failed write that ended the port's recording, 0 while it writes.
    virtual int GetDataRecordError() = 0;
    // The bytes the play library wrote to the port's current recording file, or to its last one
    // once stopped; -1 when the library does not tell.
    virtual qint64 GetDataRecordBytes() = 0;

    bool IsOpen() const { return m_bOpen.load(); }
    // True once the stream or file opened last has handed over a decoded picture: from then on a
    // snapshot finds a picture to take.
    bool HasPicture() const { return m_bHasPicture.load(); }
    int DecodeType() const { return m_nDecodeType.load(); }
    int Port() const { return m_nPort; }
    bool IsClipRecording() const { return m_bClipRecording.load(); }
    void SetClipRecording(bool on) { m_bClipRecording = on; }

    // Hands one decoded frame to every pane; a frame shorter than width x height x 3 / 2 is
    // dropped rather than read past its end. Returns the number of panes it was handed to.
    int DeliverFrame(const uint8_t* buffer, int size, int width, int height);
    // Hands one picture, by reference, to every pane. Returns the number of panes it was handed to.
    int DeliverPicture(PlayApi_Picture* picture);
    // The decoded-frame callback given to the play library (user = the channel).
    static void DecodedFrameCallback(int32_t port, const uint8_t* buffer, int32_t size, int32_t width,
                                     int32_t height, int32_t frameType, int32_t timeMs, void* user);
    // The picture callback, where the play library hands pictures over by reference (user = the channel).
    static void DecodedPictureCallback(int32_t port, PlayApi_Picture* picture, void* user);

protected:
    std::atomic<bool> m_bOpen{false};
    std::atomic<bool> m_bHasPicture{false}; // set on the decode thread, cleared by each open
    std::atomic<int> m_nDecodeType{0};
    std::atomic<bool> m_bClipRecording{false};
    const int m_nPort;
    // Guards m_targets; also held for a whole frame hand-over so that no pane is removed while
    // a frame is painted into it.
    QMutex m_mutex;
    std::map<QObject*, CRenderTarget*> m_targets; // one reference held per entry
};
