// One pane attached to a decode channel: the pane's video surface and a reference count. It is also
// the key under which NewPlayer keeps the pane's display object; every queued request for it holds
// a reference, so it outlives the requests that name it.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

class CRenderTarget
{
public:
    explicit CRenderTarget(QObject* surface) : m_pSurface(surface) { ++s_live; }
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;

    // Null once the pane has gone: a request still queued for it then attaches nothing.
    QObject* Surface() const { return m_pSurface.data(); }
    void AddRef() { ++m_nRef; }
    // Deletes the record when the count drops below 1.
    void Release()
    {
        if (--m_nRef < 1)
            delete this;
    }
    int RefCount() const { return m_nRef; }
    // Records alive in the process (for leak checks in tests).
    static int LiveCount() { return s_live; }

private:
    ~CRenderTarget() { --s_live; }

    QPointer<QObject> m_pSurface; // the pane's video surface; the renderer paints into it
    std::atomic<int> m_nRef{0};
    static inline std::atomic<int> s_live{0};
};
