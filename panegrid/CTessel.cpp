/*
 * Shows a fixed list of panes one page at a time and routes calls and signals between the host,
 * the panes and one shared tool bar. A pane's page is its number divided by the panes per page,
 * and the show mode decides whether updatePages lays out the whole page, the active pane alone or
 * a page of one. No pane is shown until slot_changePageNo has set a page size. Code that changes
 * the page or its size must call HidePage first, since that works from the old values. Live panes
 * are also watched by eventFilter, which turns a drag between two of them into sig_ChangeWnd.
 */
#include "CTessel.h"

#include "CAlarmWidget.h"
#include "CLanguageTable.h"
#include "CMonitorToolBar.h"
#include "CMonitorWidget.h"
#include "CPlaybackSliderWidget.h"
#include "CPlaybackToolBar.h"
#include "CPlaybackWidget.h"
#include "CSkinReader.h"
#include "QMyLabel.h"
#include "QSubWidget.h"
#include "TesselLog.h"

#include <QCursor>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QThread>

#include <cmath>
#include <limits>

CTessel::CTessel(QWidget* parent, _WND_TYPE type, int paneCount)
    : QWidget(parent), m_nWndCount(qMax(0, paneCount)), m_type(type)
{
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    qRegisterMetaType<WndMessage_type>("WndMessage_type");
    CSkinReader::GetInstance();

    // Panes are children of the grid, so Qt deletes them with it, and their index in m_listWnd is
    // the pane number used in calls and signals. Live panes alone get the event filter and start
    // with permission to be dragged.
    for (int i = 0; i < m_nWndCount; ++i)
    {
        CVideoWidget* pane = nullptr;
        switch (type)
        {
        case WND_TYPE_ALARM:
            pane = new CAlarmWidget(this, i);
            break;
        case WND_TYPE_PLAYBACK:
            pane = new CPlaybackWidget(this, i);
            break;
        default:
            pane = new CMonitorWidget(this, i);
            pane->installEventFilter(this);
            m_mapDrag.insert(i, 1);
            break;
        }
        pane->hide();
        m_listWnd.append(pane);
    }

    if (type == WND_TYPE_LIVE)
    {
        m_pMonitorToolBar = new CMonitorToolBar(this);
        // Direct connections run in the order they are made, so the grid has already changed its
        // layout when sig_wndNumberChanged reaches the host. The signal carries the bar's count
        // even when slot_changePageNo turned it down.
        connect(m_pMonitorToolBar, &CMonitorToolBar::changePageNum, this, &CTessel::slot_changePageNo);
        connect(m_pMonitorToolBar, &CMonitorToolBar::changePageNum, this, &CTessel::sig_wndNumberChanged);
        connect(m_pMonitorToolBar, &CMonitorToolBar::wndBtnClicked, this,
                qOverload<Btn_type_EX>(&CTessel::slot_OnWndBtnClicked));
        connect(m_pMonitorToolBar, &CMonitorToolBar::voiceChanged, this, &CTessel::slot_VoiceChanged);
    }
    else if (type == WND_TYPE_PLAYBACK)
    {
        m_pPlaybackToolBar = new CPlaybackToolBar(this);
        connect(m_pPlaybackToolBar, &CPlaybackToolBar::wndBtnClicked, this,
                qOverload<Btn_type_EX>(&CTessel::slot_OnWndBtnClicked));
        connect(m_pPlaybackToolBar, &CPlaybackToolBar::voiceChanged, this, &CTessel::slot_VoiceChanged);
        connect(m_pPlaybackToolBar, &CPlaybackToolBar::playposeChanged, this, &CTessel::slot_SliderMoved);
        connect(m_pPlaybackToolBar, &CPlaybackToolBar::sig_TimerSliderMoved, this,
                &CTessel::slot_TimerSliderMoved);
        connect(m_pPlaybackToolBar, &CPlaybackToolBar::sig_TimerSliderDbClicked, this,
                &CTessel::slot_TimerSliderDbClick);
    }
    m_nActiveWnd = -1;
}

CTessel::CTessel(QWidget* parent, int type, int paneCount)
    : CTessel(parent, (type == WND_TYPE_ALARM || type == WND_TYPE_PLAYBACK) ? _WND_TYPE(type) : WND_TYPE_LIVE,
              paneCount)
{
}

CTessel::~CTessel()
{
    CSkinReader::ReleaseInstance();
    qCDebug(lcTessel) << "~CTessel";
}

// The range check that the per-pane calls rely on: -1 for "no active pane" or any other number
// outside the list gives null, and the caller then does nothing.
CVideoWidget* CTessel::GetVideoWidget(int n) const
{
    return n >= 0 && n < m_listWnd.size() ? m_listWnd.at(n) : nullptr;
}

void* CTessel::GetHWND(int n) const
{
    CVideoWidget* pane = GetVideoWidget(n);
    // The cast to QWidget* comes before the change to void*, so a caller must cast the result back
    // to QWidget* and not to the label's own class.
    return pane ? static_cast<QWidget*>(pane->Surface()->Label()) : nullptr;
}

void CTessel::ResetWnd(int n)
{
    if (n == m_nActiveWnd)
        SetToolBtnEnable(false, false);
    if (CVideoWidget* pane = GetVideoWidget(n))
        emit pane->sig_resetWnd();
}

void CTessel::SetToolBtnEnable(bool play, bool audio)
{
    if (m_pMonitorToolBar)
        m_pMonitorToolBar->SetToolBtnEnable(play, audio);
    else if (m_pPlaybackToolBar)
        m_pPlaybackToolBar->SetToolBtnEnable(play, audio);
}

// The bar is shared, so it follows the active pane only, while the pane's own button is set
// whether it is active or not. With no active pane, n = -1 matches m_nActiveWnd: the bar is
// updated and the function stops before looking for a pane.
void CTessel::SetWndBtnState(int n, Btn_type_EX type, int state)
{
    if (n == m_nActiveWnd)
    {
        if (m_pMonitorToolBar)
            m_pMonitorToolBar->setWndBtnState(type, state);
        else if (m_pPlaybackToolBar)
            m_pPlaybackToolBar->SetBtnState(type, state);
    }
    if (n == -1)
        return;
    // Only these buttons carry a checked state on the pane itself.
    if (type == BTN_RECORD || type == BTN_AUDIO || type == BTN_PLAY_PAUSE)
        SetWndBtnCheck(n, type, state != 0);
}

void CTessel::SetWndBtnCheck(int n, Btn_type_EX type, bool on)
{
    if (CVideoWidget* pane = GetVideoWidget(n))
        emit pane->sig_setBtnCheck(type, on);
}

void CTessel::SetShowWndNo(int count)
{
    if (m_pMonitorToolBar)
        m_pMonitorToolBar->SetShowWndNo(count);
    // Called directly so that grids without a live bar change too. If the count is already in
    // force, the call returns without touching the page.
    slot_changePageNo(count);
}

void CTessel::SetLanguageFile(const QString& path)
{
    CLanguageTable::Load(path);
}

void CTessel::SetMessage(int n, const QString& text)
{
    PostWndMessage(n, WND_MSG_TEXT, 0, text);
}

void CTessel::SetTitle(int n, const QString& text)
{
    PostWndMessage(n, WND_MSG_TITLE, 0, text);
}

void CTessel::SetSpeedInfo(int n, int speed)
{
    PostWndMessage(n, WND_MSG_SPEED, speed, QString());
}

// Texts, titles and speeds share this route: the signal is emitted on the pane's behalf, and a
// number outside the list drops the message.
void CTessel::PostWndMessage(int n, WndMessage_type type, int value, const QString& text)
{
    if (CVideoWidget* pane = GetVideoWidget(n))
        emit pane->sig_wndMesInfo(type, value, text);
}

QString CTessel::GetSpeedInfo() const
{
    CVideoWidget* pane = GetVideoWidget(m_nActiveWnd);
    return pane ? pane->GetSpeedInfo() : QString();
}

void CTessel::SetActiveWnd(int n)
{
    slot_setActiveWnd(n);
}

void CTessel::SetFunctionParam(int n, int mode)
{
    CVideoWidget* pane = GetVideoWidget(n);
    if (!pane)
        return;
    pane->Surface()->SetFunctionParam(mode);
    // Mode 0 allows dragging the pane again and any other mode forbids it; eventFilter looks this
    // up when the mouse is pressed.
    m_mapDrag.insert(n, mode == 0 ? 1 : 0);
}

void CTessel::SetProgressValue(int n, int value)
{
    if (m_pPlaybackToolBar && n == m_nActiveWnd)
        m_pPlaybackToolBar->SetProgressValue(value);
}

void CTessel::SetProgressLabels(int n, const QStringList& labels)
{
    if (m_pPlaybackToolBar && n == m_nActiveWnd)
        m_pPlaybackToolBar->SetProgressLabels(labels);
}

QStringList CTessel::ProgressLabels() const
{
    return m_pPlaybackToolBar ? m_pPlaybackToolBar->ProgressLabels() : QStringList();
}

void CTessel::SetVoiceValue(int n, int value)
{
    if (n != m_nActiveWnd)
        return;
    if (m_pMonitorToolBar)
        m_pMonitorToolBar->setVoiceValue(value);
    else if (m_pPlaybackToolBar)
        m_pPlaybackToolBar->SetVoiceValue(value);
}

void CTessel::ChangePlaybackViewType(PlaybackViewType type)
{
    if (m_pPlaybackToolBar)
        m_pPlaybackToolBar->SetViewType(type);
}

// Without a playback bar the six outputs are left as they were, so callers should set them
// beforehand.
void CTessel::GetSelectedTime(short& h1, short& m1, short& s1, short& h2, short& m2, short& s2) const
{
    if (m_pPlaybackToolBar)
        m_pPlaybackToolBar->GetSelectedTime(h1, m1, s1, h2, m2, s2);
}

void CTessel::SetTimerSliderPose(short& h, short& m, short& s)
{
    if (m_pPlaybackToolBar)
        m_pPlaybackToolBar->SetTimerSliderPose(h, m, s);
}

// The buffer must hold kSecondsPerDay entries, as that many are read whatever its real size.
void CTessel::SetTimerPeriod(unsigned int* colours)
{
    if (!m_pPlaybackToolBar || !colours)
        return;
    // The playback window also calls this from its message thread: take the copy now, and let
    // the GUI thread hand it to the timeline.
    QVector<quint32> copy(colours, colours + CPlaybackSliderWidget::kSecondsPerDay);
    // On the GUI thread the colours are applied before returning; from another thread they are
    // queued, with the lambda keeping its own copy. Since the grid is the context object, Qt drops
    // the queued call if the grid is destroyed first.
    if (QThread::currentThread() == thread())
        ApplyTimerPeriod(copy);
    else
        QMetaObject::invokeMethod(
            this, [this, copy]() { ApplyTimerPeriod(copy); }, Qt::QueuedConnection);
}

void CTessel::ApplyTimerPeriod(const QVector<quint32>& colours)
{
    if (m_pPlaybackToolBar)
        m_pPlaybackToolBar->SetTimerPeriod(reinterpret_cast<const unsigned int*>(colours.constData()));
}

// Counts full pages only: 64 panes at 10 per page give 6 pages, and panes 60 to 63 are on none of
// them. Before a page size is set the result is 0.
int CTessel::GetTotalPages() const
{
    return m_nPageWndCount > 0 ? m_nWndCount / m_nPageWndCount : 0;
}

namespace
{

// A run of a page's panes placed along a grid: pane p of the run sits at column
// ((p + offset) % perRow) * scale and row ((p + offset) / perRow) * scale, span cells wide and high.
struct TesselPaneRun
{
    // Both ends are inclusive and count from 0 within the page, not within the whole grid.
    int first;
    int last;
    // Moves the run past cells that larger panes already cover.
    int offset;
    int perRow;
    int scale;
    // Counted in grid cells and not multiplied by scale.
    int span;
};

// As a lower end this is enough because earlier runs have already taken the lower panes.
constexpr int kAnyPane = std::numeric_limits<int>::min();
constexpr int kAllPanes = std::numeric_limits<int>::max();

// The uneven page layouts: the grid side and its runs, tried in order; the last run takes every
// pane the others do not.
struct TesselPageLayout
{
    int paneCount;
    int grid;
    // Ends with a run over every pane, so the unused slots after it are never reached.
    TesselPaneRun runs[4];
};

// Page sizes not listed here use a plain square grid. In the 6-pane layout on a 3 by 3 grid, pane
// 0 covers 2 by 2 cells at the top left. Pane 1 gives 1 + 1 = 2, so column 2, row 0. Pane 2 gives
// 2 + 3 = 5, so column 2, row 1, and panes 3 to 5 give 6 to 8, which fill row 2. A new layout
// needs its larger panes and offsets to agree in the same way, or panes overlap.
const TesselPageLayout kTesselPageLayouts[] = {
    {6, 3, {{0, 0, 0, 3, 1, 2}, {1, 1, 1, 3, 1, 1}, {kAnyPane, kAllPanes, 3, 3, 1, 1}}},
    {7, 4, {{kAnyPane, 2, 0, 2, 2, 2}, {kAnyPane, 4, 7, 4, 1, 1}, {kAnyPane, kAllPanes, 9, 4, 1, 1}}},
    {8, 4, {{0, 0, 0, 4, 1, 3}, {1, 1, 2, 4, 1, 1}, {2, 2, 5, 4, 1, 1}, {kAnyPane, kAllPanes, 8, 4, 1, 1}}},
    {10, 4, {{kAnyPane, 1, 0, 2, 2, 2}, {kAnyPane, kAllPanes, 6, 4, 1, 1}}},
    {13,
     4,
     {{kAnyPane, 4, 0, 4, 1, 1},
      {5, 5, 0, 4, 1, 2},
      {kAnyPane, 7, 1, 4, 1, 1},
      {kAnyPane, kAllPanes, 3, 4, 1, 1}}},
    {19, 8, {{kAnyPane, 14, 0, 4, 2, 2}, {kAnyPane, 16, 39, 8, 1, 1}, {kAnyPane, kAllPanes, 45, 8, 1, 1}}},
    {20, 6, {{kAnyPane, 1, 0, 2, 3, 3}, {kAnyPane, kAllPanes, 16, 6, 1, 1}}},
};

} // namespace

void CTessel::CalcPageRect(QRect& out, int p, const QRect& area) const
{
    // For 5 panes the root is 2.24 and g becomes 3; for 9 it is 3, and taking off 1e-9 keeps a
    // tiny rounding error from lifting it to 4.
    const int c = m_nPageWndCount;
    // The smallest square grid that holds every pane of the page; a smaller one would put
    // the last panes outside the area.
    int g = qMax(1, int(std::ceil(std::sqrt(double(qMax(1, c))) - 1e-9)));
    // p is the position within the page. These values are the plain square grid and stand unless
    // the table has an entry for this page size.
    int column = p % g;
    int row = p / g;
    int span = 1;
    for (const TesselPageLayout& layout : kTesselPageLayouts)
    {
        if (layout.paneCount != c)
            continue;
        g = layout.grid;
        for (const TesselPaneRun& run : layout.runs)
        {
            if (p < run.first || p > run.last)
                continue;
            column = ((p + run.offset) % run.perRow) * run.scale;
            row = ((p + run.offset) / run.perRow) * run.scale;
            span = run.span;
            break;
        }
        break;
    }
    // Whole cells only, so the division's remainder stays free at the right and bottom. QRect's
    // right and bottom are inclusive: with w = 333, column 0 runs from 0 to 333 and, after the
    // adjust, from 1 to 332, while column 1 starts at 334. That leaves a one-pixel gap between
    // neighbours.
    const int w = area.width() / g;
    const int h = area.height() / g;
    out.setLeft(w * column);
    out.setRight(w * (column + span));
    out.setTop(area.top() + h * row);
    out.setBottom(area.top() + h * (row + span));
    out.adjust(1, 1, -1, -1);
}

// Works from the current page and page size, so it has to run before either is changed; otherwise
// the old panes would stay visible.
void CTessel::HidePage()
{
    const int first = m_nCurPage * m_nPageWndCount;
    for (int i = first; i < first + m_nPageWndCount; ++i)
        if (CVideoWidget* pane = GetVideoWidget(i))
            pane->hide();
}

void CTessel::LayOutPageGrid()
{
    const int first = m_nCurPage * m_nPageWndCount;
    const int end = first + m_nPageWndCount;
    for (int i = first; i < end; ++i)
    {
        if (CVideoWidget* pane = GetVideoWidget(i))
        {
            QRect r;
            CalcPageRect(r, i - first, m_rectArea);
            pane->setGeometry(r);
            pane->show();
        }
    }
}

void CTessel::updatePages()
{
    const int first = m_nCurPage * m_nPageWndCount;
    const int end = first + m_nPageWndCount;
    switch (m_showMode)
    {
    case SHOW_MODE_GRID:
        LayOutPageGrid();
        break;
    case SHOW_MODE_MAXIMISED:
        // Panes of the page are hidden one by one here, so the active pane fills the area alone
        // after a resize too.
        for (int i = first; i < end; ++i)
        {
            CVideoWidget* pane = GetVideoWidget(i);
            if (!pane)
                continue;
            if (i == m_nActiveWnd)
            {
                pane->setGeometry(m_rectArea);
                pane->show();
            }
            else
            {
                pane->hide();
            }
        }
        break;
    case SHOW_MODE_SINGLE:
        // With one pane per page, the page number is also the pane number.
        if (CVideoWidget* pane = GetVideoWidget(m_nCurPage))
        {
            pane->setGeometry(m_rectArea);
            pane->show();
        }
        break;
    default:
        break;
    }
}

void CTessel::slot_changePageNo(int count)
{
    // A count of 0 or less would leave no page to lay out and no page count to divide by.
    if (count <= 0 || count == m_nPageWndCount || count > m_nWndCount)
        return;
    // The old page is hidden while its number and size are still known; only then do the new ones
    // take over.
    HidePage();
    m_nPageWndCount = count;
    m_nCurPage = 0;
    // The first page is shown next, so an active pane beyond it gives way to pane 0: going from 9
    // panes to 4 with pane 5 active selects 0, while pane 2 would stay. sig_activeWnd goes out
    // before the new page is laid out.
    if (m_nActiveWnd >= count || m_nActiveWnd == -1)
        slot_setActiveWnd(0);
    m_showMode = count == 1 ? SHOW_MODE_SINGLE : SHOW_MODE_GRID;
    updatePages();
}

// Stops at the last full page without wrapping round. The active pane is not changed, so it may
// end up on a page that is not shown.
void CTessel::OnNextPage()
{
    if (m_nPageWndCount <= 0 || m_nCurPage + 1 >= GetTotalPages())
        return;
    ShowPage(m_nCurPage + 1);
}

void CTessel::OnPreviePage()
{
    if (m_nPageWndCount <= 0 || m_nCurPage <= 0)
        return;
    ShowPage(m_nCurPage - 1);
}

// With 4 panes per page, pane 9 turns to page 2. If the pane's page is already shown nothing
// happens, so a maximised pane stays maximised.
void CTessel::ShowPageOf(int n)
{
    // Panes past the last full page lie on no page.
    if (n < 0 || n >= m_nWndCount || m_nPageWndCount <= 0 || n / m_nPageWndCount == m_nCurPage ||
        n / m_nPageWndCount >= GetTotalPages())
        return;
    ShowPage(n / m_nPageWndCount);
}

void CTessel::ShowPage(int page)
{
    HidePage();
    m_nCurPage = page;
    // Turning the page ends the maximised state, since the maximised pane belonged to the page
    // just hidden.
    m_showMode = m_nPageWndCount == 1 ? SHOW_MODE_SINGLE : SHOW_MODE_GRID;
    updatePages();
}

// Passing -1 deactivates the current pane and leaves none active. m_nActiveWnd changes only after
// both panes were told, so GetCurrentWnd still gives the old number during those calls, but the
// new one in handlers of sig_activeWnd.
void CTessel::slot_setActiveWnd(int n)
{
    if (n == m_nActiveWnd)
        return;
    if (CVideoWidget* pane = GetVideoWidget(n))
        pane->SetActive(true);
    if (CVideoWidget* previous = GetVideoWidget(m_nActiveWnd))
        previous->SetActive(false);
    m_nActiveWnd = n;
    emit sig_activeWnd(n);
}

void CTessel::slot_OnRightMouseClick(int n)
{
    emit sig_OnRightMouseClick(n);
}

void CTessel::slot_OnWndBtnClicked(int n, Btn_type_EX type)
{
    emit sig_OnWndBtnClick(n, type);
}

// Clicks from the tool bar carry no pane number, so the active one is added here. The two page
// buttons are dealt with inside the grid and never reach the host.
void CTessel::slot_OnWndBtnClicked(Btn_type_EX type)
{
    if (type == BTN_PREV_PAGE)
    {
        OnPreviePage();
        return;
    }
    if (type == BTN_NEXT_PAGE)
    {
        OnNextPage();
        return;
    }
    // Recording all and stopping all act on every open pane of the live grid, not on the active
    // one, which may lie past the page shown (a channel opened into a page's last pane moves it on).
    const bool everyPane = m_type == WND_TYPE_LIVE && (type == BTN_RECORD || type == BTN_STOP_RECORD);
    // Only the upper end of the page is compared: with 4 panes per page and page 0 shown, active
    // pane 3 passes and 6 does not. For the buttons that act on every pane the signal is sent
    // regardless, and its number may then be -1.
    if (everyPane || (m_nActiveWnd >= 0 && m_nActiveWnd < (m_nCurPage + 1) * m_nPageWndCount))
        emit sig_OnWndBtnClick(m_nActiveWnd, type);
}

// Toggles between the page grid and one pane filling the area; a page of one pane has nothing to
// toggle. A regionMode of 1 leaves the layout alone, but sig_DbClickWnd is emitted either way.
void CTessel::slot_dbWndClick(int n, int regionMode)
{
    if (regionMode != 1)
    {
        if (m_showMode == SHOW_MODE_GRID)
        {
            // Hides the clicked pane as well, which is then resized and shown again by itself.
            HidePage();
            if (CVideoWidget* pane = GetVideoWidget(n))
            {
                pane->setGeometry(m_rectArea);
                pane->show();
            }
            m_showMode = SHOW_MODE_MAXIMISED;
        }
        else if (m_showMode == SHOW_MODE_MAXIMISED)
        {
            LayOutPageGrid();
            m_showMode = SHOW_MODE_GRID;
        }
    }
    emit sig_DbClickWnd(n);
}

void CTessel::slot_SliderMoved(int value)
{
    emit sig_SliderMoved(m_nActiveWnd, value);
}

void CTessel::slot_VoiceChanged(int value)
{
    emit sig_VoiceChanged(m_nActiveWnd, value);
}

// The bar's moved signal leaves the grid as sig_TimerSliderReleased, with only the pane number and
// no time.
void CTessel::slot_TimerSliderMoved()
{
    emit sig_TimerSliderReleased(m_nActiveWnd);
}

void CTessel::slot_TimerSliderDbClick()
{
    emit sig_TimerSliderdbClicked(m_nActiveWnd);
}

void CTessel::slot_MouseBtnRelease()
{
}

// Returns the position within the page, not the pane number; callers add the page's first pane.
// The result is -1 over a gap, outside the panes, or when the page is not in grid mode, so no drag
// can start from a maximised pane.
int CTessel::PointAtTheWind(const QPoint& globalPos) const
{
    if (m_showMode != SHOW_MODE_GRID || m_nPageWndCount <= 0)
        return -1;
    const int first = m_nCurPage * m_nPageWndCount;
    for (int p = 0; p < m_nPageWndCount; ++p)
    {
        CVideoWidget* pane = GetVideoWidget(first + p);
        if (!pane)
            continue;
        const QRect screenRect(pane->mapToGlobal(QPoint(0, 0)), pane->size());
        if (screenRect.contains(globalPos))
            return p;
    }
    return -1;
}

// Watches without consuming: every path ends in the base filter, so the panes still get their
// mouse events.
bool CTessel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_type != WND_TYPE_LIVE || !qobject_cast<CVideoWidget*>(watched))
        return QWidget::eventFilter(watched, event);
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    {
        // Screen coordinates are needed because Qt keeps sending the move and release to the pane
        // where the button went down, even when the pointer is over another one.
        const int p = PointAtTheWind(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        if (p < 0)
            break;
        const int source = m_nCurPage * m_nPageWndCount + p;
        if (m_mapDrag.value(source, 0) != 0)
        {
            m_bDragging = true;
            m_nDragSource = source;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_bDragging)
            if (CVideoWidget* pane = GetVideoWidget(m_nDragSource))
                pane->Surface()->SetPtzSector(11);
        break;
    case QEvent::MouseButtonRelease:
    {
        if (!m_bDragging)
            break;
        const int p = PointAtTheWind(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        // On page 1 with 4 panes per page, position 2 is pane 4 + 2 = 6.
        const int target = p < 0 ? -1 : m_nCurPage * m_nPageWndCount + p;
        if (target >= 0 && target != m_nDragSource)
        {
            // The grid only reports the wish to swap; its own list and the panes' places stay as
            // they are.
            emit sig_ChangeWnd(m_nDragSource, target);
            if (CVideoWidget* pane = GetVideoWidget(target))
                pane->Surface()->SetPtzSector(12);
        }
        else if (CVideoWidget* pane = GetVideoWidget(m_nDragSource))
        {
            pane->Surface()->SetPtzSector(12);
        }
        // Cleared however the drag ended, so later mouse moves do not go on acting on the old
        // source pane.
        m_bDragging = false;
        m_nDragSource = -1;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CTessel::resizeEvent(QResizeEvent* event)
{
    const int w = width();
    const int h = height();
    if (m_type == WND_TYPE_LIVE && m_pMonitorToolBar)
    {
        // Fetched on each resize instead of being kept, because the destructor of another grid may
        // have released the reader in the meantime.
        CSkinReader* skin = CSkinReader::GetInstance();
        const int barHeight = skin->BarHeight();
        int top = 0;
        // With h = 600 and a bar of 40, BarPlace 0 puts the bar on top and the panes in y 40 to
        // 599; any other value puts the bar at y 560 and the panes above it. Without a skin file
        // both settings are 0, so the panes get the full height.
        if (skin->BarPlace() == 0)
        {
            m_pMonitorToolBar->setGeometry(0, 0, w, barHeight);
            top = barHeight;
        }
        else
        {
            m_pMonitorToolBar->setGeometry(0, h - barHeight, w, barHeight);
        }
        m_rectArea = QRect(0, top, w, h - barHeight);
    }
    else if (m_type == WND_TYPE_PLAYBACK && m_pPlaybackToolBar)
    {
        // The preferred height, held within the bar's own minimum and maximum.
        const int barHeight =
            qBound(m_pPlaybackToolBar->minimumHeight(), m_pPlaybackToolBar->sizeHint().height(),
                   m_pPlaybackToolBar->maximumHeight());
        m_pPlaybackToolBar->setGeometry(0, h - barHeight, w, barHeight);
        const int origin = m_showMode == SHOW_MODE_MAXIMISED ? 1 : 0;
        m_rectArea = QRect(origin, origin, w, h - barHeight);
    }
    else
    {
        m_rectArea = QRect(0, 0, w, h);
    }
    // Must follow the new m_rectArea, from which each show mode takes its geometry.
    updatePages();
    QWidget::resizeEvent(event);
}
