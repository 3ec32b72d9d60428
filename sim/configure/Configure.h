// Stands in for Configure.dll, the outside remote-configuration library that the client hosts in
// its remote-configuration page. The library draws a configuration window inside the host widget
// and never talks to a device: it reads and writes device configuration only through the two
// callbacks the host registers, always from its own slots on the GUI thread, and passes the host's
// user value back unchanged.
//
// Call order expected from the host: Configure_Language, Configure_Init, Configure_SetCallbackFunc
// once; Configure_Refresh each time the host points it at a device (the reload runs from the event
// loop, not inside the call); Configure_MoveWindow after the host page was shown; Configure_UnInit
// once at the end. Every function returns true when it did its work. GUI thread only.
//
// No length travels as an argument of a callback, so every block the library hands the callbacks
// carries its own: a ConfigureBlockHead, then the block's bytes, which go to the device (write) or
// are filled from it (read) as they stand. The one exception is the read of command 0, the
// device's 40-byte login figures (Dev_Login_Info), which the host answers itself into a bare buffer.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>

class QWidget;

#if defined(CONFIGURE_LIBRARY)
#define CONFIGURE_API __attribute__((visibility("default")))
#else
#define CONFIGURE_API
#endif

// The head of a block handed to a callback; the block's bytes follow it at once.
struct ConfigureBlockHead
{
    uint32_t sizeBytes; // bytes of the block after the head
    uint32_t reserved;  // 0
};
static_assert(sizeof(ConfigureBlockHead) == 8);

// The command 0 read: the device's login figures, without a head.
constexpr int kConfigureDeviceFigures = 0;

// A block of type T with its head, as the library hands it to a callback.
template <typename T> struct ConfigureSizedBlock
{
    static_assert(alignof(T) <= 8, "the block must start right after its head");
    ConfigureBlockHead head{uint32_t(sizeof(T)), 0};
    T body;
};

// Read: fills the block of `command` after the head of `buffer`; the condition is a value of the command's
// own meaning. Write: sends the block after the head of `buffer` as the block of `command`. Both return 0 on
// success.
using ConfigureGetCallback = int (*)(int command, int channel, int condition, void* buffer, void* user,
                                     int subType);
using ConfigureSetCallback = int (*)(int command, int channel, void* buffer, void* user, int subType);

// The language file (INI, section [String]) with the library's own text keys; an empty or
// unreadable path leaves the keys themselves on screen.
CONFIGURE_API bool Configure_Language(QString languageFile);
// Builds the configuration window as a child of `host`, filling it. False for a null host or when a
// window exists already.
CONFIGURE_API bool Configure_Init(QWidget* host);
// The two callbacks (ConfigureGetCallback and ConfigureSetCallback) and the user value handed back
// with every call.
CONFIGURE_API bool Configure_SetCallbackFunc(void* getCallback, void* setCallback, unsigned long user);
// Reloads what the window shows for the host's current device, from the event loop.
CONFIGURE_API bool Configure_Refresh();
// Places the window over `rect` (the host page's geometry in its parent's coordinates; the window
// fills its host, so only the size is used). `visible` shows or hides it.
CONFIGURE_API bool Configure_MoveWindow(QRect* rect, bool visible);
// Destroys the window and forgets the callbacks.
CONFIGURE_API bool Configure_UnInit();
// The library's version as four numbers (major, minor, patch, build), for the host's version box,
// which looks it up by this unmangled name. Null pointers are skipped.
extern "C" CONFIGURE_API bool Configure_GetVersion(int* major, int* minor, int* patch, int* build);
