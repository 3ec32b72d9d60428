// The TV wall page of the business page: the wall canvas, and in tour configuration mode the
// editor of one decoder output's tour (its settings and remote channels, read from and written to
// the decoder as configuration command 49). In wall edit mode the layout is saved with the bottom
// bar; in tour mode the monitors' division buttons switch decoders between one and four screens.
#pragma once

#include "device/bus/ConfigBlockStore.h"
#include "ui/plans/CTVWallOption.h"
#include "ui/sitetree/TreeItemNode.h"
#include "widgets/CNameLabel.h"

#include <QModelIndex>
#include <QSet>
#include <QWidget>

struct RZ_DIGICHTOUR_CFG;
struct RZ_REMOTE_CHANNEL;
class CMyTreeForChTour;
class CPictureButton;
class CTVWall;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QTreeWidgetItem;

class CDeviceComboModel;

class CTVWallPage : public QWidget
{
    Q_OBJECT

public:
    explicit CTVWallPage(QWidget* parent = nullptr);
    ~CTVWallPage() override;

    // The remote device type list: list position <-> the code the decoder stores.
    static int TypeCodeOfPosition(int position);
    static int PositionOfTypeCode(int code);

    // The page's tour block (4-byte head and 32 output records), shared with the configuration
    // module between a request and its answer.
    const ConfigBlock& TourBuffer() const { return m_tourBuffer; }
    int FocusedDecoder() const { return m_focusedDecoder; }
    int FocusedOutput() const { return m_focusedOutput; }
    int SelectedRow() const { return m_selectedRow; }
    QString WallFile() const;

    // Form.
    QWidget* top = nullptr;
    CTVWall* m_TVWall = nullptr;
    QStackedWidget* rightStack = nullptr;
    QWidget* stackpage1 = nullptr;
    QWidget* stackpage2 = nullptr;
    QWidget* bottom = nullptr;
    CPictureButton* m_saveBtn = nullptr;
    CPictureButton* m_cancelBtn = nullptr;
    // Tour settings.
    CNameLabel* m_lbtagetChannel = nullptr;
    CPictureButton* m_checkable = nullptr;
    QComboBox* m_cbDecodePolicy = nullptr;
    QComboBox* m_cbAVDecode = nullptr;
    QComboBox* m_cbLinkMode = nullptr;
    QLabel* m_lbCfgNum = nullptr;
    QLineEdit* m_leCfgNum = nullptr;
    QLabel* m_lbStayTime = nullptr;
    QSpinBox* m_spStayTime = nullptr;
    CMyTreeForChTour* m_treeChannelList = nullptr;
    CPictureButton* m_applyBtn = nullptr;
    CPictureButton* m_tourCancelBtn = nullptr;
    // Remote channel.
    QLineEdit* m_leCfgName = nullptr;
    QComboBox* m_cbDevType = nullptr;
    QComboBox* m_cbRmDev = nullptr;
    QLineEdit* m_leIP = nullptr;
    QLineEdit* m_lePort = nullptr;
    QComboBox* m_cbRmChannel = nullptr;
    QComboBox* m_cbStreamType = nullptr;
    QComboBox* m_cbProtocol = nullptr;
    QLineEdit* m_lePreset = nullptr;
    CPictureButton* m_presetEnable = nullptr;
    QLineEdit* m_leUserName = nullptr;
    QLineEdit* m_lePassword = nullptr;
    CPictureButton* m_determineBtn = nullptr;
    CPictureButton* m_remoteCancelBtn = nullptr;

signals:
    void updateDecorderSetting();

public slots:
    void changeEditMode(EDITMODE mode);
    void changeFocusedChannel(int devId, int output);
    void on_m_cancelBtn_clicked();
    void onLinkModeChanged(int mode);
    void updateDigiChTour(bool ok);
    void deviceLogined(long devId);
    void digiChTourCfgSeted(bool ok);
    void refreshDecodeScreenDiv(ulong devId);
    void onDropEvent(Tree_Item_Node* node);
    void OnTreeItemClicked(QTreeWidgetItem* item, int column);
    void onRomoteChannelModeUI(QModelIndex index);
    void onRomoteDeviceSelected(int position);
    void screenNumChanged(ulong devId, int screens);
    void on_m_saveBtn_clicked();
    void on_m_applyBtn_clicked();
    void on_m_tourCancelBtn_clicked();
    void on_m_determineBtn_clicked();
    void on_m_remoteCancelBtn_clicked();
    // The decoder's answer to a division change.
    void decoderCfgUpdated(ulong devId, bool ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    QWidget* BuildTourPage();
    QWidget* BuildRemotePage();
    void FillLists();
    void SetTexts();
    void ClearTourForm();
    void ShowRecord(bool ok);
    void FillRows();
    // A request of the focused decoder's output; the editor waits for its answer.
    void RequestRead(int output);
    void RequestWrite();
    void AnswerArrived();
    RZ_DIGICHTOUR_CFG* Record(int output) const;
    RZ_DIGICHTOUR_CFG* FocusedRecord() const;
    RZ_REMOTE_CHANNEL* SelectedEntry() const;
    QString EntryText(const RZ_REMOTE_CHANNEL& entry) const;

    ConfigBlock m_tourBuffer;
    qint32 m_focusedDecoder = -1;
    qint32 m_focusedOutput = 0;
    qint32 m_selectedRow = -1;
    // Requests sent and not answered yet; the editor stays disabled meanwhile.
    int m_pending = 0;
    bool m_readFailed = false; // a read of the current batch failed
    // Outputs of the focused decoder read since the focus: the sub-screens of the others stay blank.
    QSet<int> m_shownOutputs;
    // The record of the focused output as last read, for the tour Cancel.
    QByteArray m_lastRead;
    // The type list position shown when the remote form opened: an unchanged type keeps its code.
    int m_openedTypePosition = -1;
    // The remote form's devices ("Select Device" first, then each device with its address as the
    // row's data), listed once and kept in step with the store.
    CDeviceComboModel* m_remoteDevices = nullptr;
};
