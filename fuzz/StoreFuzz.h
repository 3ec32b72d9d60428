// What the fuzz targets of the store's files share: the store itself, with the alarm log database,
// which is not what they fuzz, left out.
#pragma once

#include "FuzzSupport.h"

#include "CDataCenter.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "XMLMonitorScheme.h"
#include "core/KeptAsideFiles.h"
#include "core/LeftOutEntries.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>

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

// The XML files of the logged-in user as the store writes them, each saved through its own store;
// a file a store does not write (the device tree without a document) reads as empty.
inline QList<QByteArray> SaveXmlFiles(CDataCenter* store)
{
    store->SaveDeviceFile();
    store->SaveUserList();
    store->SaveUserInfo(false);
    store->SaveAlarmLinks();
    store->MonitorScheme()->Save();
    store->GetBackupManager()->Save();
    store->GetBackupPeriodManager()->Save();
    QList<QByteArray> saved;
    for (const char* name : {"data.xml", "userlist.xml", "userinfo.xml", "alarmlink.xml", "MonitorScheme.xml",
                             "backup.xml", "backupPeriod.xml"})
    {
        QFile file(store->UserFolder() + QLatin1Char('/') + QLatin1String(name));
        saved.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return saved;
}

// Load, save, load again: what the second load holds, written out again, is what the first held.
// A save that writes less than its load read, or writes what a load reads as less, loses it here.
// The store is logged in and loaded; it is left so.
inline void CheckSavesKeepTheLoad(CDataCenter* store)
{
    const QList<QByteArray> first = SaveXmlFiles(store);
    store->UnloadAll();
    store->LoadAll();
    const QList<QByteArray> second = SaveXmlFiles(store);
    for (qsizetype i = 0; i < first.size(); ++i)
    {
        if (first[i] == second[i])
            continue;
        std::fprintf(
            stderr, "file %lld of the store changed through a save and a load:\n%s\n---- then:\n%s\n",
            static_cast<long long>(i), first[i].left(2000).constData(), second[i].left(2000).constData());
        std::abort();
    }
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
