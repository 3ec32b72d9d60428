// Pan, tilt and zoom of our HCNetSDK stand-in, on the channel of a live handle.
#include "HCNetSDK.h"

#include "HCNetSDKPrivate.h"

#include <cstdint>
#include <cstring>

using namespace hcnet;

namespace
{

// Turns a live handle into the session and channel the hub works on, then forwards the operation.
// What a, b and c carry depends on op: for a move they are pan direction, tilt direction and
// speed, for a preset a is its number. A handle that RealOf does not know fails with error 23
// before the hub is asked; when the hub itself refuses, this helper sets no error.
bool PtzOp(int realHandle, simdev::PtzOp op, int a, int b, int c, bool stop)
{
    Real r;
    if (!RealOf(realHandle, &r))
    {
        g_lastError = 23;
        return false;
    }
    return Hub().Ptz(r.session, r.simChannel, op, a, b, c, stop);
}

} // namespace

extern "C"
{

    // Maps an SDK command to a hub operation, with the direction as signs: a is -1 for left and 1
    // for right, b is 1 for up and -1 for down. HC_UP_LEFT at speed 4 thus becomes Move with -1,
    // 1, 4. Zoom, focus and iris use only the sign in a.
    static bool PtzMove(int32_t realHandle, uint32_t command, uint32_t stop, int speed)
    {
        const bool s = stop != 0;
        switch (command)
        {
        case HC_TILT_UP:
            return PtzOp(realHandle, simdev::PtzOp::Move, 0, 1, speed, s);
        case HC_TILT_DOWN:
            return PtzOp(realHandle, simdev::PtzOp::Move, 0, -1, speed, s);
        case HC_PAN_LEFT:
            return PtzOp(realHandle, simdev::PtzOp::Move, -1, 0, speed, s);
        case HC_PAN_RIGHT:
            return PtzOp(realHandle, simdev::PtzOp::Move, 1, 0, speed, s);
        case HC_UP_LEFT:
            return PtzOp(realHandle, simdev::PtzOp::Move, -1, 1, speed, s);
        case HC_UP_RIGHT:
            return PtzOp(realHandle, simdev::PtzOp::Move, 1, 1, speed, s);
        case HC_DOWN_LEFT:
            return PtzOp(realHandle, simdev::PtzOp::Move, -1, -1, speed, s);
        case HC_DOWN_RIGHT:
            return PtzOp(realHandle, simdev::PtzOp::Move, 1, -1, speed, s);
        case HC_ZOOM_IN:
            return PtzOp(realHandle, simdev::PtzOp::Zoom, 1, 0, speed, s);
        case HC_ZOOM_OUT:
            return PtzOp(realHandle, simdev::PtzOp::Zoom, -1, 0, speed, s);
        case HC_FOCUS_NEAR:
            return PtzOp(realHandle, simdev::PtzOp::Focus, -1, 0, speed, s);
        case HC_FOCUS_FAR:
            return PtzOp(realHandle, simdev::PtzOp::Focus, 1, 0, speed, s);
        case HC_IRIS_OPEN:
            return PtzOp(realHandle, simdev::PtzOp::Iris, 1, 0, speed, s);
        case HC_IRIS_CLOSE:
            return PtzOp(realHandle, simdev::PtzOp::Iris, -1, 0, speed, s);
        case HC_PAN_AUTO:
            // Auto pan has separate start and stop operations, so the stop flag picks the
            // operation here as well as being passed along.
            return PtzOp(realHandle, s ? simdev::PtzOp::AutoPanStop : simdev::PtzOp::AutoPanStart, 0, 0,
                         speed, s);
        case HC_LIGHT_PWRON:
        case HC_WIPER_PWRON:
            // Light and wiper share the auxiliary operations and differ only in a: 0 for the
            // light, 1 for the wiper. A non-zero stop switches the output off.
            return PtzOp(realHandle, s ? simdev::PtzOp::AuxOff : simdev::PtzOp::AuxOn,
                         command == HC_WIPER_PWRON ? 1 : 0, 0, 0, s);
        default:
            g_lastError = 17; // parameter error
            return false;
        }
    }

    // The call is recorded first, so refused and forced calls show up in the record too.
    bool NET_DVR_PTZControlWithSpeed(int32_t realHandle, uint32_t command, uint32_t stop, uint32_t speed)
    {
        Record("NET_DVR_PTZControlWithSpeed", {realHandle, command, stop, speed});
        int64_t v;
        if (Forced("NET_DVR_PTZControlWithSpeed", &v))
        {
            // A forced result replaces the whole call: neither speed nor handle is checked and the
            // hub sees nothing. Zero fails with error 23, any other value clears the error and
            // succeeds.
            g_lastError = v ? 0 : 23;
            return v != 0;
        }
        // Speeds 1 to 7 pass. The test comes before the handle lookup, so speed 0 on an unknown
        // handle reports 17, not 23.
        if (speed < 1 || speed > 7)
        {
            g_lastError = 17;
            return false;
        }
        return PtzMove(realHandle, command, stop, static_cast<int>(speed));
    }

    bool NET_DVR_PTZControl(int32_t realHandle, uint32_t command, uint32_t stop)
    {
        Record("NET_DVR_PTZControl", {realHandle, command, stop});
        // This variant has no speed argument, so it moves at 4, the middle of the 1 to 7 range.
        return PtzMove(realHandle, command, stop, 4);
    }

    bool NET_DVR_PTZTrack(int32_t realHandle, uint32_t command)
    {
        Record("NET_DVR_PTZTrack", {realHandle, command});
        // Other commands are refused here without changing g_lastError.
        if (command != HC_STA_MEM_CRUISE && command != HC_STO_MEM_CRUISE && command != HC_RUN_CRUISE)
            return false;
        return PtzOp(realHandle, simdev::PtzOp::Function, static_cast<int>(command), 1, 0, false);
    }

    // The preset number travels in a; b and c stay 0, and stop is false because each of these
    // commands is complete in one call.
    bool NET_DVR_PTZPreset(int32_t realHandle, uint32_t command, uint32_t preset)
    {
        Record("NET_DVR_PTZPreset", {realHandle, command, preset});
        switch (command)
        {
        case HC_SET_PRESET:
            return PtzOp(realHandle, simdev::PtzOp::PresetSet, static_cast<int>(preset), 0, 0, false);
        case HC_CLE_PRESET:
            return PtzOp(realHandle, simdev::PtzOp::PresetClear, static_cast<int>(preset), 0, 0, false);
        case HC_GOTO_PRESET:
            return PtzOp(realHandle, simdev::PtzOp::PresetGoto, static_cast<int>(preset), 0, 0, false);
        default:
            return false;
        }
    }

    bool NET_DVR_PTZCruise(int32_t realHandle, uint32_t command, uint8_t route, uint8_t point, uint16_t value)
    {
        Record("NET_DVR_PTZCruise", {realHandle, command, route, point, value});
        int64_t v;
        // Unlike in NET_DVR_PTZControlWithSpeed, a forced result leaves g_lastError as it was.
        if (Forced("NET_DVR_PTZCruise", &v))
            return v != 0;
        switch (command)
        {
        case HC_FILL_PRE_SEQ:
            // The route goes in a and the value in b; the point argument reaches only the record.
            return PtzOp(realHandle, simdev::PtzOp::CruiseAddPoint, route, value, 0, false);
        case HC_SET_SEQ_DWELL:
        case HC_SET_SEQ_SPEED:
        {
            // Dwell and speed are not passed to the hub: the call succeeds whenever the handle is
            // live.
            Real r;
            return RealOf(realHandle, &r);
        }
        case HC_CLE_PRE_SEQ:
            return PtzOp(realHandle, simdev::PtzOp::CruiseRemovePoint, route, value, 0, false);
        case HC_RUN_SEQ:
            return PtzOp(realHandle, simdev::PtzOp::CruiseRun, route, 0, 0, false);
        case HC_STOP_SEQ:
            return PtzOp(realHandle, simdev::PtzOp::CruiseStop, route, 0, 0, true);
        default:
            return false;
        }
    }

    bool NET_DVR_GetPTZCruise(int32_t realHandle, int32_t channel, int32_t route, HC_CRUISE_RET* out)
    {
        Record("NET_DVR_GetPTZCruise", {realHandle, channel, route});
        int64_t v;
        if (Forced("NET_DVR_GetPTZCruise", &v))
            return v != 0;
        Real r;
        if (!out || !RealOf(realHandle, &r))
            return false;
        // Cleared before the route is looked up, so a route without points still returns true,
        // with every entry zero.
        memset(out, 0, sizeof *out);
        // The channel comes from the handle, not from the channel argument. The state is held in a
        // local, which keeps the iterator below valid.
        const simdev::PtzState p = Hub().GetPtzState(AddressOf(r.session), r.simChannel);
        auto it = p.cruises.find(route);
        if (it == p.cruises.end())
            return true;
        // At most 32 points are copied; a shorter route leaves the remaining entries zero.
        for (size_t i = 0; i < it->second.size() && i < 32; ++i)
            out->points[i] = HC_CRUISE_POINT{static_cast<uint8_t>(it->second[i].preset),
                                             static_cast<uint8_t>(it->second[i].dwell),
                                             static_cast<uint8_t>(it->second[i].speed), 0};
        return true;
    }

} // extern "C"
