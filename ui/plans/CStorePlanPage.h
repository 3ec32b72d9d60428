// The storage plan section of the business page: the cameras that the outside backup program
// records (added by double-clicking the device tree) and the week in which it records. Save
// writes backup.xml and backupPeriod.xml through the data store's plan models and offers to
// restart the backup program; Cancel shows the stored plan again.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QWidget>

#include "data/CXmlBackupPeriodTimeManager.h"
#include "ui/plans/PlanTypes.h"
#include "ui/sitetree/TreeItemNode.h"

#include <optional>
#include <utility>

class CCameraItem;
class CMyFilterTreeView;
class CPictureButton;
class CStorePlanTable;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QIntValidator;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QToolButton;

class CStorePlanPage : public QWidget
{
    Q_OBJECT

public:
    // Channel types of the camera list.
    static constexpr qint32 kVideoChannel = 2;
    static constexpr qint32 kPort = 3;
    // Item data roles of a camera entry: device id and channel number.
    static constexpr int kDevIdRole = Qt::UserRole + 1;
    static constexpr int kChannelRole = Qt::UserRole + 2;

    struct CameraEntry
    {
        CameraEntry() = default;
        CameraEntry(qint32 dev, qint32 number, qint32 kind = kVideoChannel, QByteArray read = {})
            : devId(dev), channel(number), type(kind), asRead(std::move(read))
        {
        }
        qint32 devId = 0;
        qint32 channel = 0;
        qint32 type = kVideoChannel;
        // A channel of the plan file: its element as read, which a save writes back as it was.
        QByteArray asRead;
        // Alike when they name the same channel of the same type.
        bool operator==(const CameraEntry& other) const
        {
            return devId == other.devId && channel == other.channel && type == other.type;
        }
    };

    explicit CStorePlanPage(QWidget* parent = nullptr);
    ~CStorePlanPage() override;

    void LoadPlan();
    bool HasChannel(qint32 devId, qint32 channel) const;
    void InitLayout();
    void SetLanguage();

    const QList<CameraEntry>& Cameras() const { return m_cameras; }
    CStorePlanTable* WeekTable() const { return m_weekTable; }
    QList<CCameraItem*> EntriesOf(qint32 devId) const { return m_entryIndex.values(devId); }

    // Form members.
    QGridLayout* gridLayout = nullptr;
    QWidget* search = nullptr;
    CMyFilterTreeView* m_TreeDevice = nullptr;
    QToolButton* addCamera = nullptr;
    QWidget* center = nullptr;
    QWidget* top = nullptr;
    QLabel* m_lbPackInterval = nullptr;
    QComboBox* m_cmbPlanPackettime = nullptr;
    QLabel* m_lbAlarmRdTime = nullptr;
    QLineEdit* m_EditAlarmPacketTime = nullptr;
    QCheckBox* m_ckbOverWrite = nullptr;
    QWidget* mid = nullptr;
    QGridLayout* table_layout = nullptr;
    QLabel* m_lbRecordPlanTime = nullptr;
    QLabel* label_6 = nullptr;
    QWidget* cameras = nullptr;
    QLabel* m_lbCamersApply = nullptr;
    QLabel* m_lbNoCamera = nullptr;
    QListWidget* CameraList = nullptr;
    QWidget* bottom = nullptr;
    CPictureButton* m_btnSavePlan = nullptr;
    CPictureButton* m_btnCancel = nullptr;

signals:
    void sig_SendBackUpProgressInfo(int action);

public slots:
    void on_addCamera_clicked();
    void slot_DbClickDeviceTree(const QModelIndex& index);
    void slot_ClickDeviceTree(const QModelIndex& index);
    // True when both files were written.
    bool slot_SaveStoragePlan();
    void slot_CancelStoragePlan();
    void slot_deleteChannel(QListWidgetItem* item);
    void slot_UpdateDevice(long devId);

private:
    void BuildForm();
    // An entry added by the operator: first in the list, last in the plan.
    void MakeEntry(qint32 devId, qint32 channel, qint32 type);
    void AddEntry(const CameraEntry& entry);
    void ShowEntry(qint32 devId, qint32 channel, int row);
    static QString EntryText(qint32 devId, qint32 channel, bool* exists = nullptr);

    CStorePlanTable* m_weekTable = nullptr;
    // The node last clicked, copied: the model may drop its own record before the next add.
    std::optional<Tree_Item_Node> m_selectedNode;
    QList<CameraEntry> m_cameras; // order of loading and adding: the order saved
    // Channels of devices the store does not know while its device tree was not read: not shown,
    // saved after the others.
    QList<CameraEntry> m_unshownChannels;
    QMultiMap<qint32, CCameraItem*> m_entryIndex;
    // How many entries of m_cameras each channel (device id, channel) has: an add asks it, not the list.
    QHash<QPair<qint32, qint32>, int> m_channelCount;
    QIntValidator* m_alarmTimeValidator = nullptr;
    qint32 m_loadedPacketTime = 0; // kept while the hidden box shows what it was loaded with
    int m_loadedPacketIndex = -1;
    // A week day as the plan gave it to the week table: the sections it filled, the period each
    // came from, and the periods the table does not show (those of no length and those past its
    // sections). A day the operator leaves as it was is saved as the file held it.
    struct LoadedDay
    {
        Time_Section sections[kDaySections] = {};
        std::optional<CXmlBackupPeriod> shown[kDaySections];
        QList<CXmlBackupPeriod> unshown;
    };
    LoadedDay m_loadedDays[kWeekDays];
    // Writes the week table into the period model: a day left as loaded keeps its stored day.
    void StoreWeek();
};
