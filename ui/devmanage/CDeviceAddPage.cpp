// The device-adding page's set-up: its form, tables, family buttons, style and texts.
#include "CDeviceAddPage.h"

#include "Ping.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "widgets/CEladticTitle.h"
#include "widgets/CPictureButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkInterface>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
constexpr int kRowHeight = 25;
// Widths and header keys are matched by column index, so both lists must keep the same order. If
// ColumnCount grows without a new entry in each, the added column gets width 0 and a null key. The
// last width is only a starting value, since InitTables stretches that column.
const int kColumnWidths[CDeviceAddPage::ColumnCount] = {120, 100, 100, 160, 75, 150, 115};
const char* const kHeaderKeys[CDeviceAddPage::ColumnCount] = {
    "Dev.Device Name", "Dev.Device Model",     "Dev.Device Type", "Dev.Device Domain/IP/CloudID",
    "Dev.Device Port", "Dev.Device MACSerial", "Dev.Group Name",
};
} // namespace

CDeviceAddPage::CDeviceAddPage(QWidget* parent) : QWidget(parent)
{
    // Registering the records under these names lets queued signals carry copies of them from one
    // thread to another.
    qRegisterMetaType<LOGININFO>("LOGININFO");
    qRegisterMetaType<RZ_NET_CONFIGURE>("RZ_NET_CONFIGURE");
    qRegisterMetaType<RZ_CONFIG_NET_COMMON>("RZ_CONFIG_NET_COMMON");
    // The order matters: BuildForm creates the widgets that the other three use, and InitTables
    // must set the column count before Retranslate, because header labels are only applied to
    // columns that exist.
    BuildForm();
    InitTables();
    Retranslate();
    InitFamilyButtons();

    // Equal counters mean that no search answer is outstanding, which is what SwitchPage tests
    // before it enables the search controls.
    m_searchExpected = 0;
    m_searchReceived = 0;
    m_searchFamily = 0;
    m_selectFamily = kAllFamilies;
    m_orgId = 0;
    m_overNetCfg = RZ_CONFIG_NET_COMMON();

    // The ping is held as a replaceable function. The temporary Latin-1 bytes live until Ping
    // returns, so the pointer passed to it stays valid for the whole call.
    m_pinger = [](const QString& address) { return Ping(address.toLatin1().constData()); };
    // The interfaces are read on each call and not once here, so an adapter that comes up or
    // changes its address later is seen.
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
    // A checked state set by code does not emit buttonClicked, so slot_tabChange does not run here
    // and m_selectFamily keeps the value assigned in this constructor.
    radio_Marq->setChecked(true);
    // The family row starts open, and m_senior, whose checked signal shows or hides that row, is
    // itself kept out of sight.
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
    // Managed rows get their cells as they come into view.
    m_tableWidget->viewport()->installEventFilter(this);
    // Scrolling moves rows into view that may have no cells yet. Passing the page as context ends
    // the connection when the page is destroyed.
    connect(m_tableWidget->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { MakeShownRows(); });
    // The page connects its own signals to its own slots: emitted from another thread, such a
    // signal is queued and its slot runs in the page's thread, where widgets may be touched.
    connect(this, &CDeviceAddPage::sig_ChangeDevInfoResult, this, &CDeviceAddPage::slot_ChangeDevInfoResult);
    connect(this, &CDeviceAddPage::sig_ChangeOverNetDevInfoResult, this,
            &CDeviceAddPage::slot_ChangeOverNetDevInfoResult);
    connect(m_btnSetIPC, &QToolButton::clicked, this, &CDeviceAddPage::slot_OnSetIPC);
    FollowChanges();
}

CDeviceAddPage::~CDeviceAddPage()
{
    // A one-key run stops after the ping under way (bounded by the ping's time-out).
    if (m_oneKeyThread)
    {
        // The flag is set before waiting, otherwise the wait would last for the entire run. The
        // thread must have ended before it is deleted, because destroying a running QThread aborts
        // the program.
        m_oneKeyCancel->store(true);
        m_oneKeyThread->wait();
        delete m_oneKeyThread;
    }
}

// Stacks the managed devices above the found ones with a 5-pixel strip between them. Apart from
// radio_All, the widgets get no texts here: Retranslate and InitFamilyButtons supply those. Each
// widget has a parent that deletes it, so the destructor has none of them to free.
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
    // ApplyStyle selects both panels and the search table by object name; a name changed here
    // without its selector there loses the style without any error.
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
    // The list type is spelled out because the elements are pointers to different widget classes,
    // from which no common type would be deduced.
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
    // The button field holds the address of the page's member pointer, so the loop below can
    // create each radio button and set the member in one step.
    struct Family
    {
        int fac;
        QRadioButton** button;
        const char* name;
        int column;
    };
    // The family code and the grid column are independent: code 1 stands in column 8, while code 3
    // stands in column 1. Code 8 has no entry, so FamilyButton finds no button for it.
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
        // This list is the only link between codes and buttons; FamilyButton and FamilyOf search
        // it in opposite directions.
        m_familyButtons.append({f.fac, radio});
    }
    // This caption is set here because InitFamilyButtons only names the families the data center
    // lists, and Retranslate does not touch the radio buttons.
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
        // Cells cannot be edited in place, which leaves the double click free for the slots
        // connected in the constructor.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->setDefaultSectionSize(kRowHeight);
        table->horizontalHeader()->setMinimumSectionSize(27);
        table->horizontalHeader()->setStretchLastSection(true);
        table->horizontalHeader()->setHighlightSections(false);
    }
}

// Sets the captions again from their keys, so it can be repeated after a language change. The
// family names are not included; they are set once in InitFamilyButtons.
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
    // The button has a caption and a connected slot but is hidden on each call, so code that shows
    // it has to do so after Retranslate.
    m_btnSetIPC->hide();
}

// Hides every family except radio_All, then shows again those the data center lists. Only these
// and radio_All join the exclusive group, so a click on a hidden family's button can never reach
// slot_tabChange.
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
    // FirstSdkType and NextSdkType fill the same record in turn, and a non-zero result ends the
    // walk. A continue in the body still fetches the next record.
    for (int rc = data->FirstSdkType(kind); rc == 0; rc = data->NextSdkType(kind))
    {
        // Codes outside 0 to 14, and 8, are skipped before the lookup; the null check after it
        // covers a code that passes this test but has no button.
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
        // The name is read within the size of its field and then serves as the key for the
        // translation.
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
    // The configured background is inserted as it stands, so it has to be a complete style
    // declaration. Both values are replaced in one pass, so a percent mark followed by a digit in
    // the border text is not filled in again. The name selector keeps the frame off the child
    // widgets.
    m_btnWidget->setStyleSheet(QStringLiteral("QWidget#m_btnWidget{border:1px solid %1;border-radius:3px;%2}")
                                   .arg(border, background));
    widget_2->setStyleSheet(
        QStringLiteral("QWidget#widget_2{border:1px solid %1;border-radius:3px;%2}").arg(border, background));
    // The check boxes of the found rows stand out from the dark rows: a light frame, and a
    // bright fill when checked. Those of managed rows, which cannot be checked, stay dim.
    m_searchtableWidget->setStyleSheet(QStringLiteral(
        "QTableWidget#m_searchtableWidget::indicator{width:14px;height:14px;border:2px solid #9fb4c6;"
        "border-radius:3px;background-color:#0b0e11;}"
        "QTableWidget#m_searchtableWidget::indicator:hover{border-color:#5fe3ff;}"
        "QTableWidget#m_searchtableWidget::indicator:checked{background-color:#2aa7c4;border-color:#e6f9ff;}"
        "QTableWidget#m_searchtableWidget::indicator:disabled{border-color:#3a444e;"
        "background-color:#15191d;}"));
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

// The reverse of FamilyButton. A null or unlisted button counts as kAllFamilies, so the caller
// always gets a usable code.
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
    // A family the data center does not know is shown under the Dev.Marq text, so the model column
    // is not left without a key.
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
    // Every other value, such as 0, 1 or 6, is shown as a DVR.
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
    // Index 0 is the only one that refreshes the tables; any other index ends here after the
    // buttons are set, with Edit and Delete hidden for index 1 alone.
    if (index != 0)
    {
        return;
    }
    // Filled once, the table follows the changes made through the main window; what the store
    // changed of the devices meanwhile (a login's answers) shows in the rows made again.
    if (m_tableFilled)
    {
        // The generation rises before MakeShownRows, so that this call already works with the new
        // number.
        ++m_rowGeneration;
        MakeShownRows();
    }
    else
    {
        FillDeviceTable();
    }
    FillSearchTable(-1);
    // The controls follow the search still under way: with 5 answers expected and 3 received they
    // are disabled, with 5 of 5 or 0 of 0 they are enabled.
    SetSearchControlsEnabled(m_searchReceived == m_searchExpected);
}
