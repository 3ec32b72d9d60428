// The device record page of the playback window: a tree of the online devices by group with a
// check box per channel, a day with a start and an end time, recordings or pictures and a record
// type. A search stores one query condition per checked channel in the playback registry and
// posts them one after another; the playback window hands each answer back through NextQuery.
// The page also fills the play-by-time requests of its checked channels and re-shows a channel's
// last result. GUI thread only: the window hands the answers over to this thread first.
#pragma once

#include "ui/playback/PlaybackTypes.h"
#include "ui/playback/RecordSearchTree.h"

#include <QDateTime>
#include <QMap>
#include <QMultiHash>
#include <QMutex>
#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

class CPictureButton;
class QButtonGroup;
class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
struct DEVICE_INFO;
struct GroupInfo;

// One checked channel.
struct SelectedChannel
{
    qint32 deviceId = 0;
    qint32 channel = 0;
    QTreeWidgetItem* item = nullptr;
    QCheckBox* checkBox = nullptr;
};

class CDevRecordSearchWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIdRole = RecordSearchTree::kIdRole;
    static constexpr int kDeviceRole = RecordSearchTree::kDeviceRole;
    static constexpr int kKindRole = RecordSearchTree::kKindRole;
    static constexpr int kMaxSelected = 9;
    static constexpr int kMaxCount = 320; // records one answer may hold

    explicit CDevRecordSearchWidget(QWidget* parent = nullptr);
    ~CDevRecordSearchWidget() override;

    void InsertDevice(long deviceId);
    void RemoveDevice(long deviceId, long groupId);
    // A shown device follows the data store: moved to another group, its item moves (its checked
    // channels dropped); renamed, its item takes the name.
    void UpdateDevice(long deviceId);
    void UpdateGroupName(long groupId);
    // After every answer of the running search: submits the next channel's query, or ends.
    void NextQuery();
    int GetQueryId(int index, bool listOnly) const;
    int CurrentQueryId() const { return m_queryId; }
    void EnableSearch(bool enable);
    // Fills one play-by-time request per checked channel with stored results (at most nine).
    int FillTimePlayList(NetPlayInfo* list, int hour, int minute, int second, bool* several);

    // For the window and tests.
    QTreeWidgetItem* RootItem() const { return m_tree.Root(); }
    // The device's item (with its channel items), or a channel's, made when not made yet; null when
    // the tree does not hold it.
    QTreeWidgetItem* FindDeviceItem(long deviceId, long groupId);
    QTreeWidgetItem* ChannelItem(long deviceId, int channel);
    // The channel's check box, made (unchecked) when the channel has none yet.
    QCheckBox* CheckBoxOf(QTreeWidgetItem* channelItem);
    const RecordSearchTree::ItemIndex& Items() const { return m_tree.Items(); }
    const std::vector<std::unique_ptr<SelectedChannel>>& Selected() const { return m_selected; }
    const std::vector<Record_Query_Cond>& Conditions() const { return m_conditions; }
    const Record_Query_Cond& SingleCondition() const { return m_single; }
    int RecordType() const { return m_recordType; }
    int PaneCount() const { return m_paneCount; }

    QWidget* m_backwidget = nullptr;
    QGroupBox* m_gpDevice = nullptr;
    QCheckBox* m_checkMulti = nullptr;
    QTreeWidget* m_deviceTree = nullptr;
    QGroupBox* m_group2 = nullptr;
    QLabel* m_lbStartTime = nullptr;
    QTimeEdit* m_timeBeg = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QTimeEdit* m_timeEnd = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QGroupBox* m_group3 = nullptr;
    QRadioButton* m_radioRecord = nullptr;
    QRadioButton* m_radioPicture = nullptr;
    QLabel* m_lbtype = nullptr;
    QComboBox* m_cmbsearchtype = nullptr;
    CPictureButton* m_btnTimeLoad = nullptr;
    CPictureButton* m_btnSearch = nullptr;
    CPictureButton* m_btnSearchResult = nullptr;

signals:
    void sig_EnableSearch(bool enable);
    void sig_PlayeMode(int mode = 0);
    void sig_Searched(long deviceId, int channel, QString range, int source);
    void sig_MultiChecked(bool on);
    void sig_ClearResult();
    void sig_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end, int queryId);
    void sig_showSearchResult();
    void sig_changePlaybakViewType(int type);

public slots:
    void slot_btnSearch();
    void slot_OnChangeType(int index);
    void slot_refreshChannel(QTreeWidgetItem* deviceItem);
    void slot_MultiChecked(bool on);
    void slot_btnRecordOrPic(int id);
    void slot_chanelListChange(QTreeWidgetItem* channelItem);
    void slot_OnClickTree(QTreeWidgetItem* item, int column);
    void slot_OnCheckBox(bool checked);
    void slot_ShowLastQueryResult();
    void slot_ShowWndNo(int count);
    void slot_btnTimeLoad();

private:
    void BuildForm();
    void Retranslate();
    static int TypeCode(int index, int pictureMode);
    bool ReadRange(QDateTime& start, QDateTime& end);
    void DiscardResults();
    bool CheckSingleCondition();
    bool CheckMultiCondition();
    void SubmitQuery(int index);
    // An opened device shows a box beside each channel.
    void OnItemOpened(QTreeWidgetItem* item);
    void ForgetDevice(long deviceId);
    void EmitConditionsOf(long deviceId, int channel);
    static void Warn(const QString& key);

    QMutex m_selectionMutex; // guards m_selected while a tree click works on it
    QDateTime m_start;
    QDateTime m_end;
    // The root item and the group and device items; top-level groups beside the root are listed.
    RecordSearchTree::DeviceTree m_tree{false};
    int m_recordType = 0;
    bool m_multi = false;
    int m_queryId = 0;
    int m_pictureMode = 0;
    Record_Query_Cond m_single{};
    int m_runningIndex = 0;
    std::vector<Record_Query_Cond> m_conditions;
    std::vector<std::unique_ptr<SelectedChannel>> m_selected;
    struct BoxEntry
    {
        long deviceId = 0;
        QTreeWidgetItem* item = nullptr;
    };
    QMap<QCheckBox*, BoxEntry> m_boxes;
    QMultiHash<long, QCheckBox*> m_boxesOfDevice; // the keys of m_boxes by device
    int m_paneCount = 9;
    bool m_fileView = false;
    QButtonGroup* m_typeGroup = nullptr;
};
