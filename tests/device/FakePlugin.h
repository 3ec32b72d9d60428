// Test-control interface of the fake device plugin built for the device-layer tests. The
// plugin exports the Kavo_ functions the host calls and records every call; tests reach these
// control functions with dlsym on the handle the plugin host loaded.
#pragma once

#include "Kavo.h"

#ifdef __cplusplus
extern "C"
{
#endif

    // A login's value is the timer slack of the thread it ran on, in microseconds.
    typedef struct FakeCall
    {
        char name[40];
        int login;
        int command;
        int channel;
        int value;
        Ptz_Ctrl_Param ptz;
        char text[64];
    } FakeCall;

    /* Forgets devices, calls and raised state. */
    KAVO_EXPORT void FakePlugin_Reset(void);
    /* A device that accepts this address, port, user and password; returns its index. */
    KAVO_EXPORT int FakePlugin_AddDevice(const char* address, int port, const char* user,
                                         const char* password, int channels, int alarmInputs);
    /* Makes every login fail (1) or work again (0). */
    KAVO_EXPORT void FakePlugin_SetOffline(int offline);
    /* Result of KAVO_SetConfigOverNet, and whether config reads/writes succeed. */
    KAVO_EXPORT void FakePlugin_SetOverNetResult(int result);
    KAVO_EXPORT void FakePlugin_SetConfigOk(int ok);
    /* Devices returned by Kavo_SearchDevice (count may exceed 100: the plugin caps like a device). */
    KAVO_EXPORT void FakePlugin_SetSearchCount(int count, int ok);
    /* Holds every search inside Kavo_SearchDevice, past its time-out, until released (1, 0). */
    KAVO_EXPORT void FakePlugin_HoldSearches(int hold);
    /* Holds every login inside Kavo_LoginDevice until released (1 hold, 0 release). */
    KAVO_EXPORT void FakePlugin_HoldLogins(int hold);
    /* A port whose logins are never held (0: none). */
    KAVO_EXPORT void FakePlugin_NeverHoldPort(int port);
    /* Called at the start of every login, outside the plugin's lock, with the login's address and
       port: it may wait (a login that takes its time), and returns 1 for the login to go on against
       the table of devices, 0 for it to fail. Null: none. */
    typedef int (*FakeLoginWait)(const char* address, int port, void* user);
    KAVO_EXPORT void FakePlugin_SetLoginWait(FakeLoginWait wait, void* user);
    /* Whether calls are recorded (1, the default) or not (0: a site of thousands logging in). */
    KAVO_EXPORT void FakePlugin_RecordCalls(int record);
    /* Logins waiting inside Kavo_LoginDevice right now. */
    KAVO_EXPORT int FakePlugin_LoginsWaiting(void);
    /* Raise callbacks as the vendor SDK thread would. */
    KAVO_EXPORT void FakePlugin_RaiseDisconnect(int login);
    // The next login's session drops while the client reads its channel names, before the login is
    // done: its disconnect callback comes then.
    KAVO_EXPORT void FakePlugin_DropDuringNextLogin(void);
    KAVO_EXPORT void FakePlugin_RaiseMessage(int login, int type, const unsigned char* states, int length);
    /* Makes the play-library call of that name fail from now on (null: none fails). */
    KAVO_EXPORT void FakePlay_FailCall(const char* name);
    /* Calls recorded so far (copies at most max, returns the total). */
    KAVO_EXPORT int FakePlugin_Calls(FakeCall* out, int max);
    KAVO_EXPORT int FakePlugin_CountCalls(const char* name);
    KAVO_EXPORT int FakePlugin_InitFac(void);
    KAVO_EXPORT int FakePlugin_NatPort(void);
    KAVO_EXPORT int FakePlugin_HasCallbacks(void);

#ifdef __cplusplus
}
#endif
