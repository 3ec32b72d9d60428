// The small dialog in which the operator picks a new alarm source: a device of the store and one
// of its video channels or alarm inputs that has no linkage yet.
#pragma once

#include "widgets/CTitleDialog.h"

class CDeviceComboModel;
class CPictureButton;
class QComboBox;
class QLabel;

class CAddAlarmSourceDlg : public CTitleDialog
{
    Q_OBJECT

public:
    // The device box shows `devices`, a list its owner keeps from one opening to the next; without
    // one the dialog lists the store's devices itself.
    explicit CAddAlarmSourceDlg(QWidget* parent = nullptr, CDeviceComboModel* devices = nullptr);

    int DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    int ChannelType() const { return m_channelType; } // 0 video channel, 1 alarm input

    QComboBox* m_cmbDevice = nullptr;
    QComboBox* m_cmbChannel = nullptr;
    QLabel* m_lbMessages = nullptr;
    CPictureButton* m_btnOk = nullptr;
    CPictureButton* m_btnCancel = nullptr;

public slots:
    void slot_DeviceChanged(int index);
    void slot_onOk();

private:
    void ShowMessage(const QString& tipKey);

    int m_deviceId = 0;
    int m_channel = 0;
    int m_channelType = 0;
};
