// Counts the events of one type that reach an object, or every object of the program when it
// watches the application: paints, timer ticks, layout requests. An optional callback runs at each
// one, before the object handles it.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

class EventCounter : public QObject
{
public:
    // Watches `watched` (none: the caller installs the counter where it wants) while it lives.
    explicit EventCounter(QEvent::Type type, QObject* watched = nullptr, std::function<void()> seen = {})
        : m_type(type), m_seen(std::move(seen))
    {
        if (watched)
            watched->installEventFilter(this);
    }

    int count = 0;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
        {
            ++count;
            if (m_seen)
                m_seen();
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};
