// The tables of SDKInfo.xml: which device plugins and play libraries exist, under which
// device-type key (fac), and which play library decodes each device family.
#pragma once

#include "data/DataRecords.h"

#include <QString>
#include <map>

struct NetSdkRecord
{
    int fac = 0;
    int decode = -1;
    char path[256] = {};
    char Dirpath[256] = {};
    char Info[256] = {};
};

struct PlaySdkRecord
{
    int fac = 0;
    char path[256] = {};
    char Dirpath[256] = {};
};

class CSdkInfoReader
{
public:
    // Device-type keys index the decode table, so a plugin's fac must lie in this range.
    static constexpr int kMaxFac = kPluginFamilies;

    virtual ~CSdkInfoReader() = default;

    // Reads the file (full path). 0 on success; -102 when it cannot be read or parsed; -201
    // when NetSDK or PlaySDK is missing. The tables are emptied first in every case.
    int ReadFile(const QString& path);

    const std::map<int, NetSdkRecord>& NetTable() const { return m_netTable; }
    const std::map<int, PlaySdkRecord>& PlayTable() const { return m_playTable; }
    QString FilePath() const { return m_filePath; }
    // False when at least one entry was rejected by the last read.
    bool AllEntriesValid() const { return m_allValid; }
    // Maps a library name of the file ("Nauvo.dll") to this platform's shared-library name in
    // the same folder ("libNauvo.so"); other names are kept.
    static QString PlatformLibraryName(const QString& path);

protected:
    // Called for every accepted device-plugin entry.
    virtual void OnNetEntryAccepted(const NetSdkRecord&) {}
    // The folder that library paths of the file are relative to.
    virtual QString SdkFolder() const = 0;

private:
    bool RequiredFilesExist(const void* entryElement, const QString& ownPath) const;
    bool IsInsideSdkFolder(const QString& relative) const;

    std::map<int, NetSdkRecord> m_netTable;
    std::map<int, PlaySdkRecord> m_playTable;
    QString m_filePath;
    bool m_allValid = true;
};
