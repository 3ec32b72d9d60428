// The pane grid exported by the Tessel library: a fixed number of video panes shown a page at a
// time in one of a set of layouts, one of them active, with the live or playback tool bar. It
// paints no video itself; it reports what the user does as signals carrying the pane number.
#pragma once

#include "TesselGlobal.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CMonitorToolBar;
class CPlaybackToolBar;
class CVideoWidget;

class TESSEL_EXPORT CTessel : public QWidget
{
    Q_OBJECT
public:
    explicit CTessel(QWidget* parent = nullptr, _WND_TYPE type = WND_TYPE_LIVE, int paneCount = 64);
    // The same with the type as a plain number (0 live, 1 alarm, 2 playback; others: live).
    CTessel(QWidget* parent, int type, int paneCount);
    ~CTessel() override;

    int GetCurrentWnd() const { return m_nActiveWnd; }
    void GetShowMode(__WND_SHOW_MODE& mode) const { mode = __WND_SHOW_MODE(m_showMode); }
    // The drawing surface of pane n (its label), or null outside 0..pane count − 1.
    void* GetHWND(int n) const;
    void ResetWnd(int n);
    void SetToolBtnEnable(bool play, bool audio);
    void SetWndBtnState(int n, Btn_type_EX type, int state);
    void SetWndBtnState(int n, int type, int state) { SetWndBtnState(n, Btn_type_EX(type), state); }
    void SetShowWndNo(int count);
    static void SetLanguageFile(const QString& path);
    void SetMessage(int n, const QString& text);
    void SetTitle(int n, const QString& text);
    void SetSpeedInfo(int n, int speed);
    QString GetSpeedInfo() const;
    void SetActiveWnd(int n);
    void SetFunctionParam(int n, int mode);
    void SetProgressValue(int n, int value);
    // The times of day along the file progress bar of the active pane (see CLinSliderWidget).
    void SetProgressLabels(int n, const QStringList& labels);
    QStringList ProgressLabels() const;
    void SetVoiceValue(int n, int value);
    void ChangePlaybackViewType(PlaybackViewType type);
    void ChangePlaybackViewType(int type) { ChangePlaybackViewType(PlaybackViewType(type)); }
    void GetSelectedTime(short& h1, short& m1, short& s1, short& h2, short& m2, short& s2) const;
    void SetTimerSliderPose(short& h, short& m, short& s);
    // 86400 qRgb cells, one per second of the day; copied before returning, so the caller may
    // reuse its buffer. May be called from a thread other than the GUI thread.
    void SetTimerPeriod(unsigned int* colours);
    void OnPreviePage();
    void OnNextPage();
    // Turns to the page that holds pane n (a video was just opened in it).
    void ShowPageOf(int n);

    // State the host and tests may read.
    int PaneCount() const { return m_nWndCount; }
    int PanesPerPage() const { return m_nPageWndCount; }
    int CurrentPage() const { return m_nCurPage; }
    QRect PaneArea() const { return m_rectArea; }
    int DragPermission(int n) const { return m_mapDrag.value(n, 0); }
    CMonitorToolBar* MonitorToolBar() const { return m_pMonitorToolBar; }
    CPlaybackToolBar* PlaybackToolBar() const { return m_pPlaybackToolBar; }
    // Pane n's widget, or null.
    CVideoWidget* GetVideoWidget(int n) const;
    int GetTotalPages() const;
    void CalcPageRect(QRect& out, int position, const QRect& area) const;

signals:
    void sig_wndNumberChanged(int count);
    void sig_activeWnd(int n);
    void sig_OnRightMouseClick(int n);
    void sig_OnWndBtnClick(int n, Btn_type_EX type);
    void sig_OnDbWndClick(int n);
    void sig_SliderMoved(int n, int value);
    void sig_SendPtzCommand(int n, int command, int stop);
    void sig_RectanglePoint(int n, QPoint start, QPoint end);
    void sig_SelectRegion(int n, QPoint start, QPoint end);
    void sig_DbClickWnd(int n);
    void sig_VoiceChanged(int n, int value);
    void sig_TimerSliderdbClicked(int n);
    void sig_TimerSliderReleased(int n);
    void sig_ChangeViewType(int type);
    void sig_ChangeWnd(int source, int target);

public slots:
    void slot_changePageNo(int count);
    void slot_setActiveWnd(int n);
    void slot_OnRightMouseClick(int n);
    void slot_OnWndBtnClicked(int n, Btn_type_EX type);
    void slot_OnWndBtnClicked(Btn_type_EX type);
    void slot_dbWndClick(int n, int regionMode);
    void slot_SliderMoved(int value);
    void slot_VoiceChanged(int value);
    void slot_TimerSliderMoved();
    void slot_TimerSliderDbClick();
    void slot_MouseBtnRelease();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetWndBtnCheck(int n, Btn_type_EX type, bool on);
    void PostWndMessage(int n, WndMessage_type type, int value, const QString& text);
    void updatePages();
    void LayOutPageGrid();
    void ShowPage(int page);
    void HidePage();
    int PointAtTheWind(const QPoint& globalPos) const;
    void ApplyTimerPeriod(const QVector<quint32>& colours);

    int m_nWndCount = 0;
    int m_nPageWndCount = 0;
    QList<CVideoWidget*> m_listWnd;
    int m_showMode = SHOW_MODE_GRID;
    int m_nActiveWnd = -1;
    int m_type = WND_TYPE_LIVE;
    CMonitorToolBar* m_pMonitorToolBar = nullptr;
    CPlaybackToolBar* m_pPlaybackToolBar = nullptr;
    QRect m_rectArea;
    QMap<int, int> m_mapDrag;
    bool m_bDragging = false;
    int m_nDragSource = -1;
    int m_nCurPage = 0;
};
