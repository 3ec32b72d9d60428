// The playback page: a frameless window that the main window lays over its own area, with its
// own title bar and page buttons, a side panel (device record search, local record search,
// download list) and a display area with the nine-pane playback grid or the download queue.
//
// Answers and events of record search, playback and download arrive on the main window's
// message thread (OnWorkerResponse, OnWorkerEvent, ShowWndMessage). Those copy what they need
// and hand it to the GUI thread; the pane records, the day time bar, the search panel's state,
// the download list and every widget are touched on the GUI thread only.
#pragma once

#include "device/CPlaybackHandle.h"
#include "device/bus/AppMessage.h"
#include "panegrid/TesselGlobal.h"
#include "ui/playback/PlaybackTypes.h"

#include <QDateTime>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class CDevRecordSearchWidget;
class CLocalRecordSearchWidget;
class CDownloadList;
class CMainWidget;
class CMyToolBox;
class CPictureButton;
class CSearchResultFrame;
class CTessel;
class CTopMoveWiget;
class QButtonGroup;
class QGridLayout;
class QAction;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

class CPlayBackDlg : public QDialog, public IPlaybackUi
{
    Q_OBJECT
public:
    static constexpr int kPaneCount = 9;
    static constexpr int kDaySeconds = 86400;
    static constexpr quint32 kGreyCell = 0x80808080u; // every byte 0x80: a cleared cell
    static constexpr int kProgressLabels = 5;         // times of day along a file's progress bar

    explicit CPlayBackDlg(CMainWidget* main);
    ~CPlayBackDlg() override;

    Q_INVOKABLE void ShowAt(QRect rect, bool fullScreen);
    Q_INVOKABLE void SetMaxBtnChecked(bool checked);

    // Message thread: copied and handed to the GUI thread.
    void OnWorkerResponse(const AppMessage& request, const AppMessage& answer);
    void OnWorkerEvent(const AppMessage& event);
    void ShowWndMessage(int pane, const QString& text);

    // Any thread.
    void FlushDownLoadStatus(int playId, int state, const QString& text) override;
    void ResetWndBtnStatus(int pane) override;
    void TellClipHeldNoPicture() override;
    // GUI thread: the queue owns the task from here on.
    void AddDownloadTask(Download_Task_Info* task);
    void SetWndBtnState(int pane, Btn_type_EX button, int state);
    // Makes the file of a snapshot (kind 1) or clip (kind 2) of a pane in the settings' folder, named
    // with the clock's second and, when that name is taken, a number after it; created empty and
    // exclusively, so that nothing written before is replaced. The caller writes it, or removes it
    // when it writes nothing. False for a pane whose device is no longer known, or no file made.
    bool MakeRecordFileName(int kind, int pane, QString& out, int format);
    // Shows a picture with the desktop's viewer; when there is none, or no picture, the operator is
    // told so with the picture's path rather than left looking at nothing. GUI thread.
    static void ShowPicture(const QString& path);
    // `count` times of day from start to end, evenly spread, as "09:00:00"; none for an empty span.
    static QStringList DayLabels(qint64 start, qint64 end, int count);
    // The grid layout that shows this many panes: the smallest the grid offers.
    static int LayoutFor(int panes);

    CDevRecordSearchWidget* DeviceRecordPanel() const { return m_devPanel; }
    CLocalRecordSearchWidget* LocalRecordPanel() const { return m_localPanel; }
    CSearchResultFrame* ResultFrame() const { return m_resultFrame; }
    CDownloadList* DownloadList() const { return m_downloadList; }
    CTessel* Grid() const { return m_tessel; }
    CMyToolBox* ToolBox() const { return m_toolBox; }
    QWidget* DisplayWidget() const { return m_displayWidget; }
    const std::vector<quint32>& TimeBar() const { return m_timeBar; }
    int TimeBarDevice() const { return m_timeBarDevice; }
    int TimeBarChannel() const { return m_timeBarChannel; }
    bool IsFullScreen() const { return m_fullScreen; }

    // Form members.
    QGridLayout* m_gridLayout = nullptr;
    QWidget* topWiget = nullptr;
    CTopMoveWiget* TextLogoWidget = nullptr;
    CTopMoveWiget* m_topWidget = nullptr;
    QWidget* sysButton = nullptr;
    QHBoxLayout* m_sysbtnLayout = nullptr;
    CPictureButton* Minibtn = nullptr;
    CPictureButton* maxBtn = nullptr;
    CPictureButton* closeBtn = nullptr;
    QWidget* tabWidget_2 = nullptr;
    QWidget* tabWidget_3 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QToolButton* tabpage_Monitor = nullptr;
    QToolButton* tabpage_PlayBack = nullptr;
    QToolButton* tabpage_PersonnelManage = nullptr;
    QToolButton* tabpage_DevManage = nullptr;
    QToolButton* tabpage_BusinessManage = nullptr;
    QToolButton* tabpage_SystemManage = nullptr;
    QToolButton* tabpage_fullScreen = nullptr;
    QWidget* left = nullptr;
    QVBoxLayout* leftLayout = nullptr;
    QWidget* m_disPlayWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* statusBar = nullptr;

signals:
    void sig_wndPose(int pane, ulong value, bool isTime);
    void sig_Messagebox(QString titleKey, QString textKey);
    void sig_ShowDevRecords(RZ_Record_Result_Info result);
    void sig_ResetWndBtnStatus(int pane);
    void sig_SetSpeedInfo(int pane, int speed);
    void sig_changeMainPage(int page);
    void sig_SetWndBtnStatus(int pane, Btn_type_EX button, int state);
    void sig_SetWndMessage(int pane, QString text);
    void sig_FlushDownLoadStatus(ulong playId, int state, QString text);
    void sig_ClearSearchResult();
    void sig_ShowwndNo(int count);

public slots:
    void slot_onActiveWnd(int pane);
    void slot_SliderMoved(int pane, int position);
    void slot_VoiceChange(int pane, int volume);
    void slot_BtnClicked(int pane, Btn_type_EX button);
    void slot_InsertDev(long deviceId, int which);
    void slot_DelGroupDev(long deviceId, long groupId, int which);
    void slot_SetWndPose(int pane, ulong value, bool isTime);
    void slot_Messagebox(QString titleKey, QString textKey);
    void slot_ResetWndBtnStatus(int pane);
    void slot_SetWndBtnStatus(int pane, Btn_type_EX button, int state);
    void slot_SetWndMessage(int pane, QString text);
    void slot_SetSpeedInfo(int pane, int speed);
    void slot_btnClicked(int id);
    void slot_switPage(QWidget* page);
    void slot_FlushDownLoadStatus(ulong playId, int state, QString text);
    void slot_UpDateDevice(long deviceId);
    void slot_StartFilePlayback(Series_Play_Info_t series);
    void slot_StartTimePlayback();
    void slot_SeekTimePlayback(int pane);
    void slot_ShowSearchResult();
    void slot_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end, int queryId);
    void slot_fullScreen(bool on);
    void on_maxBtn_clicked(bool checked);
    void slot_changePlaybakViewType(int type);
    void slot_OnRBtnWnd(int pane);
    void slot_OnMenuTriggered(QAction* action);
    void slot_PlaybackRange(int pane, QPoint from, QPoint to);
    void slot_RectanglePoint(int pane, QPoint from, QPoint to);
    void slot_EditGroup(long groupId, int which);
    void on_Minibtn_clicked();
    void on_closeBtn_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Escape would hide the page with its panes still playing; it is left through a page button or
    // the close button, which stop them first.
    void reject() override {}

private slots:
    // The main window's decode-password notice for a playback pane.
    void slot_PaneMessage(int pane, QString text);
    // The main window begins its shut-down: panes stop, answers stop coming.
    void slot_CloseWork();

private:
    void BuildForm();
    void ApplySkin();
    void BuildPages();
    void ConnectAll();
    void ApplyRights();
    void Detach();
    void SetFullScreenMode(bool on);
    void UpdateViewType();
    QStringList FileDayLabels(int pane) const;

    // GUI-thread halves of the message-thread calls.
    void HandleResponse(const AppMessage& request, const AppMessage& answer, bool haveCondition,
                        const Record_Query_Cond& condition, bool haveResult,
                        const RZ_Record_Result_Info& result);
    void OnQueryResult(int queryId, int answerResult, bool haveCondition, const Record_Query_Cond& condition,
                       bool haveResult, const RZ_Record_Result_Info& result);
    void HandleEvent(const AppMessage& event);
    void OnPlayProgress(int type, int playId, int value);
    void RequestRecordPeriods(const RZ_Record_Result_Info& result, qint64 dayStart);
    void ClearTimeBar();
    void OpenLocalFile(int pane);
    // The folder of this window's pictures fetched for viewing, made on first need; empty (and the
    // operator told) when none can be made in a usable temporary folder.
    QString PictureFolder();

    CMainWidget* m_main = nullptr;
    bool m_detached = false;
    CDevRecordSearchWidget* m_devPanel = nullptr;
    CLocalRecordSearchWidget* m_localPanel = nullptr;
    CTessel* m_tessel = nullptr;
    CSearchResultFrame* m_resultFrame = nullptr;
    CDownloadList* m_downloadList = nullptr;
    QRect m_normalGeometry;
    QButtonGroup* m_pageGroup = nullptr;
    CMyToolBox* m_toolBox = nullptr;
    QWidget* m_displayWidget = nullptr;
    std::vector<quint32> m_timeBar;
    int m_timeBarDevice = 0;
    int m_timeBarChannel = 0;
    bool m_fullScreen = false;
    std::unique_ptr<QTemporaryDir> m_pictureFolder;
};
