#include "MonitorSchemeItems.h"

#include "ListCursor.h"
#include "core/TextField.h"

#include <QtAlgorithms>

XMLWindow::~XMLWindow()
{
    ClearChannels();
}

XMLChannel* XMLWindow::AddChannel(qint32 devId, qint32 channelNo, qint32 subStream, qint32 timeSpan,
                                  qint32 presetPos)
{
    auto* c = new XMLChannel(devId, channelNo, subStream, timeSpan, presetPos);
    m_channels.append(c);
    return c;
}

int XMLWindow::AppendChannel(XMLChannel* channel)
{
    if (!channel)
        return -1;
    m_channels.append(channel);
    return 0;
}

int XMLWindow::RemoveChannel(qint32 devId, qint32 channelNo)
{
    for (int i = 0; i < m_channels.size(); ++i)
        if (m_channels[i]->m_devId == devId && m_channels[i]->m_channelNo == channelNo)
        {
            delete m_channels.takeAt(i);
            // Keep the cursors on valid places.
            if (m_cursor >= m_channels.size())
                m_cursor = -1;
            if (m_tourCursor >= m_channels.size())
                m_tourCursor = -1;
            return 0;
        }
    return -1;
}

void XMLWindow::ClearChannels()
{
    DeleteAllAndRewind(m_channels, m_cursor);
    m_tourCursor = -1;
}

XMLChannel* XMLWindow::GetFirstChannel()
{
    return WalkFirst(m_channels, m_cursor);
}

XMLChannel* XMLWindow::GetNextChannel()
{
    return WalkNext(m_channels, m_cursor);
}

XMLChannel* XMLWindow::GetNextTourChannel(bool advance)
{
    if (m_channels.isEmpty())
        return nullptr;
    if (advance && m_tourCursor >= 0 && m_tourCursor + 1 < m_channels.size())
        return m_channels[++m_tourCursor];
    m_tourCursor = 0;
    return m_channels[0];
}

XMLWindow* XMLWindow::Clone() const
{
    auto* w = new XMLWindow(m_index);
    for (const XMLChannel* c : m_channels)
        w->m_channels.append(c->Clone());
    w->m_kept = m_kept;
    w->m_notRead = m_notRead;
    w->m_channelNotRead = m_channelNotRead;
    return w;
}

XMLTask::XMLTask(qint32 id, const char* name, qint32 windowCount)
    : m_windowCount(qBound(0, windowCount, kMaxTaskWindows)), m_id(id)
{
    SetName(name);
}

XMLTask::~XMLTask()
{
    for (XMLWindow*& w : m_windows)
    {
        delete w;
        w = nullptr;
    }
}

void SchemeName::Set(const char* name)
{
    m_cut = CopyNameField(m_field, sizeof m_field, name ? name : "");
    m_whole = m_cut ? QByteArray(name) : QByteArray();
}

QString SchemeName::Shown() const
{
    return ShownNameOfField(m_field, sizeof m_field, m_cut);
}

void XMLTask::SetName(const char* name)
{
    m_name.Set(name);
}

XMLWindow* XMLTask::GetWindow(int index) const
{
    if (index < 0 || index >= kMaxTaskWindows)
        return nullptr;
    return m_windows[index];
}

int XMLTask::CreateWindows(int count)
{
    if (count > kMaxTaskWindows)
        return -1;
    m_storedWindowCount.clear();
    m_windowCount = qMax(0, count);
    for (int i = 0; i < m_windowCount; ++i)
        if (!m_windows[i])
            m_windows[i] = new XMLWindow(i);
    return 0;
}

int XMLTask::SetWindowCount(int count)
{
    if (count > kMaxTaskWindows)
        return -1;
    m_storedWindowCount.clear();
    count = qMax(0, count);
    for (int i = count; i < m_windowCount; ++i)
    {
        delete m_windows[i];
        m_windows[i] = nullptr;
    }
    for (int i = m_windowCount; i < count; ++i)
        if (!m_windows[i])
            m_windows[i] = new XMLWindow(i);
    m_windowCount = count;
    return 0;
}

int XMLTask::SetWindow(XMLWindow* window)
{
    if (!window || window->GetIndex() < 0 || window->GetIndex() >= kMaxTaskWindows)
        return -1;
    XMLWindow*& slot = m_windows[window->GetIndex()];
    if (slot && slot != window)
        delete slot; // the slot owns its window: a replaced one would be lost
    slot = window;
    return 0;
}

void XMLTask::ClearWindows()
{
    for (XMLWindow*& w : m_windows)
    {
        delete w;
        w = nullptr;
    }
    m_windowCount = 0;
    m_storedWindowCount.clear();
}

int XMLTask::CopyFrom(const XMLTask* other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    ClearWindows();
    for (int i = 0; i < other->m_windowCount; ++i)
        if (other->m_windows[i])
            m_windows[i] = other->m_windows[i]->Clone();
    m_id = other->m_id;
    m_name = other->m_name;
    m_windowCount = other->m_windowCount;
    m_kept = other->m_kept;
    m_storedWindowCount = other->m_storedWindowCount;
    m_notRead = other->m_notRead;
    return 0;
}

XMLTask* XMLTask::Clone() const
{
    auto* t = new XMLTask(0, "", 0);
    t->CopyFrom(this);
    return t;
}

XMLProject::XMLProject(const char* name)
{
    m_name.Set(name);
}

XMLProject::~XMLProject()
{
    ClearItems();
}

XMLItemTask* XMLProject::AddItem(qint32 taskId, qint32 beginTime, qint32 endTime)
{
    auto* it = new XMLItemTask(taskId, beginTime, endTime);
    m_items.append(it);
    return it;
}

XMLItemTask* XMLProject::GetItem(qint32 taskId, qint32 beginTime) const
{
    for (XMLItemTask* it : m_items)
        if (it->m_taskId == taskId && it->m_beginTime == beginTime)
            return it;
    return nullptr;
}

int XMLProject::RemoveItem(qint32 taskId, qint32 beginTime)
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->m_taskId == taskId && m_items[i]->m_beginTime == beginTime)
        {
            delete m_items.takeAt(i);
            m_cursor = -1;
            return 0;
        }
    return -1;
}

int XMLProject::RemoveTaskItems(qint32 taskId)
{
    for (int i = m_items.size() - 1; i >= 0; --i)
        if (m_items[i]->m_taskId == taskId)
            delete m_items.takeAt(i);
    m_cursor = -1;
    return 0;
}

XMLItemTask* XMLProject::FirstItem()
{
    return WalkFirst(m_items, m_cursor);
}

XMLItemTask* XMLProject::NextItem()
{
    return WalkNext(m_items, m_cursor);
}

void XMLProject::ClearItems()
{
    DeleteAllAndRewind(m_items, m_cursor);
}

int XMLProject::CopyFrom(const XMLProject* other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    m_name = other->m_name;
    for (const XMLItemTask* it : other->m_items)
        m_items.append(it->Clone());
    m_kept += other->m_kept;
    m_notRead = other->m_notRead;
    m_itemNotRead = other->m_itemNotRead;
    return 0;
}

XMLProject* XMLProject::Clone() const
{
    auto* p = new XMLProject("");
    p->CopyFrom(this);
    return p;
}
