// What the fuzz targets of the store's files share: the store itself, with the alarm log database,
// which is not what they fuzz, left out.
#pragma once

#include "FuzzSupport.h"

#include "CDataCenter.h"
#include "core/KeptAsideFiles.h"
#include "core/LeftOutEntries.h"

namespace Fuzz
{
// Quiet Qt and the store, its log database answered by hooks that do nothing.
inline CDataCenter* StartStore()
{
    Init();
    CDataCenter* store = CDataCenter::GetInstance();
    LogDatabaseHooks hooks;
    hooks.Open = [] { return true; };
    hooks.CreateUserTables = [](const QString&) {};
    hooks.DropUserTables = [](const QString&) {};
    hooks.Close = [] {};
    store->SetLogDatabaseHooks(hooks);
    return store;
}

// Takes what the program's main window takes and tells after its one login: left in the records,
// every input would add to them (a file's entries left out, a file kept aside), and the fuzzer
// would take the growth for memory the target keeps and stop checking each input for leaks.
inline void TakeWhatTheLoadTells()
{
    LeftOutEntries::TakeUntold();
    KeptAsideFiles::TakeUntold();
    KeptAsideFiles::TakeNotListed();
}
} // namespace Fuzz
