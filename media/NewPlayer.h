// The process-wide display manager between the decode channels and the renderers: one display
// object (CWndInfo) per render target. A decode thread puts each new picture in place in the display
// object, by reference, and wakes the user-interface thread unless a wake is already on its way; that
// thread then presents the newest picture of every pane that has one, at most once per display
// refresh, so a busy grid costs one wake per refresh however many panes it has. The wake is a write to
// an event descriptor: nothing is allocated per picture. Display objects are created, started, paused
// and deleted on the user-interface thread through queued signals. Every queued request holds a
// reference on its render target.
#pragma once

#include "CRenderTarget.h"
#include "PlayApi.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <atomic>
#include <set>
#include <vector>

class QSocketNotifier;

class CWndInfo;

class NewPlayer : public QObject
{
    Q_OBJECT
public:
    // Created on first use; it lives on the application's thread whoever calls first.
    static NewPlayer* GetInstance();

    int AddWindow(CRenderTarget* target);
    int RemoveWindow(CRenderTarget* target);
    int PlayWindow(CRenderTarget* target);
    int PauseWindow(CRenderTarget* target, bool notify);
    // On the caller's thread: the pane stops painting at once. -1 without a display object.
    int StopWindow(CRenderTarget* target);
    int SetFrameSize(CRenderTarget* target, int width, int height);
    // 1 when the frame will not be painted (no display object yet, no renderer, no data).
    int InputFrame(CRenderTarget* target, const uchar* data, qsizetype length);
    // The same for a picture handed over by reference; the display object takes a reference of its own.
    int InputPicture(CRenderTarget* target, PlayApi_Picture* picture);
    int SetDragRect(CRenderTarget* target, const QPoint& p1, const QPoint& p2);
    int SetZoomRect(CRenderTarget* target, bool enable, const QPoint& topLeft, const QPoint& bottomRight);

    // For tests and diagnostics: the display object of a target, or null. Only meaningful on the
    // user-interface thread, where display objects are created and deleted.
    CWndInfo* FindWnd(CRenderTarget* target);
    // For tests and diagnostics: times the user-interface thread presented new pictures.
    int PresentCount() const { return m_presents.load(); }

    // The shortest time between two presents: one refresh of a 60 Hz display.
    static constexpr int kPresentIntervalMs = 16;

signals:
    void sig_addWindow(void* target);
    void sig_RemovWindow(void* target);
    void sig_PlayWnd(void* target);
    void sig_PauseWnd(void* target);
    // Queued to the user-interface thread when the player was made on another one.
    void sig_WatchWake();

public slots:
    void slot_AddWindow(void* target);
    void slot_RemWindow(void* target);
    void slot_PlayWnd(void* target);
    void slot_PauseWnd(void* target);

private slots:
    void slot_WatchWake();
    void slot_Wake();
    void slot_Present();

private:
    NewPlayer();
    // Any thread: `put` puts a picture in place in the target's display object (its mutex held).
    template <typename PutFn> int PutInPlace(CRenderTarget* target, bool hasData, PutFn put);
    // Any thread, after a picture was put in place.
    void PictureArrived();
    // A request's reference is noted until its slot runs, so that the targets of requests still
    // queued when the application ends stay owned by this object rather than by nothing.
    void Queued(CRenderTarget* target);
    void Handled(CRenderTarget* target);

    QMutex m_mutex; // guards m_windows and m_queued
    QMap<CRenderTarget*, CWndInfo*> m_windows;
    std::multiset<CRenderTarget*> m_queued;

    // True from the wake a decode thread sends until the present it leads to starts: further
    // pictures need no wake of their own.
    std::atomic<bool> m_presentPending{false};
    std::atomic<int> m_presents{0};
    int m_wakeFd = -1;                         // event descriptor the decode threads write to
    QSocketNotifier* m_wakeNotifier = nullptr; // user-interface thread
    QTimer m_presentTimer;                     // user-interface thread: the present held back
    QElapsedTimer m_sinceStart;                // user-interface thread
    qint64 m_lastPresentMs = -1;               // user-interface thread
    std::vector<CWndInfo*> m_presentList;      // user-interface thread; kept to reuse its memory
};
