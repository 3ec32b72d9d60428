/*
 * Keeps one configuration window and what it needs in a single process-wide state. The language
 * file must be set before Configure_Init, which hands it to the new window; callbacks may come
 * before or after, since they are stored here and passed on to a window that exists. Refresh and
 * move requests go straight to the window and return false without one. Configure_UnInit drops the
 * window and callbacks but keeps the language file.
 */
#include "Configure.h"

#include "CConfigureWindow.h"

#include <QPointer>

namespace
{
// The library serves one host at a time, as the client hosts one page; GUI thread only.
struct LibraryState
{
    QString languageFile;
    // Turns null by itself when the window is destroyed, for instance along with its host, so
    // Configure_Init can then build another.
    QPointer<CConfigureWindow> window;
    ConfigureGetCallback get = nullptr;
    ConfigureSetCallback set = nullptr;
    void* user = nullptr;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}
} // namespace

bool Configure_Language(QString languageFile)
{
    State().languageFile = languageFile;
    return !languageFile.isEmpty();
}

bool Configure_Init(QWidget* host)
{
    LibraryState& s = State();
    if (!host || s.window)
    {
        return false;
    }
    s.window = new CConfigureWindow(host, s.languageFile);
    s.window->SetCallbacks(s.get, s.set, s.user);
    s.window->show();
    return true;
}

bool Configure_SetCallbackFunc(void* getCallback, void* setCallback, unsigned long user)
{
    LibraryState& s = State();
    s.get = reinterpret_cast<ConfigureGetCallback>(getCallback);
    s.set = reinterpret_cast<ConfigureSetCallback>(setCallback);
    s.user = reinterpret_cast<void*>(user);
    if (s.window)
    {
        s.window->SetCallbacks(s.get, s.set, s.user);
    }
    // A null callback is still stored and forwarded; only the result tells the caller.
    return s.get && s.set;
}

bool Configure_Refresh()
{
    LibraryState& s = State();
    if (!s.window)
    {
        return false;
    }
    s.window->RequestReload();
    return true;
}

bool Configure_MoveWindow(QRect* rect, bool visible)
{
    LibraryState& s = State();
    if (!s.window)
    {
        return false;
    }
    // The window lives inside its host: the host's place is the host's business, the size is ours.
    if (rect)
    {
        s.window->resize(rect->size());
    }
    s.window->setVisible(visible);
    if (visible)
    {
        s.window->raise();
    }
    return true;
}

bool Configure_UnInit()
{
    LibraryState& s = State();
    const bool had = !s.window.isNull();
    delete s.window.data();
    s.window = nullptr;
    s.get = nullptr;
    s.set = nullptr;
    s.user = nullptr;
    return had;
}
