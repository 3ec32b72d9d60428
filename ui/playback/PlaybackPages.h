// Plugs the playback page into the main window: the main window builds the playback window
// through its page factory while it builds itself, so the program registers it first.
#pragma once

namespace PlaybackPages
{
// Registers the playback window's factory and the playback module with the hub. Call before the
// main window is built.
void Register();
} // namespace PlaybackPages
