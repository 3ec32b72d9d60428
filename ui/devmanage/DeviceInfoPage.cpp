/*
 * Runs the device form from construction to save. The constructor builds the widgets and fills the
 * lists, SetDeviceInfo then picks the mode and shows a record, and onOkClicked checks the input,
 * merges it into m_pDevInfo and passes the record on through g_pMainWidget. Whether a field is
 * enabled is more than looks: in an edit, GivenFields reads it to decide what a save may change,
 * so the code that locks fields also decides what is written. SetDeviceInfo has to run before the
 * dialog is used, since until then the mode is 0, which is ModeEdit.
 */
#include "DeviceInfoPage.h"

#include "CChangeDeviceNetWidget.h"
#include "OperatorLog.h"
#include "Utf8LimitValidator.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstring>
#include <tuple>
#include <utility>

namespace
{
const char* const kAdmin = "admin";
const QString kOutOfUseKey = QStringLiteral("Tip.The device stays out of use: the file holds %1.");

// Holds for 3, 4 and 5, the login types whose record keeps a cloud ID in Adress. The login list
// offers at most 3 and 5, so a stored 4, or a type switched off in the settings, still counts as
// cloud here while no entry can show it.
bool IsCloudType(int type)
{
    return type >= 3 && type <= 5;
}

QString FieldText(const char* field, size_t size)
{
    return TextOfField(field, size);
}
} // namespace

DeviceInfoPage::DeviceInfoPage(QWidget* parent) : CTitleDialog(parent)
{
    // The widgets must exist before InitDialog fills them. The signals are connected only further
    // down: filling the login list moves its index from -1 to 0, and slot_OnChangeLoginType would
    // then read m_pDevInfo while it is still null.
    BuildForm();
    InitDialog();
    // m_form is created without a parent; taking it into the layout gives it one, which then
    // deletes it together with its fields.
    m_contentLayout->addWidget(m_form);
    m_groupId = 0;
    m_mode = 0;
    // The dialog's own working copy, freed in the destructor. Records from outside are copied into
    // it and the pointer itself is not replaced.
    m_pDevInfo = new DEVICE_INFO;
    CAppContext* context = CAppContext::GetInstance();
    context->ToolButtonStyle(m_btnSave, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    context->ToolButtonStyle(m_btnCancel, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    connect(m_btnSave, &QToolButton::clicked, this, &DeviceInfoPage::onOkClicked);
    connect(m_btnCancel, &QToolButton::clicked, this, &DeviceInfoPage::onCancelClicked);
    // activated comes only from a choice by the operator, so SetDeviceInfo can select the stored
    // model without slot_onCmbDevModel overwriting the stored user and password.
    // currentIndexChanged below also fires when code selects an entry, which SetDeviceInfo has to
    // allow for.
    connect(m_cmbDevModel, &QComboBox::activated, this, &DeviceInfoPage::slot_onCmbDevModel);
    connect(m_cmbLoginType, &QComboBox::currentIndexChanged, this, &DeviceInfoPage::slot_OnChangeLoginType);
}

DeviceInfoPage::~DeviceInfoPage()
{
    delete m_pDevInfo;
}

void DeviceInfoPage::BuildForm()
{
    m_form = new QWidget;
    // The style sheet below selects by this object name; the two must change together, or the form
    // loses its transparent background.
    m_form->setObjectName(QStringLiteral("DeviceInfoPage"));
    m_form->setStyleSheet(QStringLiteral("#DeviceInfoPage{background:rgba(0,0,0,0)}"));
    m_form->setFixedHeight(350);
    m_form->setMinimumWidth(600);
    m_form->setMaximumWidth(618);
    auto* layout = new QVBoxLayout(m_form);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(14);

    auto label = [this](const char* name)
    {
        auto* l = new QLabel(m_form);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto edit = [this](const char* name, int maxChars, int maxBytes)
    {
        auto* e = new QLineEdit(m_form);
        e->setObjectName(QLatin1String(name));
        // The byte limits passed for the record's text fields are one less than the field, leaving
        // room for the terminator. Counting characters would not be enough: 64 ASCII characters
        // pass the character limit of the user field but would fill all its 64 bytes, so the byte
        // limit stops at 63.
        Utf8LimitValidator::Limit(e, maxChars, maxBytes);
        e->setContextMenuPolicy(Qt::NoContextMenu);
        return e;
    };
    auto combo = [this](const char* name)
    {
        auto* c = new QComboBox(m_form);
        c->setObjectName(QLatin1String(name));
        c->setContextMenuPolicy(Qt::NoContextMenu);
        return c;
    };
    labeldevname = label("labeldevname");
    m_devName = edit("m_devName", 16, kNameBytes - 1);
    labelGroupName = label("labelGroupName");
    m_cmbGroupName = new QComboBox(m_form);
    m_cmbGroupName->setObjectName(QStringLiteral("m_cmbGroupName"));
    labelmodel = label("labelmodel");
    m_cmbDevModel = combo("m_cmbDevModel");
    labeldevtype = label("labeldevtype");
    m_cmbDevType = combo("m_cmbDevType");
    labeldevlogintype = label("labeldevlogintype");
    m_cmbLoginType = combo("m_cmbLoginType");
    labemac_serial = label("labemac_serial");
    m_macAdd = edit("m_macAdd", 32, kMacBytes - 1);
    labeldevip = label("labeldevip");
    m_devIp = edit("m_devIp", 64, kAddressBytes - 1);
    labeldevport = label("labeldevport");
    m_devPort = edit("m_devPort", 10, 0);
    labeldevusername = label("labeldevusername");
    m_userName = edit("m_userName", 64, kUserBytes - 1);
    labeldevpwd = label("labeldevpwd");
    m_passWord = edit("m_passWord", 64, kPasswordBytes - 1);
    m_passWord->setEchoMode(QLineEdit::Password);

    // Each row is label, field, label, field; the place in these lists becomes the grid row and
    // column.
    const QList<QList<QWidget*>> rows = {
        {labeldevname, m_devName, labelGroupName, m_cmbGroupName},
        {labelmodel, m_cmbDevModel, labeldevtype, m_cmbDevType},
        {labeldevlogintype, m_cmbLoginType, labemac_serial, m_macAdd},
        {labeldevip, m_devIp, labeldevport, m_devPort},
        {labeldevusername, m_userName, labeldevpwd, m_passWord},
    };
    for (int r = 0; r < rows.size(); ++r)
    {
        for (int c = 0; c < rows[r].size(); ++c)
        {
            grid->addWidget(rows[r][c], r, c);
        }
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnSave = new CPictureButton(m_form);
    m_btnSave->setObjectName(QStringLiteral("m_btnSave"));
    m_btnSave->setFixedSize(100, 24);
    m_btnCancel = new CPictureButton(m_form);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setFixedSize(100, 24);
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
    setTabOrder(m_devName, m_cmbDevModel);
    setTabOrder(m_cmbDevModel, m_cmbDevType);
}

QString DeviceInfoPage::DefaultPort()
{
    return CAppContext::GetInstance()->OemType() == CAppContext::OEM_TOLVANE ? QStringLiteral("3333")
                                                                             : QStringLiteral("34567");
}

void DeviceInfoPage::InitDialog()
{
    labeldevname->setText(Tr(QStringLiteral("Dev.Device name:")));
    labelGroupName->setText(Tr(QStringLiteral("Dev.Group Name:")));
    labelmodel->setText(Tr(QStringLiteral("Dev.Model:")));
    labeldevtype->setText(Tr(QStringLiteral("Dev.Device type:")));
    labeldevlogintype->setText(Tr(QStringLiteral("Dev.Login type:")));
    labemac_serial->setText(Tr(QStringLiteral("Dev.Device MAC:")));
    labeldevip->setText(Tr(QStringLiteral("Dev.Device Domain/IP:")));
    labeldevport->setText(Tr(QStringLiteral("Dev.Device port:")));
    labeldevusername->setText(Tr(QStringLiteral("Dev.User name:")));
    labeldevpwd->setText(Tr(QStringLiteral("Dev.PassWord:")));
    m_btnSave->setText(Tr(QStringLiteral("Dev.Save")));
    m_btnCancel->setText(Tr(QStringLiteral("Cancel")));
    m_devIp->clear();
    m_devName->clear();
    m_passWord->clear();
    m_macAdd->clear();
    m_userName->setText(QLatin1String(kAdmin));
    m_devPort->setText(DefaultPort());

    CDataCenter* data = CDataCenter::GetInstance();
    SdkTypeInfo kind;
    // A return of 0 means that kind holds another model; the first other value ends the walk. The
    // entry's data is fac, the code by which SetDeviceInfo finds a record's DevFac and which a
    // save writes back.
    for (int rc = data->FirstSdkType(kind); rc == 0; rc = data->NextSdkType(kind))
    {
        m_cmbDevModel->addItem(Tr(FieldText(kind.Info, sizeof kind.Info)), kind.fac);
    }

    const BasicSettings& basic = data->Settings().Basic;
    m_cmbLoginType->clear();
    // ApplyEditLocks goes by index and takes entries 2 and 3 for cloud types, so these two entries
    // must stay first. With both cloud types on, index 2 is type 3 and index 3 is type 5; with
    // only type 5 on, index 2 is type 5.
    m_cmbLoginType->addItem(Tr(QStringLiteral("Dev.IP")), 0);
    m_cmbLoginType->addItem(Tr(QStringLiteral("Dev.Domain")), 1);
    if (!basic.DisableQnCloud)
    {
        m_cmbLoginType->addItem(Tr(QStringLiteral("Dev.P2P_V1")), 3);
    }
    if (!basic.DisableCloud)
    {
        m_cmbLoginType->addItem(Tr(QStringLiteral("Dev.P2P_V3")), 5);
    }
    m_cmbLoginType->setCurrentIndex(0);

    const char* const types[] = {"Dev.DVR", "Dev.IPC", "Dev.Varda7", "Dev.NVR", "Dev.HVR"};
    // The stored code is the place in the list plus one, so Dev.NVR at index 3 is saved as 4.
    // Inserting an entry before others would change the meaning of the codes already stored.
    for (int i = 0; i < 5; ++i)
    {
        m_cmbDevType->addItem(Tr(QLatin1String(types[i])), i + 1);
    }
}

// Adds the group and then, by recursion, its members, so a group stands before its subgroups. The
// group asked for becomes the first entry, which an empty QComboBox selects by itself. Only the
// outermost call clears the list. A group that the depth check or GetGroup turns down adds nothing
// and ends its branch, which can leave the list empty.
void DeviceInfoPage::FillGroupCombo(int groupId, QComboBox* list, bool clear, int depth)
{
    if (clear)
    {
        list->clear();
    }
    GroupInfo group;
    if (!CDataCenter::GroupLevelWalked(depth) || CDataCenter::GetInstance()->GetGroup(groupId, group) != 0)
    {
        return;
    }
    list->addItem(ShownText::Line(GroupDisplayName(group)), QVariant::fromValue<qint64>(group.ID));
    for (qint32 member : std::as_const(group.Members))
    {
        FillGroupCombo(member, list, false, depth + 1);
    }
}

void DeviceInfoPage::SetDeviceType(int type)
{
    // findData gives -1 for a code the list lacks, which selects nothing; SelectedOr then falls
    // back to the stored type in an edit and to 0 otherwise.
    m_cmbDevType->setCurrentIndex(m_cmbDevType->findData(type));
}

void DeviceInfoPage::SetDeviceInfo(int groupId, const DEVICE_INFO* device, bool fromSearch)
{
    m_groupId = groupId;
    m_cmbGroupName->setEditable(false);
    FillGroupCombo(m_groupId, m_cmbGroupName, true);
    // Without a device the form keeps what InitDialog put in, such as the default user and port.
    // The m_shown texts stay empty, which does not matter here, as GivenFields reads them only in
    // an edit.
    if (!device)
    {
        m_mode = ModeAddNew;
        setTitle(Tr(QStringLiteral("Dev.add new device")));
        return;
    }
    if (fromSearch)
    {
        m_mode = ModeAddFound;
        setTitle(Tr(QStringLiteral("Dev.add new device")));
        m_cmbDevModel->setEnabled(false);
    }
    else
    {
        m_mode = ModeEdit;
        setTitle(Tr(QStringLiteral("Dev.change local device information")));
    }
    // The mode and this copy must be in place before the login type is selected: a change of index
    // runs slot_OnChangeLoginType, which reads both.
    m_pDevInfo->CopyFrom(*device);
    const DEVICE_INFO& dev = *m_pDevInfo;

    SelectStored(m_cmbLoginType, NumberLoginType, dev.bIp);
    // The label is set after the selection because the slot may just have written its own. For a
    // stored type 2 the list has no entry, so index -1 makes the slot act as for type 0 and put up
    // the Domain/IP label, which is replaced here.
    if (dev.bIp == 0 || dev.bIp == 1)
    {
        labeldevip->setText(Tr(QStringLiteral("Dev.Device Domain/IP:")));
    }
    else if (dev.bIp == 2)
    {
        labeldevip->setText(Tr(QStringLiteral("Dev.Device Serial Num:")));
    }
    else if (IsCloudType(dev.bIp))
    {
        labeldevip->setText(Tr(QStringLiteral("Dev.Device Cloud ID:")));
    }

    // Every field shows what the record holds whole, also past the characters an operator may type
    // into it: a save of another field then keeps it as it is.
    const QString address = FieldText(dev.Adress, sizeof dev.Adress);
    const QString name = FieldText(dev.DevName, sizeof dev.DevName);
    const bool cloud = IsCloudType(dev.bIp);
    SetMacFieldHolds(cloud);
    Utf8LimitValidator::ShowStored(m_devIp, cloud ? QString() : address);
    Utf8LimitValidator::ShowStored(m_devPort, NumberText(dev, NumberPort));
    Utf8LimitValidator::ShowStored(m_devName, name.isEmpty() ? address : name);
    Utf8LimitValidator::ShowStored(m_userName, FieldText(dev.UserName, sizeof dev.UserName));
    Utf8LimitValidator::ShowStored(m_passWord, FieldText(dev.PassWord, sizeof dev.PassWord));
    Utf8LimitValidator::ShowStored(m_macAdd, cloud ? address : FieldText(dev.MAC, sizeof dev.MAC));
    // Taken from the widgets and not from the record, since GivenFields compares with what is on
    // show. A device without a name shows its address instead; left untouched, that text equals
    // m_shownName and is not saved as a name.
    m_shownName = m_devName->text();
    m_shownUser = m_userName->text();
    m_shownPassword = m_passWord->text();

    SelectStored(m_cmbDevModel, NumberDevFac, dev.DevFac);
    SetDeviceType(dev.DevType);
    // These locks have to follow SelectStored: selecting Dev.Domain, for example, moves the index
    // from 0 to 1, and the slot enables address and port. ApplyEditLocks comes last, as it may
    // reopen the MAC field locked here.
    m_devIp->setEnabled(false);
    m_devPort->setEnabled(false);
    m_macAdd->setEnabled(false);
    m_cmbDevType->setEnabled(false);
    m_cmbGroupName->setCurrentIndex(m_cmbGroupName->findData(QVariant::fromValue<qint64>(dev.OrgID)));
    ApplyEditLocks();
}

QString DeviceInfoPage::NumberText(const DEVICE_INFO& dev, quint32 number)
{
    // The table row with the number's bit supplies both the attribute to ask the data center for
    // and the member to read from the record. A bit without a row gives an empty text.
    for (const DeviceNumberDomain& n : kDeviceNumberDomains)
    {
        if (n.bit != number)
        {
            continue;
        }
        return (dev.OutOfDomain & number)
                   ? QString::fromUtf8(CDataCenter::GetInstance()->StoredDeviceText(dev.ID, n.attribute))
                   : QString::number(dev.*n.field);
    }
    return QString();
}

QString DeviceInfoPage::OutOfUseText(qint32 deviceId)
{
    const QStringList numbers = CDataCenter::GetInstance()->NumbersOutOfUse(deviceId);
    // Translated before the numbers go in, because the key is looked up with its %1 still in
    // place.
    return numbers.isEmpty() ? QString() : Tr(kOutOfUseKey).arg(numbers.join(QStringLiteral(", ")));
}

void DeviceInfoPage::SelectStored(QComboBox* list, quint32 number, int value)
{
    // The record holds 0 in the place of a number the file holds outside its domain, and no entry
    // stands for that number: the list selects none and shows the number as the file holds it.
    const bool outside = (m_pDevInfo->OutOfDomain & number) != 0;
    list->setPlaceholderText(outside ? NumberText(*m_pDevInfo, number) : QString());
    list->setCurrentIndex(outside ? -1 : list->findData(value));
}

void DeviceInfoPage::ApplyEditLocks()
{
    if (m_mode == ModeEdit)
    {
        m_devIp->setEnabled(false);
        m_cmbDevType->setEnabled(false);
        m_macAdd->setEnabled(false);
        m_cmbLoginType->setEnabled(false);
        m_cmbGroupName->setEnabled(false);
    }
    // Undoes the lock on the MAC field for the cloud entries, so that the cloud ID can be edited.
    // Being enabled also makes GivenFields give EditAdress and EditMAC.
    const int index = m_cmbLoginType->currentIndex();
    if (index == 2 || index == 3)
    {
        m_macAdd->setEnabled(true);
    }
}

void DeviceInfoPage::SetMacFieldHolds(bool cloudId)
{
    // The limit is the validator BuildForm put on the field; QLineEdit hands it out const, hence
    // the const_cast. A cloud ID may take 255 bytes, a MAC 39. If the field had another validator
    // or none, the call would change nothing.
    if (auto* limit = qobject_cast<Utf8LimitValidator*>(const_cast<QValidator*>(m_macAdd->validator())))
    {
        limit->SetMaxBytes(cloudId ? kAddressBytes - 1 : kMacBytes - 1);
    }
}

void DeviceInfoPage::slot_OnChangeLoginType(int index)
{
    // No selection (index -1) counts as type 0, so the address and port come back into view.
    const int type = index >= 0 ? m_cmbLoginType->itemData(index).toInt() : 0;
    if (type == 0 || type == 1)
    {
        SetMacFieldHolds(false);
        labemac_serial->setText(Tr(QStringLiteral("Dev.Device MAC:")));
        m_macAdd->setEnabled(false);
        m_devIp->setEnabled(true);
        m_devPort->setEnabled(true);
        m_devPort->setText(DefaultPort());
        m_devIp->show();
        m_devPort->show();
        labeldevip->show();
        labeldevport->show();
        const QString mac = FieldText(m_pDevInfo->MAC, sizeof m_pDevInfo->MAC);
        // Switching to a cloud type clears this field, so coming back restores the MAC of the
        // record. A new device has no record to take one from.
        if (m_mode != ModeAddNew && !mac.isEmpty())
        {
            Utf8LimitValidator::ShowStored(m_macAdd, mac);
        }
        labeldevip->setText(Tr(QStringLiteral("Dev.Device Domain/IP:")));
    }
    else if (IsCloudType(type))
    {
        SetMacFieldHolds(true);
        labemac_serial->setText(Tr(QStringLiteral("Dev.Device Cloud ID:")));
        m_macAdd->setEnabled(true);
        m_macAdd->clear();
        m_devIp->setEnabled(false);
        m_devPort->setEnabled(false);
        m_devPort->clear();
        labeldevip->hide();
        labeldevport->hide();
        m_devIp->hide();
        m_devPort->hide();
    }
}

void DeviceInfoPage::slot_onCmbDevModel(int index)
{
    // In edit mode the port and the device type are locked: a model choice must not change
    // what the operator cannot see.
    const bool edit = m_mode == ModeEdit;
    if (!edit)
    {
        m_cmbDevType->setEnabled(true);
        m_devPort->setText(DefaultPort());
    }
    m_passWord->clear();
    m_userName->setText(QLatin1String(kAdmin));
    const int fac = m_cmbDevModel->itemData(index).toInt();
    const ModelDefault defaults = CDataCenter::GetInstance()->Settings().ModelDefaultOf(fac);
    if (!edit)
    {
        // Zero stands for no default: a Port of 0 leaves DefaultPort() in the field, and a DevType
        // of 0 leaves the selected type and an open list, whatever LockDevType says.
        if (defaults.Port != 0)
        {
            m_devPort->setText(QString::number(defaults.Port));
        }
        if (defaults.DevType != 0)
        {
            SetDeviceType(defaults.DevType);
            m_cmbDevType->setEnabled(!defaults.LockDevType);
        }
    }
    m_userName->setText(defaults.User);
    m_passWord->setText(defaults.PassWord);
}

int DeviceInfoPage::SelectedOr(const QComboBox* list, int stored) const
{
    if (list->currentIndex() < 0)
    {
        return m_mode == ModeEdit ? stored : 0;
    }
    return list->currentData().toInt();
}

quint32 DeviceInfoPage::GivenFields(int loginType) const
{
    // Example for an edit: changing just the password of a device with login type 0 gives
    // EditPassWord and EditDevFac. The model list stays open in an edit and counts once it has a
    // selection, while address, MAC, port, device type, login type and group are locked.
    if (m_mode != ModeEdit)
    {
        return kEditAllFields;
    }
    quint32 fields = 0;
    // Name, user and password are given once the operator changed them (typed, or a model picked).
    const std::tuple<const QLineEdit*, const QString&, quint32> textsOf[] = {
        {m_devName, m_shownName, EditDevName},
        {m_userName, m_shownUser, EditUserName},
        {m_passWord, m_shownPassword, EditPassWord}};
    for (const auto& [edit, shown, bit] : textsOf)
    {
        if (edit->text() != shown)
        {
            fields |= bit;
        }
    }
    // The cloud types hold their cloud ID in the address, typed into the MAC field.
    const bool cloud = IsCloudType(loginType);
    if (cloud ? m_macAdd->isEnabled() : m_devIp->isEnabled())
    {
        fields |= EditAdress;
    }
    const std::pair<const QWidget*, quint32> fieldsOf[] = {
        {m_macAdd, EditMAC}, {m_devPort, EditPort}, {m_cmbDevType, EditDevType}};
    for (const auto& [widget, edit] : fieldsOf)
    {
        if (widget->isEnabled())
        {
            fields |= edit;
        }
    }
    // A list that selects nothing (a number held outside its domain, a login type without an entry)
    // gives nothing.
    const std::pair<const QComboBox*, quint32> listsOf[] = {
        {m_cmbDevModel, EditDevFac}, {m_cmbLoginType, EditLoginType}, {m_cmbGroupName, EditOrgID}};
    for (const auto& [list, edit] : listsOf)
    {
        if (list->isEnabled() && list->currentIndex() >= 0)
        {
            fields |= edit;
        }
    }
    return fields;
}

int DeviceInfoPage::SelectedLoginType() const
{
    return SelectedOr(m_cmbLoginType, m_pDevInfo->bIp);
}

void DeviceInfoPage::Warn(const QString& textKey)
{
    UiSeams::Ask(textKey, QStringLiteral("Dev.Dev manage"), true);
}

void DeviceInfoPage::TellNumbersOutOfUse()
{
    const QString text = OutOfUseText(m_pDevInfo->ID);
    if (!text.isEmpty())
    {
        // The text already has its numbers filled in, so it is handed over as it stands, with the
        // bare key beside it.
        UiSeams::AskText(text, QStringLiteral("Dev.Dev manage"), true, kOutOfUseKey);
    }
}

void DeviceInfoPage::onCancelClicked()
{
    reject();
}

// Checks first, then fills the record, then hands it over. A failed check warns and returns with
// the dialog still open and m_pDevInfo untouched, so the operator can correct the text and save
// again.
void DeviceInfoPage::onOkClicked()
{
    // simplified() trims the ends and also joins inner runs of blanks, so a name typed with two
    // blanks between its words is saved with one.
    const QString name = m_devName->text().simplified();
    const QString address = m_devIp->text().simplified();
    const QString mac = m_macAdd->text().simplified();
    const QString port = m_devPort->text().simplified();
    // Editing a record of type 2, which has no list entry, brings back the stored 2, and neither
    // branch below applies.
    const int loginType = SelectedLoginType();
    if (loginType == 0 || loginType == 1)
    {
        if (address.isEmpty() || !Utf8LimitValidator::Fits(address, kAddressBytes - 1))
        {
            Warn(QStringLiteral("Tip.DomainName or Ip address error"));
            return;
        }
        // A host name or DDNS name may be given; a text of digits and dots only is an IPv4
        // address and must be one. Locked fields (an edit keeps the stored address and port) are
        // saved as they are.
        static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
        if (m_devIp->isEnabled() && numeric.match(address).hasMatch() && !ParseDottedIpv4(address))
        {
            Warn(QStringLiteral("Tip.The IP address must be four numbers from 0 to 255!"));
            return;
        }
        if (port.isEmpty())
        {
            Warn(QStringLiteral("Tip.Port cann't be null"));
            return;
        }
        // Both halves of the test are needed: 80a fails the conversion, while 70000 converts but
        // lies out of range. A locked port skips the test, so a device whose file holds such a
        // number can still be edited in its other fields.
        bool portOk = false;
        const int portValue = port.toInt(&portOk, 10);
        if (m_devPort->isEnabled() && (!portOk || portValue < 1 || portValue > 65535))
        {
            Warn(QStringLiteral("Tip.The port must be between 1 and 65535!"));
            return;
        }
    }
    else if (IsCloudType(loginType) && mac.isEmpty())
    {
        Warn(QStringLiteral("Tip.Serial Num cann't be null"));
        return;
    }
    // What the operator typed is taken trimmed; a text the edit does not give stays as stored.
    const quint32 given = GivenFields(loginType);
    if ((given & EditDevName) && name.isEmpty())
    {
        Warn(QStringLiteral("Tip.Name cann't be null"));
        return;
    }
    const QString user = m_userName->text().simplified();
    const QString password = m_passWord->text().simplified();
    // A credential cut to its field would log in with something the operator never typed.
    if (((given & EditUserName) && !Utf8LimitValidator::Fits(user, kUserBytes - 1)) ||
        ((given & EditPassWord) && !Utf8LimitValidator::Fits(password, kPasswordBytes - 1)))
    {
        Warn(QStringLiteral("Tip.The user name or password is too long!"));
        return;
    }

    DEVICE_INFO* dev = m_pDevInfo;
    if (m_mode == ModeEdit)
    {
        // Read again because the copy in m_pDevInfo dates from the opening of the dialog. The
        // record must be handed back with Release once it is copied. If the store does not give
        // the device, the save ends here with the dialog open and nothing written.
        DEVICE_INFO* stored = CDataCenter::GetInstance()->GetDevice(dev->ID);
        if (!stored)
        {
            return;
        }
        dev->CopyFrom(*stored);
        stored->Release();
    }
    // Worked out after the reload, so that in an edit a list without a selection falls back to the
    // value the store holds now, not to the one from the opening of the dialog.
    const int devType = SelectedOr(m_cmbDevType, dev->DevType);
    const int fac = SelectedOr(m_cmbDevModel, dev->DevFac);
    const int group = SelectedOr(m_cmbGroupName, dev->OrgID);

    // A text the form does not give stays in the record as the store holds it; an empty password
    // given leaves the field empty.
    struct Text
    {
        quint32 edit;
        char* field;
        size_t size;
        const QString& text;
    };
    const Text texts[] = {{EditAdress, dev->Adress, sizeof dev->Adress, address},
                          {EditMAC, dev->MAC, sizeof dev->MAC, mac},
                          {EditUserName, dev->UserName, sizeof dev->UserName, user},
                          {EditPassWord, dev->PassWord, sizeof dev->PassWord, password}};
    if (given & EditDevName)
    {
        SetDeviceName(*dev, name);
    }
    for (const Text& t : texts)
    {
        if (given & t.edit)
        {
            CopyTextField(t.field, t.size, t.text);
        }
    }
    // A number the form gives is taken (the store checks its domain); one it does not give stays as
    // the store holds it, also one the file holds outside its domain, which the store then keeps.
    const auto give =
        [dev, given](quint32 edit, DeviceNumber number, qint32 DeviceFields::*field, qint32 value)
    {
        // Example: a model the file holds outside its domain is in the record as 0 with the
        // NumberDevFac bit set. Once the operator picks a model, EditDevFac is given, the field
        // takes the code and the bit is cleared. Without a pick the list selects nothing, so both
        // the 0 and the bit stay.
        if (given & edit)
        {
            dev->*field = value;
            dev->OutOfDomain &= ~number;
        }
    };
    // toInt gives 0 for a text that is no number, such as the port field emptied by a switch to a
    // cloud login type.
    give(EditPort, NumberPort, &DeviceFields::Port, port.toInt());
    give(EditDevFac, NumberDevFac, &DeviceFields::DevFac, fac);
    give(EditLoginType, NumberLoginType, &DeviceFields::bIp, loginType);
    if (given & EditDevType)
    {
        dev->DevType = devType;
    }
    if (given & EditOrgID)
    {
        dev->OrgID = group;
    }
    // Has to follow the loop above: when adding, all fields are given, so the loop has put the
    // text of the hidden address field into Adress and the cloud ID into MAC. Both are wiped here
    // and the ID goes into Adress, which leaves MAC empty.
    if (IsCloudType(loginType))
    {
        std::memset(dev->Adress, 0, sizeof dev->Adress);
        std::memset(dev->MAC, 0, sizeof dev->MAC);
        CopyTextField(dev->Adress, mac);
    }

    QString line;
    if (m_mode == ModeEdit)
    {
        // Without a main window the result is -1 and the failure path is taken, so the dialog is
        // not accepted for a record that was not stored. The add below does the same.
        const int result = g_pMainWidget ? g_pMainWidget->UpdateDevice(*dev, given) : -1;
        if (result != 0)
        {
            Warn(QStringLiteral("Tip.The device name has been used by other device!"));
            return;
        }
        if (IsCloudType(dev->bIp))
        {
            line = DevManageLog::LineText(QStringLiteral("Tip.Edit device,CloudID:"), mac);
        }
        else if (dev->bIp == 2)
        {
            line = DevManageLog::LineText(QStringLiteral("Tip.Edit device,Serial:"), mac);
        }
        else
        {
            line = DevManageLog::LineText(QStringLiteral("Tip.Edit device,Ip:"), address);
        }
    }
    else
    {
        // A record copied from a found device may carry an ID of its own; an add goes out with 0.
        dev->ID = 0;
        const int result = g_pMainWidget ? g_pMainWidget->AddDevice(*dev) : -1;
        if (result != 0)
        {
            Warn(m_mode == ModeAddNew
                     ? QStringLiteral("Tip.The device name or the devIp or the devmac has already exist!")
                     : QStringLiteral("Tip.The device name or the devIp has already exist!"));
            return;
        }
        if (m_mode == ModeAddNew && IsCloudType(dev->bIp))
        {
            line = DevManageLog::LineText(QStringLiteral("Tip.Add device,CloudID:"), mac);
        }
        else
        {
            line = DevManageLog::LineText(QStringLiteral("Tip.Add device,Ip:"), address);
        }
    }
    DevManageLog::PostOperatorLog(line);
    // Comes after UpdateDevice, so that the answer reflects the store as this save left it. The
    // notice does not undo the save.
    if (m_mode == ModeEdit)
    {
        TellNumbersOutOfUse();
    }
    accept();
}
