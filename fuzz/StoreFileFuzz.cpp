// One file of a user's store, read the way a login reads it: the password check, then the load of
// everything the user owns, then every file saved and loaded again, which must lose nothing of the
// first load. The build names the file (VISTREL_FUZZ_FILES, paths below the user root); the other
// files are absent, as they are for a new user.
#include "StoreFuzz.h"

#include <initializer_list>

namespace
{
CDataCenter* g_store = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_store = Fuzz::StartStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = Fuzz::Scratch();
    QDir(root).mkpath(QStringLiteral("admin"));
    for (const char* file : std::initializer_list<const char*>{VISTREL_FUZZ_FILES})
        Fuzz::WriteInput(root, QString::fromUtf8(file), data, size);
    g_store->SetUserRoot(root);
    g_store->CheckLogin(QStringLiteral("admin"), QStringLiteral("admin"));
    if (g_store->SetCurrentUser(QStringLiteral("admin")))
    {
        g_store->LoadAll();
        Fuzz::CheckSavesKeepTheLoad(g_store);
        g_store->DeviceIds();
        qint32 videoGroup = 0;
        QList<Video_Channel> channels;
        g_store->FirstVideoGroup(videoGroup, channels);
        g_store->UnloadAll();
    }
    Fuzz::TakeWhatTheLoadTells();
    return 0;
}
