// What the monitoring-plan runner needs of the live panes: look at them, open a channel in
// one, close them.
#pragma once

#include <QString>

class XMLChannel;

class IMonitorProjectHandler
{
public:
    virtual ~IMonitorProjectHandler() = default;
    // True when the pane does not exist or serves something other than the plan.
    virtual bool IsPaneBusy(int pane) = 0;
    // Closes the video of panes 0 to count - 1.
    virtual void CloseWindows(int count) = 0;
    // "device:channel" of what the pane shows; empty when the pane does not exist.
    virtual QString GetWindowChannelKey(int pane) = 0;
    // Opens the channel in the pane unless it shows it already; -1 when the pane does not exist.
    virtual int OpenChannel(const XMLChannel& channel, int pane) = 0;
    virtual int Reserved(int, int, int, int) { return 0; }
    // Closes the pane's video unless it shows that channel for another purpose.
    virtual void CloseIfOther(int device, int channel, int pane) = 0;
};
