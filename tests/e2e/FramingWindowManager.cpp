/*
 * Selects substructure redirection on the root window, so that the X server turns other clients'
 * map and configure requests into events for this connection. The events come in through the
 * socket notifier, or through a direct call where the test cannot wait for its event loop, and are
 * drained in one loop that passes each to its handler. The handlers share a table from window to
 * frame and asked place, which decides whether a window is treated as framed. Start has to succeed
 * before frames can be placed or positions read.
 */
#include "FramingWindowManager.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Frees what xcb hands out with malloc.
struct FreeXcb
{
    void operator()(void* p) const { std::free(p); }
};
// Owns one reply, error or event. Null means that no reply came or, for a checked request, that
// the server raised no error.
template <typename T> using XcbReply = std::unique_ptr<T, FreeXcb>;
} // namespace

FramingWindowManager::FramingWindowManager() = default;

FramingWindowManager::~FramingWindowManager()
{
    Stop();
}

bool FramingWindowManager::Start(QString* error)
{
    // Stays 0 unless the display name picks another screen; the loop below steps that many screens
    // on.
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object still has to be released,
    // which Stop does.
    if (xcb_connection_has_error(m_connection))
    {
        *error = QStringLiteral("no X display to manage");
        Stop();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
    {
        xcb_screen_next(&screens);
    }
    m_root = screens.data->root;
    m_visual = screens.data->root_visual;
    // The server grants substructure redirection on a window to one client at a time, so the
    // request fails while another manager holds it. The checked form waits for that answer here
    // instead of leaving the error to turn up later among the events.
    const quint32 events = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    XcbReply<xcb_generic_error_t> refused(
        xcb_request_check(m_connection, xcb_change_window_attributes_checked(m_connection, m_root,
                                                                             XCB_CW_EVENT_MASK, &events)));
    if (refused)
    {
        *error = QStringLiteral("another window manager runs on the display");
        Stop();
        return false;
    }
    m_notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { HandleEvents(); });
    return true;
}

void FramingWindowManager::Stop()
{
    // The notifier goes first, as it watches the descriptor that the disconnect closes.
    m_notifier.reset();
    m_framed.clear();
    if (m_connection)
    {
        // The framed windows are in the connection's save-set: the server puts them back on the
        // screen's root as it destroys the frames.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
}

// The server handles a connection's requests in order, so the answer to any request proves that
// the earlier ones are done. The focus itself is of no interest and its reply is dropped at once.
void FramingWindowManager::Sync(xcb_connection_t* connection)
{
    XcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

bool FramingWindowManager::FrameNow(WId window, int timeoutMs)
{
    if (!m_connection)
    {
        return false;
    }
    // The program's requests, the map among them, reach the server before anything is read here:
    // the program cannot handle a notice until this returns to its event loop.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    {
        xcb_flush(x11->connection());
        Sync(x11->connection());
    }
    const QDeadlineTimer deadline(timeoutMs);
    // A window framed earlier passes without waiting. Events are handled before the poll because
    // xcb may have read them into its queue already, and then the socket would stay silent.
    while (!m_framed.contains(quint32(window)))
    {
        HandleEvents();
        if (m_framed.contains(quint32(window)) || deadline.hasExpired())
        {
            break;
        }
        pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // At least 1 ms: a remaining time of 0 would make poll return at once, and a negative one
        // would make it wait without limit.
        poll(&readable, 1, int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return m_framed.contains(quint32(window));
}

void FramingWindowManager::PlaceFrames()
{
    for (const Framed& f : std::as_const(m_framed))
    {
        // A negative coordinate survives the cast: the server takes the low 16 bits as signed, so
        // -5 is sent as 0xFFFFFFFB and read as 0xFFFB, again -5.
        const quint32 place[] = {quint32(f.asked.x()), quint32(f.asked.y())};
        xcb_configure_window(m_connection, f.frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    }
    Sync(m_connection);
    HandleEvents(); // what the round trip read
}

QPoint FramingWindowManager::ScreenPos(WId window) const
{
    // Translates the window's own corner through its frame to the root. A borderless window that
    // asked for (100, 50) gives (0, 0) while its frame waits at the origin and (100, 50) after
    // PlaceFrames. A failed query gives (-1, -1), which a real place can equal.
    XcbReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, quint32(window), m_root, 0, 0), nullptr));
    return at ? QPoint(at->dst_x, at->dst_y) : QPoint(-1, -1);
}

bool FramingWindowManager::AskToClose(WId window)
{
    if (!m_connection)
    {
        return false;
    }
    const auto atom = [this](const char* name)
    {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    XcbReply<xcb_get_property_reply_t> listed(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, quint32(window), protocols, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    // A window without the property answers with format 0; atoms come as 32-bit items.
    if (!listed || listed->format != 32)
    {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(listed.get()));
    // The length is in bytes: 8 bytes make two atoms.
    const int count = xcb_get_property_value_length(listed.get()) / int(sizeof(xcb_atom_t));
    if (std::find(atoms, atoms + count, deleteWindow) == atoms + count)
    {
        return false;
    }
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = quint32(window);
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the message goes to the client that created the window, whatever
    // events it selected. True therefore means that the message was sent, not that the window has
    // closed.
    xcb_send_event(m_connection, 0, quint32(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    Sync(m_connection);
    return true;
}

void FramingWindowManager::HandleEvents()
{
    if (!m_connection)
    {
        return;
    }
    // Polling does not block and gives null once nothing is left. A handler's round trip may queue
    // further events, and the same loop picks them up.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)})
    {
        Handle(event.get());
    }
    // Requests without a reply may still sit in the output buffer, and nothing else is sure to
    // send them before control returns to the event loop.
    xcb_flush(m_connection);
}

void FramingWindowManager::Handle(const void* what)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(what);
    // The top bit marks events sent by a client and is masked off, so these are handled like the
    // server's own. Errors of unchecked requests arrive with type 0 and fall to the default.
    switch (event->response_type & 0x7f)
    {
    case XCB_MAP_REQUEST:
        Frame(reinterpret_cast<const xcb_map_request_event_t*>(event)->window);
        break;
    case XCB_CONFIGURE_REQUEST:
        Configure(event);
        break;
    case XCB_UNMAP_NOTIFY:
        Unframe(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
        break;
    case XCB_DESTROY_NOTIFY:
        Unframe(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        break;
    default:
        break;
    }
}

void FramingWindowManager::Frame(quint32 window)
{
    // Only the redirected map is carried out; a second frame would replace the table's entry and
    // lose the first frame's id.
    if (m_framed.contains(window))
    {
        xcb_map_window(m_connection, window);
        return;
    }
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    // The window may be gone by the time its map request is handled.
    if (!geometry)
    {
        return;
    }
    Framed framed;
    framed.asked = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
    framed.frame = xcb_generate_id(m_connection);
    // Once reparented, the window is a child of the frame, so the root's selection no longer
    // reports its requests, unmapping or destruction. The frame needs the same selection.
    const quint32 events = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, framed.frame, m_root, 0, 0, geometry->width,
                      geometry->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual, XCB_CW_EVENT_MASK,
                      &events);
    xcb_change_save_set(m_connection, XCB_SET_MODE_INSERT, window);
    xcb_reparent_window(m_connection, window, framed.frame, 0, 0);
    xcb_map_window(m_connection, window);
    // Mapped last, so the frame appears with the window already in it.
    xcb_map_window(m_connection, framed.frame);
    m_framed.insert(window, framed);
    // When FrameNow finds the window in the table, the server has carried out the reparenting too.
    Sync(m_connection);
}

void FramingWindowManager::Unframe(quint32 window)
{
    // Frames' own notices end here, as the table is keyed by the framed window. So does the
    // destroy notice of a mapped window, whose unmap notice came before it.
    const auto it = m_framed.constFind(window);
    if (it == m_framed.constEnd())
    {
        return;
    }
    // A copy, because erasing the entry ends the iterator's value.
    const Framed framed = it.value();
    m_framed.erase(it);
    // A window hidden again leaves its frame; a window destroyed has left it already.
    XcbReply<xcb_generic_error_t>(xcb_request_check(
        m_connection, xcb_reparent_window_checked(m_connection, window, m_root, qint16(framed.asked.x()),
                                                  qint16(framed.asked.y()))));
    xcb_change_save_set(m_connection, XCB_SET_MODE_DELETE, window);
    // Destroying a frame destroys its children, so this must come after the window has moved back
    // to the root.
    xcb_destroy_window(m_connection, framed.frame);
}

void FramingWindowManager::Configure(const void* request)
{
    const auto* asked = static_cast<const xcb_configure_request_event_t*>(request);
    const auto it = m_framed.find(asked->window);
    if (it == m_framed.end())
    {
        // A window of its own on the screen: it gets what it asks for.
        std::vector<quint32> values;
        // The server reads the values in ascending order of their mask bits, which is the order of
        // this list. A request for x and width alone has to yield exactly {x, width}.
        const std::pair<quint16, quint32> fields[] = {
            {XCB_CONFIG_WINDOW_X, quint32(asked->x)},
            {XCB_CONFIG_WINDOW_Y, quint32(asked->y)},
            {XCB_CONFIG_WINDOW_WIDTH, asked->width},
            {XCB_CONFIG_WINDOW_HEIGHT, asked->height},
            {XCB_CONFIG_WINDOW_BORDER_WIDTH, asked->border_width},
            {XCB_CONFIG_WINDOW_SIBLING, asked->sibling},
            {XCB_CONFIG_WINDOW_STACK_MODE, asked->stack_mode},
        };
        for (const auto& [mask, value] : fields)
        {
            if (asked->value_mask & mask)
            {
                values.push_back(value);
            }
        }
        xcb_configure_window(m_connection, asked->window, asked->value_mask, values.data());
        return;
    }
    // A framed window: its frame moves and takes its size, and the window hears where it stands.
    QRect& place = it->asked;
    if (asked->value_mask & XCB_CONFIG_WINDOW_X)
    {
        place.moveLeft(asked->x);
    }
    if (asked->value_mask & XCB_CONFIG_WINDOW_Y)
    {
        place.moveTop(asked->y);
    }
    if (asked->value_mask & XCB_CONFIG_WINDOW_WIDTH)
    {
        place.setWidth(asked->width);
    }
    if (asked->value_mask & XCB_CONFIG_WINDOW_HEIGHT)
    {
        place.setHeight(asked->height);
    }
    // The whole place is sent even if only the size was asked for, so any such request also takes
    // the frame from the origin to its asked place.
    const quint32 frame[] = {quint32(place.x()), quint32(place.y()), quint32(place.width()),
                             quint32(place.height())};
    xcb_configure_window(m_connection, it->frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         frame);
    const quint32 size[] = {quint32(place.width()), quint32(place.height())};
    xcb_configure_window(m_connection, asked->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    // The server's own notices give the window's position within its frame, which stays (0, 0).
    // This one carries the place on the screen.
    xcb_configure_notify_event_t notice{};
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = asked->window;
    notice.window = asked->window;
    notice.above_sibling = XCB_NONE;
    notice.x = qint16(place.x());
    notice.y = qint16(place.y());
    notice.width = quint16(place.width());
    notice.height = quint16(place.height());
    // xcb_send_event reads 32 bytes, while the notice struct is shorter; the zeroed buffer fills
    // the rest.
    char sent[32] = {}; // every event goes in 32 bytes
    static_assert(sizeof notice <= sizeof sent);
    std::memcpy(sent, &notice, sizeof notice);
    xcb_send_event(m_connection, false, asked->window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, sent);
}
