// What the fuzz targets of the store's files share: the store itself, with the alarm log database,
// which is not what they fuzz, left out.
#pragma once

#include "FuzzSupport.h"

#include "CDataCenter.h"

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
} // namespace Fuzz
