// The process-wide display manager between the decode channels and the renderers: one display
// object (CWndInfo) per render target. Frames are painted on the decode thread that delivers them;
// display objects are created, started, paused and deleted on the user-interface thread through
// queued signals. Every queued request holds a reference on its render target.
#pragma once

#include "CRenderTarget.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPoint>

#include <set>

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
    // 1 when the frame was not painted (no display object yet, no renderer, no data).
    int InputFrame(CRenderTarget* target, const uchar* data, qsizetype length);
    int SetDragRect(CRenderTarget* target, const QPoint& p1, const QPoint& p2);
    int SetZoomRect(CRenderTarget* target, bool enable, const QPoint& topLeft, const QPoint& bottomRight);

    // For tests and diagnostics: the display object of a target, or null. Only meaningful on the
    // user-interface thread, where display objects are created and deleted.
    CWndInfo* FindWnd(CRenderTarget* target);

signals:
    void sig_addWindow(void* target);
    void sig_RemovWindow(void* target);
    void sig_PlayWnd(void* target);
    void sig_PauseWnd(void* target);

public slots:
    void slot_AddWindow(void* target);
    void slot_RemWindow(void* target);
    void slot_PlayWnd(void* target);
    void slot_PauseWnd(void* target);

private:
    NewPlayer();
    // A request's reference is noted until its slot runs, so that the targets of requests still
    // queued when the application ends stay owned by this object rather than by nothing.
    void Queued(CRenderTarget* target);
    void Handled(CRenderTarget* target);

    QMutex m_mutex; // guards m_windows and m_queued
    QMap<CRenderTarget*, CWndInfo*> m_windows;
    std::multiset<CRenderTarget*> m_queued;
};
