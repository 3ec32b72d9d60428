// Plugs device management into the main window: its page and the remote-configuration page are
// built through page factories the first time they are opened, and then take their routes of the
// message pump.
#pragma once

namespace DevManagePages
{
// Registers the factories of both pages; call before the main window is built.
void Register();
} // namespace DevManagePages
