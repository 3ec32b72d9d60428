/*
 * Builds the TV wall page and links the wall canvas, the tour and remote channel forms and the
 * save bar with the device configuration handle. The constructor makes the widgets first, then
 * reads the wall file, connects the signals, fills the lists and sets the mode. A screen division
 * picked on the wall goes to the decoder through screenNumChanged(); decoderCfgUpdated() then asks
 * for the division in force, and refreshDecodeScreenDiv() brings the wall in line with it. The
 * configuration handle is shared by the whole program, so these two answers are dropped for
 * devices that are not on the wall.
 */
#include "CTVWallPage.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "plugins/common/DecoderRecords.h"
#include "ui/liveview/CDeviceComboModel.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/UnwrittenNotice.h"
#include "ui/plans/CMyTreeForChTour.h"
#include "ui/plans/CTVWall.h"
#include "ui/plans/PlanSupport.h"
#include "widgets/CNameLabel.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItem>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace
{
const char* const kButtonSkin = "UIInside_Operate_Chk";
const char* const kToggleSkin = "MainWig_onOFF_Chk";

CPictureButton* NewButton(QWidget* parent, const char* name, int width, int height, bool checkable = false)
{
    auto* button = new CPictureButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(checkable);
    button->setFixedSize(width, height);
    return button;
}

// The object name is how SetTexts() finds a label later, so a name changed here has to be changed
// in its table too.
QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QComboBox* NewCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    return combo;
}

QLineEdit* NewEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}
} // namespace

// BuildForm() has to run first, as everything after it uses the widgets it makes. The tour buffer
// starts as a zero-filled block of RZ_DIGICHTOUR_BLOCK bytes.
CTVWallPage::CTVWallPage(QWidget* parent)
    : QWidget(parent), m_tourBuffer(std::make_shared<QByteArray>(RZ_DIGICHTOUR_BLOCK, '\0'))
{
    BuildForm();
    m_selectedRow = -1;
    m_focusedOutput = 0;
    m_treeChannelList->setColumnCount(2);
    m_treeChannelList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeChannelList->header()->setMinimumSectionSize(20);
    m_treeChannelList->setColumnWidth(0, 20);

    // Read before the wall's signals are connected below, so nothing the wall emits during this
    // first load reaches the page's slots. A reload by the cancel button runs with them connected.
    m_TVWall->loadFromXML(WallFile());

    // A QIntValidator stops 1000 from being typed, but an empty field or a 0 still counts as
    // unfinished input and can stay there. Code that reads this text, or the port and preset set
    // up below, cannot take the range for granted.
    m_leCfgNum->setValidator(new QIntValidator(1, 999, m_leCfgNum));
    m_spStayTime->setRange(0, 99);
    m_lePort->setValidator(new QIntValidator(1, 65535, m_lePort));
    m_lePreset->setValidator(new QIntValidator(1, 99999, m_lePreset));
    // Each 0 in the mask is an optional digit and the blank is a space. The dots belong to the
    // text, so a field with nothing typed reads as "..." and not as an empty string.
    m_leIP->setInputMask(QStringLiteral("000.000.000.000; "));
    m_lePassword->setEchoMode(QLineEdit::Password);
    CAppContext* context = CAppContext::GetInstance();
    const QString oem = QStringLiteral("OEMStyle.conf");
    // The border colour and the configured background are joined with nothing between them, so the
    // semicolon that parts the two declarations has to be in one of the values. The same holds for
    // the top bar's style below.
    const QString side = QStringLiteral("border-left:1px solid %1%2")
                             .arg(context->m_borderColorText,
                                  context->ConfValue(oem, QStringLiteral("/MultiView/MAIN_BKGround")));
    // The #stackpage1 selector keeps the border and background on the page itself; a bare
    // declaration would pass to the labels and fields inside it as well.
    stackpage1->setStyleSheet(QStringLiteral("QWidget#stackpage1{%1}").arg(side));
    stackpage2->setStyleSheet(QStringLiteral("QWidget#stackpage2{%1}").arg(side));
    top->setStyleSheet(QStringLiteral("QWidget#top{border-bottom:1px solid %1%2}")
                           .arg(context->m_borderColorText,
                                context->ConfValue(oem, QStringLiteral("/MultiView/TITLE_BKGround"))));
    bottom->setStyleSheet(QStringLiteral("QWidget#bottom{%1}")
                              .arg(context->ConfValue(oem, QStringLiteral("/MultiView/TAIL_BKGround"))));
    for (CPictureButton* button :
         {m_determineBtn, m_cancelBtn, m_saveBtn, m_applyBtn, m_tourCancelBtn, m_remoteCancelBtn})
    {
        context->ToolButtonStyle(button, QStringLiteral("PicSetting.Conf"), QLatin1String(kButtonSkin));
    }
    for (CPictureButton* toggle : {m_presetEnable, m_checkable})
    {
        context->ToolButtonStyle(toggle, QStringLiteral("PicSetting.Conf"), QLatin1String(kToggleSkin));
    }

    connect(m_TVWall, &CTVWall::channelFocused, this, &CTVWallPage::changeFocusedChannel);
    connect(m_TVWall, &CTVWall::screenNumChanged, this, &CTVWallPage::screenNumChanged);
    CConfigureHandle* handle = CConfigureHandle::GetInstance();
    connect(handle, &CConfigureHandle::updateDigiChTourCfg, this, &CTVWallPage::updateDigiChTour);
    connect(handle, &CConfigureHandle::sig_deviceLogined, this, &CTVWallPage::deviceLogined);
    connect(handle, &CConfigureHandle::digiChTourSeted, this, &CTVWallPage::digiChTourCfgSeted);
    connect(handle, &CConfigureHandle::refreshDecodeScreenDiv, this, &CTVWallPage::refreshDecodeScreenDiv);
    connect(handle, &CConfigureHandle::decoderCfgUpdated, this, &CTVWallPage::decoderCfgUpdated);
    connect(m_treeChannelList, &CMyTreeForChTour::itemDroped, this, &CTVWallPage::onDropEvent);
    connect(m_treeChannelList, &QTreeWidget::doubleClicked, this, &CTVWallPage::onRomoteChannelModeUI);
    connect(m_treeChannelList, &QTreeWidget::itemClicked, this, &CTVWallPage::OnTreeItemClicked);
    // Connected before FillLists(), so adding the first entry to the empty list moves its index
    // from -1 to 0 and already runs onLinkModeChanged(), while the lists filled after it are still
    // empty. That slot has to cope with this.
    connect(m_cbLinkMode, &QComboBox::currentIndexChanged, this, &CTVWallPage::onLinkModeChanged);
    connect(m_cbRmDev, &QComboBox::currentIndexChanged, this, &CTVWallPage::onRomoteDeviceSelected);
    connect(m_saveBtn, &CPictureButton::clicked, this, &CTVWallPage::on_m_saveBtn_clicked);
    connect(m_cancelBtn, &CPictureButton::clicked, this, &CTVWallPage::on_m_cancelBtn_clicked);
    connect(m_applyBtn, &CPictureButton::clicked, this, &CTVWallPage::on_m_applyBtn_clicked);
    connect(m_tourCancelBtn, &CPictureButton::clicked, this, &CTVWallPage::on_m_tourCancelBtn_clicked);
    connect(m_determineBtn, &CPictureButton::clicked, this, &CTVWallPage::on_m_determineBtn_clicked);
    connect(m_remoteCancelBtn, &CPictureButton::clicked, this, &CTVWallPage::on_m_remoteCancelBtn_clicked);

    FillLists();
    rightStack->setCurrentIndex(0);
    changeEditMode(TVWALL_EDIT_MODE);
    SetTexts();
}

CTVWallPage::~CTVWallPage() = default;

// The folder is asked for on each call and not kept, so load, save and cancel use the user folder
// in force at that moment.
QString CTVWallPage::WallFile() const
{
    return CDataCenter::GetInstance()->UserFolder() + QStringLiteral("/TVWall.xml");
}

// The grid has three rows: the top bar, the wall with the form stack beside it, and the save bar.
// The wall's expanding policy gives it the spare width, as the stack is held to 164 or 165 pixels.
void CTVWallPage::BuildForm()
{
    setObjectName(QStringLiteral("CTVWallPage"));
    resize(802, 444);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    top = new QWidget(this);
    top->setObjectName(QStringLiteral("top"));
    top->setFixedHeight(30);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setSpacing(10);
    grid->addWidget(top, 0, 0, 1, 3);

    m_TVWall = new CTVWall(this);
    m_TVWall->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(m_TVWall, 1, 0);

    rightStack = new QStackedWidget(this);
    rightStack->setObjectName(QStringLiteral("rightStack"));
    rightStack->setMinimumWidth(164);
    rightStack->setMaximumWidth(165);
    // Both pages are made without a parent; addWidget() hands them to the stack, which then owns
    // them. The order of the two calls gives the tour form index 0, which the constructor selects,
    // and the remote form index 1.
    stackpage1 = BuildTourPage();
    stackpage2 = BuildRemotePage();
    rightStack->addWidget(stackpage1);
    rightStack->addWidget(stackpage2);
    grid->addWidget(rightStack, 1, 1);

    bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setFixedHeight(36);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setObjectName(QStringLiteral("horizontalLayout"));
    bottomLayout->setSpacing(6);
    bottomLayout->setContentsMargins(9, 0, 9, 0);
    bottomLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_saveBtn = NewButton(bottom, "m_saveBtn", 100, 24);
    m_cancelBtn = NewButton(bottom, "m_cancelBtn", 100, 24);
    bottomLayout->addWidget(m_saveBtn);
    bottomLayout->addWidget(m_cancelBtn);
    grid->addWidget(bottom, 2, 0, 1, 3);
}

QWidget* CTVWallPage::BuildTourPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("stackpage1"));
    auto* grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    grid->setSpacing(4);
    grid->setContentsMargins(6, 6, 6, 6);
    m_lbtagetChannel = new CNameLabel(page);
    m_lbtagetChannel->setObjectName(QStringLiteral("m_lbtagetChannel"));
    m_lbtagetChannel->setWordWrap(true);
    grid->addWidget(m_lbtagetChannel, 0, 0, 1, 2);
    m_checkable = NewButton(page, "m_checkable", 31, 17, true);
    m_checkable->setStyleSheet(QStringLiteral("QToolButton{\n\tborder:1px;\n}\n"));
    grid->addWidget(NewLabel(page, "m_lbEnable"), 2, 0);
    grid->addWidget(m_checkable, 2, 1);
    // The narrow panel has no room for a label beside these lists: each label stands above its
    // list, which takes the panel's whole width, so that neither is cut.
    m_cbDecodePolicy = NewCombo(page, "m_cbDecodePolicy");
    m_cbAVDecode = NewCombo(page, "m_cbAVDecode");
    m_cbLinkMode = NewCombo(page, "m_cbLinkMode");
    auto* lists = new QVBoxLayout;
    lists->setSpacing(2);
    // The list's type is deduced from its pairs, so each has to be the same pair of const char*
    // and QComboBox*; a widget of another class would not compile here.
    for (const auto& [label, list] :
         {std::pair{"m_lbDecodePolicy", m_cbDecodePolicy}, std::pair{"m_lbAVDecode", m_cbAVDecode},
          std::pair{"m_lbLinkMode", m_cbLinkMode}})
    {
        lists->addWidget(NewLabel(page, label));
        lists->addWidget(list);
    }
    // The block covers rows 3 to 5 and both columns, which is why the next field starts at row 6.
    grid->addLayout(lists, 3, 0, 3, 2);
    m_lbCfgNum = NewLabel(page, "m_lbCfgNum");
    m_leCfgNum = NewEdit(page, "m_leCfgNum");
    grid->addWidget(m_lbCfgNum, 6, 0);
    grid->addWidget(m_leCfgNum, 6, 1);
    m_lbStayTime = NewLabel(page, "m_lbStayTime");
    m_spStayTime = new QSpinBox(page);
    m_spStayTime->setObjectName(QStringLiteral("m_spStayTime"));
    grid->addWidget(m_lbStayTime, 7, 0);
    grid->addWidget(m_spStayTime, 7, 1);
    grid->addWidget(NewLabel(page, "m_lbChannelList"), 8, 0, 1, 2);
    m_treeChannelList = new CMyTreeForChTour(page);
    m_treeChannelList->setObjectName(QStringLiteral("m_treeChannelList"));
    // The tree takes drops but lets nothing be dragged out of it; a drop reaches the page through
    // itemDroped and onDropEvent().
    m_treeChannelList->setDragDropMode(QAbstractItemView::DropOnly);
    m_treeChannelList->setAcceptDrops(true);
    m_treeChannelList->setHeaderHidden(true);
    m_treeChannelList->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(m_treeChannelList, 9, 0, 1, 2);
    m_applyBtn = NewButton(page, "m_applyBtn", 76, 20);
    m_tourCancelBtn = NewButton(page, "m_tourCancelBtn", 76, 20);
    grid->addWidget(m_applyBtn, 10, 0);
    grid->addWidget(m_tourCancelBtn, 10, 1);
    return page;
}

QWidget* CTVWallPage::BuildRemotePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("stackpage2"));
    auto* grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(6);
    QLabel* title = NewLabel(page, "m_lbRemotCfg");
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(10);
    title->setFont(bold);
    grid->addWidget(title, 0, 0, 1, 3);
    // Puts a label in column 0 and its field across columns 1 and 2. The row numbers passed below
    // have gaps (1, 3, 4 and so on); a grid row without items takes no height, so only their order
    // shows.
    auto row = [&](int r, const char* label, QWidget* field)
    {
        grid->addWidget(NewLabel(page, label), r, 0);
        grid->addWidget(field, r, 1, 1, 2);
    };
    m_leCfgName = NewEdit(page, "m_leCfgName");
    row(1, "m_lbCfgName", m_leCfgName);
    m_cbDevType = NewCombo(page, "m_cbDevType");
    row(3, "m_lbDevType", m_cbDevType);
    m_cbRmDev = NewCombo(page, "m_cbRmDev");
    row(4, "m_lbRmDev", m_cbRmDev);
    m_leIP = NewEdit(page, "m_leIP");
    row(5, "m_lbIP", m_leIP);
    m_lePort = NewEdit(page, "m_lePort");
    row(6, "m_lbPort", m_lePort);
    m_cbRmChannel = NewCombo(page, "m_cbRmChannel");
    // Editable, so that a channel missing from the list can be typed in.
    m_cbRmChannel->setEditable(true);
    row(8, "m_lbRmChannel", m_cbRmChannel);
    m_cbStreamType = NewCombo(page, "m_cbStreamType");
    row(11, "m_lbStreamType", m_cbStreamType);
    m_cbProtocol = NewCombo(page, "m_cbProtocol");
    row(16, "m_lbProtocol", m_cbProtocol);
    m_lePreset = NewEdit(page, "m_lePreset");
    m_presetEnable = NewButton(page, "m_presetEnable", 31, 17, true);
    // Placed by hand and not through row(), because the switch needs column 2, which row() gives
    // to the field.
    grid->addWidget(NewLabel(page, "m_lbPreset"), 19, 0);
    grid->addWidget(m_lePreset, 19, 1);
    grid->addWidget(m_presetEnable, 19, 2);
    m_leUserName = NewEdit(page, "m_leUserName");
    row(21, "m_lbUserName", m_leUserName);
    m_lePassword = NewEdit(page, "m_lePassword");
    row(22, "m_lbPassword", m_lePassword);
    // The expanding spacer in row 23 takes the spare height, which keeps the fields together at
    // the top and the two buttons at the bottom.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 23, 0);
    m_determineBtn = NewButton(page, "m_determineBtn", 76, 20);
    m_remoteCancelBtn = NewButton(page, "m_remoteCancelBtn", 76, 20);
    grid->addWidget(m_determineBtn, 24, 0);
    grid->addWidget(m_remoteCancelBtn, 24, 1, 1, 2);
    return page;
}

// The strings are keys looked up by Tr(), so a changed spelling, even of "Defalut", asks for
// another text. Selections are made by index here, so a new entry put before an existing one
// shifts what those indexes mean.
void CTVWallPage::FillLists()
{
    for (const char* key : {"The real-time", "Real-time", "Defalut", "Fluent", "The most fluent"})
    {
        m_cbDecodePolicy->addItem(Tr(QLatin1String(key)));
    }
    // Index 2 is the third key, "Defalut"; without this call the list would stay on index 0, "The
    // real-time".
    m_cbDecodePolicy->setCurrentIndex(2);
    for (const char* key : {"Only Video", "Only Audio", "Video & Audio"})
    {
        m_cbAVDecode->addItem(Tr(QLatin1String(key)));
    }
    for (const char* key : {"Single", "multiple"})
    {
        m_cbLinkMode->addItem(Tr(QLatin1String(key)));
    }
    for (const char* key : {"MainStream", "SubStream"})
    {
        m_cbStreamType->addItem(Tr(QLatin1String(key)));
    }
    m_cbProtocol->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
    for (const char* key : {"IPC", "Rtsp", "ZR800", "RtspSony", "RtspHuangHe", "NCPT_BELL", "VIVOTECK",
                            "RtspSANYO", "RtspSANSUMG", "RtspXWRJ"})
    {
        m_cbDevType->addItem(Tr(QLatin1String(key)));
    }
    m_cbDevType->setCurrentIndex(0);
    // Runs for a device's row: the address is kept under Qt::UserRole, where it can be read from
    // the chosen row without another look into the store, and the row's text doubles as a tooltip
    // for names the narrow list cuts off.
    m_remoteDevices = new CDeviceComboModel(
        [](QStandardItem& row, const DEVICE_INFO& dev)
        {
            row.setData(TextOfField(dev.Adress, sizeof dev.Adress), Qt::UserRole);
            row.setData(row.text(), Qt::ToolTipRole);
        },
        this);
    // This row is made directly and not by the function above, so it has no address under
    // Qt::UserRole, which tells it from a device. Row 0 puts it ahead of whatever the model
    // already holds.
    m_remoteDevices->insertRow(0, new QStandardItem(Tr(QStringLiteral("Select Device"))));
    m_remoteDevices->FollowMainWindow();
    m_remoteDevices->ShowIn(m_cbRmDev);
    m_cbLinkMode->setCurrentIndex(0);
    // The index is already 0 from filling the list, so setCurrentIndex(0) emits nothing; the slot
    // is called by hand to bring the form into the single-link state now that the lists are
    // filled.
    onLinkModeChanged(0);
}

void CTVWallPage::SetTexts()
{
    const QList<QPair<const char*, const char*>> texts = {
        {"m_lbEnable", "TVWall.Enable"},
        {"m_lbDecodePolicy", "TVWall.Decode policy"},
        {"m_lbAVDecode", "TVWall.AVDecode"},
        {"m_lbLinkMode", "TVWall.Link mode"},
        {"m_lbCfgNum", "TVWall.No."},
        {"m_lbStayTime", "TVWall.StayTime(s)"},
        {"m_lbChannelList", "TVWall.Remote channel"},
        {"m_lbRemotCfg", "TVWall.RemoteConfigure:"},
        {"m_lbCfgName", "TVWall.ConfigureName:"},
        {"m_lbDevType", "TVWall.DeviceType:"},
        {"m_lbRmDev", "TVWall.DeviceName:"},
        {"m_lbIP", "TVWall.IPAddress:"},
        {"m_lbPort", "TVWall.Port:"},
        {"m_lbRmChannel", "TVWall.RemoteChannel:"},
        {"m_lbStreamType", "TVWall.StreamType:"},
        {"m_lbProtocol", "TVWall.Protocol:"},
        {"m_lbPreset", "TVWall.Preset:"},
        {"m_lbUserName", "TVWall.UserName:"},
        {"m_lbPassword", "TVWall.Password:"},
    };
    for (const auto& text : texts)
    {
        // The search goes through all descendants, so it reaches the labels on both stack pages,
        // which are in the page's tree since BuildForm(). A name that matches no label is skipped
        // silently and that label stays blank: "m_lbCfgNum", for example, has to exist to receive
        // the text of "TVWall.No.".
        if (auto* label = findChild<QLabel*>(QLatin1String(text.first)))
        {
            label->setText(Tr(QLatin1String(text.second)));
        }
    }
    m_saveBtn->setText(Tr(QStringLiteral("TVWall.Save")));
    m_cancelBtn->setText(Tr(QStringLiteral("TVWall.Cancel")));
    m_applyBtn->setText(Tr(QStringLiteral("TVWall.Apply")));
    m_tourCancelBtn->setText(Tr(QStringLiteral("TVWall.Cancel")));
    m_determineBtn->setText(Tr(QStringLiteral("TVWall.Determine")));
    m_remoteCancelBtn->setText(Tr(QStringLiteral("TVWall.Cancel")));
}

// Shows the save bar while the wall is edited and the form stack while tours are configured; a
// value that is neither mode changes nothing. The stack's current page is not reset, so coming
// back to tour mode shows the form that was up before.
void CTVWallPage::changeEditMode(EDITMODE mode)
{
    if (mode == TVWALL_EDIT_MODE)
    {
        m_TVWall->changeEditMode(true);
        rightStack->hide();
        m_applyBtn->hide();
        m_tourCancelBtn->hide();
        bottom->show();
    }
    else if (mode == TOUR_CONFIG_MODE)
    {
        m_TVWall->changeEditMode(false);
        rightStack->show();
        m_applyBtn->show();
        m_tourCancelBtn->show();
        bottom->hide();
    }
}

// savetoXML() returns nothing, so its result is read from LastSaveOk() right after it. The signal
// goes out even when the file was not written, because a save hands the decoders to the data store
// as well; the operator log gets an entry only for a written file.
void CTVWallPage::on_m_saveBtn_clicked()
{
    m_TVWall->savetoXML(WallFile());
    emit updateDecorderSetting();
    if (!m_TVWall->LastSaveOk())
    {
        UnwrittenNotice::Warn(QStringLiteral("Tip.Save TVwall configure failed!"), QStringLiteral("error"),
                              WallFile(), UnwrittenNotice::Change::Kept);
        return;
    }
    PlanSupport::PostOperatorLog(Tr(QStringLiteral("Tip.Edit TVwall configure!")));
}

void CTVWallPage::on_m_cancelBtn_clicked()
{
    // Back to the layout last saved.
    m_TVWall->Clear();
    // Follows Clear(), so monitors added since the last save are gone before the file is read.
    m_TVWall->loadFromXML(WallFile());
    m_TVWall->saveDecoderSetting();
    // The page keeps no mode of its own; the save bar, hidden only in tour mode, tells it.
    // isHidden() reports the explicit hide() alone, whereas isVisible() would also be false while
    // the page or its window is not on screen.
    m_TVWall->changeEditMode(!bottom->isHidden());
}

void CTVWallPage::screenNumChanged(ulong devId, int screens)
{
    // Status 2 is the logged-in state, the only one in which a change is sent. Ids arrive as ulong
    // but are keyed as qint32 in the store and quint32 in DecoderMap(), so the casts have to match
    // the container: 3000000000 stays as it is in the wall's map and is -1294967296 in the store.
    if (CDataCenter::GetInstance()->GetDeviceStatus(qint32(devId)) != 2)
    {
        UiSeams::Ask(
            QStringLiteral("The device has been dropped or logined out!\nPlease login the device first!"),
            QStringLiteral("Prompt"), true);
        // Nothing was sent to the decoder, so the wall is called with 0 and not with the requested
        // count, which would confirm a division the decoder never got.
        m_TVWall->changeScreenNum(devId, 0);
        return;
    }
    CConfigureHandle::GetInstance()->UpdateDecoderCfg(long(devId), screens, 0);
}

void CTVWallPage::decoderCfgUpdated(ulong devId, bool ok)
{
    // The answer comes later than the request, and the monitor may have been taken off the wall in
    // between; then there is nothing to report or refresh.
    if (!m_TVWall->DecoderMap().contains(quint32(devId)))
    {
        return;
    }
    if (!ok)
    {
        // There is no return after the message: a refused change still goes on to the read-back,
        // which is what corrects the wall.
        UiSeams::Ask(QStringLiteral("Set screen division failed!"), QStringLiteral("error"), true);
    }
    // What the decoder shows now is read back, whether the change took or not.
    CConfigureHandle::GetInstance()->GetDecoderCfg(long(devId));
}

void CTVWallPage::refreshDecodeScreenDiv(ulong devId)
{
    // Every device that logs in is asked for its division; only decoders on the wall concern the page.
    if (!m_TVWall->DecoderMap().contains(quint32(devId)))
    {
        return;
    }
    // The inner block releases the mutex before the wall is updated or a message is shown. Neither
    // may run under the lock: a message can hold up other users of the map, and code that locks
    // the same mutex again would deadlock.
    bool known = false;
    {
        QMutexLocker lock(&CConfigureHandle::ScreenDivMutex());
        known = CDataCenter::GetInstance()->ScreenDivMap().contains(qint32(devId));
    }
    if (known)
    {
        // Only the presence of an entry was checked above, so the call passes 0 and no division of
        // its own. Without an entry the wall is left as it is and the operator is told.
        m_TVWall->changeScreenNum(devId, 0);
        return;
    }
    UiSeams::Ask(QStringLiteral("Get screen division failed!"), QStringLiteral("error"), true);
}
