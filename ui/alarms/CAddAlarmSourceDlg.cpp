#include "ui/alarms/CAddAlarmSourceDlg.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "ui/alarms/AlarmCommon.h"
#include "ui/liveview/CDeviceComboModel.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAddAlarmSourceDlg::CAddAlarmSourceDlg(QWidget* parent, CDeviceComboModel* devices) : CTitleDialog(parent)
{
    setTitle(Tr(QStringLiteral("Alarm.Add Alarmlink Source")));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("CAddAlarmSourceDlg"));
    CAppContext* context = CAppContext::GetInstance();
    {
        frame->setStyleSheet(QStringLiteral("QFrame#CAddAlarmSourceDlg{%1}")
                                 .arg(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                         QStringLiteral("/MultiView/POP_BKGround"))));
    }
    auto* grid = new QGridLayout(frame);
    m_cmbDevice = new QComboBox(frame);
    m_cmbDevice->setMinimumWidth(100);
    m_cmbChannel = new QComboBox(frame);
    m_lbMessages = new QLabel(frame);
    m_lbMessages->setVisible(false);
    m_btnOk = new CPictureButton(frame);
    m_btnCancel = new CPictureButton(frame);
    for (CPictureButton* b : {m_btnOk, m_btnCancel})
    {
        context->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"),
                                 QStringLiteral("UIInside_Operate_Chk"));
        b->setFixedHeight(20);
        b->setMaximumWidth(76);
    }
    m_btnOk->setText(Tr(QStringLiteral("Alarm.OK")));
    m_btnCancel->setText(Tr(QStringLiteral("Alarm.Cancel")));
    grid->addWidget(new QLabel(Tr(QStringLiteral("Alarm.Device name")), frame), 0, 0);
    grid->addWidget(m_cmbDevice, 0, 1);
    grid->addWidget(new QLabel(Tr(QStringLiteral("Alarm.ChannelNo")), frame), 1, 0);
    grid->addWidget(m_cmbChannel, 1, 1);
    grid->addWidget(m_lbMessages, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    m_contentLayout->addWidget(frame);

    (devices ? devices : AlarmCommon::NewDeviceList(this))->ShowIn(m_cmbDevice);
    m_cmbDevice->setCurrentIndex(-1);

    connect(m_cmbDevice, &QComboBox::currentIndexChanged, this, &CAddAlarmSourceDlg::slot_DeviceChanged);
    connect(m_btnOk, &CPictureButton::clicked, this, &CAddAlarmSourceDlg::slot_onOk);
    connect(m_btnCancel, &CPictureButton::clicked, this, &CAddAlarmSourceDlg::reject);
}

void CAddAlarmSourceDlg::slot_DeviceChanged(int index)
{
    m_cmbChannel->clear();
    DeviceFields dev;
    if (index < 0 || !AlarmCommon::CopyDevice(m_cmbDevice->itemData(index).toInt(), dev))
    {
        return;
    }
    for (int i = 0; i < dev.TotalChannel; ++i)
    {
        m_cmbChannel->addItem(QStringLiteral("%1%2").arg(Tr(QStringLiteral("Alarm.Channel"))).arg(i + 1), 0);
    }
    for (int i = 0; i < dev.AlarmChannel; ++i)
    {
        m_cmbChannel->addItem(
            QStringLiteral("%1%2").arg(Tr(QStringLiteral("Alarm.Alarm Channel"))).arg(i + 1), 1);
    }
    m_cmbChannel->setCurrentIndex(-1);
}

void CAddAlarmSourceDlg::ShowMessage(const QString& tipKey)
{
    m_lbMessages->setText(Tr(QStringLiteral("System.Prompt")) + QStringLiteral(":") + Tr(tipKey));
    m_lbMessages->setVisible(true);
}

void CAddAlarmSourceDlg::slot_onOk()
{
    const int deviceIndex = m_cmbDevice->currentIndex();
    const int channelIndex = m_cmbChannel->currentIndex();
    if (deviceIndex < 0 || channelIndex < 0)
    {
        ShowMessage(QStringLiteral("Tip.Please select the device and channel!"));
        return;
    }
    const int device = m_cmbDevice->itemData(deviceIndex).toInt();
    const int type = m_cmbChannel->itemData(channelIndex).toInt();
    int channel = channelIndex;
    if (type == 1)
    {
        DeviceFields dev;
        channel = AlarmCommon::CopyDevice(device, dev) ? channelIndex - dev.TotalChannel : 0;
    }
    CDataCenter* store = CDataCenter::GetInstance();
    store->LockAlarmLink();
    const bool exists = store->HasAlarmLink(device, channel, type);
    store->UnlockAlarmLink();
    if (exists)
    {
        ShowMessage(QStringLiteral("Tip.The alarm source is exist,please choose another source!"));
        return;
    }
    m_deviceId = device;
    m_channel = channel;
    m_channelType = type;
    accept();
}
