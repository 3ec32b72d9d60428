// The shared library shows its own names only: none of the C library's (a gettimeofday or readv of
// ours would replace the system's for the whole process), and none of the platform layer's.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <set>
#include <string>

namespace
{
std::set<std::string> definedDynamicSymbols(const std::string& library)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t space = text.rfind(' ');
        std::string name = space == std::string::npos ? text : text.substr(space + 1);
        const size_t version = name.find('@');
        if (version != std::string::npos)
            name.resize(version);
        if (!name.empty())
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

// The C library this process runs on (asking by an address would find the sanitizer's interceptors).
std::string libcPath()
{
    void* handle = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return {};
    link_map* map = nullptr;
    std::string path;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        path = map->l_name;
    dlclose(handle);
    return path;
}

TEST(ZelkioSymbols, SharedLibraryExportsNoNameOfTheCLibrary)
{
    const std::set<std::string> zelkio = definedDynamicSymbols(ZELKIO_LIBRARY);
    ASSERT_FALSE(zelkio.empty()) << "nm could not read " << ZELKIO_LIBRARY;
    const std::string libc = libcPath();
    ASSERT_FALSE(libc.empty());
    const std::set<std::string> system = definedDynamicSymbols(libc);
    ASSERT_GT(system.size(), 500u) << libc;
    ASSERT_TRUE(system.count("gettimeofday"));

    for (const std::string& name : zelkio)
    {
        EXPECT_EQ(system.count(name), 0u) << name << " is also the C library's";
        EXPECT_EQ(name.find("p2pposix"), std::string::npos) << name << " belongs to the platform layer";
    }
    for (const char* expected : {"__android_log_print", "android_atomic_cas", "systemTime",
                                 "zelk_gettimeofday", "zelk_readv", "_ZN6tarvik7RefBaseC2Ev"})
        EXPECT_EQ(zelkio.count(expected), 1u) << expected;
}
} // namespace
