#include "CDeviceAddPage.h"

#include "CChangeDeviceNetWidget.h"
#include "DeviceInfoPage.h"
#include "OperatorLog.h"
#include "Ping.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CEladticTitle.h"
#include "widgets/CPictureButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkInterface>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace
{
constexpr int kRowHeight = 25;
constexpr int kGatewayOffset = 72; // in the network block: four bytes in dotted order
const int kColumnWidths[CDeviceAddPage::ColumnCount] = {120, 100, 100, 160, 75, 150, 115};
const char* const kHeaderKeys[CDeviceAddPage::ColumnCount] = {
    "Dev.Device Name", "Dev.Device Model",     "Dev.Device Type", "Dev.Device Domain/IP/CloudID",
    "Dev.Device Port", "Dev.Device MACSerial", "Dev.Group Name",
};

QString GroupName(const GroupInfo& group)
{
    return TextOfField(group.Name, sizeof group.Name);
}

QTableWidgetItem* TextItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}
} // namespace

CDeviceAddPage::CDeviceAddPage(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<LOGININFO>("LOGININFO");
    qRegisterMetaType<RZ_NET_CONFIGURE>("RZ_NET_CONFIGURE");
    qRegisterMetaType<RZ_CONFIG_NET_COMMON>("RZ_CONFIG_NET_COMMON");
    BuildForm();
    InitTables();
    Retranslate();
    InitFamilyButtons();

    m_searchExpected = 0;
    m_searchReceived = 0;
    m_searchFamily = 0;
    m_selectFamily = kAllFamilies;
    m_orgId = 0;
    m_overNetCfg = RZ_CONFIG_NET_COMMON();

    m_pinger = [](const QString& address) { return Ping(address.toLatin1().constData()); };
    m_localAddresses = []
    {
        QList<QNetworkAddressEntry> entries;
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& iface : interfaces)
        {
            entries += iface.addressEntries();
        }
        return entries;
    };
    m_searchWatchdog = new QTimer(this);
    m_searchWatchdog->setSingleShot(true);
    connect(m_searchWatchdog, &QTimer::timeout, this, &CDeviceAddPage::slot_SearchTimedOut);

    ApplyStyle();
    radio_Marq->setChecked(true);
    widget_radio->show();
    m_senior->hide();
    m_selectFamily = kAllFamilies;

    connect(m_btnadd_all, &QToolButton::clicked, this, &CDeviceAddPage::slot_OnaddSelected);
    connect(m_btnAdd, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onaddnew);
    connect(m_btnDel, &QToolButton::clicked, this, &CDeviceAddPage::slot_Ondel);
    connect(m_btnEdit, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onedit);
    connect(m_btnsearch, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onsearch);
    connect(m_senior, &CEladticTitle::checked, widget_radio, &QWidget::setVisible);
    connect(m_btnchgDevNet, &QToolButton::clicked, this, &CDeviceAddPage::slot_ChangeDevNetInfo);
    connect(m_tableWidget, &QTableWidget::cellClicked, this, &CDeviceAddPage::slot_OnListSelected);
    connect(m_searchtableWidget, &QTableWidget::cellClicked, this, &CDeviceAddPage::slot_OnSearchItemSel);
    connect(m_ckAll, &QCheckBox::clicked, this, &CDeviceAddPage::slot_SelectAll);
    connect(m_searchtableWidget, &QTableWidget::itemDoubleClicked, this,
            &CDeviceAddPage::slot_SearchItemDbClicked);
    connect(m_tableWidget, &QTableWidget::itemDoubleClicked, this, &CDeviceAddPage::slot_ItemDbClicked);
    connect(this, &CDeviceAddPage::sig_ChangeDevInfoResult, this, &CDeviceAddPage::slot_ChangeDevInfoResult);
    connect(this, &CDeviceAddPage::sig_ChangeOverNetDevInfoResult, this,
            &CDeviceAddPage::slot_ChangeOverNetDevInfoResult);
    connect(m_btnSetIPC, &QToolButton::clicked, this, &CDeviceAddPage::slot_OnSetIPC);
}

CDeviceAddPage::~CDeviceAddPage()
{
    // A one-key run stops after the ping under way (bounded by the ping's time-out).
    if (m_oneKeyThread)
    {
        m_oneKeyCancel->store(true);
        m_oneKeyThread->wait();
        delete m_oneKeyThread;
    }
}

void CDeviceAddPage::BuildForm()
{
    setObjectName(QStringLiteral("CDeviceAddPage"));
    resize(799, 572);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto button = [](QWidget* parent, const char* name)
    {
        auto* b = new CPictureButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(100, 24);
        return b;
    };
    auto table = [](QWidget* parent, const char* name)
    {
        auto* t = new QTableWidget(parent);
        t->setObjectName(QLatin1String(name));
        t->setFocusPolicy(Qt::NoFocus);
        return t;
    };

    widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setMinimumHeight(340);
    auto* upper = new QVBoxLayout(widget_2);
    labelup = new QLabel(widget_2);
    labelup->setObjectName(QStringLiteral("labelup"));
    labelup->setMinimumHeight(20);
    labelup->setIndent(5);
    labelup->setWordWrap(false);
    upper->addWidget(labelup);
    auto* upperButtons = new QHBoxLayout;
    m_btnAdd = button(widget_2, "m_btnAdd");
    m_btnEdit = button(widget_2, "m_btnEdit");
    m_btnDel = button(widget_2, "m_btnDel");
    upperButtons->addWidget(m_btnAdd);
    upperButtons->addWidget(m_btnEdit);
    upperButtons->addWidget(m_btnDel);
    upperButtons->addStretch();
    upper->addLayout(upperButtons);
    m_tableWidget = table(widget_2, "m_tableWidget");
    m_tableWidget->setAlternatingRowColors(true);
    upper->addWidget(m_tableWidget);
    layout->addWidget(widget_2);

    widget_6 = new QWidget(this);
    widget_6->setObjectName(QStringLiteral("widget_6"));
    widget_6->setFixedHeight(5);
    layout->addWidget(widget_6);

    m_btnWidget = new QWidget(this);
    m_btnWidget->setObjectName(QStringLiteral("m_btnWidget"));
    m_btnWidget->setMinimumHeight(200);
    m_btnWidget->setMaximumHeight(300);
    auto* lower = new QVBoxLayout(m_btnWidget);
    labdown = new QLabel(m_btnWidget);
    labdown->setObjectName(QStringLiteral("labdown"));
    labdown->setMinimumHeight(20);
    lower->addWidget(labdown);
    auto* tools = new QHBoxLayout;
    m_btnsearch = button(m_btnWidget, "m_btnsearch");
    m_btnadd_all = button(m_btnWidget, "m_btnadd_all");
    m_btnchgDevNet = button(m_btnWidget, "m_btnchgDevNet");
    m_btnSetIPC = button(m_btnWidget, "m_btnSetIPC");
    m_ckAll = new QCheckBox(m_btnWidget);
    m_ckAll->setObjectName(QStringLiteral("m_ckAll"));
    m_senior = new CEladticTitle(m_btnWidget);
    m_senior->setParent(m_btnWidget);
    m_senior->setObjectName(QStringLiteral("m_senior"));
    m_senior->setFixedHeight(20);
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnsearch, m_btnadd_all, m_btnchgDevNet, m_btnSetIPC,
                                                      m_ckAll, m_senior})
    {
        tools->addWidget(w);
    }
    tools->addStretch();
    lower->addLayout(tools);
    widget_radio = new QWidget(m_btnWidget);
    widget_radio->setObjectName(QStringLiteral("widget_radio"));
    auto* grid = new QGridLayout(widget_radio);
    grid->setContentsMargins(0, 0, 0, 0);
    struct Family
    {
        int fac;
        QRadioButton** button;
        const char* name;
        int column;
    };
    const Family families[] = {
        {0, &radio_Marq, "radio_Marq", 0},
        {1, &radio_ONVIF, "radio_ONVIF", 8},
        {2, &radio_RZ, "radio_RZ", 6},
        {3, &radio_DH, "radio_DH", 1},
        {4, &radio_HIK, "radio_HIK", 2},
        {5, &radio_XM, "radio_XM", 4},
        {6, &radio_LUM, "radio_LUM", 3},
        {7, &radio_BIRA, "radio_BIRA", 7},
        {9, &radio_ZN, "radio_ZN", 5},
        {10, &radio_PFE, "radio_PFE", 9},
        {11, &radio_Zq, "radio_Zq", 11},
        {12, &radio_JOV, "radio_JOV", 10},
        {13, &radio_Quillon, "radio_Quillon", 12},
        {14, &radio_QRBM, "radio_QRBM", 13},
        {kAllFamilies, &radio_All, "radio_All", 14},
    };
    for (const Family& f : families)
    {
        auto* radio = new QRadioButton(widget_radio);
        radio->setObjectName(QLatin1String(f.name));
        radio->setFixedHeight(16);
        grid->addWidget(radio, 0, f.column);
        *f.button = radio;
        m_familyButtons.append({f.fac, radio});
    }
    radio_All->setText(QStringLiteral("ALL"));
    lower->addWidget(widget_radio);
    m_searchtableWidget = table(m_btnWidget, "m_searchtableWidget");
    lower->addWidget(m_searchtableWidget);
    layout->addWidget(m_btnWidget);
}

void CDeviceAddPage::InitTables()
{
    for (QTableWidget* table : {m_tableWidget, m_searchtableWidget})
    {
        table->setColumnCount(ColumnCount);
        table->setRowCount(0);
        for (int c = 0; c < ColumnCount; ++c)
        {
            table->setColumnWidth(c, kColumnWidths[c]);
        }
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->setDefaultSectionSize(kRowHeight);
        table->horizontalHeader()->setMinimumSectionSize(27);
        table->horizontalHeader()->setStretchLastSection(true);
        table->horizontalHeader()->setHighlightSections(false);
    }
}

void CDeviceAddPage::Retranslate()
{
    labelup->setText(Tr(QStringLiteral("Dev.Managed devices")));
    m_btnAdd->setText(Tr(QStringLiteral("Dev.Add")));
    m_btnEdit->setText(Tr(QStringLiteral("Dev.Modify")));
    m_btnDel->setText(Tr(QStringLiteral("Dev.Delete")));
    labdown->setText(Tr(QStringLiteral("Dev.Devices in the net")));
    m_btnsearch->setText(Tr(QStringLiteral("Dev.AutoSearch")));
    m_btnadd_all->setText(Tr(QStringLiteral("Dev.Add")));
    m_btnchgDevNet->setText(Tr(QStringLiteral("Dev.Modify")));
    m_btnSetIPC->setText(Tr(QStringLiteral("Dev.Modify IPC")));
    m_ckAll->setText(Tr(QStringLiteral("Dev.SelAll")));
    m_senior->setText(Tr(QStringLiteral("Dev.sort select")));
    QStringList headers;
    for (const char* key : kHeaderKeys)
    {
        headers << Tr(QLatin1String(key));
    }
    m_tableWidget->setHorizontalHeaderLabels(headers);
    m_searchtableWidget->setHorizontalHeaderLabels(headers);
    m_btnSetIPC->hide();
}

void CDeviceAddPage::InitFamilyButtons()
{
    for (const auto& [fac, button] : std::as_const(m_familyButtons))
    {
        if (button != radio_All)
        {
            button->hide();
        }
    }
    m_familyGroup = new QButtonGroup(this);
    m_familyGroup->setExclusive(true);
    CDataCenter* data = CDataCenter::GetInstance();
    SdkTypeInfo kind;
    for (int rc = data->FirstSdkType(kind); rc == 0; rc = data->NextSdkType(kind))
    {
        if (kind.fac < 0 || kind.fac > 14 || kind.fac == 8)
        {
            continue;
        }
        QRadioButton* button = FamilyButton(kind.fac);
        if (!button)
        {
            continue;
        }
        button->show();
        m_familyGroup->addButton(button);
        button->setText(Tr(TextOfField(kind.Info, sizeof kind.Info)));
    }
    m_familyGroup->addButton(radio_All);
    connect(m_familyGroup, &QButtonGroup::buttonClicked, this, &CDeviceAddPage::slot_tabChange);
}

void CDeviceAddPage::ApplyStyle()
{
    CAppContext* context = CAppContext::GetInstance();
    const QString border = context->m_borderColorText;
    const QString background =
        context->ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/PANEL_BKGround"));
    m_btnWidget->setStyleSheet(QStringLiteral("QWidget#m_btnWidget{border:1px solid %1;border-radius:3px;%2}")
                                   .arg(border, background));
    widget_2->setStyleSheet(
        QStringLiteral("QWidget#widget_2{border:1px solid %1;border-radius:3px;%2}").arg(border, background));
    const QString title =
        context->ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/TITLE_POPBKGround"));
    labelup->setStyleSheet(title);
    labdown->setStyleSheet(title);
    for (CPictureButton* b :
         {m_btnAdd, m_btnEdit, m_btnDel, m_btnsearch, m_btnadd_all, m_btnchgDevNet, m_btnSetIPC})
    {
        context->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"),
                                 QStringLiteral("UIInside_Operate_Chk"));
    }
}

QRadioButton* CDeviceAddPage::FamilyButton(int family) const
{
    for (const auto& [fac, button] : m_familyButtons)
    {
        if (fac == family)
        {
            return button;
        }
    }
    return nullptr;
}

int CDeviceAddPage::FamilyOf(const QAbstractButton* button) const
{
    for (const auto& [fac, radio] : m_familyButtons)
    {
        if (radio == button)
        {
            return fac;
        }
    }
    return kAllFamilies;
}

QString CDeviceAddPage::ModelText(int fac)
{
    SdkTypeInfo kind;
    if (CDataCenter::GetInstance()->GetSdkType(fac, kind) == 0)
    {
        return Tr(TextOfField(kind.Info, sizeof kind.Info));
    }
    return Tr(QStringLiteral("Dev.Marq"));
}

QString CDeviceAddPage::TypeText(int devType)
{
    switch (devType)
    {
    case 2:
        return Tr(QStringLiteral("Dev.IPC"));
    case 3:
        return Tr(QStringLiteral("Dev.Varda7"));
    case 4:
        return Tr(QStringLiteral("Dev.NVR"));
    case 5:
        return Tr(QStringLiteral("Dev.HVR"));
    default:
        return Tr(QStringLiteral("Dev.DVR"));
    }
}

void CDeviceAddPage::SetSearchControlsEnabled(bool enabled)
{
    m_btnsearch->setEnabledState(enabled);
    widget_radio->setEnabled(enabled);
    m_ckAll->setEnabled(enabled);
}

void CDeviceAddPage::SwitchPage(int index)
{
    m_btnEdit->setVisible(index != 1);
    m_btnDel->setVisible(index != 1);
    if (index != 0)
    {
        return;
    }
    FillDeviceTable();
    FillSearchTable(-1);
    SetSearchControlsEnabled(m_searchReceived == m_searchExpected);
}

void CDeviceAddPage::slot_selOrg(ulong groupId)
{
    m_orgId = static_cast<quint32>(groupId);
    FillDeviceTable();
}

void CDeviceAddPage::AppendDeviceRow(const DEVICE_INFO& dev, const QString& groupName)
{
    const int row = m_tableWidget->rowCount();
    m_tableWidget->insertRow(row);
    const QString name = TextOfField(dev.DevName, sizeof dev.DevName);
    const QString address = TextOfField(dev.Adress, sizeof dev.Adress);
    QTableWidgetItem* first = TextItem(name.isEmpty() ? address : name);
    first->setData(kDeviceIdRole, QVariant::fromValue<qint64>(dev.ID));
    m_tableWidget->setItem(row, ColName, first);
    m_tableWidget->setItem(row, ColModel, TextItem(ModelText(dev.DevFac)));
    m_tableWidget->setItem(row, ColType, TextItem(TypeText(dev.DevType)));
    m_tableWidget->setItem(row, ColAddress, TextItem(address));
    m_tableWidget->setItem(row, ColPort, TextItem(QString::number(dev.Port)));
    m_tableWidget->setItem(row, ColMac, TextItem(TextOfField(dev.MAC, sizeof dev.MAC)));
    m_tableWidget->setItem(row, ColGroup, TextItem(groupName));
}

void CDeviceAddPage::FillDeviceTable()
{
    if (m_tableWidget->rowCount() > 0)
    {
        m_tableWidget->clearContents();
        m_tableWidget->setRowCount(0);
    }
    CDataCenter* data = CDataCenter::GetInstance();
    if (m_orgId == 0)
    {
        for (DEVICE_INFO* dev = data->FirstDevice(); dev; dev = data->NextDevice())
        {
            GroupInfo group;
            if (data->GetGroup(dev->OrgID, group) == 0)
            {
                AppendDeviceRow(*dev, GroupName(group));
            }
            dev->Release();
        }
        return;
    }
    FillGroupDevices(m_orgId, 0);
}

void CDeviceAddPage::FillGroupDevices(quint32 groupId, int depth)
{
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    if (depth > CDataCenter::kMaxGroupDepth || data->GetGroup(static_cast<qint32>(groupId), group) != 0)
    {
        return;
    }
    const QString name = GroupName(group);
    QList<qint32> ids;
    data->DevicesOfGroup(group.ID, ids);
    for (qint32 id : std::as_const(ids))
    {
        if (DEVICE_INFO* dev = data->GetDevice(id))
        {
            AppendDeviceRow(*dev, name);
            dev->Release();
        }
    }
    for (qint32 member : std::as_const(group.Members))
    {
        FillGroupDevices(static_cast<quint32>(member), depth + 1);
    }
}

void CDeviceAddPage::slot_Onaddnew()
{
    DeviceInfoPage editor;
    editor.SetDeviceInfo(0, nullptr, false);
    if (UiSeams::Exec(&editor) != QDialog::Accepted)
    {
        return;
    }
    FillDeviceTable();
    if (g_pMainWidget)
    {
        g_pMainWidget->ShowTipMessage(
            Tr(QStringLiteral("Tip.The selected devices have been added successfully")), true);
    }
}

void CDeviceAddPage::slot_Onedit()
{
    QTableWidgetItem* item = m_tableWidget->item(m_tableWidget->currentRow(), ColName);
    if (!item)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select a device!"));
        return;
    }
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(item->data(kDeviceIdRole).toInt());
    if (!dev)
    {
        return;
    }
    DeviceInfoPage editor;
    editor.SetDeviceInfo(0, dev, false);
    if (UiSeams::Exec(&editor) == QDialog::Accepted)
    {
        FillDeviceTable();
    }
    dev->Release();
}

void CDeviceAddPage::slot_ItemDbClicked(QTableWidgetItem*)
{
    slot_Onedit();
}

void CDeviceAddPage::slot_Ondel()
{
    const int row = m_tableWidget->currentRow();
    QTableWidgetItem* item = m_tableWidget->item(row, ColName);
    if (!item)
    {
        return;
    }
    if (UiSeams::Ask(QStringLiteral("Tip.Are you sure to delete the device?"),
                     QStringLiteral("System.Prompt"), false) == 1 &&
        g_pMainWidget)
    {
        if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(item->data(kDeviceIdRole).toInt()))
        {
            const QString address = TextOfField(dev->Adress, sizeof dev->Adress);
            QString line;
            if (dev->bIp == 2)
            {
                line = DevManageLog::LineText(QStringLiteral("Tip.Del device,Serial:"),
                                              TextOfField(dev->MAC, sizeof dev->MAC));
            }
            else if (dev->bIp >= 3 && dev->bIp <= 5)
            {
                line = DevManageLog::LineText(QStringLiteral("Tip.Del device,CloudID:"), address);
            }
            else
            {
                line = DevManageLog::LineText(QStringLiteral("Tip.Del device,Ip:"), address);
            }
            DevManageLog::PostOperatorLog(line);
            g_pMainWidget->DelDevice(*dev);
            dev->Release();
        }
    }
    FillDeviceTable();
    m_tableWidget->selectRow(row);
    slot_OnListSelected(row, ColName);
}

void CDeviceAddPage::slot_OnListSelected(int row, int column)
{
    if (column != ColName)
    {
        return;
    }
    QTableWidgetItem* item = m_tableWidget->item(row, ColName);
    if (!item || item->flags() == Qt::NoItemFlags)
    {
        return;
    }
    if (item->checkState() == Qt::Unchecked)
    {
        m_ckAll->setChecked(false);
        return;
    }
    if (item->checkState() == Qt::Checked)
    {
        bool all = true;
        for (int r = 0; r < m_tableWidget->rowCount() && all; ++r)
        {
            const QTableWidgetItem* other = m_tableWidget->item(r, ColName);
            all = !other || other->flags() == Qt::NoItemFlags || other->checkState() == Qt::Checked;
        }
        if (all)
        {
            m_ckAll->setChecked(true);
        }
    }
}

// ---- Devices found on the local network ------------------------------------------------------

void CDeviceAddPage::FillSearchTable(int family)
{
    if (family == -1)
    {
        m_searchtableWidget->clearContents();
        m_searchtableWidget->setRowCount(0);
        for (int f = 0; f <= 14; ++f)
        {
            AddSearchRows(f);
        }
        return;
    }
    if (family >= 0 && family <= kAllFamilies)
    {
        AddSearchRows(family);
    }
}

void CDeviceAddPage::AddSearchRows(int family)
{
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo defaultGroup;
    const QString defaultName =
        data->GetGroup(static_cast<qint32>(m_orgId), defaultGroup) == 0 ? GroupName(defaultGroup) : QString();
    const Qt::CheckState checkAll = m_ckAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    Search_Dev_Info rec;
    for (int rc = data->FirstSearchResult(rec, family); rc == 0; rc = data->NextSearchResult(rec, family))
    {
        const QString mac = TextOfField(rec.mac, sizeof rec.mac);
        const QString ip = TextOfField(rec.ip, sizeof rec.ip);
        const QString port = QString::number(rec.port);
        // Two plugins may report one device: the same MAC is one device, and a device without a
        // MAC is the same one only at the same address and port.
        bool seen = false;
        for (int r = 0; r < m_searchtableWidget->rowCount() && !seen; ++r)
        {
            auto text = [&](int column)
            {
                const QTableWidgetItem* cell = m_searchtableWidget->item(r, column);
                return cell ? cell->text() : QString();
            };
            seen = mac.isEmpty() ? text(ColMac).isEmpty() && text(ColAddress) == ip && text(ColPort) == port
                                 : text(ColMac) == mac;
        }
        if (seen)
        {
            continue;
        }
        const QString name = TextOfField(rec.name, sizeof rec.name);
        const int row = m_searchtableWidget->rowCount();
        m_searchtableWidget->insertRow(row);
        QTableWidgetItem* cells[ColumnCount] = {
            TextItem(name.isEmpty() ? ip : name),
            TextItem(ModelText(rec.fac)),
            TextItem(TypeText(rec.devClass)),
            TextItem(ip),
            TextItem(port),
            TextItem(mac),
            TextItem(defaultName),
        };
        cells[ColName]->setFlags(cells[ColName]->flags() | Qt::ItemIsUserCheckable);
        cells[ColGroup]->setData(kDeviceIdRole, QVariant::fromValue<qint64>(m_orgId));
        DEVICE_INFO* managed = data->GetDeviceByAddress(QStringLiteral("%1:%2").arg(ip).arg(rec.port));
        if (managed)
        {
            GroupInfo group;
            if (data->GetGroup(managed->OrgID, group) == 0)
            {
                cells[ColGroup]->setText(GroupName(group));
            }
            cells[ColGroup]->setData(kDeviceIdRole, QVariant::fromValue<qint64>(managed->OrgID));
            managed->Release();
            for (QTableWidgetItem* cell : cells)
            {
                cell->setForeground(QColor(255, 0, 0));
                cell->setFlags(Qt::NoItemFlags);
            }
            cells[ColName]->setCheckState(Qt::Unchecked);
        }
        else
        {
            cells[ColName]->setCheckState(checkAll);
        }
        for (int c = 0; c < ColumnCount; ++c)
        {
            m_searchtableWidget->setItem(row, c, cells[c]);
        }
    }
}

void CDeviceAddPage::slot_tabChange(QAbstractButton* button)
{
    m_searchFamily = FamilyOf(button);
}

void CDeviceAddPage::slot_Onsearch()
{
    m_searchExpected = 0;
    m_searchReceived = 0;
    SetSearchControlsEnabled(false);
    // The old results go before the command leaves: a plugin may answer, and the search worker
    // store what it found, before this thread runs again.
    CDataCenter::GetInstance()->ClearSearchResults();
    m_searchtableWidget->clearContents();
    m_searchtableWidget->setRowCount(0);
    m_ckAll->setChecked(false);
    ArmSearchWatchdog(1);
    AppMessage msg;
    msg.nCode = MSG_SEARCH_DEVICE;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nParam1 = 0;
    msg.nParam2 = m_searchFamily;
    if (g_pMainWidget)
    {
        g_pMainWidget->PostMessage(msg);
    }
}

void CDeviceAddPage::ArmSearchWatchdog(int answers)
{
    m_searchWatchdog->start(kPluginSearchMs * qMax(answers, 1) + kSearchMarginMs);
}

void CDeviceAddPage::slot_SearchTimedOut()
{
    // Announced answers that never came must not keep the search controls off for ever.
    m_searchReceived = m_searchExpected;
    SetSearchControlsEnabled(true);
}

void CDeviceAddPage::slot_searchResult(int result, int count, int family)
{
    if (family == -1)
    {
        if (count > 0)
        {
            m_searchExpected = count;
            m_searchReceived = 0;
            ArmSearchWatchdog(count);
        }
        else
        {
            m_searchWatchdog->stop();
            SetSearchControlsEnabled(true);
            if (result < 0)
            {
                // The command layer refused the search: the table shows nothing new.
                UiSeams::Warn(
                    QStringLiteral("Tip.A search is still running. Please search again when it has ended."));
            }
        }
        return;
    }
    if (result >= 0)
    {
        FillSearchTable(family);
    }
    ++m_searchReceived;
    if (m_searchReceived == m_searchExpected)
    {
        m_searchWatchdog->stop();
        SetSearchControlsEnabled(true);
    }
}

void CDeviceAddPage::slot_SelectAll(bool checked)
{
    if (checked)
    {
        if (QAbstractButton* button = m_familyGroup->checkedButton())
        {
            CheckFamilyRows(FamilyOf(button));
        }
        return;
    }
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        QTableWidgetItem* first = m_searchtableWidget->item(r, ColName);
        if (first && first->flags() != Qt::NoItemFlags)
        {
            first->setCheckState(Qt::Unchecked);
        }
    }
}

void CDeviceAddPage::CheckFamilyRows(int family)
{
    m_selectFamily = family;
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        QTableWidgetItem* first = m_searchtableWidget->item(r, ColName);
        if (!first || first->flags() == Qt::NoItemFlags)
        {
            continue;
        }
        if (family == kAllFamilies)
        {
            first->setCheckState(Qt::Checked);
            continue;
        }
        const QTableWidgetItem* address = m_searchtableWidget->item(r, ColAddress);
        DEVICE_INFO dev;
        CopyTextField(dev.Adress, address ? address->text() : QString());
        if (CDataCenter::GetInstance()->FillDeviceFromSearch(dev) == 0)
        {
            first->setCheckState(dev.DevFac == family ? Qt::Checked : Qt::Unchecked);
        }
    }
}

bool CDeviceAddPage::FillFromSearch(const QString& address, DEVICE_INFO& dev)
{
    dev.Clear();
    CopyTextField(dev.Adress, address);
    if (CDataCenter::GetInstance()->FillDeviceFromSearch(dev) != 0)
    {
        return false;
    }
    dev.bIp = 0;
    return true;
}

void CDeviceAddPage::MarkAdded(int row)
{
    for (int c = 0; c < ColumnCount; ++c)
    {
        if (QTableWidgetItem* cell = m_searchtableWidget->item(row, c))
        {
            cell->setForeground(QColor(255, 0, 0));
            cell->setSelected(false);
            if (c == ColName)
            {
                cell->setCheckState(Qt::Unchecked);
            }
            cell->setFlags(Qt::NoItemFlags);
        }
    }
}

void CDeviceAddPage::slot_OnaddSelected()
{
    QList<QPair<QString, int>> rows; // address, row
    int overCap = 0;
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        const QTableWidgetItem* first = m_searchtableWidget->item(r, ColName);
        const QTableWidgetItem* address = m_searchtableWidget->item(r, ColAddress);
        if (!first || first->checkState() != Qt::Checked || !address)
        {
            continue;
        }
        if (rows.size() < kMaxAddRows)
        {
            rows.append({address->text(), r});
        }
        else
        {
            ++overCap;
        }
    }
    QList<QPair<QString, int>> added;
    int refused = 0;
    if (rows.size() == 1)
    {
        DEVICE_INFO dev;
        if (FillFromSearch(rows.first().first, dev))
        {
            if (TextOfField(dev.DevName, sizeof dev.DevName).isEmpty())
            {
                CopyTextField(dev.DevName, rows.first().first);
            }
            DeviceInfoPage editor;
            editor.SetDeviceInfo(0, &dev, true);
            if (UiSeams::Exec(&editor) == QDialog::Accepted)
            {
                added.append(rows.first());
            }
        }
    }
    else if (rows.size() > 1 && m_selectFamily == kAllFamilies && m_ckAll->isChecked())
    {
        for (const auto& [address, row] : std::as_const(rows))
        {
            DEVICE_INFO dev;
            if (!FillFromSearch(address, dev))
            {
                continue;
            }
            dev.OrgID = static_cast<qint32>(m_orgId);
            if (TextOfField(dev.DevName, sizeof dev.DevName).isEmpty())
            {
                CopyTextField(dev.DevName, address);
            }
            if (g_pMainWidget && g_pMainWidget->AddDevice(dev) == 0)
            {
                added.append({address, row});
            }
            else
            {
                ++refused;
            }
        }
    }
    else if (rows.size() > 1)
    {
        DEVICE_INFO first;
        bool found = false;
        for (const auto& entry : std::as_const(rows))
        {
            if (FillFromSearch(entry.first, first))
            {
                found = true;
                break;
            }
        }
        if (!found)
        {
            return;
        }
        CChangeDeviceNetWidget common;
        common.SetDevInfo(first);
        common.SetGroupMode(0);
        if (UiSeams::Exec(&common) != QDialog::Accepted)
        {
            return;
        }
        for (const auto& [address, row] : std::as_const(rows))
        {
            DEVICE_INFO dev;
            if (!FillFromSearch(address, dev))
            {
                continue;
            }
            dev.OrgID = common.m_groupId;
            std::memcpy(dev.UserName, common.m_userName, sizeof dev.UserName);
            std::memcpy(dev.PassWord, common.m_password, sizeof dev.PassWord);
            if (g_pMainWidget && g_pMainWidget->AddDevice(dev) == 0)
            {
                added.append({address, row});
            }
            else
            {
                ++refused;
            }
        }
    }
    for (const auto& [address, row] : std::as_const(added))
    {
        // Through the editor the line is written by the editor itself: one line per device.
        if (rows.size() > 1)
        {
            DevManageLog::PostOperatorLog(
                DevManageLog::LineText(QStringLiteral("Tip.Add device,Ip:"), address));
        }
        MarkAdded(row);
    }
    if (!added.isEmpty())
    {
        FillDeviceTable();
        if (g_pMainWidget)
        {
            g_pMainWidget->ShowTipMessage(
                Tr(QStringLiteral("Tip.The selected devices have been added successfully")), true);
        }
    }
    if (overCap > 0 || refused > 0)
    {
        const QString key =
            QStringLiteral("Tip.%1 checked rows were over the limit, %2 devices were refused.");
        UiSeams::WarnText(Tr(key).arg(overCap).arg(refused), key);
    }
}

void CDeviceAddPage::slot_OnSearchItemSel(int row, int)
{
    const QTableWidgetItem* address = m_searchtableWidget->item(row, ColAddress);
    if (!address)
    {
        return;
    }
    DEVICE_INFO dev;
    if (FillFromSearch(address->text(), dev))
    {
        m_btnchgDevNet->setEnabledState(dev.DevFac == 0 || dev.DevFac == 10);
    }
}

void CDeviceAddPage::slot_ChangeDevNetInfo()
{
    const int row = m_searchtableWidget->currentRow();
    if (!m_searchtableWidget->item(row, ColName) || !m_searchtableWidget->item(row, ColAddress))
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select a device!"));
        return;
    }
    ChangeNetOfRow(row);
}

void CDeviceAddPage::slot_SearchItemDbClicked(QTableWidgetItem* item)
{
    if (item && m_searchtableWidget->item(item->row(), ColAddress))
    {
        ChangeNetOfRow(item->row());
    }
}

void CDeviceAddPage::ChangeNetOfRow(int row)
{
    Search_Dev_Info rec{};
    CopyTextField(rec.ip, sizeof rec.ip, m_searchtableWidget->item(row, ColAddress)->text());
    if (CDataCenter::GetInstance()->FindSearchResultByIp(rec) != 0 || (rec.fac != 0 && rec.fac != 10))
    {
        return;
    }
    CChangeDeviceNetWidget dialog;
    dialog.SetSearchInfo(rec);
    if (UiSeams::Exec(&dialog) != QDialog::Accepted)
    {
        return;
    }
    LOGININFO login;
    login.tag = row;
    login.fac = rec.fac;
    CopyTextField(login.ip, sizeof login.ip, TextOfField(rec.ip, sizeof rec.ip));
    login.port = rec.port;
    std::memcpy(login.user, dialog.m_userName, sizeof login.user);
    std::memcpy(login.password, dialog.m_password, sizeof login.password);
    CConfigureHandle::GetInstance()->SetDeviceNetCfg(dialog.m_netCfg, login);
}

int CDeviceAddPage::RowShowingAddress(int hint, const QString& address) const
{
    // The table may have been rebuilt since the request left: the row index is only a hint.
    auto shows = [&](int row)
    {
        const QTableWidgetItem* cell = m_searchtableWidget->item(row, ColAddress);
        return cell && cell->text() == address;
    };
    if (shows(hint))
    {
        return hint;
    }
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        if (shows(r))
        {
            return r;
        }
    }
    return -1;
}

void CDeviceAddPage::slot_ChangeDevInfoResult(int result, LOGININFO login, RZ_NET_CONFIGURE net)
{
    if (result != 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Change device net info error!"));
        return;
    }
    const QString oldIp = TextOfField(login.ip, sizeof login.ip);
    const QString newIp = TextOfField(net.ip, sizeof net.ip);
    CDataCenter::GetInstance()->UpdateSearchResultNet(login.ip, net);
    const int row = RowShowingAddress(login.tag, oldIp);
    if (row >= 0)
    {
        m_searchtableWidget->item(row, ColAddress)->setText(newIp);
        if (QTableWidgetItem* port = m_searchtableWidget->item(row, ColPort))
        {
            port->setText(QString::number(net.port));
        }
        if (QTableWidgetItem* first = m_searchtableWidget->item(row, ColName))
        {
            first->setText(newIp);
        }
    }
    if (g_pMainWidget)
    {
        g_pMainWidget->ShowTipMessage(
            Tr(QStringLiteral("Tip.The Net information of selected device has been changed successfully")),
            true);
    }
}

void CDeviceAddPage::slot_ChangeOverNetDevInfoResult(int result, LOGININFO login, RZ_CONFIG_NET_COMMON block)
{
    if (result != 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Change IP Failed!"));
        return;
    }
    CDataCenter::GetInstance()->UpdateSearchResultNetOverNet(login.ip, block.bytes);
    const quint8* a = block.bytes + RZ_CONFIG_NET_COMMON_IPV4_OFFSET;
    const QString newIp = QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    const int row = RowShowingAddress(login.tag, TextOfField(login.ip, sizeof login.ip));
    if (row >= 0)
    {
        m_searchtableWidget->item(row, ColAddress)->setText(newIp);
        if (QTableWidgetItem* first = m_searchtableWidget->item(row, ColName))
        {
            first->setText(newIp);
        }
    }
    if (g_pMainWidget)
    {
        g_pMainWidget->ShowTipMessage(
            Tr(QStringLiteral("Tip.The IP of selected IPC has been changed successfully")), true);
    }
}

QString CDeviceAddPage::LocalIPv4Address(const QString& cameraIp) const
{
    const QList<QNetworkAddressEntry> entries =
        m_localAddresses ? m_localAddresses() : QList<QNetworkAddressEntry>();
    quint32 camera = 0;
    const bool haveCamera = ParseDottedIpv4(cameraIp, &camera);
    QString first;
    for (const QNetworkAddressEntry& entry : entries)
    {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
        {
            continue;
        }
        const quint32 mask = entry.netmask().toIPv4Address();
        if (mask == 0)
        {
            continue;
        }
        if (haveCamera && (mask & ip.toIPv4Address()) == (mask & camera))
        {
            return ip.toString();
        }
        if (first.isEmpty())
        {
            first = ip.toString();
        }
    }
    return first;
}

void CDeviceAddPage::slot_OnSetIPC()
{
    if (m_oneKeyThread)
    {
        return; // one run at a time
    }
    m_overNetCfg = RZ_CONFIG_NET_COMMON();
    struct Job
    {
        int row;
        Search_Dev_Info rec;
        quint32 subnet; // a.b.c.0 of the local address
    };
    QList<Job> jobs;
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        const QTableWidgetItem* first = m_searchtableWidget->item(r, ColName);
        const QTableWidgetItem* address = m_searchtableWidget->item(r, ColAddress);
        if (!first || first->checkState() != Qt::Checked || !address)
        {
            continue;
        }
        Search_Dev_Info rec{};
        CopyTextField(rec.ip, sizeof rec.ip, address->text());
        if (CDataCenter::GetInstance()->FindSearchResultByIp(rec) != 0)
        {
            continue; // its record is gone: nothing of another camera's must be sent for it
        }
        // Qualified by what the device said of itself, not by the translated cell texts.
        if (rec.fac != 0 || rec.devClass != 2)
        {
            UiSeams::Warn(QStringLiteral("Tip.Please Select the IPC of Marq!"));
            continue;
        }
        quint32 local = 0;
        if (!ParseDottedIpv4(LocalIPv4Address(TextOfField(rec.ip, sizeof rec.ip)), &local))
        {
            UiSeams::Warn(QStringLiteral("Tip.There is no local network address to choose from!"));
            return;
        }
        jobs.append({r, rec, local & 0xFFFFFF00u});
    }
    if (jobs.isEmpty())
    {
        return;
    }
    m_oneKeyCancel = std::make_shared<std::atomic<bool>>(false);
    auto cancel = m_oneKeyCancel;
    Pinger pinger = m_pinger;
    QPointer<CDeviceAddPage> page(this);
    // Up to 253 pings per camera: they run on a worker, each choice comes back to this thread.
    m_oneKeyThread = QThread::create(
        [jobs, cancel, pinger, page]
        {
            int next = 2;
            for (const Job& job : jobs)
            {
                quint32 chosen = 0;
                for (int octet = next; octet <= 254 && !cancel->load(); ++octet)
                {
                    const quint32 candidate = job.subnet | static_cast<quint32>(octet);
                    if (pinger(QHostAddress(candidate).toString()) == 0)
                    {
                        chosen = candidate;
                        next = octet + 1;
                        break;
                    }
                }
                if (cancel->load())
                {
                    return;
                }
                const quint8 third = static_cast<quint8>(job.subnet >> 8);
                QMetaObject::invokeMethod(
                    page,
                    [page, job, chosen, third] { page->SendOneKeyChoice(job.row, job.rec, chosen, third); },
                    Qt::QueuedConnection);
            }
        });
    connect(m_oneKeyThread, &QThread::finished, this,
            [this]
            {
                m_oneKeyThread->deleteLater();
                m_oneKeyThread = nullptr;
            });
    m_oneKeyThread->start();
}

void CDeviceAddPage::SendOneKeyChoice(int row, const Search_Dev_Info& rec, quint32 address,
                                      quint8 gatewayThird)
{
    if (address == 0)
    {
        // Every candidate answered: the bytes would name a device that is there.
        UiSeams::Warn(QStringLiteral("Tip.Change IP Failed!"));
        return;
    }
    std::memcpy(m_overNetCfg.bytes, rec.netBlock, sizeof m_overNetCfg.bytes);
    quint8* ip = m_overNetCfg.bytes + RZ_CONFIG_NET_COMMON_IPV4_OFFSET;
    ip[0] = static_cast<quint8>(address >> 24);
    ip[1] = static_cast<quint8>(address >> 16);
    ip[2] = static_cast<quint8>(address >> 8);
    ip[3] = static_cast<quint8>(address);
    m_overNetCfg.bytes[kGatewayOffset + 2] = gatewayThird;
    LOGININFO login;
    login.tag = row;
    login.fac = rec.fac;
    CopyTextField(login.ip, sizeof login.ip, TextOfField(rec.ip, sizeof rec.ip));
    login.port = rec.port;
    std::memcpy(login.user, rec.user, sizeof login.user);
    std::memcpy(login.password, rec.password, sizeof login.password);
    CConfigureHandle::GetInstance()->SetConfigOverNet(m_overNetCfg, login);
}

void CDeviceAddPage::OnChangeDevInfoResult(const AppMessage& request, const AppMessage& answer)
{
    LOGININFO login;
    RZ_NET_CONFIGURE net{};
    std::memcpy(&login, request.szText2, sizeof login);
    std::memcpy(&net, request.szText1, sizeof net);
    emit sig_ChangeDevInfoResult(answer.nResult, login, net);
}

void CDeviceAddPage::OnChangeOverNetDevInfoResult(const AppMessage& request, const AppMessage& answer)
{
    LOGININFO login;
    std::memcpy(&login, request.szText2, sizeof login);
    RZ_CONFIG_NET_COMMON block;
    std::memcpy(block.bytes, request.szText1, sizeof block.bytes);
    emit sig_ChangeOverNetDevInfoResult(answer.nResult, login, block);
}
