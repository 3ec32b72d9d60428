// The call log, forced results and gates by which tests watch and steer the SDK stand-ins.
#include "SimHub.h"

#include "SimHubPrivate.h"

#include <chrono>

namespace simdev
{

// Keeps a bounded log of calls and lets a test change what later calls do. Forced results are
// queued per function and handed out in order, and a closed gate holds callers back until it opens
// or ten seconds pass. The log, the queues and the gates share callMutex, and gateCv is signalled
// after gates open. ForceResult and CloseGate set steered; until then TakeForcedResult and
// PassGate return without taking the lock.
void SimHub::RecordCall(SimCall call)
{
    // Taken whole, made before the lock: every SDK call of every thread records.
    std::lock_guard<std::mutex> lock(d->callMutex);
    d->calls.push_back(std::move(call));
    // The oldest go in a block, so the shift is not paid on every call: the 4097th entry cuts the
    // log to 3073.
    if (d->calls.size() > 4096)
        d->calls.erase(d->calls.begin(), d->calls.begin() + 1024);
}

std::vector<SimCall> SimHub::Calls() const
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    return d->calls;
}

std::vector<SimCall> SimHub::CallsOf(const std::string& function) const
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    std::vector<SimCall> out;
    for (const auto& c : d->calls)
        if (c.function == function)
            out.push_back(c);
    return out;
}

bool SimHub::LastCall(const std::string& function, SimCall* out) const
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    for (auto it = d->calls.rbegin(); it != d->calls.rend(); ++it)
        if (it->function == function)
        {
            if (out)
                *out = *it;
            return true;
        }
    return false;
}

void SimHub::ClearCalls()
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    d->calls.clear();
}

void SimHub::ForceResult(const std::string& function, int64_t value, int times)
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    for (int i = 0; i < times; ++i)
        d->forced[function].push_back(value);
    d->steered = true;
}

// Uses up one queued result per call. On false, value is left untouched.
bool SimHub::TakeForcedResult(std::string_view function, int64_t* value)
{
    if (!d->steered)
        return false;
    std::lock_guard<std::mutex> lock(d->callMutex);
    auto it = d->forced.find(function);
    if (it == d->forced.end() || it->second.empty())
        return false;
    *value = it->second.front();
    it->second.erase(it->second.begin());
    return true;
}

// Opens every gate as well, so callers held in PassGate go on; steered stays set.
void SimHub::ClearForcedResults()
{
    {
        std::lock_guard<std::mutex> lock(d->callMutex);
        d->forced.clear();
        d->closedGates.clear();
    }
    d->gateCv.notify_all();
}

void SimHub::CloseGate(const std::string& function)
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    d->closedGates.insert(function);
    d->steered = true;
}

void SimHub::OpenGate(const std::string& function)
{
    {
        std::lock_guard<std::mutex> lock(d->callMutex);
        d->closedGates.erase(function);
    }
    d->gateCv.notify_all();
}

void SimHub::PassGate(std::string_view function)
{
    if (!d->steered)
        return;
    std::unique_lock<std::mutex> lock(d->callMutex);
    // The caller goes on after ten seconds even if the gate is still closed, so a forgotten gate
    // cannot hang a test for good.
    d->gateCv.wait_for(lock, std::chrono::seconds(10),
                       [&] { return d->closedGates.find(function) == d->closedGates.end(); });
}

} // namespace simdev
