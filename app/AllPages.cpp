/*
 * Calls the Register function of seven page groups one after another, from live view to settings,
 * so that a single call covers the pages of them all.
 */
#include "app/AllPages.h"

#include "ui/alarms/AlarmPages.h"
#include "ui/devmanage/DevManagePages.h"
#include "ui/emap/EMapPages.h"
#include "ui/liveview/LiveViewPages.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/playback/PlaybackPages.h"
#include "ui/settings/SettingsPages.h"

void RegisterAllPages()
{
    LiveViewPages::Register();
    DevManagePages::Register();
    PlaybackPages::Register();
    AlarmPages::Register();
    EMapPages::Register();
    PlanPages::Register();
    SettingsPages::Register();
}
