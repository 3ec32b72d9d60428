// Shared definitions of the pane-grid library Tessel: the export macro and the enumerations that
// travel between the grid, its panes, its tool bars and the host program.
#pragma once

// The library is built with hidden visibility; only what carries this macro is exported.
#define TESSEL_EXPORT __attribute__((visibility("default")))

// What a grid instance is for; it decides the pane class and the tool bar.
enum _WND_TYPE
{
    WND_TYPE_LIVE = 0,
    WND_TYPE_ALARM = 1,
    WND_TYPE_PLAYBACK = 2,
};

enum __WND_SHOW_MODE
{
    SHOW_MODE_GRID = 0,      // every pane of the current page in the page's layout
    SHOW_MODE_SINGLE = 1,    // one pane per page, the page number is the pane number
    SHOW_MODE_MAXIMISED = 2, // one pane of the grid page fills the pane area
};

// Button codes of the panes and the tool bars; the host registers the name "Btn_type_EX" as a
// meta type for its queued connections.
enum Btn_type_EX
{
    BTN_STOP = 0,
    BTN_RECORD = 1,
    BTN_STOP_RECORD = 2,
    BTN_CAPTURE = 3,
    BTN_AUDIO = 4,
    BTN_PREV_PAGE = 5,
    BTN_NEXT_PAGE = 6,
    BTN_OPEN_FILE = 7,
    BTN_PLAY_PAUSE = 8,
    BTN_FAST = 9,
    BTN_SLOW = 10,
    BTN_CONFIG = 11,
    BTN_VIEW_SWITCH = 12,
    BTN_VIEW_4 = 13,
    BTN_VIEW_8 = 14,
};

// Messages the grid sends to one pane.
enum WndMessage_type
{
    WND_MSG_SPEED = 1,
    WND_MSG_TITLE = 3,
    WND_MSG_TITLE2 = 4,
    WND_MSG_TEXT = 5,
};

// 1 shows the day timeline in the playback tool bar, any other value the file progress slider.
enum PlaybackViewType
{
    PLAYBACK_VIEW_FILE = 0,
    PLAYBACK_VIEW_TIMELINE = 1,
};
