// The small modal dialog that collects what the device table page needs to change a found
// device: in network mode its address, mask, gateway and port with the password to log in for
// the change; in group mode one user name, password and group for several devices added at once.
// It sends nothing itself: the caller reads the members after an accepted run.
#pragma once

#include "device/bus/ConfigRecords.h"
#include "widgets/CNameLabel.h"
#include "widgets/CTitleDialog.h"

#include <QList>
#include <QNetworkInterface>

struct DEVICE_INFO;
class CPictureButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// True when the address lies in the subnet of one of the interfaces' IPv4 entries.
bool IsLocalSubnetAddress(const QList<QNetworkInterface>& interfaces, const QString& address);
// The value of a strict dotted IPv4 text ("a.b.c.d", each 0 to 255); false for anything else.
bool ParseDottedIpv4(const QString& text, quint32* value = nullptr);

class CChangeDeviceNetWidget : public CTitleDialog
{
    Q_OBJECT

public:
    static constexpr int kTextBytes = 64; // user name and password fields, terminator included

    explicit CChangeDeviceNetWidget(QWidget* parent = nullptr);

    void SetSearchInfo(const Search_Dev_Info& rec);
    void SetDevInfo(const DEVICE_INFO& dev);
    void SetGroupMode(int rootGroupId);
    bool GroupMode() const { return m_groupMode; }

    // Read by the caller after an accepted run.
    RZ_NET_CONFIGURE m_netCfg;
    char m_userName[kTextBytes] = {};
    char m_password[kTextBytes] = {};
    qint32 m_groupId = 0;

    QWidget* m_form = nullptr;
    QGroupBox* groupBox_3 = nullptr;
    QLabel* m_lbMAC = nullptr;
    CNameLabel* m_lbMACinfo = nullptr;
    QLabel* m_lbFAC = nullptr;
    CNameLabel* m_lbFACinfo = nullptr;
    QGroupBox* groupBox = nullptr;
    QLabel* m_lbUserName = nullptr;
    QLineEdit* m_edUserName = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLineEdit* m_edPassWord = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QLabel* m_lbIpAddr = nullptr;
    QLineEdit* m_edIp = nullptr;
    QLabel* m_lbSubMask = nullptr;
    QLineEdit* m_edSubMask = nullptr;
    QLabel* m_lbGateWay = nullptr;
    QLineEdit* m_edGateWay = nullptr;
    QLabel* m_lbGroup = nullptr;
    QComboBox* comboBox_group = nullptr;
    QLabel* m_lbTcpPort = nullptr;
    QLineEdit* m_edTCP = nullptr;
    CPictureButton* m_btnOk = nullptr;
    CPictureButton* m_btnCancel = nullptr;

public slots:
    void slot_onbtnOk();
    void slot_onbtnCancel();

private:
    void BuildForm();
    void Fill(const QString& ip, int port, const QString& user, const QString& password, const QString& mac,
              int fac);
    void AddGroups(int groupId, int depth);
    void Warn(const QString& textKey);

    bool m_groupMode = false;
};
