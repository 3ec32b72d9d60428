// Plugs device management into the main window: its page is built through a page factory the
// first time the operator opens it, and then takes its routes of the message pump.
#pragma once

namespace DevManagePages
{
// Registers the device-management page's factory; call before the main window is built.
void Register();
} // namespace DevManagePages
