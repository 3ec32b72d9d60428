// The parts of a monitoring plan: channels toured by a window, windows of a task, and the
// schedule items of a project. Containers own what they hold.
#pragma once

#include "LeftOutXml.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class XMLChannel
{
public:
    XMLChannel() = default;
    XMLChannel(qint32 devId, qint32 channelNo, qint32 subStream, qint32 timeSpan, qint32 presetPos)
        : m_devId(devId), m_channelNo(channelNo), m_subStream(subStream), m_timeSpan(timeSpan),
          m_presetPos(presetPos)
    {
    }
    virtual ~XMLChannel() = default;
    XMLChannel* Clone() const { return new XMLChannel(*this); }

    qint32 m_devId = 0;
    qint32 m_channelNo = -1;
    qint32 m_subStream = 0;
    qint32 m_timeSpan = 0; // dwell, seconds
    qint32 m_presetPos = -1;
};

class XMLWindow
{
public:
    explicit XMLWindow(qint32 index) : m_index(index) {}
    virtual ~XMLWindow();
    XMLWindow(const XMLWindow&) = delete;
    XMLWindow& operator=(const XMLWindow&) = delete;

    qint32 GetIndex() const { return m_index; }
    XMLChannel* AddChannel(qint32 devId, qint32 channelNo, qint32 subStream, qint32 timeSpan,
                           qint32 presetPos);
    int AppendChannel(XMLChannel* channel);
    int RemoveChannel(qint32 devId, qint32 channelNo);
    void ClearChannels();
    XMLChannel* GetFirstChannel();
    XMLChannel* GetNextChannel();
    XMLChannel* GetNextTourChannel(bool advance);
    XMLWindow* Clone() const;
    int ChannelCount() const { return m_channels.size(); }
    // Channel elements of the file left out of use, written back after the channels.
    QList<QByteArray>& KeptChannels() { return m_kept; }
    const QList<QByteArray>& KeptChannels() const { return m_kept; }
    // What the window's element holds beyond what is read.
    LeftOutXml::NotRead& NotRead() { return m_notRead; }
    const LeftOutXml::NotRead& NotRead() const { return m_notRead; }
    // What the elements of its channels held beyond what is read, by device and channel number:
    // the page lists a window's channels anew at each save.
    using ChannelKey = QPair<qint32, qint32>;
    LeftOutXml::NotReadByKey<ChannelKey>& ChannelNotRead() { return m_channelNotRead; }
    const LeftOutXml::NotReadByKey<ChannelKey>& ChannelNotRead() const { return m_channelNotRead; }

private:
    qint32 m_index;
    QList<XMLChannel*> m_channels;
    QList<QByteArray> m_kept;
    LeftOutXml::NotRead m_notRead;
    LeftOutXml::NotReadByKey<ChannelKey> m_channelNotRead;
    int m_cursor = -1;     // -1: at the end
    int m_tourCursor = -1; // -1: not placed
};

inline constexpr int kMaxTaskWindows = 64;

// The name of a task or a project. Its record field holds what fits of it, never a split letter
// (CopyNameField), and lookups compare that; a longer name the file gave is kept whole beside it, so
// that a save writes it back as it came and a view shows where the field cut it.
class SchemeName
{
public:
    void Set(const char* name);
    const char* Field() const { return m_field; }
    // As a view shows it: a cut one ends in an ellipsis after its last whole letter.
    QString Shown() const;
    // As the file holds it.
    const char* Stored() const { return m_whole.isEmpty() ? m_field : m_whole.constData(); }

private:
    char m_field[64] = {};
    quint16 m_cut = 0;
    QByteArray m_whole; // empty while the field holds the whole name
};

class XMLTask
{
public:
    XMLTask(qint32 id, const char* name, qint32 windowCount);
    virtual ~XMLTask();
    XMLTask(const XMLTask&) = delete;
    XMLTask& operator=(const XMLTask&) = delete;

    qint32 GetID() const { return m_id; }
    void SetID(qint32 id) { m_id = id; }
    const char* GetName() const { return m_name.Field(); }
    QString ShownName() const { return m_name.Shown(); }
    const char* StoredName() const { return m_name.Stored(); }
    void SetName(const char* name);
    qint32 GetWindowCount() const { return m_windowCount; }
    XMLWindow* GetWindow(int index) const;
    int CreateWindows(int count);
    int SetWindowCount(int count);
    int SetWindow(XMLWindow* window);
    void ClearWindows();
    int CopyFrom(const XMLTask* other);
    XMLTask* Clone() const;
    // Window elements of the file left out of use (no window of theirs), written back after the
    // windows.
    QList<QByteArray>& KeptWindows() { return m_kept; }
    const QList<QByteArray>& KeptWindows() const { return m_kept; }
    // A window count read from the file outside 0..64: the task has no windows, and a save writes
    // the count back as it was read until the count is set anew.
    void KeepStoredWindowCount(const char* text) { m_storedWindowCount = text ? text : ""; }
    const QByteArray& StoredWindowCount() const { return m_storedWindowCount; }
    // What the task's element holds beyond what is read.
    LeftOutXml::NotRead& NotRead() { return m_notRead; }
    const LeftOutXml::NotRead& NotRead() const { return m_notRead; }

private:
    SchemeName m_name;
    QList<QByteArray> m_kept;
    LeftOutXml::NotRead m_notRead;
    QByteArray m_storedWindowCount;
    qint32 m_windowCount = 0; // always within 0..64
    qint32 m_id = 0;
    XMLWindow* m_windows[kMaxTaskWindows] = {};
};

class XMLItemTask
{
public:
    XMLItemTask() = default;
    XMLItemTask(qint32 taskId, qint32 beginTime, qint32 endTime)
        : m_taskId(taskId), m_beginTime(beginTime), m_endTime(endTime)
    {
    }
    virtual ~XMLItemTask() = default;
    XMLItemTask* Clone() const { return new XMLItemTask(*this); }

    qint32 m_taskId = 0;
    qint32 m_beginTime = 0; // minutes since midnight
    qint32 m_endTime = 0;
};

class XMLProject
{
public:
    explicit XMLProject(const char* name);
    virtual ~XMLProject();
    XMLProject(const XMLProject&) = delete;
    XMLProject& operator=(const XMLProject&) = delete;

    const char* GetName() const { return m_name.Field(); }
    const char* StoredName() const { return m_name.Stored(); }
    XMLItemTask* AddItem(qint32 taskId, qint32 beginTime, qint32 endTime);
    XMLItemTask* GetItem(qint32 taskId, qint32 beginTime) const;
    bool HasItem(qint32 taskId, qint32 beginTime) const { return GetItem(taskId, beginTime) != nullptr; }
    int RemoveItem(qint32 taskId, qint32 beginTime);
    int RemoveTaskItems(qint32 taskId);
    XMLItemTask* FirstItem();
    XMLItemTask* NextItem();
    void ClearItems();
    int CopyFrom(const XMLProject* other);
    XMLProject* Clone() const;
    int ItemCount() const { return m_items.size(); }
    // ITask elements of the file left out of use, written back after the items.
    QList<QByteArray>& KeptItems() { return m_kept; }
    const QList<QByteArray>& KeptItems() const { return m_kept; }
    // What the project's element, and each item's by task and begin, hold beyond what is read.
    LeftOutXml::NotRead& NotRead() { return m_notRead; }
    const LeftOutXml::NotRead& NotRead() const { return m_notRead; }
    using ItemKey = QPair<qint32, qint32>; // task id, begin
    LeftOutXml::NotReadByKey<ItemKey>& ItemNotRead() { return m_itemNotRead; }
    const LeftOutXml::NotReadByKey<ItemKey>& ItemNotRead() const { return m_itemNotRead; }

private:
    SchemeName m_name;
    QList<QByteArray> m_kept;
    LeftOutXml::NotRead m_notRead;
    LeftOutXml::NotReadByKey<ItemKey> m_itemNotRead;
    QList<XMLItemTask*> m_items;
    int m_cursor = -1;
};
