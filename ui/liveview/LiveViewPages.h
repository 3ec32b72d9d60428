// Plugs the live view into the main window: the live screen and the side panel are built by
// the main window through its page factories, so the program registers them before it builds
// the window.
#pragma once

class CMainWidget;

namespace LiveViewPages
{
// Registers the factories of the live screen and the live side panel.
void Register();
// Joins the live-video handle to the main window both ways (requests, answers, notifications);
// call once the main window is built. Null detaches.
void Attach(CMainWidget* main);
} // namespace LiveViewPages
