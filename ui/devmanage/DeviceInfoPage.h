// The modal device editor: adds a new device, edits a stored one or adds one found on the LAN.
// It fills in the model's factory defaults, switches the address fields by login type, checks
// the input, and hands the record to the main window, which stores it, tells every view and
// queues the login; each save writes one operator-log line. It sends nothing to a device.
#pragma once

#include "widgets/CTitleDialog.h"

struct DEVICE_INFO;
class CPictureButton;
class QComboBox;
class QLabel;
class QLineEdit;

class DeviceInfoPage : public CTitleDialog
{
    Q_OBJECT

public:
    enum Mode
    {
        ModeEdit = 0,
        ModeAddNew = 1,
        ModeAddFound = 2,
    };
    // Bytes of the record fields, terminator included.
    static constexpr int kNameBytes = 64;
    static constexpr int kAddressBytes = 256;
    static constexpr int kMacBytes = 40;
    static constexpr int kUserBytes = 64;
    static constexpr int kPasswordBytes = 64;

    explicit DeviceInfoPage(QWidget* parent = nullptr);
    ~DeviceInfoPage() override;

    // Once, before exec(): null device adds a new one; otherwise edits it, or adds it as a found
    // device when fromSearch is set.
    void SetDeviceInfo(int groupId, const DEVICE_INFO* device, bool fromSearch);
    int Mode() const { return m_mode; }
    // "3333" for the OEM variant 2, else "34567".
    static QString DefaultPort();
    // A number of the device (a DeviceNumber) as it is shown: as the device's file holds it where the
    // record holds 0 in the place of one outside its domain, else the record's.
    static QString NumberText(const DEVICE_INFO& dev, quint32 number);
    // What tells the operator which stored numbers keep the device out of use; empty when none does.
    static QString OutOfUseText(qint32 deviceId);

    // The record being edited; valid after an accepted exec().
    DEVICE_INFO* m_pDevInfo = nullptr;

    QWidget* m_form = nullptr;
    QLabel* labeldevname = nullptr;
    QLineEdit* m_devName = nullptr;
    QLabel* labelGroupName = nullptr;
    QComboBox* m_cmbGroupName = nullptr;
    QLabel* labelmodel = nullptr;
    QComboBox* m_cmbDevModel = nullptr;
    QLabel* labeldevtype = nullptr;
    QComboBox* m_cmbDevType = nullptr;
    QLabel* labeldevlogintype = nullptr;
    QComboBox* m_cmbLoginType = nullptr;
    QLabel* labemac_serial = nullptr;
    QLineEdit* m_macAdd = nullptr;
    QLabel* labeldevip = nullptr;
    QLineEdit* m_devIp = nullptr;
    QLabel* labeldevport = nullptr;
    QLineEdit* m_devPort = nullptr;
    QLabel* labeldevusername = nullptr;
    QLineEdit* m_userName = nullptr;
    QLabel* labeldevpwd = nullptr;
    QLineEdit* m_passWord = nullptr;
    CPictureButton* m_btnSave = nullptr;
    CPictureButton* m_btnCancel = nullptr;

public slots:
    void onOkClicked();
    void onCancelClicked();
    void slot_onCmbDevModel(int index);
    void slot_OnChangeLoginType(int index);

private:
    void BuildForm();
    void InitDialog();
    void FillGroupCombo(int groupId, QComboBox* list, bool clear, int depth = 0);
    void SetDeviceType(int type);
    void ApplyEditLocks();
    int SelectedLoginType() const;
    // The fields of the record a save gives (DeviceEdit bits): adding, all of them; editing, those the
    // operator can change, so that what the store holds of the others (what a login or a DDNS server
    // answered meanwhile) stays, and of name, user and password those the operator changed.
    quint32 GivenFields(int loginType) const;
    // The MAC field holds a MAC, or for the cloud types a cloud ID, which fills the address.
    void SetMacFieldHolds(bool cloudId);
    // The data of the selected entry; in edit mode a list without a selection keeps what the
    // stored record holds, so that a value the list cannot show is not lost.
    int SelectedOr(const QComboBox* list, int stored) const;
    void Warn(const QString& textKey);
    // Selects the entry of the value, or none for a number (DeviceNumber) held out of its domain.
    void SelectStored(QComboBox* list, quint32 number, int value);
    // After an edit: which numbers keep the device out of use, when any do.
    void TellNumbersOutOfUse();

    int m_groupId = 0;
    int m_mode = 0;
    // What the name, user and password fields showed when an edit opened: a field still showing it
    // gives nothing, so that the stored text stays as it is (inner and outer blanks included).
    QString m_shownName;
    QString m_shownUser;
    QString m_shownPassword;
};
