// Hands the hub the factories of the module threads that live in the media pipeline (live
// video, voice talk, playback). Call once before the hub is first created.
#pragma once

#include "CDevTalkMdl.h"
#include "CPlayBackMdl.h"
#include "CRealPlayMdl.h"

inline void RegisterMediaModules()
{
    CRealPlayMdl::RegisterFactory();
    CDevTalkMdl::RegisterFactory();
    CPlayBackMdl::RegisterFactory();
}
