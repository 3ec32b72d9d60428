/*
 * Opens a shared library that sits beside the plugin and hands out a table of its functions. Get
 * asks LibraryPath for the file, resolves each function into a local table and copies that table
 * to the shared one only when it is complete. From then on g_loaded makes Get return at once,
 * while a failed attempt leaves the shared state unset.
 */
#include "CStreamParserLib.h"

#include "QuillonLog.h"

#include <dlfcn.h>
#include <mutex>

namespace
{

std::mutex g_mutex; // guards g_api, g_loaded and g_module
StreamParserApi g_api;
bool g_loaded = false;
void* g_module = nullptr;

template <typename T> bool Resolve(void* module, const char* name, T* out)
{
    *out = reinterpret_cast<T>(dlsym(module, name));
    return *out != nullptr;
}

} // namespace

namespace CStreamParserLib
{

std::string LibraryPath()
{
    Dl_info info;
    std::string folder = ".";
    // Looking up the address of a function in this module yields the plugin's own path, not that
    // of the host program.
    if (dladdr(reinterpret_cast<void*>(&CStreamParserLib::LibraryPath), &info) && info.dli_fname)
    {
        folder = info.dli_fname;
        const auto slash = folder.rfind('/');
        // "/opt/a/libq.so" gives "/opt/a", and a bare "libq.so" gives ".".
        folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    }
    return folder + "/libStreamReaderModule.so";
}

const StreamParserApi* Get()
{
    // Held across the whole load, so two first callers cannot both open the module.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_loaded)
        return &g_api;
    const std::string path = LibraryPath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
    {
        qCWarning(lcQuillon) << "stream parser library not loaded:" << dlerror();
        return nullptr;
    }
    StreamParserApi api;
    const bool ok = Resolve(module, "STREAM_PARSER_Create", &api.Create) &&
                    Resolve(module, "STREAM_PARSER_Destroy", &api.Destroy) &&
                    Resolve(module, "STREAM_PARSER_InputData", &api.InputData) &&
                    Resolve(module, "STREAM_PARSER_Reset", &api.Reset) &&
                    Resolve(module, "STREAM_PARSER_GetNextFrame", &api.GetNextFrame) &&
                    Resolve(module, "STREAM_PARSER_GetNextKeyFrame", &api.GetNextKeyFrame) &&
                    Resolve(module, "STREAM_PARSER_GetStreamType", &api.GetStreamType);
    if (!ok)
    {
        qCWarning(lcQuillon) << "stream parser library lacks a function:" << path.c_str();
        dlclose(module);
        return nullptr;
    }
    g_module = module; // stays loaded for the life of the process
    g_api = api;
    g_loaded = true;
    // The pointer stays valid after the lock is released, because g_api is not written again once
    // g_loaded is set.
    return &g_api;
}

} // namespace CStreamParserLib
