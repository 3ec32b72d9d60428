// The form of the alarm linkage page: its widgets, texts, skin and fixed lists.
#include "ui/alarms/CAlarmLinkagePage.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CAlarmLinkRecord.h"
#include "data/CAlarmLinkSource.h"
#include "data/CDataCenter.h"
#include "ui/alarms/AlarmCommon.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"
#include "widgets/ShownNameDelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <iterator>

namespace
{
// A bar of the form's height holds its controls whole: the style's margins above and below them
// would take more of the bar than it has (it grows where a skin's controls are taller).
void FitBarAroundControls(QBoxLayout* bar)
{
    // Only the top and bottom margins change. The left and right ones keep what the style gave,
    // which is why the margins are read first and not built anew.
    QMargins margins = bar->contentsMargins();
    margins.setTop(3);
    margins.setBottom(3);
    bar->setContentsMargins(margins);
}
} // namespace

// Builds the whole widget tree and must run once, before InitTexts, InitCombos and ApplySkin,
// which use its pointers unchecked. Widgets without a member are found again later in two ways:
// panels, group boxes and the alarm type label by object name, the other labels by their cell in a
// grid. A renamed object or a moved grid row therefore has to be changed in those methods too.
void CAlarmLinkagePage::BuildForm()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("tablePanel"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    auto* typeBar = new QWidget(left);
    typeBar->setObjectName(QStringLiteral("typeBar"));
    typeBar->setMinimumHeight(30);
    auto* typeLayout = new QHBoxLayout(typeBar);
    FitBarAroundControls(typeLayout);
    typeLayout->addWidget(new QLabel(typeBar));
    // The label was the first item added to this layout, so item 0 is the label. The name is the
    // handle by which InitTexts finds it, since no member points to it.
    typeLayout->itemAt(0)->widget()->setObjectName(QStringLiteral("m_lbAlarmType"));
    m_cmbAlarmType = new QComboBox(typeBar);
    m_cmbAlarmType->setMinimumWidth(90);
    typeLayout->addWidget(m_cmbAlarmType);
    typeLayout->addStretch(1);
    leftLayout->addWidget(typeBar);

    // The seven columns match, in order, the seven heads set in InitTexts. The indexes in
    // kSharingColumns count in the same order, so inserting a column shifts them.
    m_tableAlarm = new QTableWidget(0, 7, left);
    m_tableAlarm->setObjectName(QStringLiteral("m_tableAlarm"));
    // Every column stays in sight at any width the page gets (FitTableWidth): the numbers and the
    // delete button as wide as they need, the device and the TV wall output sharing the rest.
    QHeaderView* head = m_tableAlarm->horizontalHeader();
    // With a stretched last section, the delete column would take the spare width in spite of its
    // own resize mode.
    head->setStretchLastSection(false);
    // This call sets the mode of all sections at once, so it has to come before the loop that
    // gives columns 0 and 5 their own mode. The other way round it would undo them.
    head->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int c : kSharingColumns)
    {
        head->setSectionResizeMode(c, QHeaderView::Stretch);
    }
    QAbstractItemModel* rows = m_tableAlarm->model();
    // Row inserts need no connection of their own: a new row is empty, and each setItem that fills
    // a cell raises dataChanged, which measures the table again.
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &CAlarmLinkagePage::FitTableWidth);
    connect(rows, &QAbstractItemModel::modelReset, this, &CAlarmLinkagePage::FitTableWidth);
    connect(rows, &QAbstractItemModel::dataChanged, this, &CAlarmLinkagePage::FitTableWidth);
    m_tableAlarm->verticalHeader()->setVisible(false);
    m_tableAlarm->setWordWrap(false);
    m_tableAlarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableAlarm->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableAlarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(m_tableAlarm, 1);

    auto* params = new QWidget(left);
    params->setObjectName(QStringLiteral("paramFrame"));
    auto* paramLayout = new QGridLayout(params);
    auto* channelBox = new QGroupBox(params);
    channelBox->setObjectName(QStringLiteral("m_groupBoxLinkChannel"));
    auto* channelGrid = new QGridLayout(channelBox);
    m_editStayTime = new QLineEdit(channelBox);
    m_cmbWndNo = new QComboBox(channelBox);
    m_spPreset = new QComboBox(channelBox);
    // The labels of this grid are created without text. InitTexts fills them by position: column
    // 0, rows 0 to 2 for stay time, window and preset.
    channelGrid->addWidget(new QLabel(channelBox), 0, 0);
    channelGrid->addWidget(m_editStayTime, 0, 1);
    channelGrid->addWidget(new QLabel(channelBox), 1, 0);
    channelGrid->addWidget(m_cmbWndNo, 1, 1);
    channelGrid->addWidget(new QLabel(channelBox), 2, 0);
    channelGrid->addWidget(m_spPreset, 2, 1);
    paramLayout->addWidget(channelBox, 0, 0);

    auto* wallBox = new QGroupBox(params);
    wallBox->setObjectName(QStringLiteral("m_groupBoxLinkWall"));
    auto* wallGrid = new QGridLayout(wallBox);
    m_cmbDecoder = new QComboBox(wallBox);
    // The fixed width keeps the box the same size whatever names the lists hold. A combo box sized
    // by its contents would widen with a long entry and press on the table above.
    m_cmbDecoder->setFixedWidth(135);
    m_cmbDecoderChannel = new QComboBox(wallBox);
    m_cmbDecoderChannel->setFixedWidth(135);
    wallGrid->addWidget(new QLabel(wallBox), 0, 0);
    wallGrid->addWidget(m_cmbDecoder, 0, 1);
    wallGrid->addWidget(new QLabel(wallBox), 1, 0);
    wallGrid->addWidget(m_cmbDecoderChannel, 1, 1);
    paramLayout->addWidget(wallBox, 0, 1);

    m_groupBoxLinkSave = new QGroupBox(params);
    m_groupBoxLinkSave->setObjectName(QStringLiteral("m_groupBoxLinkSave"));
    auto* saveGrid = new QGridLayout(m_groupBoxLinkSave);
    m_ckLinkSave = new QCheckBox(m_groupBoxLinkSave);
    m_lbTimeBefore = new QLabel(m_groupBoxLinkSave);
    m_cmbTimeBefore = new QComboBox(m_groupBoxLinkSave);
    m_cmbTimeAfter = new QComboBox(m_groupBoxLinkSave);
    m_cmbTimeBefore->setEditable(false);
    m_cmbTimeAfter->setEditable(false);
    saveGrid->addWidget(m_ckLinkSave, 0, 0, 1, 2);
    saveGrid->addWidget(m_lbTimeBefore, 1, 0);
    saveGrid->addWidget(m_cmbTimeBefore, 1, 1);
    saveGrid->addWidget(new QLabel(m_groupBoxLinkSave), 2, 0);
    saveGrid->addWidget(m_cmbTimeAfter, 2, 1);
    // The before-alarm label and list start hidden but stay in the grid. InitCombos still gives
    // the list its single entry "0", so it has a value to read while it is out of sight.
    m_lbTimeBefore->hide();
    m_cmbTimeBefore->hide();
    paramLayout->addWidget(m_groupBoxLinkSave, 1, 0);

    auto* promptBox = new QGroupBox(params);
    promptBox->setObjectName(QStringLiteral("m_groupBoxPrompt"));
    auto* promptLayout = new QHBoxLayout(promptBox);
    m_btnEmap = new CPictureButton(promptBox);
    m_btnAlarmCap = new CPictureButton(promptBox);
    m_btnSound = new CPictureButton(promptBox);
    for (CPictureButton* b : {m_btnEmap, m_btnAlarmCap, m_btnSound})
    {
        // Checkable buttons keep their pressed state, so each works as an on/off switch for its
        // action and not as a one-time command.
        b->setCheckable(true);
        promptLayout->addWidget(b);
    }
    paramLayout->addWidget(promptBox, 1, 1);
    leftLayout->addWidget(params);

    auto* bottom = new QWidget(left);
    bottom->setObjectName(QStringLiteral("bottomBar"));
    bottom->setMinimumHeight(36);
    auto* bottomLayout = new QHBoxLayout(bottom);
    FitBarAroundControls(bottomLayout);
    bottomLayout->addStretch(1);
    m_btnSave = new CPictureButton(bottom);
    m_btnCancel = new CPictureButton(bottom);
    bottomLayout->addWidget(m_btnSave);
    bottomLayout->addWidget(m_btnCancel);
    leftLayout->addWidget(bottom);

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("treePanel"));
    right->setMaximumWidth(200);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_treeDevice = new QTreeView(right);
    ShownNameDelegate::ShowNamesOnOneLine(m_treeDevice);
    m_treeDevice->setObjectName(QStringLiteral("m_treeDevice"));
    m_treeDevice->setMinimumWidth(150);
    // The header is hidden but still sets the column's width. Sized to its contents and not
    // stretched, the column can grow wider than the panel, so the tree scrolls sideways to a long
    // name.
    m_treeDevice->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeDevice->header()->setStretchLastSection(false);
    m_treeDevice->setHeaderHidden(true);
    rightLayout->addWidget(m_treeDevice);

    // The setting only swaps the sides. In both cases the table panel has stretch 1 and takes the
    // spare width, while the tree panel stays at 200 pixels or less.
    if (CAppContext::GetInstance()->m_leftRight != 0)
    {
        outer->addWidget(right);
        outer->addWidget(left, 1);
    }
    else
    {
        outer->addWidget(left, 1);
        outer->addWidget(right);
    }
}

// Sets texts only and adds no items, so it can run again, unlike InitCombos. The lookups by name
// and grid cell are used without a null check and rely on the names and cells given in BuildForm.
void CAlarmLinkagePage::InitTexts()
{
    findChild<QLabel*>(QStringLiteral("m_lbAlarmType"))->setText(Tr(QStringLiteral("Alarm.Alarm type")));
    m_tableAlarm->setHorizontalHeaderLabels(
        {Tr(QStringLiteral("Alarm.Device name")), Tr(QStringLiteral("Alarm.ChannelNo")),
         Tr(QStringLiteral("Alarm.Wnd")), Tr(QStringLiteral("Alarm.Stay time")),
         Tr(QStringLiteral("Alarm.Preset point")), Tr(QStringLiteral("Alarm.LinkWall")),
         Tr(QStringLiteral("Alarm.Delete"))});
    // New heads raise headerDataChanged, not one of the three signals connected in BuildForm, so
    // the least width has to be worked out here by hand.
    FitTableWidth();
    auto* channelBox = findChild<QGroupBox*>(QStringLiteral("m_groupBoxLinkChannel"));
    channelBox->setTitle(Tr(QStringLiteral("Alarm.Link channel cfg")));
    const QStringList channelLabels = {Tr(QStringLiteral("Alarm.Stay time")), Tr(QStringLiteral("Alarm.Wnd")),
                                       Tr(QStringLiteral("Alarm.Preset point"))};
    auto* channelGrid = static_cast<QGridLayout*>(channelBox->layout());
    for (int r = 0; r < 3; ++r)
    {
        // The casts hold because BuildForm puts a QLabel in column 0 of each row. The order of
        // channelLabels must stay that of the grid rows.
        static_cast<QLabel*>(channelGrid->itemAtPosition(r, 0)->widget())->setText(channelLabels[r]);
    }
    auto* wallBox = findChild<QGroupBox*>(QStringLiteral("m_groupBoxLinkWall"));
    wallBox->setTitle(Tr(QStringLiteral("Alarm.Link TVWall")));
    auto* wallGrid = static_cast<QGridLayout*>(wallBox->layout());
    static_cast<QLabel*>(wallGrid->itemAtPosition(0, 0)->widget())
        ->setText(Tr(QStringLiteral("Alarm.Decoder")));
    static_cast<QLabel*>(wallGrid->itemAtPosition(1, 0)->widget())
        ->setText(Tr(QStringLiteral("Alarm.Dec Channel")));
    m_groupBoxLinkSave->setTitle(Tr(QStringLiteral("Alarm.Link Storyage")));
    m_ckLinkSave->setText(Tr(QStringLiteral("Alarm.LinkEnable")));
    m_lbTimeBefore->setText(Tr(QStringLiteral("Alarm.Record Time before Alarm")));
    auto* saveGrid = static_cast<QGridLayout*>(m_groupBoxLinkSave->layout());
    static_cast<QLabel*>(saveGrid->itemAtPosition(2, 0)->widget())
        ->setText(Tr(QStringLiteral("Alarm.Record Time after Alarm")));
    findChild<QGroupBox*>(QStringLiteral("m_groupBoxPrompt"))
        ->setTitle(Tr(QStringLiteral("Alarm.Alarm prompt")));
    m_btnEmap->setText(Tr(QStringLiteral("Alarm.Location Emap")));
    m_btnAlarmCap->setText(Tr(QStringLiteral("Alarm.Capture picture")));
    m_btnSound->setText(Tr(QStringLiteral("Alarm.Sound")));
    m_btnSave->setText(Tr(QStringLiteral("Alarm.Save")));
    m_btnCancel->setText(Tr(QStringLiteral("Alarm.Cancel")));
}

void CAlarmLinkagePage::FitTableWidth()
{
    // Never narrower than its columns, so that none is out of sight: those sized to what they
    // hold, and the two that share the rest each as wide as the wider of their heads (a longer
    // name there is elided). The side panel of the business page yields the room on a small
    // window.
    QHeaderView* head = m_tableAlarm->horizontalHeader();
    int shared = 0;
    for (int c : kSharingColumns)
    {
        shared = qMax(shared, head->sectionSizeHint(c));
    }
    // Both sharing columns count with the wider head, because stretched sections get equal shares.
    // Heads of 80 and 110 pixels give 2 * 110 = 220. Five other columns of 50 each bring the sum
    // to 470; a frame of 1 pixel and a scroll bar of 16 make it 470 + 2 + 16 = 488.
    int width = shared * int(std::size(kSharingColumns));
    // QTableView declares sizeHintForColumn protected, while it is public in QAbstractItemView.
    // The call therefore goes through a base pointer and still reaches the table's own version.
    const QAbstractItemView* view = m_tableAlarm;
    for (int c = 0; c < m_tableAlarm->columnCount(); ++c)
    {
        if (head->sectionResizeMode(c) != QHeaderView::Stretch)
        {
            // The wider of head and cells wins. In an empty table the head alone decides, so the
            // width does not collapse when the last row goes.
            width += qMax(head->sectionSizeHint(c), view->sizeHintForColumn(c));
        }
    }
    // Room for the vertical scroll bar is kept even while none is shown. Otherwise its appearance
    // with more rows would push part of a column out of sight.
    m_tableAlarm->setMinimumWidth(width + 2 * m_tableAlarm->frameWidth() +
                                  m_tableAlarm->verticalScrollBar()->sizeHint().width());
}

// Needs the object names from BuildForm. A style sheet set on a panel also applies to the widgets
// inside it, so a rule in one of these settings can reach the controls as well as the background.
void CAlarmLinkagePage::ApplySkin()
{
    CAppContext* context = CAppContext::GetInstance();
    const QString file = QStringLiteral("OEMStyle.conf");
    // The table's rows take the skin's base and alternate colours.
    m_tableAlarm->setAlternatingRowColors(true);
    findChild<QWidget*>(QStringLiteral("paramFrame"))
        ->setStyleSheet(context->ConfValue(file, QStringLiteral("/MultiView/PANEL_BKGround")));
    findChild<QWidget*>(QStringLiteral("treePanel"))
        ->setStyleSheet(context->ConfValue(file, QStringLiteral("/MultiView/MAIN_BKGround")));
    findChild<QWidget*>(QStringLiteral("typeBar"))
        ->setStyleSheet(context->ConfValue(file, QStringLiteral("/MultiView/TITLE_BKGround")));
    findChild<QWidget*>(QStringLiteral("bottomBar"))
        ->setStyleSheet(context->ConfValue(file, QStringLiteral("/MultiView/TAIL_BKGround")));
    for (CPictureButton* b : {m_btnEmap, m_btnAlarmCap, m_btnSound})
    {
        context->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"),
                                 QStringLiteral("UIInside_Operate_Chk"));
    }
    for (CPictureButton* b : {m_btnSave, m_btnCancel})
    {
        context->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"), QStringLiteral("MainWig_Operate_Btn"));
    }
}

// Appends without clearing, so a second call would double every fixed list. The first item added
// to an empty combo box becomes current and emits currentIndexChanged, which reaches any slot
// connected by then.
void CAlarmLinkagePage::InitCombos()
{
    m_cmbWndNo->addItem(Tr(QStringLiteral("Alarm.AutoWnd")));
    for (int i = 1; i <= 9; ++i)
    {
        // These entries carry no item data; the index is the value. Index 0 is the automatic
        // window and index 3 is window 3, so nothing may be inserted before or between them.
        m_cmbWndNo->addItem(QString::number(i));
    }
    m_spPreset->addItem(AlarmCommon::NoLinkText(), 0);
    for (int i = 1; i <= 256; ++i)
    {
        // Here the number is also stored as item data, with 0 for no link, so a preset can be read
        // or looked up by its data without relying on the text.
        m_spPreset->addItem(QString::number(i), i);
    }
    m_cmbTimeBefore->addItem(QStringLiteral("0"));
    for (int s = 20; s <= 120; s += 20)
    {
        // Gives six choices, 20, 40, 60, 80, 100 and 120 seconds. The seconds exist only as the
        // item's text.
        m_cmbTimeAfter->addItem(QString::number(s));
    }
    slot_updateDecoder();
}
