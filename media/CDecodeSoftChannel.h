// The decode channel over our play library: every operation calls the play library of the
// channel's decoder kind with the channel's port; without that library it fails (false, 0).
#pragma once

#include "CDecodeChannel.h"

class CDecodeSoftChannel : public CDecodeChannel
{
public:
    explicit CDecodeSoftChannel(int port) : CDecodeChannel(port) {}

    bool OpenStream(int fac, bool live) override;
    bool CloseStream() override;
    bool OpenFile(int fac, const QString& path) override;
    bool CloseFile() override;
    bool StartPlay(quintptr nativeWnd) override;
    bool StopPlay(int flag) override;
    bool InputData(const uint8_t* buffer, int size, int dataType) override;
    bool PlaySound() override;
    bool StopSoundShare() override;
    bool CatchPic(const char* path, int pictureType) override;
    bool SetColor(int brightness, int contrast, int saturation, int hue) override;
    bool GetColor(int& brightness, int& contrast, int& saturation, int& hue) override;
    bool PlayFast() override;
    bool PlaySlow() override;
    bool PlayPause(bool pause) override;
    bool SetPlayPos(float position) override;
    float GetPlayPos() override;
    bool PlayOneByOneForhead() override;
    bool PlayOneByOneBack() override;
    int GetBufferValue(int kind) override;
    int GetSourceBufferRemain() override;
    bool ResetSourceBuffer() override;
    bool ResetBuffer() override;
    bool RefreshPlay() override;
    bool QueryInfo(int type, void* buffer, int size, int& returned) override;
    bool StartDataRecord(const char* path, int recordType) override;
    bool StopDataRecord() override;
    bool SetVolume(int volume) override;
    int GetVolume() override;
    bool SetParam(int id, intptr_t value) override;
    bool SetFileEndCallBack(PlayApi_FileEndCallback callback, void* user) override;
    bool SetNeedDecodePasswordCallbackFun(PlayApi_DecodePasswordCallback callback, void* user) override;
    int GetDataRecordError() override;
    qint64 GetDataRecordBytes() override;

    // The device-type key that a recorded file's name carries (its first field), 0 when none;
    // AVI files always give 0.
    static int FileKeyOfPath(const QString& path, bool* isAvi = nullptr);
    // A raw recording of ours: larger than its header and starting with "264DV".
    static bool IsStreamFile(const QString& path);
    // The decoder kind of a device-type key: its decode-table entry, or the key itself.
    static int DecodeTypeOf(int fac);

private:
    CPlaySdkInterface* Sdk() const;
};
