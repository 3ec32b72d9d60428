// Scheduling-policy calls kept for the library's callers; policies are not applied on this platform.
#pragma once

#include "p2p/foundation/Export.h"

extern "C"
{
    typedef enum
    {
        SP_DEFAULT = -1,
        SP_BACKGROUND = 0,
        SP_FOREGROUND = 1,
        SP_SYSTEM = 2,
        SP_AUDIO_APP = 3,
        SP_AUDIO_SYS = 4,
        SP_CNT,
        SP_MAX = SP_CNT - 1,
        SP_SYSTEM_DEFAULT = SP_FOREGROUND,
    } SchedPolicy;

    // Does nothing; 0.
    ZELKIO_EXPORT int set_sched_policy(int tid, SchedPolicy policy);
    // Stores SP_FOREGROUND; 0.
    ZELKIO_EXPORT int get_sched_policy(int tid, SchedPolicy* policy);
    // "bg", "fg", "  ", "aa", "as"; SP_DEFAULT counts as SP_FOREGROUND; "error" for anything else.
    ZELKIO_EXPORT const char* get_sched_policy_name(SchedPolicy policy);
}
