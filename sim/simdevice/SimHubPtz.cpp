// Pan, tilt and zoom: presets, cruises and auxiliaries, kept per channel.
#include "SimHub.h"

#include "SimHubPrivate.h"

#include <algorithm>

namespace simdev
{

// Applies one camera command to the stored state of a channel and returns whether it was accepted.
// The hub mutex is held throughout, because the device found through the session and its state
// belong to the hub's tables. What a, b and c mean depends on the operation: directions and speed
// for a move, preset or cruise numbers elsewhere. Each operation writes lastCommand before it can
// fail, so a refused preset call still shows up there.
bool SimHub::Ptz(int session, int channel, PtzOp op, int a, int b, int c, bool stop)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    // Checked before the lookup below, which creates the state of a channel on first use. With 4
    // analog and 2 IP channels, 0 to 5 are valid.
    if (!dev || channel < 0 || channel >= dev->config.analogChannels + dev->config.ipChannels)
        return false;
    PtzState& p = dev->ptz[channel];
    switch (op)
    {
    case PtzOp::Move:
        p.lastCommand = "move";
        p.lastSpeed = c;
        p.moving = !stop;
        if (!stop)
        {
            // A speed below 1 counts as 1, so a move always has an effect: a = -1 with c = 4
            // lowers pan by 4. A stop leaves the position alone.
            p.pan += a * std::max(1, c);
            p.tilt += b * std::max(1, c);
        }
        break;
    case PtzOp::Zoom:
    case PtzOp::Focus:
    case PtzOp::Iris:
    {
        // The reference lets one branch serve all three values. Here a is added as it is, not
        // multiplied by the speed.
        int& v = op == PtzOp::Zoom ? p.zoom : (op == PtzOp::Focus ? p.focus : p.iris);
        p.lastCommand = op == PtzOp::Zoom ? "zoom" : (op == PtzOp::Focus ? "focus" : "iris");
        p.lastSpeed = c;
        p.moving = !stop;
        if (!stop)
            v += a;
        break;
    }
    case PtzOp::PresetSet:
        p.lastCommand = "preset-set";
        p.presets[a] = {p.pan, p.tilt, p.zoom};
        break;
    case PtzOp::PresetGoto:
    {
        p.lastCommand = "preset-goto";
        auto it = p.presets.find(a);
        // An unknown preset is refused before the position is touched.
        if (it == p.presets.end())
            return false;
        p.pan = it->second[0];
        p.tilt = it->second[1];
        p.zoom = it->second[2];
        break;
    }
    case PtzOp::PresetClear:
        p.lastCommand = "preset-clear";
        if (!p.presets.erase(a))
            return false;
        break;
    case PtzOp::CruiseAddPoint:
        p.lastCommand = "cruise-add";
        p.cruises[a].push_back(PtzPoint{b, c, 0});
        break;
    case PtzOp::CruiseRemovePoint:
    {
        p.lastCommand = "cruise-remove";
        auto it = p.cruises.find(a);
        if (it == p.cruises.end())
            return false;
        auto& pts = it->second;
        // Finds the first point that uses preset b; later points with the same preset stay in the
        // cruise.
        auto pt = std::find_if(pts.begin(), pts.end(), [b](const PtzPoint& x) { return x.preset == b; });
        if (pt == pts.end())
            return false;
        pts.erase(pt);
        break;
    }
    case PtzOp::CruiseDelete:
        p.lastCommand = "cruise-delete";
        // Deleting a cruise that does not exist still succeeds, unlike clearing a missing preset.
        p.cruises.erase(a);
        break;
    case PtzOp::CruiseRun:
        p.lastCommand = "cruise-run";
        p.runningCruise = a;
        break;
    case PtzOp::CruiseStop:
        p.lastCommand = "cruise-stop";
        p.runningCruise = -1;
        break;
    case PtzOp::AutoPanStart:
        p.lastCommand = "autopan-start";
        p.autoPan = true;
        break;
    case PtzOp::AutoPanStop:
        p.lastCommand = "autopan-stop";
        p.autoPan = false;
        break;
    case PtzOp::Function:
        p.lastCommand = "function";
        p.functions[a] = b;
        break;
    case PtzOp::AuxOn:
    case PtzOp::AuxOff:
        // Auxiliary 1 is the wiper; any other number switches the light.
        p.lastCommand = op == PtzOp::AuxOn ? "aux-on" : "aux-off";
        (a == 1 ? p.wiper : p.light) = op == PtzOp::AuxOn;
        break;
    }
    return true;
}

} // namespace simdev
