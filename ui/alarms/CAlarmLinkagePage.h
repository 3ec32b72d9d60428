// The alarm linkage page: for the alarm source chosen in the source list and one alarm type, the
// linked channels (pane, stay time, preset, TV-wall output) and the record-wide actions (e-map,
// snapshot, sound, recording around the alarm). Edits a working copy of the source; Save hands
// it to the list, which writes alarmlink.xml. User-interface thread only.
#pragma once

#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CMyListItem.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include <memory>

class CAlarmLinkRecord;
class CAlarmLinkSource;
class CPictureButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTreeView;
struct CAlarmLinkItem;

class CAlarmLinkagePage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kKeyRole = 5; // device id in column 0, channel in column 1
    static constexpr int kMinStay = 10;
    static constexpr int kMaxStay = 43200;

    explicit CAlarmLinkagePage(QWidget* parent = nullptr);
    ~CAlarmLinkagePage() override;

    void InitTexts();
    void InitCombos();
    bool CheckStayTime();
    // The selected before- and after-alarm seconds; false when nothing is selected.
    bool TimeBeforeValue(int& seconds) const;
    bool TimeAfterValue(int& seconds) const;
    void ReloadCurrentType();

    CAlarmLinkSource* WorkingSource() const { return m_working.get(); }
    CAlarmLinkRecord* CurrentRecord() const { return m_record; }
    int CurrentRow() const { return m_currentRow; }
    int Mode() const { return m_mode; }

    // Form members.
    QComboBox* m_cmbAlarmType = nullptr;
    QTableWidget* m_tableAlarm = nullptr;
    QLineEdit* m_editStayTime = nullptr;
    QComboBox* m_cmbWndNo = nullptr;
    QComboBox* m_spPreset = nullptr;
    QComboBox* m_cmbDecoder = nullptr;
    QComboBox* m_cmbDecoderChannel = nullptr;
    QGroupBox* m_groupBoxLinkSave = nullptr;
    QCheckBox* m_ckLinkSave = nullptr;
    QLabel* m_lbTimeBefore = nullptr;
    QComboBox* m_cmbTimeBefore = nullptr;
    QComboBox* m_cmbTimeAfter = nullptr;
    CPictureButton* m_btnEmap = nullptr;
    CPictureButton* m_btnAlarmCap = nullptr;
    CPictureButton* m_btnSound = nullptr;
    QTreeView* m_treeDevice = nullptr;
    CPictureButton* m_btnSave = nullptr;
    CPictureButton* m_btnCancel = nullptr;

signals:
    void sig_saveAlarmSource();
    void sig_sendBackProgressInfo(int action);

public slots:
    void slot_AlarmTypeChanged(int index);
    void slot_CellClicked(int row, int column);
    void slot_ShowCurrentAlarmLinkInfo(int kind, CMyListItem* row);
    void slot_DbClickDeviceTree(QModelIndex index);
    void slot_ClickDeviceTree(QModelIndex index);
    void slot_btnAdd();
    void slot_DelbtnClicked();
    void slot_stateChanged();
    void slot_btnSave();
    void slot_btnCancel();
    void slot_ShowAlarmPage(bool show);
    void slot_selectAlarmTypeChanged(int index);
    void slot_wndnoChanged(int index);
    void slot_stayTimeChanged(QString text);
    void slot_presetChanged(int index);
    void slot_decoderChanged(int index);
    void slot_decoderActived(int index);
    void slot_decoderChannelChanged(int index);
    void slot_updateDecoder();

private:
    // The table's columns that share the room the others leave: the device and the TV wall output.
    static constexpr int kSharingColumns[] = {0, 5};

    void BuildForm();
    void ApplySkin();
    // The table's least width, from its heads and what its sized columns hold.
    void FitTableWidth();
    void AddRow(const CAlarmLinkItem& item);
    static QString DecoderText(const CAlarmLinkItem& item);
    // The current row's item; false without a current row, record or item.
    bool RowItem(CAlarmLinkItem& item) const;
    void StoreRowItem(const CAlarmLinkItem& item);
    CAlarmLinkSource* SavedSource() const;

    QPointer<CMyListItem> m_savedRow; // its source lives in the source list's copy
    std::unique_ptr<CAlarmLinkSource> m_working;
    CAlarmLinkRecord* m_record = nullptr; // owned by m_working
    Tree_Item_Node m_node;                // a copy of the tree node last clicked
    bool m_hasNode = false;
    int m_currentRow = -1;
    int m_mode = 0;
};
