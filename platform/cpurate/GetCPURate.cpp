#include "GetCPURate.h"

#include <QHideEvent>
#include <QShowEvent>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace
{
constexpr int kSampleIntervalMs = 1000;
constexpr int kLineBytes = 512; // the "cpu" line, the first of /proc/stat, is far shorter

// The jiffies of a "cpu" line (its first line is enough): at least four numbers after "cpu", each
// field a number; false otherwise.
bool ParseCpuLine(const char* text, qsizetype size, GetCPURate::CpuTimes& times)
{
    const char* end = static_cast<const char*>(std::memchr(text, '\n', size_t(size)));
    end = end ? end : text + size;
    if (end - text < 4 || std::memcmp(text, "cpu ", 4) != 0)
    {
        return false;
    }
    times = {};
    int fields = 0;
    const char* at = text + 3;
    while (at < end)
    {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r'))
        {
            ++at;
        }
        if (at == end)
        {
            break;
        }
        quint64 value = 0;
        const char* digits = at;
        for (; at < end && *at >= '0' && *at <= '9'; ++at)
        {
            value = value * 10 + quint64(*at - '0');
        }
        if (at == digits || (at < end && *at != ' ' && *at != '\t' && *at != '\r') || at - digits > 19)
        {
            return false; // not a number, or more than a counter holds
        }
        ++fields;
        times.total += value;
        if (fields == 4 || fields == 5) // idle and iowait
        {
            times.idle += value;
        }
    }
    return fields >= 4;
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
    CloseStat();
}

void GetCPURate::CloseStat()
{
    if (m_statFd >= 0)
    {
        ::close(m_statFd);
        m_statFd = -1;
    }
}

void GetCPURate::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (!m_stopped && !m_timer.isActive())
    {
        // A figure from before the hiding would span the whole time hidden: start afresh.
        m_hasPrevious = false;
        Sample();
        m_timer.start(kSampleIntervalMs);
    }
}

void GetCPURate::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    m_timer.stop();
    CloseStat();
}

int GetCPURate::LoadOf(const CpuTimes& before, const CpuTimes& after)
{
    if (after.total <= before.total || after.idle < before.idle)
    {
        return -1;
    }
    const quint64 elapsed = after.total - before.total;
    const quint64 busy = elapsed - qMin(after.idle - before.idle, elapsed);
    return static_cast<int>((busy * 100 + elapsed / 2) / elapsed);
}

int GetCPURate::LoadBetween(const QByteArray& before, const QByteArray& after)
{
    CpuTimes first;
    CpuTimes second;
    if (!ParseCpuLine(before.constData(), before.size(), first) ||
        !ParseCpuLine(after.constData(), after.size(), second))
    {
        return -1;
    }
    return LoadOf(first, second);
}

void GetCPURate::Sample()
{
    if (m_statFd < 0)
    {
        m_statFd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    }
    char line[kLineBytes];
    // Read from its start each time: the kernel writes the figures anew for every read there.
    const ssize_t got = m_statFd >= 0 ? ::pread(m_statFd, line, sizeof line, 0) : -1;
    CpuTimes now;
    if (got <= 0 || !ParseCpuLine(line, got, now))
    {
        return;
    }
    if (m_hasPrevious)
    {
        const int load = LoadOf(m_previous, now);
        if (load >= 0)
        {
            m_lastLoad = load;
            setText(QStringLiteral("CPU %1%").arg(load));
        }
    }
    m_previous = now;
    m_hasPrevious = true;
}
