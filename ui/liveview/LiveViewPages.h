// Plugs the live view into the main window: the live screen and the side panel are built by
// the main window through its page factories, so the program registers them before it builds
// the window.
#pragma once

class CMainWidget;

namespace LiveViewPages
{
// Registers the factories of the live screen and the live side panel, and the live module with
// the hub. Call before the main window is built.
void Register();
// Joins the live-video handle to the main window both ways (requests, answers, notifications),
// makes the decode channels and lets the process-wide device list follow the main window; call
// once the main window is built (its plugins loaded). Null detaches the handle.
void Attach(CMainWidget* main);
} // namespace LiveViewPages
