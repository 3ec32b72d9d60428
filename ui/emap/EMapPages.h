// Plugs the e-map into the main window: the viewer window as the main window's e-map page, and
// the editor as the business page's e-map section.
#pragma once

namespace EMapPages
{
// Call before the main window is built.
void Register();
} // namespace EMapPages
