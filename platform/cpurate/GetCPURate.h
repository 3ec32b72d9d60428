// Stand-in for GetCPURate, the outside CPU-load widget of the main window's status bar: a small
// label that shows the processor load read from /proc/stat once a second while it is shown; hidden
// (another page, a minimised window) it reads nothing. It keeps /proc/stat open while it samples:
// a sample is one read, with no path looked up and no buffer made for the line.
#pragma once

#include <QLabel>
#include <QTimer>

class GetCPURate : public QLabel
{
    Q_OBJECT

public:
    explicit GetCPURate(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~GetCPURate() override;

    // Stops sampling for good; the widget keeps its last text.
    void StopGetInfo();
    // Whether it samples now: shown and not stopped.
    bool IsSampling() const { return m_timer.isActive(); }
    // Load in percent between the last two samples; -1 before two samples were taken.
    int LastLoad() const { return m_lastLoad; }

    // The load in percent between two "cpu" lines of /proc/stat; -1 when either does not read or
    // no time passed.
    static int LoadBetween(const QByteArray& before, const QByteArray& after);

    // Jiffies of a "cpu" line: all of them, and those idle or waiting for input and output.
    struct CpuTimes
    {
        quint64 total = 0;
        quint64 idle = 0;
    };

public slots:
    void Sample();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The load between two samples, as LoadBetween.
    static int LoadOf(const CpuTimes& before, const CpuTimes& after);
    void CloseStat();

    QTimer m_timer{this}; // a child, so that its ticks are seen as the label's
    bool m_stopped = false;
    int m_statFd = -1; // /proc/stat while sampling
    bool m_hasPrevious = false;
    CpuTimes m_previous; // of the last sample
    int m_lastLoad = -1;
};
