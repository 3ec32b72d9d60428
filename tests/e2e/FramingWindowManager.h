// A reparenting window manager on the test's X display, as small as the tests need, run in the
// test's own thread over a connection of its own. Each window mapped while it runs goes into a
// frame at the screen's origin; the frame is moved to where the window asked to stand only when
// the test says so, without a notice to the window, since from the window's side nothing moved:
// the order in which a real manager's steps can reach a client. A framed window that asks to move
// or resize gets its frame moved and a notice of its place on the screen, as managers answer.
#pragma once

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

class FramingWindowManager
{
public:
    FramingWindowManager();
    ~FramingWindowManager();
    FramingWindowManager(const FramingWindowManager&) = delete;
    FramingWindowManager& operator=(const FramingWindowManager&) = delete;

    // Takes the screen over as its window manager; false with a reason when another holds it.
    bool Start(QString* error);
    // The X server hands the framed windows back to the screen.
    void Stop();

    // Handles the map that the program has just asked for the window, before the program reads
    // any notice of its own requests (waits up to timeoutMs for it).
    bool FrameNow(WId window, int timeoutMs);
    // Every frame goes where its window asked to stand.
    void PlaceFrames();
    // The window's top left corner on the screen, as the X server has it.
    QPoint ScreenPos(WId window) const;
    // Asks the window's program to close it, as a manager does for Alt+F4 or its close button, or
    // for each window at a log-out: a WM_DELETE_WINDOW message. False when the window does not take
    // that message (a manager would then kill its program).
    bool AskToClose(WId window);

private:
    struct Framed
    {
        quint32 frame = 0;
        QRect asked; // the window's place on the screen
    };

    void HandleEvents();
    void Handle(const void* event); // an xcb event
    void Frame(quint32 window);
    void Unframe(quint32 window);
    void Configure(const void* request); // an xcb configure request
    // Waits until the server has carried out everything sent on the connection.
    static void Sync(xcb_connection_t* connection);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_visual = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<quint32, Framed> m_framed; // by window
};
