// Plugs the live view into the main window: the live screen and the side panel are built by
// the main window through its page factories, so the program registers them before it builds
// the window.
#pragma once

class CMainWidget;

namespace LiveViewPages
{
// Registers the factories of the live screen and the live side panel.
void Register();
// Hands the device-state notifications of the message pump to the side panel. Only for a
// program that has no live-video handle of its own on that route.
void RouteDeviceStates(CMainWidget* main);
} // namespace LiveViewPages
