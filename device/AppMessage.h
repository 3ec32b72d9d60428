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

// Field order is the record's own. The two words that carry a pane widget and its native
// window (nParam5, nParam6) are pointer-sized: the record stays inside the process, and an
// address must never be cut to 32 bits. Every other word is a 32-bit signed value.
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
