// The user page itself: its form, look and texts, and the look of each of its modes.
#include "CPersonnelManagePage.h"

#include "CUserDeviceModel.h"
#include "CUserInfoWidget.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"
#include "widgets/ShownNameDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtMath>

namespace
{
// Sizes the tree's items so that their names show whole, each on one line. The column is as wide
// as its items ask; under the program's style sheet the check box drawn beside a name is wider than
// the one the item's size accounts for, so a name exactly that wide was cut to "S..." however wide
// the panel. The size is widened by what the style leaves short for the text.
class WholeNameDelegate : public ShownNameDelegate
{
public:
    using ShownNameDelegate::ShownNameDelegate;

    // Asks the style how much room it would leave for the text in an item of the base size, and
    // adds what is missing to the width. The height stays as the base class gives it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = ShownNameDelegate::sizeHint(option, index);
        QStyleOptionViewItem item = option;
        // The option handed in does not yet carry the item's own text, font and check state. This
        // call fills them into the copy, and both the test below and the measuring depend on them.
        initStyleOption(&item, index);
        if (!(item.features & QStyleOptionViewItem::HasDisplay))
            return size;
        // The style works out its parts from this rectangle, so the item is laid out as if its
        // column were exactly as wide as the base size.
        item.rect = QRect(QPoint(0, 0), size);
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The margin Qt's styles keep on each side of an item's text, hence counted twice below. A
        // text 40.3 wide with a margin of 3 needs 41 + 6 = 47.
        const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).width();
        // The text is cut as soon as its width, fractions included, exceeds the room.
        const int needed = qCeil(QFontMetricsF(item.font).horizontalAdvance(item.text)) + 2 * textMargin;
        // The size only ever grows: with room for 40 and 47 needed the item becomes 7 wider, while
        // an item with room to spare keeps its size.
        if (room < needed)
            size.rwidth() += needed - room;
        return size;
    }
};
} // namespace

// The form comes first because the texts and the look are set on its widgets. The signals are
// connected after the users are loaded, so changes that loading makes to the model do not reach
// the handlers below.
CPersonnelManagePage::CPersonnelManagePage(QWidget* parent) : QWidget(parent)
{
    // Has no parent until m_mainInnerLayout takes it in below; shown before that, it would open as
    // a window of its own.
    m_editCard = new CUserInfoWidget(true, nullptr);
    BuildForm();
    InitText();
    InitStyle();

    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    m_deviceTree->setModel(model);
    // The view does not take ownership of its delegate, so the tree is made its parent.
    m_deviceTree->setItemDelegate(new WholeNameDelegate(m_deviceTree));

    m_toolBox = new CMyToolBox(this);
    Options->layout()->addWidget(m_toolBox);
    m_toolBox->addItem(Tr(QStringLiteral("User.User Manager")), m_backImage);
    m_toolBox->setCurrentItem(0);
    // This mode sizes the column by the delegate's size hints, which is how the widening in
    // WholeNameDelegate takes effect. A stretched last section would follow the width of the view
    // instead and could cut long names again.
    m_deviceTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_deviceTree->header()->setStretchLastSection(false);

    // The column has its layout before the scroll area receives it, as QScrollArea requires. Top
    // alignment keeps a few cards together at the top instead of spreading them over the height.
    m_cardLayout = new QVBoxLayout(m_cardColumn);
    m_cardLayout->setAlignment(Qt::AlignTop);
    m_scrollArea->setWidget(m_cardColumn);
    m_scrollArea->setWidgetResizable(true);
    // The column moves when it scrolls and is resized when cards come, go, open or fold, or the
    // view changes size: each time the cards that come into view are built.
    m_cardColumn->installEventFilter(this);
    m_scrollArea->viewport()->installEventFilter(this);
    // The tree starts disabled, the same state LeaveEditLook brings back.
    m_deviceTree->setEnabled(false);
    m_deviceTree->setHeaderHidden(true);

    m_cmbUserType->addItem(Tr(QStringLiteral("User.Normal user")), 0);
    // The list and the edit card share this one place in the layout; the page starts with the
    // list, and LeaveEditLook returns to it.
    m_mainInnerLayout->insertWidget(0, m_scrollArea);
    m_mainInnerLayout->insertWidget(1, m_editCard);
    m_editCard->hide();

    m_btnUpdate->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnAdd, m_btnDelete, m_btnEdit})
        w->show();
    // The type row and m_btnDeviceMag are hidden one by one because SetUIWidget does not touch
    // them: a child hidden explicitly stays hidden when m_editWidget is shown again.
    for (QWidget* w : std::initializer_list<QWidget*>{m_editWidget, m_btnOk, m_btnCancel, m_lbType,
                                                      m_cmbUserType, m_btnDeviceMag})
        w->hide();

    LoadUsers();

    connect(m_btnAdd, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnAdd);
    connect(m_btnDelete, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtdDel);
    connect(m_btnEdit, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnEdit);
    connect(m_btnOk, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnOK);
    connect(m_btnCancel, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnCancel);
    connect(m_btnUpdate, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnUpdate);
    // A mouse click on a check box changes the item before the view emits clicked, so
    // OnItemChanged can run ahead of this slot.
    connect(m_deviceTree, &QTreeView::clicked, this, &CPersonnelManagePage::slot_OnClickTree);
    // A check box changed with the keyboard acts like a click.
    connect(model, &QStandardItemModel::itemChanged, this, &CPersonnelManagePage::OnItemChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CPersonnelManagePage::OnItemsMade);
    connect(this, &CPersonnelManagePage::sig_SingleDevice, m_editCard, &CUserInfoWidget::slot_SingleDevice);
    connect(m_btnEdit_2, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnEdit2);

    // Typing anything but letters and digits is refused. An empty field counts as unfinished, not
    // as valid, so QLineEdit holds back editingFinished for it. The validator belongs to the page,
    // since the field does not take ownership.
    m_editUserName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9]+$")), this));
    // Digits and hyphens only: spaces, brackets and a leading plus cannot be typed.
    m_editPhone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]+$")), this));
}

// The widgets go with their Qt parents; the model set on the tree is not the view's and is not
// deleted here.
CPersonnelManagePage::~CPersonnelManagePage() = default;

// Builds the widgets and their layouts without texts or skin. The object names matter beyond
// debugging: the style sheets in InitStyle pick their widgets by them, so a renamed object
// silently loses its look.
void CPersonnelManagePage::BuildForm()
{
    setObjectName(QStringLiteral("CPersonnelManagePage"));
    resize(909, 688);
    auto* top = new QHBoxLayout(this);

    Options = new QWidget(this);
    Options->setObjectName(QStringLiteral("Options"));
    new QVBoxLayout(Options);
    // Stays without a parent until the constructor puts it into the tool box.
    m_backImage = new QWidget;
    m_backImage->setObjectName(QStringLiteral("m_backImage"));
    auto* backLayout = new QVBoxLayout(m_backImage);
    backLayout->setContentsMargins(0, 0, 0, 0);
    m_deviceTree = new QTreeView(m_backImage);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    backLayout->addWidget(m_deviceTree);

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    auto* outer = new QVBoxLayout(widget);
    outer->setAlignment(Qt::AlignBottom);
    m_mainInnerLayout = new QVBoxLayout;
    // The stretch gives the list or the edit card all spare height; the edit panel and the button
    // row below keep fixed heights of 166 and 36.
    outer->addLayout(m_mainInnerLayout, 1);

    m_scrollArea = new QScrollArea(widget);
    m_cardColumn = new QWidget;
    // InitStyle selects the column by this name, which differs from the member's.
    m_cardColumn->setObjectName(QStringLiteral("userlist"));

    m_editWidget = new QWidget(widget);
    m_editWidget->setObjectName(QStringLiteral("m_editWidget"));
    m_editWidget->setFixedHeight(166);
    auto* grid = new QGridLayout(m_editWidget);
    grid->setContentsMargins(25, grid->contentsMargins().top(), 25, 12);
    auto label = [this](const char* name)
    {
        auto* l = new QLabel(m_editWidget);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Captions in the skin's text colour.
        l->setStyleSheet(QStringLiteral("color:") + CAppContext::GetInstance()->m_mainColorText);
        return l;
    };
    auto edit = [this](const char* name, int maxLength)
    {
        auto* e = new QLineEdit(m_editWidget);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(maxLength);
        return e;
    };
    // Makes one check button for a right; its checked state is what RightsFromBoxes reads.
    auto box = [this](const char* name)
    {
        auto* b = new CPictureButton(m_editWidget);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        // At least 76 wide, wider where the translated right needs it.
        b->setMinimumWidth(76);
        b->setFixedHeight(20);
        return b;
    };
    m_lbPic = new QLabel(m_editWidget);
    m_lbPic->setObjectName(QStringLiteral("m_lbPic"));
    m_lbPic->setFixedSize(76, 85);
    m_lbPic->setStyleSheet(QStringLiteral("border:3px solid gray"));
    m_btnEdit_2 = new QToolButton(m_editWidget);
    m_btnEdit_2->setObjectName(QStringLiteral("m_btnEdit_2"));
    auto* picColumn = new QVBoxLayout;
    picColumn->addWidget(m_lbPic);
    picColumn->addWidget(m_btnEdit_2);
    // The picture and its button span all five rows of the grid, beside the fields and the rights.
    grid->addLayout(picColumn, 0, 0, 5, 1);
    m_lbUserName = label("m_lbUserName");
    m_editUserName = edit("m_editUserName", 16);
    m_lbPassword = label("m_lbPassword");
    m_edPassword = edit("m_edPassword", 32);
    m_edPassword->setEchoMode(QLineEdit::Password);
    m_lbPasswordRedefine = label("m_lbPasswordRedefine");
    m_edPasswordCheck = edit("m_edPasswordCheck", 32);
    m_edPasswordCheck->setEchoMode(QLineEdit::Password);
    m_lbType = label("m_lbType");
    m_cmbUserType = new QComboBox(m_editWidget);
    m_cmbUserType->setObjectName(QStringLiteral("m_cmbUserType"));
    m_lbphone = label("m_lbphone");
    m_editPhone = edit("m_editPhone", kPhoneChars);
    m_lbPower = label("m_lbPower");
    m_btnMonitor = box("m_btnMonitor");
    m_btnPlayback = box("m_btnPlayback");
    m_btnPtz = box("m_btnPtz");
    m_btnBackUp = box("m_btnBackUp");
    m_btnDeviceMag = box("m_btnDeviceMag");
    m_btnDecod = box("m_btnDecod");
    m_btnAlarm = box("m_btnAlarm");
    m_btnEmap = box("m_btnEmap");
    grid->addWidget(m_lbUserName, 0, 1);
    grid->addWidget(m_editUserName, 0, 2, 1, 2);
    grid->addWidget(m_lbPassword, 0, 4);
    grid->addWidget(m_edPassword, 0, 6);
    grid->addWidget(m_lbPasswordRedefine, 1, 4);
    grid->addWidget(m_edPasswordCheck, 1, 6);
    grid->addWidget(m_lbType, 2, 1);
    grid->addWidget(m_cmbUserType, 2, 2, 1, 2);
    grid->addWidget(m_lbphone, 2, 4);
    grid->addWidget(m_editPhone, 2, 6);
    grid->addWidget(m_lbPower, 3, 1);
    grid->addWidget(m_btnMonitor, 3, 2);
    grid->addWidget(m_btnPlayback, 3, 3);
    grid->addWidget(m_btnPtz, 3, 4);
    grid->addWidget(m_btnBackUp, 3, 6);
    // The places in the grid do not follow the order of the rights: m_btnAlarm stands first in
    // this row but is bit 6 in RightBoxes.
    grid->addWidget(m_btnAlarm, 4, 2);
    grid->addWidget(m_btnEmap, 4, 3);
    grid->addWidget(m_btnDecod, 4, 4);
    grid->addWidget(m_btnDeviceMag, 4, 6);
    outer->addWidget(m_editWidget);

    bottom = new QWidget(widget);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setFixedHeight(36);
    auto* row = new QHBoxLayout(bottom);
    // The expanding spacer comes first and pushes the buttons to the right edge. Hidden buttons
    // take no room, so the buttons of either mode close up there.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Each call appends to the row, so the order of the calls is the order from left to right. The
    // size set here is a default that InitStyle replaces when the skin brings its own.
    auto button = [this, row](const char* name)
    {
        auto* b = new QToolButton(bottom);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(100, 24);
        row->addWidget(b);
        return b;
    };
    m_btnUpdate = button("m_btnUpdate");
    m_btnAdd = button("m_btnAdd");
    m_btnDelete = button("m_btnDelete");
    m_btnEdit = button("m_btnEdit");
    m_btnOk = button("m_btnOk");
    m_btnCancel = button("m_btnCancel");
    outer->addWidget(bottom);

    // Any value but 0 puts the side panel with the tree on the right. Either way the stretch lets
    // the main area take the spare width.
    if (CAppContext::GetInstance()->m_leftRight != 0)
    {
        top->addWidget(widget, 1);
        top->addWidget(Options);
    }
    else
    {
        top->addWidget(Options);
        top->addWidget(widget, 1);
    }
}

// Needs the finished form, including the layouts of the page and of Options. The sheets name their
// target by object name, so a background or border does not spread to the widgets inside it.
void CPersonnelManagePage::InitStyle()
{
    CAppContext* context = CAppContext::GetInstance();
    // The configured value goes between the braces unchanged, so it has to consist of whole style
    // declarations.
    auto skin = [context](const char* key)
    { return context->ConfValue(QStringLiteral("OEMStyle.conf"), QLatin1String(key)); };
    setStyleSheet(
        QStringLiteral("QWidget#m_editWidget{\t\t\t\t\t   %1}").arg(skin("/MultiView/PANEL_BKGround")));
    bottom->setStyleSheet(QStringLiteral("QWidget#bottom{%1}").arg(skin("/MultiView/TAIL_BKGround")));
    m_deviceTree->setStyleSheet(
        QStringLiteral("QWidget#m_deviceTree{border:1px solid %1}").arg(context->m_borderColorText));
    m_scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea{border:1px solid %1;}").arg(context->m_borderColorText));
    m_cardColumn->setStyleSheet(QStringLiteral("QWidget#userlist{%1}").arg(skin("/MultiView/MAIN_CTGround")));
    for (QToolButton* b : {m_btnUpdate, m_btnAdd, m_btnDelete, m_btnEdit, m_btnOk, m_btnCancel})
    {
        int w = 0;
        int h = 0;
        b->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                              QStringLiteral("MainWig_Operate_Btn"), w, h, false, 1));
        // Without a usable size from the style, the 100 by 24 of BuildForm stands.
        if (w > 0 && h > 0)
            b->setFixedSize(w, h);
    }
    for (CPictureButton* b : RightBoxes())
        context->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"),
                                 QStringLiteral("UIInside_Operate_Chk"));
    // A width of 0 or less leaves the panel's width to the layout.
    if (context->m_playbackSideWidth > 0)
        Options->setFixedWidth(context->m_playbackSideWidth);
    const QMargins side = context->m_playbackSideContentMargins;
    Options->layout()->setContentsMargins(side.left(), side.top(), side.right(), side.bottom());
    const int pageWidth = context->MainSideContentWidth(0);
    if (pageWidth > 0)
        m_backImage->setFixedWidth(pageWidth);
    int left = 0, topMargin = 0, right = 0, bottomMargin = 0, space = 0;
    context->Margins(left, topMargin, right, bottomMargin);
    context->Spacing(space);
    layout()->setContentsMargins(left, topMargin, right, bottomMargin);
    layout()->setSpacing(space);
}

// The title in the tool box and the entry of the type list are not set here but in the
// constructor, which adds them later.
void CPersonnelManagePage::InitText()
{
    m_btnEdit_2->setText(Tr(QStringLiteral("User.Modify")));
    m_lbUserName->setText(Tr(QStringLiteral("User.UserName")));
    m_lbPassword->setText(Tr(QStringLiteral("User.Password")));
    m_lbPasswordRedefine->setText(Tr(QStringLiteral("User.Password Check")));
    m_lbType->setText(Tr(QStringLiteral("User.Type")));
    m_lbphone->setText(Tr(QStringLiteral("User.Phone")));
    m_lbPower->setText(Tr(QStringLiteral("User.Powers")));
    // One key per box, in the order of RightBoxes: index 4 is the text of m_btnDeviceMag. The loop
    // runs over the boxes, so a box added there needs its key here, or the loop reads past the
    // array.
    const char* const keys[] = {"User.MonitorPlan",  "User.Playback",   "User.PTZCtrl",   "User.BackUp",
                                "User.DeviceManage", "User.DecodeCtrl", "User.AlarmLink", "User.E-map"};
    const QList<CPictureButton*> boxes = RightBoxes();
    for (int bit = 0; bit < boxes.size(); ++bit)
        boxes.at(bit)->setText(Tr(QLatin1String(keys[bit])));
    // Hidden but still in RightBoxes, where it holds bit 5 so that the bits of the boxes after it
    // do not move.
    m_btnDecod->hide();
    m_btnUpdate->setText(Tr(QStringLiteral("User.Update")));
    m_btnAdd->setText(Tr(QStringLiteral("User.Add")));
    m_btnDelete->setText(Tr(QStringLiteral("User.Delete")));
    m_btnEdit->setText(Tr(QStringLiteral("User.Modify")));
    m_btnOk->setText(Tr(QStringLiteral("User.OK")));
    m_btnCancel->setText(Tr(QStringLiteral("User.Cancel")));
}

// The position in this list is the bit of the right, from m_btnMonitor at bit 0 to m_btnEmap at
// bit 7. InitText and RightsFromBoxes both count on it; a changed order changes what every mask
// means, so new boxes belong at the end.
QList<CPictureButton*> CPersonnelManagePage::RightBoxes() const
{
    return {m_btnMonitor,   m_btnPlayback, m_btnPtz,   m_btnBackUp,
            m_btnDeviceMag, m_btnDecod,    m_btnAlarm, m_btnEmap};
}

// Collects the checked boxes into a mask: m_btnMonitor, m_btnPtz and m_btnAlarm checked give 1 + 4
// + 64 = 69, none checked gives 0. Hidden boxes count as well when they are checked.
qint32 CPersonnelManagePage::RightsFromBoxes() const
{
    qint32 power = 0;
    const QList<CPictureButton*> boxes = RightBoxes();
    for (int bit = 0; bit < boxes.size(); ++bit)
        if (boxes.at(bit)->isChecked())
            power |= 1 << bit;
    return power;
}

// Goes back from editing to the list. The card, the list and the tree are switched here because
// SetUIWidget leaves them alone. The look passed in should be 3 or 4, since any other brings the
// edit panel up again.
void CPersonnelManagePage::LeaveEditLook(int look)
{
    m_editCard->hide();
    m_scrollArea->show();
    SetUIWidget(look);
    m_deviceTree->setEnabled(false);
}

// Looks 3 and 4 show the list's buttons; every other value shows the edit panel with OK and
// Cancel. Look 1 opens the user name for typing and look 2 locks it, while the rest leave it as it
// was.
void CPersonnelManagePage::SetUIWidget(int look)
{
    const bool list = look == 3 || look == 4;
    if (look == 1)
        m_editUserName->setEnabled(true);
    else if (look == 2)
        m_editUserName->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnAdd, m_btnDelete, m_btnEdit})
        w->setVisible(list);
    for (QWidget* w : std::initializer_list<QWidget*>{m_editWidget, m_btnOk, m_btnCancel})
        w->setVisible(!list);
    // Hidden in every look, so a caller that wants this button has to show it after this call.
    m_btnUpdate->hide();
}
