// The alarm information dialog: every alarm notice and operator line of the session in one table
// filtered by kind, a click marks a notice seen, every notice and line is written to the user's
// logs, and under its last filter it searches those logs. Built hidden by the main window; its
// slots run on the user-interface thread (the main window's notice signals arrive queued).
#pragma once

#include "app/AppQueueRecords.h"
#include "core/CMyThread.h"
#include "widgets/CTitleDialog.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPoint>

class CDeviceComboModel;
class CPictureButton;
class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QRadioButton;
class QStandardItem;
class QTableWidget;
class QToolButton;

class CAlarmNoticeWidget : public CTitleDialog
{
    Q_OBJECT

public:
    // From this many items a list is trimmed; a pass removes kTrimCount, seen items first.
    static constexpr int kTrimFrom = 500;
    static constexpr int kTrimCount = 250;
    static constexpr int kSearchLimit = 200;
    static constexpr int kIdRole = Qt::UserRole + 1; // 33: notice id of a live row

    // One operator line as the dialog keeps it.
    struct OperationLogRecord
    {
        qint32 id = 0;       // notice id of its entry
        char text[256] = {}; // UTF-8, at most 255 bytes, never a split character
    };

    explicit CAlarmNoticeWidget(QWidget* parent = nullptr);
    ~CAlarmNoticeWidget() override;

    // "%1" with the text of the type's key for codes 0-7; empty for others.
    static QString AlarmTypeText(int type);
    // The description column of an alarm notice; empty when the device is gone.
    static QString Description(const AlarmNoticeEntry& entry);

    void ShowPage(int filter);
    int SearchAlarmLog();
    int SearchOperatorLog();
    void FillUserCombo();
    // The row of the device in the search panel's device list, -1 when it is not listed.
    int FindDeviceItem(long id) const;

    // Trim passes (the worker runs both); public so that the rule can be driven directly.
    void TrimAlarmList();
    void TrimOperationList();
    static int TrimThreadProc(void* user);
    bool WaitTrim(unsigned long timeoutMs);
    bool TrimRunning() const;
    QList<qint32> AlarmListIds();
    int OperationListSize();
    int CurrentFilter() const { return m_filter; }
    int SearchKind() const { return m_searchKind; }

    // Form members.
    QWidget* topWiget = nullptr;
    QButtonGroup* m_filterGroup = nullptr;
    QToolButton* m_btnDyDetect = nullptr;
    QToolButton* m_btnOutAlarm = nullptr;
    QToolButton* m_btnvideoLose = nullptr;
    QToolButton* m_btnOtherAlarm = nullptr;
    QToolButton* m_btnSysInfo = nullptr;
    QToolButton* m_btnSearch = nullptr;
    QWidget* widget_2 = nullptr;
    QTableWidget* m_tableAlarm = nullptr;
    QWidget* widget_3 = nullptr;
    QButtonGroup* m_radioGroup = nullptr;
    QRadioButton* m_radioAlarm = nullptr;
    QRadioButton* m_radioOperate = nullptr;
    CPictureButton* m_btSearch = nullptr;
    QLabel* m_lbUser = nullptr;
    QComboBox* m_cmbUser = nullptr;
    QLabel* m_lbAlarmType = nullptr;
    QComboBox* m_cmbAlarmType = nullptr;
    QLabel* m_lbDevice = nullptr;
    QComboBox* m_cmbDevice = nullptr;
    QLabel* m_lbChannel = nullptr;
    QComboBox* m_cmbChannel = nullptr;
    QLabel* m_lbStartTime = nullptr;
    QDateTimeEdit* m_timeBeg = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QDateTimeEdit* m_timeEnd = nullptr;

    // What the notice bar's title does: a hidden dialog opens centred on the main window; an open
    // one stays where it is; either way it comes to the front as the active window.
    Q_INVOKABLE void ShowInFront();

public slots:
    void slot_InsertOneAlarmToTalbe(long id);
    void slot_CellClicked(int row, int column);
    void slot_ChangeBtnSelect(int id);
    void slot_btnSearchClicked();
    void slot_btnSearchInfo(int id);
    void slot_addDevice(long id);
    void slot_delDevice(long id, long group);
    void slot_UpDateDevice(long id);
    void slot_cmbDevChange(int index);
    void slot_cmgTypeChange(int index);
    void slot_InsertOneSysInfo(long id, QString text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void BuildSearchPanel();
    void InitTexts();
    void AddAlarmRow(const AlarmNoticeEntry& entry);
    void AddLineRow(const AlarmNoticeEntry& entry, const QString& text);
    void SetRowColor(int row, bool seen);
    void FillChannels(int devId, int alarmType);
    void ShowSearchPanel();
    QPoint CentredPlace() const;
    void StartTrimIfLong(qsizetype size);
    // The log rows of the notices and lines that this pass of the event loop brings are held and
    // written in one transaction once the pass has handed them all over: a burst costs one sync.
    void QueueLogWrite();
    // After a trim: the rows of the notices it released go as well, so that the table of a dialog
    // left hidden for days holds no more rows than its lists and no row names a released notice.
    void DropTrimmedRows();
    static bool FilterShows(int filter, int alarmType);

    CMyThread m_trimWorker;
    QMutex m_alarmMutex;       // guards m_alarmList; the trim worker holds it for a whole pass
    QList<qint32> m_alarmList; // notice ids, oldest first
    QMutex m_operationMutex;   // guards m_operationList, as above
    QList<OperationLogRecord> m_operationList;
    bool m_logWriteQueued = false;
    int m_filter = 0;
    int m_searchKind = 0;
    int m_searchAlarmType = 0;
    // The device list's rows (label, device id), with their index by device id.
    CDeviceComboModel* m_devices = nullptr;
};
