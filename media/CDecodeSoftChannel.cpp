/*
 * Drives one port of the play library: opening a stream or file picks the decoder kind, and later
 * calls look up the library for that kind and pass the port on. OpenStream or OpenFile therefore
 * has to come first, then StartPlay. Decoded frames come back through the callbacks registered
 * while opening, with this channel as their user pointer. Starting and pausing also reach the
 * panes in m_targets through NewPlayer, and StopPlay removes those targets.
 */
#include "CDecodeSoftChannel.h"

#include "CRenderTarget.h"
#include "MediaLog.h"
#include "NewPlayer.h"
#include "Utility.h"
#include "core/FreedMemory.h"
#include "device/bus/CSdkManager.h"

#include <QFile>
#include <QFileInfo>

namespace
{
// OpenStream passes this size for file-mode streams as well as live ones.
constexpr int kLiveStreamBufferBytes = 7680000;
// A file of exactly this size holds no data after the header, so IsStreamFile refuses it too.
constexpr qint64 kRawHeaderBytes = 1036;
// Paths travel in 256-byte buffers; a longer path is refused rather than cut to another name.
constexpr int kPathBufferBytes = 256;

// Given to the library by OpenFile; nothing in the channel waits for it, it only leaves a trace in
// the log.
void FileRefDone(int32_t, int32_t)
{
    qCDebug(lcMedia, "---------------------------------FileRefDone--");
}

// Kinds 4 and 9 are handed the native window in StartPlay; the others get 0 there and have their
// pane windows notified on a pause.
bool DrawsItself(int kind)
{
    return kind == 4 || kind == 9;
}
} // namespace

// Looked up on each call instead of being cached, so it follows m_nDecodeType when an open changes
// the kind. The result can be null, and every caller has to test it before use.
CPlaySdkInterface* CDecodeSoftChannel::Sdk() const
{
    return CSdkManager::GetInstance()->GetPlaySdk(m_nDecodeType.load());
}

// A table entry of -1 means there is no mapping: key 12 without an entry gives kind 12, while an
// entry of 3 gives kind 3.
int CDecodeSoftChannel::DecodeTypeOf(int fac)
{
    const int decode = CSdkManager::GetInstance()->GetDecodeType(fac);
    return decode == -1 ? fac : decode;
}

// Opening an already open channel succeeds without calling the library again, so the buffer size,
// mode and callbacks of the first open stay in force.
bool CDecodeSoftChannel::OpenStream(int fac, bool live)
{
    m_nDecodeType = DecodeTypeOf(fac);
    if (m_bOpen)
        return true;
    CPlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    // Cleared before the library receives the frame callback, so the reset cannot fall after a
    // frame of the new stream.
    m_bHasPicture = false;
    const bool ok =
        sdk->OpenStreamEx(m_nPort, kLiveStreamBufferBytes, live ? PLAYAPI_STREAM_LIVE : PLAYAPI_STREAM_FILE,
                          &CDecodeChannel::DecodedFrameCallback, 1, this);
    if (ok)
    {
        m_bOpen = true;
        // Pictures by reference where the library can; packed frames otherwise.
        sdk->SetPictureCallBack(m_nPort, &CDecodeChannel::DecodedPictureCallback, this);
    }
    return ok;
}

// Closing a channel that is not open counts as success. When the library refuses, m_bOpen stays
// true and a later call tries again.
bool CDecodeSoftChannel::CloseStream()
{
    if (!m_bOpen)
        return true;
    CPlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    const bool ok = sdk->CloseStream(m_nPort);
    if (ok)
    {
        m_bOpen = false;
        FreedMemory::HandBackSoon();
    }
    return ok;
}

// The key is the number before the first underscore of the file name: "/rec/12_cam.dat" gives 12.
// Without an underscore the whole name must be a number, so "12.dat" gives 0, as does a field that
// is not numeric. The "avi" test is case-sensitive.
int CDecodeSoftChannel::FileKeyOfPath(const QString& path, bool* isAvi)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const bool avi = dot > 0 && path.mid(dot + 1) == QLatin1String("avi");
    if (isAvi)
        *isAvi = avi;
    if (avi)
        return 0;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int underscore = name.indexOf(QLatin1Char('_'));
    bool ok = false;
    const int key = (underscore < 0 ? name : name.left(underscore)).toInt(&ok, 10);
    return ok ? key : 0;
}

bool CDecodeSoftChannel::IsStreamFile(const QString& path)
{
    // The size is checked first, so a missing or short file is turned down without being opened.
    QFile f(path);
    if (f.size() <= kRawHeaderBytes || !f.open(QIODevice::ReadOnly))
        return false;
    return f.read(5) == "264DV";
}

// The device type argument is ignored; the kind comes from the file's name and, for raw
// recordings, from its first bytes.
bool CDecodeSoftChannel::OpenFile(int, const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 255 bytes still leave room for the terminating
    // zero, 256 do not.
    if (utf8.isEmpty() || utf8.size() >= kPathBufferBytes)
    {
        qCWarning(lcMedia) << "file path does not fit the path buffer:" << utf8.size() << "bytes";
        return false;
    }
    char buffer[kPathBufferBytes] = {};
    Utf8ToAnsi(utf8.constData(), buffer, sizeof buffer);
    // A raw recording plays with kind 0 whatever key its name carries. The content is read only
    // when the name gave another kind, which spares a file access otherwise.
    int kind = DecodeTypeOf(FileKeyOfPath(path));
    if (kind != 0 && IsStreamFile(path))
        kind = 0;
    m_nDecodeType = kind;
    CPlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    // Kinds 3 and 11 are opened without any frame callback, so neither packed frames nor pictures
    // reach this channel from them.
    const bool noFrames = kind == 3 || kind == 11;
    m_bHasPicture = false;
    const bool ok = sdk->OpenFileEx(m_nPort, buffer, &FileRefDone,
                                    noFrames ? nullptr : &CDecodeChannel::DecodedFrameCallback, this);
    if (ok && !noFrames)
        sdk->SetPictureCallBack(m_nPort, &CDecodeChannel::DecodedPictureCallback, this);
    m_bOpen = ok;
    return ok;
}

// Unlike CloseStream, this marks the channel closed even if the library fails or is absent, and it
// does not test m_bOpen first.
bool CDecodeSoftChannel::CloseFile()
{
    CPlaySdkInterface* sdk = Sdk();
    const bool ok = sdk && sdk->CloseFile(m_nPort);
    m_bOpen = false;
    if (ok)
        FreedMemory::HandBackSoon();
    return ok;
}

bool CDecodeSoftChannel::StartPlay(quintptr nativeWnd)
{
    CPlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    const int kind = m_nDecodeType.load();
    if (!sdk->StartPlay(m_nPort, DrawsItself(kind) ? intptr_t(nativeWnd) : 0))
        return false;
    // The panes are started only once the library plays; a failed start returns above and leaves
    // them untouched. The lock covers the walk over m_targets and is not held during the library
    // call.
    QMutexLocker lock(&m_mutex);
    for (auto& [pane, target] : m_targets)
        NewPlayer::GetInstance()->PlayWindow(target);
    return true;
}

bool CDecodeSoftChannel::StopPlay(int)
{
    CPlaySdkInterface* sdk = Sdk();
    const bool ok = sdk && sdk->StopPlay(m_nPort);
    // The targets go even when the library could not stop, so a failed stop still detaches the
    // panes.
    RemoveAllRenderTargets();
    return ok;
}

bool CDecodeSoftChannel::InputData(const uint8_t* buffer, int size, int dataType)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->InputData(m_nPort, buffer, size, dataType);
}

bool CDecodeSoftChannel::PlaySound()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->PlaySound(m_nPort);
}

bool CDecodeSoftChannel::StopSoundShare()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->StopSoundShare(m_nPort);
}

bool CDecodeSoftChannel::CatchPic(const char* path, int pictureType)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && path && sdk->CatchPic(m_nPort, path, pictureType);
}

bool CDecodeSoftChannel::SetColor(int brightness, int contrast, int saturation, int hue)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->SetColor(m_nPort, 0, brightness, contrast, saturation, hue);
}

// Without a library the arguments keep their values. Otherwise all four are overwritten, even when
// the library reports failure, so use them only after true.
bool CDecodeSoftChannel::GetColor(int& brightness, int& contrast, int& saturation, int& hue)
{
    CPlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    int32_t b = 0, c = 0, s = 0, h = 0;
    const bool ok = sdk->GetColor(m_nPort, 0, &b, &c, &s, &h);
    brightness = b;
    contrast = c;
    saturation = s;
    hue = h;
    return ok;
}

bool CDecodeSoftChannel::PlayFast()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->PlayFast(m_nPort);
}

bool CDecodeSoftChannel::PlaySlow()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->PlaySlow(m_nPort);
}

bool CDecodeSoftChannel::PlayPause(bool pause)
{
    CPlaySdkInterface* sdk = Sdk();
    if (!sdk || !sdk->PlayPause(m_nPort, pause ? 1 : 0))
        return false;
    {
        // Only windows whose pictures the library does not draw itself are to be notified. The
        // kind is read once, so all panes get the same answer.
        const bool notify = !DrawsItself(m_nDecodeType.load());
        QMutexLocker lock(&m_mutex);
        for (auto& [pane, target] : m_targets)
            NewPlayer::GetInstance()->PauseWindow(target, notify);
    }
    qCDebug(lcMedia, "PlayApi_PlayPause---the param--%d", int(pause));
    return true;
}

bool CDecodeSoftChannel::SetPlayPos(float position)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->SetPlayPos(m_nPort, position);
}

// 0 is also the answer without a library, so it does not prove that playback stands at the start.
float CDecodeSoftChannel::GetPlayPos()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk ? sdk->GetPlayPos(m_nPort) : 0.0f;
}

bool CDecodeSoftChannel::PlayOneByOneForhead()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->PlayOneByOneForhead(m_nPort);
}

bool CDecodeSoftChannel::PlayOneByOneBack()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->PlayOneByOneBack(m_nPort);
}

int CDecodeSoftChannel::GetBufferValue(int kind)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk ? sdk->GetBufferValue(m_nPort, kind) : 0;
}

int CDecodeSoftChannel::GetSourceBufferRemain()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk ? sdk->GetSourceBufferRemain(m_nPort) : 0;
}

bool CDecodeSoftChannel::ResetSourceBuffer()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->ResetSourceBuffer(m_nPort);
}

// The decoded frames are reset before the source data. If the first reset fails, the second is not
// attempted and the result is false.
bool CDecodeSoftChannel::ResetBuffer()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->ResetBuffer(m_nPort, PLAYAPI_BUFFER_FRAMES) &&
           sdk->ResetBuffer(m_nPort, PLAYAPI_BUFFER_SOURCE);
}

bool CDecodeSoftChannel::RefreshPlay()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->RefreshPlay(m_nPort);
}

// The library writes its count into a 32-bit local, which is copied to `returned` even on failure;
// without a library `returned` is left alone.
bool CDecodeSoftChannel::QueryInfo(int type, void* buffer, int size, int& returned)
{
    CPlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    int32_t got = 0;
    const bool ok = sdk->QueryInfo(m_nPort, type, buffer, size, &got);
    returned = got;
    return ok;
}

bool CDecodeSoftChannel::StartDataRecord(const char* path, int recordType)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && path && sdk->StartDataRecord(m_nPort, path, recordType);
}

bool CDecodeSoftChannel::StopDataRecord()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->StopDataRecord(m_nPort);
}

namespace
{
// One value of a fixed size the library answers about the port; false, and value unchanged, when
// the library does not know the information type (or answers another size).
template <typename T> bool QueryValue(CDecodeChannel& channel, int type, T& value)
{
    // The library writes into a local copy, so a failed or wrongly sized answer never touches the
    // caller's default.
    T answer{};
    int returned = 0;
    if (!channel.QueryInfo(type, &answer, int(sizeof answer), returned) || returned != int(sizeof answer))
        return false;
    value = answer;
    return true;
}
} // namespace

// Only positive codes count as errors; a negative answer is reported as 0, like no error.
int CDecodeSoftChannel::GetDataRecordError()
{
    // Unknown to the library: nothing is known to fail.
    int32_t error = 0;
    return QueryValue(*this, PLAYAPI_INFO_RECORD_ERROR, error) && error > 0 ? error : 0;
}

// 0 is a valid size, a recording with nothing written yet; -1 stands for unknown and also replaces
// any negative answer.
qint64 CDecodeSoftChannel::GetDataRecordBytes()
{
    // Unknown to the library: the size is unknown.
    int64_t bytes = -1;
    return QueryValue(*this, PLAYAPI_INFO_RECORD_BYTES, bytes) && bytes >= 0 ? qint64(bytes) : -1;
}

bool CDecodeSoftChannel::SetVolume(int volume)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->SetVolume(m_nPort, volume);
}

int CDecodeSoftChannel::GetVolume()
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk ? sdk->GetVolume(m_nPort) : 0;
}

bool CDecodeSoftChannel::SetParam(int id, intptr_t value)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->SetParam(m_nPort, id, value);
}

bool CDecodeSoftChannel::SetFileEndCallBack(PlayApi_FileEndCallback callback, void* user)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->SetFileEndCallBack(m_nPort, callback, user);
}

bool CDecodeSoftChannel::SetNeedDecodePasswordCallbackFun(PlayApi_DecodePasswordCallback callback, void* user)
{
    CPlaySdkInterface* sdk = Sdk();
    return sdk && sdk->SetNeedDecodePasswordCallbackFun(m_nPort, callback, user);
}
