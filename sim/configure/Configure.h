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
// The callbacks take the library's blocks as they stand: a buffer is the address of the command's
// record, allocated by the library with that record's size (ConfigureBlocks.h), which the device's
// plugin fills (read) or takes (write) in place. No size travels with it. A read's condition is the
// address of the library's condition bytes, 0 for none.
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

// The command 0 read: the device's login figures (Dev_Login_Info), which the host answers itself.
constexpr int kConfigureDeviceFigures = 0;

// Read: fills `buffer`, the record of `command`, from the device; `condition` is the address of the
// command's condition bytes or 0. Write: sends `buffer`, the record of `command`, to the device.
// Both return 0 on success; the host returns 0 at once, doing nothing, for a null `user`.
using ConfigureGetCallback = int (*)(int command, int channel, intptr_t condition, void* buffer, void* user,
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
