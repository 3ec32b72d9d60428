#include "GetCPURate.h"

#include <QFile>
#include <QHideEvent>
#include <QList>
#include <QShowEvent>

namespace
{
constexpr int kSampleIntervalMs = 1000;

QByteArray ReadCpuLine()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
    {
        return QByteArray();
    }
    const QByteArray line = file.readLine(512);
    return line.startsWith("cpu ") ? line.trimmed() : QByteArray();
}

// Total and idle jiffies of a "cpu" line; false when it does not read.
bool Split(const QByteArray& line, quint64& total, quint64& idle)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 5 || fields.at(0) != "cpu")
    {
        return false;
    }
    total = 0;
    idle = 0;
    for (int i = 1; i < fields.size(); ++i)
    {
        bool ok = false;
        const quint64 value = fields.at(i).toULongLong(&ok);
        if (!ok)
        {
            return false;
        }
        total += value;
        if (i == 4 || i == 5) // idle and iowait
        {
            idle += value;
        }
    }
    return true;
}
} // namespace

GetCPURate::GetCPURate(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags)
{
    setObjectName(QStringLiteral("GetCPURate"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("QLabel#GetCPURate{color:#9fb0bf;padding-right:6px;}"));
    setText(QStringLiteral("CPU --"));
    connect(&m_timer, &QTimer::timeout, this, &GetCPURate::Sample);
}

GetCPURate::~GetCPURate()
{
    StopGetInfo();
}

void GetCPURate::StopGetInfo()
{
    m_stopped = true;
    m_timer.stop();
}

void GetCPURate::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (!m_stopped && !m_timer.isActive())
    {
        // A figure from before the hiding would span the whole time hidden: start afresh.
        m_previous.clear();
        Sample();
        m_timer.start(kSampleIntervalMs);
    }
}

void GetCPURate::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    m_timer.stop();
}

int GetCPURate::LoadBetween(const QByteArray& before, const QByteArray& after)
{
    quint64 total0 = 0, idle0 = 0, total1 = 0, idle1 = 0;
    if (!Split(before, total0, idle0) || !Split(after, total1, idle1) || total1 <= total0 || idle1 < idle0)
    {
        return -1;
    }
    const quint64 busy = (total1 - total0) - qMin(idle1 - idle0, total1 - total0);
    return static_cast<int>((busy * 100 + (total1 - total0) / 2) / (total1 - total0));
}

void GetCPURate::Sample()
{
    const QByteArray now = ReadCpuLine();
    if (now.isEmpty())
    {
        return;
    }
    if (!m_previous.isEmpty())
    {
        const int load = LoadBetween(m_previous, now);
        if (load >= 0)
        {
            m_lastLoad = load;
            setText(QStringLiteral("CPU %1%").arg(load));
        }
    }
    m_previous = now;
}
