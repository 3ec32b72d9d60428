// How the tests of the whole window start the client: every page registered, the window at the
// size and place it chooses for the screen, no device logged in, and every question of a page
// answered with Cancel.
#pragma once

#include "E2eClient.h"

#include "app/AllPages.h"
#include "ui/mainwindow/UiSeams.h"

inline E2eClient::Options AllPagesOptions()
{
    E2eClient::Options options;
    options.loginAllDevices = false;
    options.windowOwnSize = true;
    options.beforeWindow = [] { RegisterAllPages(); };
    options.afterWindow = [](CMainWidget*)
    { UiSeams::SetAskHook([](const UiSeams::Question&) { return 0; }); };
    return options;
}
