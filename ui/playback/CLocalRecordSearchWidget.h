// The local record page of the playback window: one channel of its own device tree, a day with a
// start and an end time, recordings or pictures and a record type, searched synchronously in the
// local recording index; the entries found go to the result frame. Once a second, while its window
// shows, it reports the play position of a local file that plays in the active pane (a hidden
// window has no slider to move, and its timer rests). GUI thread only.
#pragma once

#include "ui/playback/PlaybackTypes.h"
#include "ui/playback/RecordSearchTree.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>

class CPictureButton;
class CStorageIndex;
class QButtonGroup;
class QCalendarWidget;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
struct DEVICE_INFO;
struct GroupInfo;

class CLocalRecordSearchWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIdRole = RecordSearchTree::kIdRole;
    static constexpr int kDeviceRole = RecordSearchTree::kDeviceRole;
    static constexpr int kKindRole = RecordSearchTree::kKindRole;
    static constexpr int kMaxCount = 320;
    static constexpr int kTickMs = 1000;

    explicit CLocalRecordSearchWidget(QWidget* parent = nullptr);
    ~CLocalRecordSearchWidget() override;

    void InsertDevice(long deviceId);
    void RemoveDevice(long deviceId, long groupId);
    void UpdateDevice(long deviceId);
    void UpdateGroupName(long groupId);
    // One pass of the position timer.
    void ReportPlayPosition();
    // The recording index searched; the process-wide one unless a test gives its own.
    void SetIndex(CStorageIndex* index) { m_index = index; }

    QTreeWidgetItem* RootItem() const { return m_tree.Root(); }
    // The device's item with its channel items, made when not made yet; null when the tree does not
    // hold the device.
    QTreeWidgetItem* FindDeviceItem(long deviceId, long groupId);
    const RecordSearchTree::ItemIndex& Items() const { return m_tree.Items(); }
    int RecordType() const { return m_recordType; }
    const Record_Query_Cond& Condition() const { return m_condition; }

    QWidget* m_backWidget = nullptr;
    QGroupBox* m_gbDevice = nullptr;
    QTreeWidget* m_deviceTree = nullptr;
    QGroupBox* m_gbParam = nullptr;
    QLabel* m_lbStartTime = nullptr;
    QTimeEdit* m_timeBeg = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QTimeEdit* m_timeEnd = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QGroupBox* groupBox = nullptr;
    QRadioButton* m_radioRecord = nullptr;
    QRadioButton* m_radioPicture = nullptr;
    QLabel* m_lbtype = nullptr;
    QComboBox* m_cmbsearchtype = nullptr;
    CPictureButton* m_btnSearchResult = nullptr;
    CPictureButton* m_btnSearch = nullptr;

signals:
    void sig_setWndPose(int pane, ulong position, bool isTime);
    void sig_ClearResult();
    void sig_InsertRecords(RZ_Record_Result_Info result);
    void sig_Searched(long deviceId, int channel, QString range, int source);
    void sig_showSearchResult();
    void sig_PlayeMode(int mode = 0);
    void sig_Messagebox(QString titleKey, QString textKey);

public slots:
    void slot_btnSearch();
    void slot_btnRecordOrPic(int id);
    void slot_OnChangeType(int index);
    void slot_refreshChannel(QTreeWidgetItem* deviceItem);
    void slot_Messagebox(QString titleKey, QString textKey);

    // The position timer runs (its window shows).
    bool IsReportingPosition() const { return m_timerId != 0; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Its window's showing and hiding start and stop the position timer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void FillDeviceTree();
    void ResetSearch();
    bool BuildQueryCondition();
    static int TypeCode(int pictureMode, int index);
    void ReportWhileShown(bool shown);

    QDateTime m_start;
    QDateTime m_end;
    RecordSearchTree::DeviceTree m_tree{true}; // the root item and the group and device items
    bool m_filled = false;                     // the tree was filled from the data store
    int m_recordType = 0;
    int m_pictureMode = 0;
    Record_Query_Cond m_condition{};
    int m_timerId = 0;
    QButtonGroup* m_typeGroup = nullptr;
    CStorageIndex* m_index = nullptr;
};
