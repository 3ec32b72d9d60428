// The working area of the device-management page: the table of managed devices (upper half,
// filtered by the group chosen in the group tree, with Add, Edit and Delete) and the table of
// devices found on the local network (lower half, with the family buttons, search, Select all,
// Add selected and the network change of found devices). Devices are added and removed through
// the main window; the page reads the data store and never calls a device plugin.
#pragma once

#include "ManagedDeviceRows.h"

#include "device/bus/AppMessage.h"
#include "device/bus/ConfigRecords.h"

#include <QList>
#include <QMetaType>
#include <QNetworkAddressEntry>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

struct DEVICE_INFO;
class CEladticTitle;
class CPictureButton;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;
class QThread;
class QTimer;

Q_DECLARE_METATYPE(LOGININFO)
Q_DECLARE_METATYPE(RZ_NET_CONFIGURE)
Q_DECLARE_METATYPE(RZ_CONFIG_NET_COMMON)

class CDeviceAddPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDeviceIdRole = 5; // managed rows: device id; search rows: group id
    static constexpr int kAllFamilies = 15;
    // Add selected takes at most this many checked rows.
    static constexpr int kMaxAddRows = 499;
    // A plugin's LAN search ends within this time; the search controls come back at the latest
    // after this per announced answer plus the margin.
    static constexpr int kPluginSearchMs = 5000;
    static constexpr int kSearchMarginMs = 3000;
    enum Column
    {
        ColName = 0,
        ColModel,
        ColType,
        ColAddress,
        ColPort,
        ColMac,
        ColGroup,
        ColumnCount
    };

    // The one-key IPC change asks whether anybody answers at an address (0: nobody, as Ping.dll
    // says) and which IPv4 addresses this host has; tests give their own.
    using Pinger = std::function<int(const QString& address)>;
    using LocalAddresses = std::function<QList<QNetworkAddressEntry>()>;

    explicit CDeviceAddPage(QWidget* parent = nullptr);
    ~CDeviceAddPage() override;

    void SetPinger(Pinger pinger) { m_pinger = std::move(pinger); }
    void SetLocalAddresses(LocalAddresses provider) { m_localAddresses = std::move(provider); }
    // The address whose subnet the one-key change uses for a camera at cameraIp: not loopback or
    // link-local; the one whose subnet holds the camera, else the first with a netmask; empty
    // when there is none.
    QString LocalIPv4Address(const QString& cameraIp) const;
    bool OneKeyRunning() const { return m_oneKeyThread != nullptr; }

    void SwitchPage(int index);
    // Lists the devices of the chosen group anew. Once filled, the table follows the main window's
    // device and group changes row by row, and a switch back to the page remakes the rows in view.
    void FillDeviceTable();
    // The device id of a managed row, whether or not its cells are made; 0 past the rows.
    qint32 RowDevice(int row) const { return m_rows.DeviceAt(row); }
    // The managed row of a device; -1 when it has none.
    int DeviceRow(qint32 id) const { return m_rows.RowOf(id); }
    void FillSearchTable(int family);
    void AddSearchRows(int family);
    void CheckFamilyRows(int family);
    // Called on the main window's message thread with the saved request and its answer; they
    // hand the records on to the user-interface thread.
    void OnChangeDevInfoResult(const AppMessage& request, const AppMessage& answer);
    void OnChangeOverNetDevInfoResult(const AppMessage& request, const AppMessage& answer);

    // Table texts shared by both halves.
    static QString ModelText(int fac);
    static QString TypeText(int devType);
    // The family of a family button; 15 (all) for radio_All and anything else.
    int FamilyOf(const QAbstractButton* button) const;

    // Form.
    QWidget* widget_2 = nullptr;
    QLabel* labelup = nullptr;
    CPictureButton* m_btnAdd = nullptr;
    CPictureButton* m_btnEdit = nullptr;
    CPictureButton* m_btnDel = nullptr;
    QTableWidget* m_tableWidget = nullptr;
    QWidget* widget_6 = nullptr;
    QWidget* m_btnWidget = nullptr;
    QLabel* labdown = nullptr;
    CPictureButton* m_btnsearch = nullptr;
    CPictureButton* m_btnadd_all = nullptr;
    CPictureButton* m_btnchgDevNet = nullptr;
    CPictureButton* m_btnSetIPC = nullptr;
    QCheckBox* m_ckAll = nullptr;
    CEladticTitle* m_senior = nullptr;
    QWidget* widget_radio = nullptr;
    QRadioButton* radio_DH = nullptr;
    QRadioButton* radio_Marq = nullptr;
    QRadioButton* radio_ZN = nullptr;
    QRadioButton* radio_LUM = nullptr;
    QRadioButton* radio_HIK = nullptr;
    QRadioButton* radio_XM = nullptr;
    QRadioButton* radio_BIRA = nullptr;
    QRadioButton* radio_PFE = nullptr;
    QRadioButton* radio_ONVIF = nullptr;
    QRadioButton* radio_RZ = nullptr;
    QRadioButton* radio_All = nullptr;
    QRadioButton* radio_JOV = nullptr;
    QRadioButton* radio_Zq = nullptr;
    QRadioButton* radio_Quillon = nullptr;
    QRadioButton* radio_QRBM = nullptr;
    QTableWidget* m_searchtableWidget = nullptr;

    // State.
    int m_searchExpected = 0;
    int m_searchReceived = 0;
    int m_searchFamily = 0;
    int m_selectFamily = kAllFamilies;
    QButtonGroup* m_familyGroup = nullptr;
    quint32 m_orgId = 0;
    RZ_CONFIG_NET_COMMON m_overNetCfg;
    QTimer* m_searchWatchdog = nullptr;
    Pinger m_pinger;
    LocalAddresses m_localAddresses;
    QThread* m_oneKeyThread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_oneKeyCancel;

signals:
    void sig_ChangeDevInfoResult(int result, LOGININFO login, RZ_NET_CONFIGURE net);
    void sig_ChangeOverNetDevInfoResult(int result, LOGININFO login, RZ_CONFIG_NET_COMMON block);

public slots:
    void slot_selOrg(ulong groupId);
    void slot_OnaddSelected();
    void slot_Onaddnew();
    void slot_Ondel();
    void slot_Onedit();
    void slot_SelectAll(bool checked);
    void slot_Onsearch();
    void slot_ChangeDevNetInfo();
    void slot_searchResult(int result, int count, int family);
    void slot_OnListSelected(int row, int column);
    void slot_OnSearchItemSel(int row, int column);
    void slot_tabChange(QAbstractButton* button);
    void slot_ItemDbClicked(QTableWidgetItem* item);
    void slot_SearchItemDbClicked(QTableWidgetItem* item);
    void slot_ChangeDevInfoResult(int result, LOGININFO login, RZ_NET_CONFIGURE net);
    void slot_ChangeOverNetDevInfoResult(int result, LOGININFO login, RZ_CONFIG_NET_COMMON block);
    void slot_OnSetIPC();
    void slot_SearchTimedOut();

private:
    void BuildForm();
    void InitTables();
    void Retranslate();
    void InitFamilyButtons();
    void ApplyStyle();
    void SetSearchControlsEnabled(bool enabled);
    // The groups of a group's subtree with their places in the walk and, when asked, their devices
    // with the group of each, in the table's order.
    void CollectGroupDevices(quint32 groupId, int depth, QHash<qint32, int>& places, QList<qint32>* devices,
                             QList<qint32>* groups) const;
    // The cells of a managed row, made when the row first comes into view (or is asked for): a
    // site of tens of thousands of devices costs a table of that many empty rows. Cells made before
    // the last switch to the page are made again.
    void MakeRow(int row);
    void RemakeRow(int row);
    // The table follows the main window's changes: the rows a change touches, found by their device.
    void FollowChanges();
    void OnDeviceAdded(qint32 id);
    void OnDeviceChanged(qint32 id);
    void OnDeviceRemoved(qint32 id);
    void OnGroupRenamed(qint32 groupId);
    // A group added or deleted (with its devices) changes the places of the chosen subtree's groups.
    void OnGroupsChanged(bool deleted);
    // Whether a device of the group has a row.
    bool ListsGroup(qint32 groupId) const;
    // The table's rows as m_rows lists them, their cells made as they come into view.
    void ShowRows();
    void MakeShownRows();
    // The name cell of a managed row, made when needed; null past the rows.
    QTableWidgetItem* NameItem(int row);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QRadioButton* FamilyButton(int family) const;
    void ArmSearchWatchdog(int answers);
    // A zeroed record filled from the stored search result with that address; false when none.
    static bool FillFromSearch(const QString& address, DEVICE_INFO& dev);
    void MarkAdded(int row);
    void ChangeNetOfRow(int row);
    int RowShowingAddress(int hint, const QString& address) const;
    void SendOneKeyChoice(int row, const Search_Dev_Info& rec, quint32 address, quint8 gatewayThird);

    QList<QPair<int, QRadioButton*>> m_familyButtons; // family, button
    ManagedDeviceRows m_rows;                         // the device of each managed row
    bool m_tableFilled = false;
    int m_rowGeneration = 0; // cells made before it are made again
};
