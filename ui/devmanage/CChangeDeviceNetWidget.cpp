/*
 * A dialog that serves two tasks with one form: editing a device's network settings, and, after
 * SetGroupMode, choosing the login and group for a new device. SetSearchInfo or SetDevInfo load
 * the form through Fill, and the operator's changes stay in the edits until OK. slot_onbtnOk
 * checks them, copies them into the fixed-size members and only then accepts, so those members
 * hold the new values once the dialog was accepted. Two free functions parse dotted IPv4 text and
 * test whether an address lies in a subnet of this machine.
 */
#include "CChangeDeviceNetWidget.h"

#include "Utf8LimitValidator.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CNameLabel.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstring>

namespace
{
// The sums are 344 and 348: four mask bytes directly followed by four gateway bytes. They count
// from the start of Search_Dev_Info and must follow any change of its layout.
constexpr int kRecordMaskOffset = 276 + 68; // record bytes of the network block's mask and gateway
constexpr int kRecordGatewayOffset = 276 + 72;

// Prints four bytes in memory order, so the result does not depend on the machine's byte order:
// 192, 168, 1, 10 gives 192.168.1.10. The caller must supply four readable bytes.
QString Dotted(const quint8* bytes)
{
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}
} // namespace

bool ParseDottedIpv4(const QString& text, quint32* value)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
    {
        return false;
    }
    quint32 result = 0;
    for (int i = 1; i <= 4; ++i)
    {
        const int part = match.captured(i).toInt();
        // The pattern admits up to three digits, so toInt cannot overflow, but 256 to 999 still
        // have to be turned away here.
        if (part > 255)
        {
            return false;
        }
        result = (result << 8) | static_cast<quint32>(part);
    }
    if (value)
    {
        *value = result;
    }
    return true;
}

bool IsLocalSubnetAddress(const QList<QNetworkInterface>& interfaces, const QString& address)
{
    quint32 target = 0;
    if (!ParseDottedIpv4(address, &target) || target == 0)
    {
        return false;
    }
    for (const QNetworkInterface& iface : interfaces)
    {
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
        {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
            {
                continue;
            }
            const quint32 mask = entry.netmask().toIPv4Address();
            // A mask of 0 would make both sides 0 and so match every address. toIPv4Address also
            // has the first part in the top byte, so the numbers compare directly.
            if (mask != 0 && (mask & entry.ip().toIPv4Address()) == (mask & target))
            {
                return true;
            }
        }
    }
    return false;
}

CChangeDeviceNetWidget::CChangeDeviceNetWidget(QWidget* parent) : CTitleDialog(parent)
{
    // The form has to exist first, as the lines below set texts and states on its widgets. It is
    // made without a parent and gets one when it is added to the layout.
    BuildForm();
    m_contentLayout->addWidget(m_form);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    setTitle(Tr(QStringLiteral("Dev.change Net information of device")));
    groupBox_3->setTitle(Tr(QStringLiteral("Dev.Device info")));
    m_lbMAC->setText(Tr(QStringLiteral("Dev.Device MAC:")));
    m_lbFAC->setText(Tr(QStringLiteral("Dev.Model:")));
    groupBox->setTitle(Tr(QStringLiteral("Dev.Login Info")));
    m_lbUserName->setText(Tr(QStringLiteral("Dev.User name:")));
    m_lbPassword->setText(Tr(QStringLiteral("Dev.PassWord:")));
    groupBox_2->setTitle(Tr(QStringLiteral("Dev.Net Info")));
    m_lbIpAddr->setText(Tr(QStringLiteral("Dev.IP:")));
    m_lbSubMask->setText(Tr(QStringLiteral("Dev.SubMask:")));
    m_lbGateWay->setText(Tr(QStringLiteral("Dev.GateWay:")));
    m_lbTcpPort->setText(Tr(QStringLiteral("Dev.Device port:")));
    m_btnOk->setText(Tr(QStringLiteral("OK")));
    m_btnCancel->setText(Tr(QStringLiteral("Cancel")));
    // The group row is for group mode only; SetGroupMode shows it again and also unlocks the user
    // name.
    m_lbGroup->hide();
    comboBox_group->hide();
    m_edUserName->setEnabled(false);
    // Fields that neither Fill nor OK has written yet read as zero.
    std::memset(&m_netCfg, 0, sizeof m_netCfg);
    CAppContext* context = CAppContext::GetInstance();
    context->ToolButtonStyle(m_btnOk, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    context->ToolButtonStyle(m_btnCancel, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    connect(m_btnOk, &QToolButton::clicked, this, &CChangeDeviceNetWidget::slot_onbtnOk);
    connect(m_btnCancel, &QToolButton::clicked, this, &CChangeDeviceNetWidget::slot_onbtnCancel);
}

// Builds the widgets and their layout only; the constructor adds the captions and the connections.
void CChangeDeviceNetWidget::BuildForm()
{
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("CChangeDeviceNetWidget"));
    // The selector names this one widget, so the transparent background is not passed on to the
    // controls inside it.
    m_form->setStyleSheet(QStringLiteral("#CChangeDeviceNetWidget{background:rgba(0,0,0,0)}"));
    auto* layout = new QVBoxLayout(m_form);
    // Texts found on the network are shown as every view shows text from outside.
    auto label = [this](const char* name)
    {
        auto* l = new CNameLabel(m_form);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto edit = [this](const char* name, int maxChars)
    {
        auto* e = new QLineEdit(m_form);
        e->setObjectName(QLatin1String(name));
        // A limit of 0 means none is set, and the edit keeps Qt's default.
        if (maxChars > 0)
        {
            e->setMaxLength(maxChars);
        }
        return e;
    };
    auto box = [this](const char* name)
    {
        auto* b = new QGroupBox(m_form);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    groupBox_3 = box("groupBox_3");
    auto* deviceGrid = new QGridLayout(groupBox_3);
    m_lbMAC = label("m_lbMAC");
    m_lbMACinfo = label("m_lbMACinfo");
    m_lbMACinfo->setText(QStringLiteral("MACinfo"));
    m_lbFAC = label("m_lbFAC");
    m_lbFACinfo = label("m_lbFACinfo");
    m_lbFACinfo->setText(QStringLiteral("FACinfo"));
    deviceGrid->addWidget(m_lbMAC, 0, 0);
    deviceGrid->addWidget(m_lbMACinfo, 0, 1);
    deviceGrid->addWidget(m_lbFAC, 1, 0);
    deviceGrid->addWidget(m_lbFACinfo, 1, 1);
    layout->addWidget(groupBox_3);

    groupBox = box("groupBox");
    auto* loginGrid = new QGridLayout(groupBox);
    m_lbUserName = label("m_lbUserName");
    m_edUserName = edit("m_edUserName", 64);
    // Two limits apply because the field is measured in bytes: 64 characters may take more than 64
    // bytes in UTF-8, for example 30 characters of three bytes take 90. One byte of kTextBytes is
    // left for the closing zero. The edit owns its validator.
    m_edUserName->setValidator(new Utf8LimitValidator(kTextBytes - 1, m_edUserName));
    m_lbPassword = label("m_lbPassword");
    m_edPassWord = edit("m_edPassWord", 64);
    m_edPassWord->setValidator(new Utf8LimitValidator(kTextBytes - 1, m_edPassWord));
    m_edPassWord->setEchoMode(QLineEdit::Password);
    m_edPassWord->setContextMenuPolicy(Qt::NoContextMenu);
    loginGrid->addWidget(m_lbUserName, 0, 0);
    loginGrid->addWidget(m_edUserName, 0, 1);
    loginGrid->addWidget(m_lbPassword, 1, 0);
    loginGrid->addWidget(m_edPassWord, 1, 1);
    layout->addWidget(groupBox);

    groupBox_2 = box("groupBox_2");
    auto* netGrid = new QGridLayout(groupBox_2);
    m_lbIpAddr = label("m_lbIpAddr");
    // The longest dotted address has 15 characters, so 20 leave room to edit; slot_onbtnOk checks
    // the form.
    m_edIp = edit("m_edIp", 20);
    m_lbSubMask = label("m_lbSubMask");
    m_edSubMask = edit("m_edSubMask", 20);
    m_lbGateWay = label("m_lbGateWay");
    m_edGateWay = edit("m_edGateWay", 20);
    m_lbGroup = label("m_lbGroup");
    comboBox_group = new QComboBox(m_form);
    comboBox_group->setObjectName(QStringLiteral("comboBox_group"));
    m_lbTcpPort = label("m_lbTcpPort");
    m_edTCP = edit("m_edTCP", 0);
    // The position in this list is the grid row. Both modes share the box: normally the group row
    // is hidden, in group mode only that row shows, and hidden rows take up no height.
    const QList<QPair<QWidget*, QWidget*>> rows = {
        {m_lbIpAddr, m_edIp},        {m_lbSubMask, m_edSubMask}, {m_lbGateWay, m_edGateWay},
        {m_lbGroup, comboBox_group}, {m_lbTcpPort, m_edTCP},
    };
    for (int r = 0; r < rows.size(); ++r)
    {
        netGrid->addWidget(rows[r].first, r, 0);
        netGrid->addWidget(rows[r].second, r, 1);
    }
    layout->addWidget(groupBox_2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnOk = new CPictureButton(m_form);
    m_btnOk->setObjectName(QStringLiteral("m_btnOk"));
    m_btnOk->setFixedSize(80, 24);
    m_btnCancel = new CPictureButton(m_form);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setFixedSize(80, 24);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
}

// The address and the login go into the fixed-size members first and from there into the edits, so
// the operator sees what the fields really hold. The mask and gateway are not touched here.
void CChangeDeviceNetWidget::Fill(const QString& ip, int port, const QString& user, const QString& password,
                                  const QString& mac, int fac)
{
    CopyTextField(m_netCfg.ip, sizeof m_netCfg.ip, ip);
    m_netCfg.port = port;
    CopyTextField(m_userName, sizeof m_userName, user);
    CopyTextField(m_password, sizeof m_password, password);
    m_edUserName->setText(TextOfField(m_userName, sizeof m_userName));
    m_edPassWord->setText(TextOfField(m_password, sizeof m_password));
    m_lbMACinfo->setText(mac);
    SdkTypeInfo kind;
    if (CDataCenter::GetInstance()->GetSdkType(fac, kind) == 0)
    {
        m_lbFACinfo->setText(Tr(TextOfField(kind.Info, sizeof kind.Info)));
    }
    m_edIp->setText(TextOfField(m_netCfg.ip, sizeof m_netCfg.ip));
    m_edTCP->setText(QString::number(port));
}

void CChangeDeviceNetWidget::SetSearchInfo(const Search_Dev_Info& rec)
{
    Fill(TextOfField(rec.ip, sizeof rec.ip), rec.port, TextOfField(rec.user, sizeof rec.user),
         TextOfField(rec.password, sizeof rec.password), TextOfField(rec.mac, sizeof rec.mac), rec.fac);
    // The mask and gateway are read from the record's raw bytes and go only into the edits;
    // slot_onbtnOk takes them into m_netCfg from there.
    const auto* bytes = reinterpret_cast<const quint8*>(&rec);
    m_edSubMask->setText(Dotted(bytes + kRecordMaskOffset));
    m_edGateWay->setText(Dotted(bytes + kRecordGatewayOffset));
}

// This record supplies no mask or gateway here, so those edits stay as they were. Outside group
// mode OK is refused until both hold a dotted address.
void CChangeDeviceNetWidget::SetDevInfo(const DEVICE_INFO& dev)
{
    Fill(TextOfField(dev.Adress, sizeof dev.Adress), dev.Port, TextOfField(dev.UserName, sizeof dev.UserName),
         TextOfField(dev.PassWord, sizeof dev.PassWord), TextOfField(dev.MAC, sizeof dev.MAC), dev.DevFac);
}

// Adds a group before its members, depth first: with group 1 holding 2 and 3, and 2 holding 4, the
// order is 1, 2, 4, 3. The depth test bounds the recursion, also for groups that contain each
// other. A group that cannot be read is left out together with its members.
void CChangeDeviceNetWidget::AddGroups(int groupId, int depth)
{
    GroupInfo group;
    if (!CDataCenter::GroupLevelWalked(depth) || CDataCenter::GetInstance()->GetGroup(groupId, group) != 0)
    {
        return;
    }
    comboBox_group->addItem(ShownText::Line(GroupDisplayName(group)), QVariant::fromValue<qint64>(group.ID));
    for (qint32 member : std::as_const(group.Members))
    {
        AddGroups(member, depth + 1);
    }
}

// Switches the form to adding a device. From then on slot_onbtnOk skips the address and port
// checks, because those edits are hidden and the operator could not correct them.
void CChangeDeviceNetWidget::SetGroupMode(int rootGroupId)
{
    m_groupMode = true;
    groupBox_2->setTitle(Tr(QStringLiteral("Dev.Device Group")));
    m_lbGroup->setText(Tr(QStringLiteral("Dev.Group Name:")));
    for (QWidget* w : std::initializer_list<QWidget*>{m_lbIpAddr, m_lbTcpPort, m_lbSubMask, m_lbGateWay,
                                                      m_edTCP, m_edIp, groupBox_3, m_edSubMask, m_edGateWay})
    {
        w->hide();
    }
    comboBox_group->show();
    m_lbGroup->show();
    m_edUserName->setEnabled(true);
    // Emptied first, so that a second call does not list the groups twice.
    comboBox_group->clear();
    AddGroups(rootGroupId, 0);
    setTitle(Tr(QStringLiteral("Dev.add new device")));
}

// The answer is dropped: the box serves as a plain notice.
void CChangeDeviceNetWidget::Warn(const QString& textKey)
{
    UiSeams::Ask(textKey, QStringLiteral("System.Prompt"), true);
}

// Each failed check returns before anything is stored, so the dialog stays open with the
// operator's text and the members keep their earlier values.
void CChangeDeviceNetWidget::slot_onbtnOk()
{
    const QString user = m_edUserName->text();
    const QString password = m_edPassWord->text();
    const QString ip = m_edIp->text();
    const QString port = m_edTCP->text();
    const QString mask = m_edSubMask->text();
    const QString gateway = m_edGateWay->text();
    // A credential cut to its field would log in with something the operator never typed.
    if (!Utf8LimitValidator::Fits(user, kTextBytes - 1) ||
        !Utf8LimitValidator::Fits(password, kTextBytes - 1))
    {
        Warn(QStringLiteral("Tip.The user name or password is too long!"));
        return;
    }
    // In group mode this value is used as it is, and text that is no number gives 0. Otherwise the
    // stricter parse below replaces it.
    int portValue = port.toInt();
    if (!m_groupMode)
    {
        // These values rewrite the device's own network settings: only well-formed ones go out.
        if (!ParseDottedIpv4(ip) || !ParseDottedIpv4(mask) || !ParseDottedIpv4(gateway))
        {
            Warn(QStringLiteral("Tip.The IP address, mask or gateway is wrong!"));
            return;
        }
        bool ok = false;
        portValue = port.toInt(&ok, 10);
        // The flag tells bad text from a number: an empty edit or 80a fails by it, while 0 and
        // 65536 fail by the range.
        if (!ok || portValue < 1 || portValue > 65535)
        {
            Warn(QStringLiteral("Tip.The port must be between 1 and 65535!"));
            return;
        }
    }
    // The old contents are wiped first, so that no bytes of a longer earlier name or password stay
    // behind a shorter new one.
    std::memset(m_userName, 0, sizeof m_userName);
    std::memset(m_password, 0, sizeof m_password);
    CopyTextField(m_userName, sizeof m_userName, user);
    CopyTextField(m_password, sizeof m_password, password);
    std::memset(m_netCfg.ip, 0, sizeof m_netCfg.ip);
    std::memset(m_netCfg.mask, 0, sizeof m_netCfg.mask);
    std::memset(m_netCfg.gateway, 0, sizeof m_netCfg.gateway);
    CopyTextField(m_netCfg.ip, sizeof m_netCfg.ip, ip);
    CopyTextField(m_netCfg.mask, sizeof m_netCfg.mask, mask);
    CopyTextField(m_netCfg.gateway, sizeof m_netCfg.gateway, gateway);
    // The box is filled only in group mode; when it is empty the group id is 0.
    m_groupId = comboBox_group->count() > 0 ? comboBox_group->currentData().toInt() : 0;
    m_netCfg.port = portValue;
    // Comes last, so that whoever waits for the dialog finds all the members set.
    accept();
}

// The edits are dropped; the members keep what Fill put into them.
void CChangeDeviceNetWidget::slot_onbtnCancel()
{
    reject();
}
