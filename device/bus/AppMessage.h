// The fixed-size command record that carries every device request, answer and notification
// between the user interface, the hub and the module threads. It never leaves the process.
#pragma once

#include <QtGlobal>
#include <cstring>

enum MessageKind
{
    MSG_KIND_REQUEST = 0,
    MSG_KIND_RESPONSE = 1,
    MSG_KIND_NOTIFY = 2,
};

enum ModuleId
{
    MODULE_LOGIC = 0,
    MODULE_REALPLAY = 1,
    MODULE_DEVTALK = 2,
    MODULE_PLAYBACK = 3,
    MODULE_CONFIGURE = 4,
    MODULE_UI = 6,
    MODULE_LOGIN = 7,
};

// Every command code of the module bus. The range of a code picks the module that serves a
// record coming from the user interface: 152-199 live video, 202-249 device login, 252-349
// configuration and PTZ, 352-399 voice talk, 402-499 record search and playback; any other
// code is the hub's own. Codes 1-16 are notifications bound for the user interface.
enum CommandCode
{
    // bound for the user interface (all notifications)
    UI_DEVICE_STATE = 1,
    UI_DEVICE_ALARM = 2,
    UI_OPEN_VIDEO_RESULT = 3,
    UI_ALARM_LINK = 4,
    UI_LOG_INFO = 5,
    UI_CHANNEL_EVENT = 6,
    UI_PLAYBACK_EVENT = 7,
    UI_CHANNELS_CHANGED = 8,
    UI_SEARCH_RESULT = 9,
    UI_RECORD_FILE_CLOSED = 10,
    // The recording disk is short of room with overwriting on: nParam1 the free space (MiB) the
    // clean-up should restore, sized from what the recordings write; nParam2 the number of the ask,
    // which the clean-up's answer (MSG_ROOM_ANSWER) carries back. With nParam3 kRoomForPicture, a
    // picture waits for room on the picture folder's disk instead, nParam1 the MiB it needs.
    UI_RECORD_DISK_LOW = 11,
    UI_VOLUME = 12,
    UI_DECODE_ERROR = 13,
    UI_SNAPSHOT_RESULT = 14,
    UI_VIDEO_COLOR = 15,
    // The live module could not switch a channel's sound on (no audio device, or the device sends
    // no sound): nDeviceId, nParam1 channel.
    UI_SOUND_FAILED = 16,

    // hub
    MSG_DEVICE_GONE = 101,

    // live video (module 1)
    MSG_CLOSE_VIDEO_BY_WND = 152,
    MSG_CLOSE_VIDEO_BY_CAMERA = 153,
    MSG_CLOSE_DEVICE_VIDEO = 154,
    MSG_EXCHANGE_WND = 156,
    MSG_START_RECORD = 157,
    MSG_STOP_RECORD = 158,
    MSG_CAPTURE_BY_TYPE = 159,
    MSG_SWITCH_STREAM = 160,
    MSG_OPEN_VIDEO = 161,
    MSG_CAPTURE_PICTURE = 163,
    MSG_OPEN_SOUND = 164,
    MSG_CLOSE_SOUND = 165,
    MSG_SET_VIDEO_COLOR = 166,
    MSG_GET_VIDEO_COLOR = 167,
    MSG_SET_VOLUME = 168,
    MSG_GET_VOLUME = 169,
    MSG_DRAW_SELECT_RECT = 170,
    MSG_DIGITAL_ZOOM = 171,
    MSG_REALPLAY_DEVICE_GONE = 172,
    // The clean-up's answer to UI_RECORD_DISK_LOW (notification): nParam1 what the room was for
    // (0 recordings, kRoomForPicture a picture), nParam2 the number of the ask, nParam3 1 when the
    // room asked was made, 0 when nothing more could be deleted.
    MSG_ROOM_ANSWER = 173,

    // device login (module 7)
    MSG_LOGIN_DEVICE = 202,
    MSG_QUEUE_LOGIN = 203,
    MSG_REMOVE_LOGIN = 204,
    MSG_MARK_DISCONNECTED = 205,
    MSG_LOGOUT_DEVICE = 206,

    // configuration and PTZ (module 4)
    MSG_PTZ_COMMAND_10 = 252,
    MSG_PTZ_SET_PRESET = 253,
    MSG_PTZ_CLEAR_PRESET = 254,
    MSG_PTZ_GET_CRUISE = 255,
    MSG_PTZ_ADD_CRUISE_POINT = 256,
    MSG_PTZ_DEL_CRUISE_POINT = 257,
    MSG_PTZ_CLEAR_CRUISE = 258,
    MSG_PTZ_DIRECTION = 259,
    MSG_PTZ_COMMAND = 260,
    MSG_PTZ_SEQUENCE = 261,
    MSG_GET_REMOTE_CONFIG = 262,
    MSG_SET_REMOTE_CONFIG = 263,
    MSG_GET_CHANNEL_NAME = 264,
    MSG_SET_CHANNEL_NAME = 265,
    MSG_GET_DIGICH_TOUR = 267,
    MSG_SET_DIGICH_TOUR = 268,
    MSG_SET_DECODE_SCREEN_DIV = 269,
    MSG_GET_DECODER_CFG = 270,
    MSG_UPDATE_DECODER_CFG = 271,
    MSG_GET_CONFIG_51 = 272,
    MSG_IO_CONTROL = 273,
    MSG_SET_DEVICE_NET = 274,
    MSG_SET_CONFIG_OVER_NET = 275,
    MSG_SYNC_DEVICE_TIME = 276,
    MSG_SEARCH_DEVICE = 277,

    // voice talk (module 2)
    MSG_START_TALK = 352,
    MSG_STOP_TALK = 353,
    MSG_TALK_DEVICE_GONE = 354,

    // record search, playback and download (module 3)
    MSG_QUERY_RECORD = 402,
    MSG_START_PLAYBACK = 403,
    MSG_STOP_PLAYBACK = 404,
    MSG_PAUSE_PLAYBACK = 405,
    MSG_SEEK_PLAYBACK = 406,
    MSG_PLAYBACK_SPEED = 407,
    MSG_PLAYBACK_TASK_OP = 408,
};

// MSG_LOGOUT_DEVICE with a login handle in nParam7 asks for a reconnect when nParam3 holds
// kLogoutReconnect, for a plugin change when it holds kLogoutReplug (below), and for a delete
// otherwise (nParam2 then names the plugin key of the deleted device). The reconnect travels in a
// field of its own so that a device of any plugin key, 15 included, can still be deleted.
constexpr int kLogoutReconnect = 1;
// MSG_LOGOUT_DEVICE with nParam3 kLogoutReplug: the device's plugin changed while it was logged in.
// The handle in nParam7 and the configuration handle in nParam4 (0: none) are logged out with the
// plugin of key nParam2 (the old one), and the device, kept, is logged in again with the plugin its
// record names now.
constexpr int kLogoutReplug = 2;
// MSG_QUEUE_LOGIN with nParam3 kQueueAtOnce: what the device's login uses changed (an edit of its
// address, port, user, password, login type or plugin), so it is tried at once, ahead of the devices
// that wait for their turn, whether it waited or not.
constexpr int kQueueAtOnce = 1;
// UI_RECORD_DISK_LOW and MSG_ROOM_ANSWER: room for a picture, not for the recordings.
constexpr int kRoomForPicture = 1;
// Value of nParam2 in MSG_SEARCH_DEVICE that searches with every loaded plugin.
constexpr int kSearchAllFamilies = 15;

// nResult of UI_SNAPSHOT_RESULT: 0 when the picture was taken, otherwise why it was not, so that
// the operator learns the cause of every picture that is missing.
enum SnapshotResult
{
    SNAPSHOT_TAKEN = 0,
    SNAPSHOT_FAILED = -1,      // no cause known
    SNAPSHOT_DISK_FULL = -2,   // no room on the picture folder's disk
    SNAPSHOT_NO_PICTURE = -4,  // the video showed no picture within the wait for its first one
    SNAPSHOT_NO_VIDEO = -5,    // the channel's video is not open, or closed before its first picture
    SNAPSHOT_NO_DEVICE = -7,   // the device is no longer in the store
    SNAPSHOT_OFFLINE = -9,     // the device is not online
    SNAPSHOT_NOT_WRITTEN = -10 // the file could not be written in the picture folder (szText1 its path)
};

// Field order is the record's own. The two words that carry a pane widget and its native
// window, or the address of a caller's buffer or condition (nParam5, nParam6: codes 152, 156,
// 159, 161, 170, 171, 262, 263, 267, 268), are pointer-sized: the record stays inside the
// process, and an address must never be cut to 32 bits. Every other word is 32-bit signed.
struct AppMessage
{
    qint32 nCode = 0;   // CommandCode
    qint32 nKind = 0;   // MessageKind
    qint32 nSeq = 0;    // request number; a response carries the number of its request
    qint32 nResult = 0; // 0 or positive: success; negative: failure
    qint32 nParam1 = 0;
    qint32 nParam2 = 0;
    qint32 nParam3 = 0;
    qint32 nParam4 = 0;
    qintptr nParam5 = 0; // pane widget (or a plain value, by code)
    qintptr nParam6 = 0; // native window (or a plain value, by code)
    qint32 nDeviceId = 0;
    qint32 nParam7 = 0;
    qint32 nParam8 = 0;
    qint32 nParam9 = 0;
    char szText1[256] = {};
    char szText2[256] = {};
    qint32 nSaveKey = 0;
};

struct ModuleMessage
{
    AppMessage msg;
    qint32 nSrcModule = MODULE_LOGIC;
    qint32 nDstModule = MODULE_LOGIC;

    ModuleMessage() = default;
    ModuleMessage(const AppMessage& m, int src, int dst) : msg(m), nSrcModule(src), nDstModule(dst) {}
};

// UI_RECORD_FILE_CLOSED carries the bytes that the play library wrote to the closed file in two
// words of their own, nParam4 the low and nParam9 the high 32 bits, so that the size of a file past
// 2 GiB arrives whole; kRecordBytesUnknown when the library does not tell.
constexpr qint64 kRecordBytesUnknown = -1;
inline void SetClosedRecordBytes(AppMessage& m, qint64 bytes)
{
    m.nParam4 = qint32(quint32(quint64(bytes)));
    m.nParam9 = qint32(quint32(quint64(bytes) >> 32));
}
inline qint64 ClosedRecordBytes(const AppMessage& m)
{
    return qint64((quint64(quint32(m.nParam9)) << 32) | quint64(quint32(m.nParam4)));
}
