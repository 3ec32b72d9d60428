// One live stream of one device channel, shared by every pane that shows it. It borrows a decode
// channel from the pool by port number, asks the device's plugin for the stream and feeds every
// packet into the decode channel; it also records the stream to a local file and takes snapshots.
// Called only by the live module (under its channel-map mutex), except the stream callback.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

class CDecodeChannel;
class CNetSdkInterface;

class CRealPlayChannel
{
public:
    static constexpr int kOpenFailed = -10009;

    CRealPlayChannel(int devId, int channel);
    // Closes the stream completely when it still runs; no stream callback reaches the object
    // once this returns.
    ~CRealPlayChannel();
    CRealPlayChannel(const CRealPlayChannel&) = delete;
    CRealPlayChannel& operator=(const CRealPlayChannel&) = delete;

    // 0, kOpenFailed, or the plugin's error code. The pane index is not used.
    int OpenVideo(QObject* pane, quintptr nativeWnd, int paneIndex);
    // With a pane: detaches it and returns the panes left (the stream stops with the last).
    // Without one: closes completely. 0 once closed.
    int CloseVideo(QObject* pane, quintptr nativeWnd);
    // 0, or the plugin's error code (the channel is then closed completely).
    int SwitchStream();
    void AddWnd(QObject* pane, quintptr nativeWnd);
    void ReplaceWnd(QObject* oldPane, QObject* newPane);
    void SetStreamType(int streamType) { m_nStreamType = streamType; }
    bool SetColor(int brightness, int contrast, int saturation, int hue);
    bool GetColor(int& brightness, int& contrast, int& saturation, int& hue);
    bool CatchPic(const char* path, int pictureType);
    // True once the running stream has been decoded into a picture that a snapshot can take.
    bool HasPicture() const;
    bool OpenSound(int flag);
    bool CloseSound();
    // Record file type 1 AVI, otherwise raw stream; -1 keeps the previous type. When the folder
    // cannot be made or the file not be opened in it, `failedFolder` (if given) names the folder.
    bool StartRecord(int recordFileType, QString* failedFolder = nullptr);
    void StopRecord();
    // The errno of the failed write that ended the running recording's file, 0 while it writes.
    int RecordWriteError() const;
    void DrawSelectRect(QObject* pane, int x1, int y1, int x2, int y2);
    void SetDigitalZoom(QObject* pane, int x1, int y1, int x2, int y2, bool enable);
    // Volume 0-10.
    bool SetVolume(int volume);
    bool GetVolume(int& volume);
    bool CapturePicture(int type, const char* path, QObject* pane, quintptr nativeWnd);
    int GetWndCount();
    bool HasWnd(QObject* pane);

    // The file name of a recording started at `when` (seconds since 1970), without folder.
    static QString RecordFileName(int fac, const QString& devName, int channel, qint64 when,
                                  int recordFileType);
    // The stream callback given to the plugin (user = the live channel).
    static int RealDataCallback(int handle, int dataType, const char* data, int length, void* user);
    int OnRealData(int dataType, const char* data, int length);

    int DeviceId() const { return m_nDevId; }
    int Channel() const { return m_nChannel; }
    int RealHandle() const { return m_nRealHandle; }
    int StreamType() const { return m_nStreamType; }
    int Port() const { return m_nport.load(); }
    bool IsRecording() const { return m_bRecording; }
    int RecordStartTime() const { return m_nRecordStart; }
    int RecordStopTime() const { return m_nRecordStop; }
    QString RecordFileName() const { return m_strRecordFile; }
    QString RecordFolder() const { return m_strRecordFolder; }
    int RecordFileType() const { return m_nRecordFileType; }
    // The bytes the play library wrote to the file of the recording stopped last; -1 when it does
    // not tell.
    qint64 RecordBytes() const { return m_nRecordBytes; }
    // The bytes handed to the running recording's file so far; 0 when none runs.
    qint64 RecordBytesSoFar() const;
    int Fac() const { return m_nFac; }

private:
    CDecodeChannel* Decoder() const;
    CNetSdkInterface* Plugin() const;
    void StopRecordAt(CDecodeChannel* decoder);
    void FreePortAndReset();
    void Reset();

    const int m_nDevId;
    const int m_nChannel;
    int m_nRealHandle = 0;
    int m_nStreamType = 0;
    std::atomic<int> m_nport{-1}; // read by the plugin's stream thread
    bool m_bRecording = false;
    int m_nRecordStart = 0;
    int m_nRecordStop = 0;
    QString m_strRecordFile;
    QString m_strRecordFolder;
    int m_nRecordFileType = 0;
    qint64 m_nRecordBytes = -1;
    int m_nFac = 0;
    int m_nLoginHandle = 0;
};
