// The alarm linkage configuration of a user (alarmlink.xml): alarm sources by key, each with its
// linkage records. Not locked itself: the data centre's alarm-link mutex guards its copy.
#pragma once

#include "CAlarmLinkSource.h"

#include <QMap>
#include <QString>

#include <functional>

struct AlarmSetEntry
{
    qint16 Kind = 0;
    qint16 Enable = 0;
    qint16 Sound = 0;
    qint16 Capture = 0;
    char SoundFile[256] = {};
};

class CAlarmLinkManager
{
public:
    CAlarmLinkManager() = default;
    virtual ~CAlarmLinkManager();
    CAlarmLinkManager(const CAlarmLinkManager&) = delete;
    CAlarmLinkManager& operator=(const CAlarmLinkManager&) = delete;

    int Load(const char* path);
    int Save(const char* path) const;
    int CopyFrom(const CAlarmLinkManager* other);
    CAlarmLinkManager* Clone() const;
    CAlarmLinkSource* AddSource(qint32 devId, qint16 channel, qint16 channelType);
    // Takes ownership; a different source stored under the same key is deleted.
    void SetSource(CAlarmLinkSource* source);
    CAlarmLinkSource* GetSource(qint32 devId, qint16 channel, qint16 channelType) const;
    bool HasSource(qint32 devId, qint16 channel, qint16 channelType) const;
    int RemoveSource(qint32 devId, qint16 channel, qint16 channelType);
    CAlarmLinkSource* FirstSource();
    CAlarmLinkSource* NextSource();
    void ClearSources();
    int SourceCount() const { return m_sources.size(); }
    // The count of a device's channels of a channel type (0 video, 1 alarm input), or -1 for a
    // device the store does not know: Load checks the channel numbers against it.
    void SetChannelCounter(std::function<int(qint32 devId, int channelType)> counter)
    {
        m_channelCount = std::move(counter);
    }
    // The alarm video pop-up's panes, and the longest stay the linkage page sets, in seconds.
    static constexpr int kPopUpPanes = 9;
    static constexpr int kMaxStaySeconds = 43200;

private:
    // Ordered by the bytes of the key, as the file has always listed them.
    QMap<QByteArray, CAlarmLinkSource*> m_sources; // owned
    QByteArray m_cursorKey;
    bool m_cursorValid = false;
    QMap<qint16, AlarmSetEntry> m_alarmSets;
    QList<QByteArray> m_kept;          // AlarmDevice elements of the file left out of use
    LeftOutXml::NotRead m_rootNotRead; // the attributes of the file's top that are not read
    std::function<int(qint32, int)> m_channelCount;

    // The sources from the root element; kMissingNumber at the first attribute missing, what was
    // read before it kept.
    int read(class TiXmlElement* root, const char* path);
    // Why an element is left out of use; empty when it is used.
    QString sourceFault(const class TiXmlElement* d) const;
    QString policyFault(const class TiXmlElement* p) const;
    QString channelFault(const class TiXmlElement* e, const char* devName, const char* channelName,
                         int channelType) const;
};
