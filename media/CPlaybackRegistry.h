// Process-wide store of playback requests: the pages keep a request here under an id from the
// application's request counter and post only the id; the playback module reads it back and
// writes record-query results into it. Entries are owned by value and handed out as copies, so
// a reader never holds what another thread may erase or replace.
#pragma once

#include "PlaybackRecords.h"

#include <QMutex>

#include <map>

class CPlaybackRegistry
{
public:
    static CPlaybackRegistry* GetInstance();

    int SetSession(int id, const Record_Query_Cond& cond);
    int GetSession(int id, Record_Query_Cond& out);
    int EraseSession(int id);
    int SetSessionField(int id, int startTime);
    int SetTask(int id, const RZ_Record_Result_Info& result);
    int GetTask(int id, RZ_Record_Result_Info& out);
    int EraseTask(int id);
    bool HasTaskFor(int devId, int channel);
    bool FindTaskFor(int devId, int channel, RZ_Record_Result_Info& out);

    int SetSeriesPlayInfo(int id, const Series_Play_Info_t& info);
    int SetItemField(int id, int decodeType);
    bool FindSeriesPlayInfo(int id, Series_Play_Info_t& out);
    int EraseSeriesPlayInfo(int id);

    int SetNetPlayInfo(int id, const NetPlayInfo& info);
    bool FindNetPlayInfo(int id, NetPlayInfo& out);
    int EraseNetPlayInfo(int id);

private:
    QMutex m_queryMutex; // guards m_conditions and m_results
    std::map<int, Record_Query_Cond> m_conditions;
    std::map<int, RZ_Record_Result_Info> m_results;
    QMutex m_seriesMutex; // guards m_series
    std::map<int, Series_Play_Info_t> m_series;
    QMutex m_netMutex; // guards m_net
    std::map<int, NetPlayInfo> m_net;
};
