/*
 * Setting a policy changes nothing, reading one reports the foreground, and names come from a
 * table indexed by the enum value.
 */
#include "sched_policy.h"

extern "C"
{

    int set_sched_policy(int, SchedPolicy)
    {
        return 0;
    }

    int get_sched_policy(int, SchedPolicy* policy)
    {
        if (policy)
            *policy = SP_FOREGROUND;
        return 0;
    }

    const char* get_sched_policy_name(SchedPolicy policy)
    {
        static const char* const kNames[] = {"bg", "fg", "  ", "aa", "as"};
        // SP_DEFAULT is -1, so it must be mapped before the range check rejects it.
        if (policy == SP_DEFAULT)
            policy = SP_SYSTEM_DEFAULT;
        if (policy < SP_BACKGROUND || policy >= SP_CNT)
            return "error";
        return kNames[policy];
    }
}
