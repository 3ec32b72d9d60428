// How the settings and user pages plug into the main window: both pages are registered as page
// factories before the window is built, and the user device model follows the window's device and
// group signals from the moment the window exists until its work is closed.
#pragma once

class CMainWidget;

namespace SettingsPages
{
void Register();
// Creates the user device model and wires it to the window; released when the window closes its
// work. Null does nothing.
void Attach(CMainWidget* main);
} // namespace SettingsPages
