// What every plugin's Kavo_ exports share: the process's one manager of the plugin, whose lifetime
// outlasts any export still using it, and the guard that keeps exceptions inside the plugin.
#pragma once

#include <QLoggingCategory>

#include <exception>
#include <memory>
#include <mutex>

namespace PluginExport
{
// The manager is created on first use (thread-safe). Destroy drops the plugin's own hold: an export
// that fetched the manager before keeps it alive until it returns, so Kavo_UnInitSDK never deletes
// it under a running call.
template <typename Manager> class SharedManager
{
public:
    std::shared_ptr<Manager> Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!*m_manager)
            *m_manager = std::make_shared<Manager>();
        return *m_manager;
    }

    void Destroy()
    {
        std::shared_ptr<Manager> old;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            old = std::move(*m_manager);
        }
        // old ends here, outside the lock, unless an export still holds the manager.
    }

private:
    std::mutex m_mutex; // guards *m_manager
    // Never destroyed: a manager the host did not uninitialise is left to the end of the process
    // rather than torn down among the static objects of the SDK it still uses.
    std::shared_ptr<Manager>* m_manager = new std::shared_ptr<Manager>();
};

// Runs body with the manager held for the whole call; an exception becomes the export's failure
// value (no exception crosses the plugin boundary).
template <typename Manager, typename T, typename F>
T Guarded(const QLoggingCategory& category, T failure, F&& body)
{
    try
    {
        const std::shared_ptr<Manager> manager = Manager::Instance();
        return body(manager.get());
    }
    catch (const std::exception& e)
    {
        qCDebug(category) << "export failed:" << e.what();
    }
    catch (...)
    {
        qCDebug(category) << "export failed";
    }
    return failure;
}
} // namespace PluginExport
