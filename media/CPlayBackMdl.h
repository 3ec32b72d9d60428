// The playback module thread: record searches, remote playback and remote download. Requests
// carry an id under which the pages stored the details in the playback registry; one remote
// playback session per device channel does the work and reports progress as notification 7.
#pragma once

#include "CRemotePlayback.h"
#include "device/bus/CProcessBase.h"

#include <QByteArray>
#include <QMutex>

#include <map>
#include <memory>

class CPlayBackMdl : public CProcessBase, public IPlaybackListener
{
public:
    static constexpr int kUnknownDevice = -7;
    static constexpr int kSessionBusy = -10;

    explicit CPlayBackMdl(CProcessBase* hub);
    ~CPlayBackMdl() override;

    static void RegisterFactory();

    int HandleRequest(const ModuleMessage& msg) override;
    int HandleNotify(const ModuleMessage& msg) override;
    int HandleResponse(const ModuleMessage& response, const ModuleMessage& request) override;
    void OnPlaybackEvent(int event, CRemotePlayback* session, int value) override;

    // A plugin's answer to a record query (n entries, 0 none, -1 failed), from its query thread.
    void OnQueryResult(const Record_File_Info* entries, int n, int savedKey);

    // For tests: the session of a device channel, or null (module thread only).
    CRemotePlayback* SessionOf(int devId, int channel);

private:
    int HandleQueryRecord(const ModuleMessage& msg);
    int HandleStartPlayback(const ModuleMessage& msg);
    int HandleStopPlayback(const ModuleMessage& msg);
    int HandleSessionOp(const ModuleMessage& msg);
    // The session key of the request named by id and mode; false when the request is gone.
    bool KeyOfRequest(int id, int mode, QByteArray& key, Series_Play_Info_t* series, NetPlayInfo* net);
    CRemotePlayback* Find(const QByteArray& key);
    void Respond(const ModuleMessage& request, int result);

    QMutex m_mutex; // guards m_sessions
    std::map<QByteArray, std::unique_ptr<CRemotePlayback>> m_sessions;
};
