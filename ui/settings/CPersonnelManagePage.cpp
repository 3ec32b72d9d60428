#include "CPersonnelManagePage.h"

#include "CUserDeviceModel.h"
#include "CUserInfoWidget.h"
#include "app/CAppContext.h"
#include "app/PictureFile.h"
#include "core/CInitLanguage.h"
#include "core/PasswordCipher.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/CUserListXml.h"
#include "device/bus/AppMessage.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/liveview/TreeItemNode.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CPictureButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStandardItem>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace
{
constexpr int kCardsBuiltAtLoad = 16; // more than a screen of folded cards
// The column holds its cards in blocks of this many: a card that gets its widgets or opens lays
// out its block and the column's blocks, not every card of thousands.
constexpr int kCardsPerBlock = 32;
constexpr int kOperatorLogLine = 10; // nParam2 of UI_LOG_INFO for an operator-log line
constexpr int kPathFieldBytes = 256;
constexpr int kCipherBytes = 256;

void PostOperatorLog(const QString& text)
{
    AppMessage msg;
    msg.nCode = UI_LOG_INFO;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nParam2 = kOperatorLogLine;
    msg.nParam7 = static_cast<qint32>(UiSeams::Now().toSecsSinceEpoch());
    CopyTextField(msg.szText1, sizeof msg.szText1, text);
    CAppContext::GetInstance()->PostMessage(msg);
}

void WarnKey(const char* key)
{
    UiSeams::Warn(QLatin1String(key));
}

// Sizes the tree's items so that their names show whole. The column is as wide as its items ask;
// under the program's style sheet the check box drawn beside a name is wider than the one the
// item's size accounts for, so a name exactly that wide was cut to "S..." however wide the panel.
// The size is widened by what the style leaves short for the text.
class WholeNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (!(item.features & QStyleOptionViewItem::HasDisplay))
            return size;
        item.rect = QRect(QPoint(0, 0), size);
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).width();
        // The text is cut as soon as its width, fractions included, exceeds the room.
        const int needed = qCeil(QFontMetricsF(item.font).horizontalAdvance(item.text)) + 2 * textMargin;
        if (room < needed)
            size.rwidth() += needed - room;
        return size;
    }
};

// Removes everything below a folder that is already known to be a real folder: links go as
// links, read-only files are made writable first. False when anything stays.
bool RemoveTree(const QString& folder)
{
    QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOwner |
                                      QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    bool ok = true;
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries)
    {
        const QString path = entry.filePath();
        if (entry.isSymLink())
        {
            ok = QFile::remove(path) && ok; // the link itself; permissions would reach its target
        }
        else if (entry.isDir())
        {
            ok = RemoveTree(path) && ok;
        }
        else
        {
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
            ok = QFile::remove(path) && ok;
        }
    }
    return dir.rmdir(folder) && ok;
}
} // namespace

CPersonnelManagePage::CPersonnelManagePage(QWidget* parent) : QWidget(parent)
{
    m_editCard = new CUserInfoWidget(true, nullptr);
    BuildForm();
    InitText();
    InitStyle();

    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    m_deviceTree->setModel(model);
    m_deviceTree->setItemDelegate(new WholeNameDelegate(m_deviceTree));

    m_toolBox = new CMyToolBox(this);
    Options->layout()->addWidget(m_toolBox);
    m_toolBox->addItem(Tr(QStringLiteral("User.User Manager")), m_backImage);
    m_toolBox->setCurrentItem(0);
    m_deviceTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_deviceTree->header()->setStretchLastSection(false);

    m_cardLayout = new QVBoxLayout(m_cardColumn);
    m_cardLayout->setAlignment(Qt::AlignTop);
    m_scrollArea->setWidget(m_cardColumn);
    m_scrollArea->setWidgetResizable(true);
    // The column moves when it scrolls and is resized when cards come, go, open or fold, or the
    // view changes size: each time the cards that come into view are built.
    m_cardColumn->installEventFilter(this);
    m_scrollArea->viewport()->installEventFilter(this);
    m_deviceTree->setEnabled(false);
    m_deviceTree->setHeaderHidden(true);

    m_cmbUserType->addItem(Tr(QStringLiteral("User.Normal user")), 0);
    m_mainInnerLayout->insertWidget(0, m_scrollArea);
    m_mainInnerLayout->insertWidget(1, m_editCard);
    m_editCard->hide();

    m_btnUpdate->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnAdd, m_btnDelete, m_btnEdit})
        w->show();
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
    connect(m_deviceTree, &QTreeView::clicked, this, &CPersonnelManagePage::slot_OnClickTree);
    // A check box changed with the keyboard acts like a click.
    connect(model, &QStandardItemModel::itemChanged, this, &CPersonnelManagePage::OnItemChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CPersonnelManagePage::OnItemsMade);
    connect(this, &CPersonnelManagePage::sig_SingleDevice, m_editCard, &CUserInfoWidget::slot_SingleDevice);
    connect(m_btnEdit_2, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnEdit2);

    m_editUserName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9]+$")), this));
    m_editPhone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]+$")), this));
}

CPersonnelManagePage::~CPersonnelManagePage() = default;

void CPersonnelManagePage::BuildForm()
{
    setObjectName(QStringLiteral("CPersonnelManagePage"));
    resize(909, 688);
    auto* top = new QHBoxLayout(this);

    Options = new QWidget(this);
    Options->setObjectName(QStringLiteral("Options"));
    new QVBoxLayout(Options);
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
    outer->addLayout(m_mainInnerLayout, 1);

    m_scrollArea = new QScrollArea(widget);
    m_cardColumn = new QWidget;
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
    m_editPhone = edit("m_editPhone", 16);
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
    grid->addWidget(m_btnAlarm, 4, 2);
    grid->addWidget(m_btnEmap, 4, 3);
    grid->addWidget(m_btnDecod, 4, 4);
    grid->addWidget(m_btnDeviceMag, 4, 6);
    outer->addWidget(m_editWidget);

    bottom = new QWidget(widget);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setFixedHeight(36);
    auto* row = new QHBoxLayout(bottom);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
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

void CPersonnelManagePage::InitStyle()
{
    CAppContext* context = CAppContext::GetInstance();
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
        if (w > 0 && h > 0)
            b->setFixedSize(w, h);
    }
    for (CPictureButton* b : RightBoxes())
        context->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"),
                                 QStringLiteral("UIInside_Operate_Chk"));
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

void CPersonnelManagePage::InitText()
{
    m_btnEdit_2->setText(Tr(QStringLiteral("User.Modify")));
    m_lbUserName->setText(Tr(QStringLiteral("User.UserName")));
    m_lbPassword->setText(Tr(QStringLiteral("User.Password")));
    m_lbPasswordRedefine->setText(Tr(QStringLiteral("User.Password Check")));
    m_lbType->setText(Tr(QStringLiteral("User.Type")));
    m_lbphone->setText(Tr(QStringLiteral("User.Phone")));
    m_lbPower->setText(Tr(QStringLiteral("User.Powers")));
    const char* const keys[] = {"User.MonitorPlan",  "User.Playback",   "User.PTZCtrl",   "User.BackUp",
                                "User.DeviceManage", "User.DecodeCtrl", "User.AlarmLink", "User.E-map"};
    const QList<CPictureButton*> boxes = RightBoxes();
    for (int bit = 0; bit < boxes.size(); ++bit)
        boxes.at(bit)->setText(Tr(QLatin1String(keys[bit])));
    m_btnDecod->hide();
    m_btnUpdate->setText(Tr(QStringLiteral("User.Update")));
    m_btnAdd->setText(Tr(QStringLiteral("User.Add")));
    m_btnDelete->setText(Tr(QStringLiteral("User.Delete")));
    m_btnEdit->setText(Tr(QStringLiteral("User.Modify")));
    m_btnOk->setText(Tr(QStringLiteral("User.OK")));
    m_btnCancel->setText(Tr(QStringLiteral("User.Cancel")));
}

QList<CPictureButton*> CPersonnelManagePage::RightBoxes() const
{
    return {m_btnMonitor,   m_btnPlayback, m_btnPtz,   m_btnBackUp,
            m_btnDeviceMag, m_btnDecod,    m_btnAlarm, m_btnEmap};
}

qint32 CPersonnelManagePage::RightsFromBoxes() const
{
    qint32 power = 0;
    const QList<CPictureButton*> boxes = RightBoxes();
    for (int bit = 0; bit < boxes.size(); ++bit)
        if (boxes.at(bit)->isChecked())
            power |= 1 << bit;
    return power;
}

QList<CUserInfoWidget*> CPersonnelManagePage::UserCards()
{
    QList<CUserInfoWidget*> cards;
    for (int b = 0; b < m_cardLayout->count(); ++b)
    {
        QWidget* block = m_cardLayout->itemAt(b)->widget();
        MakeCards(block);
        for (int i = 0; i < block->layout()->count(); ++i)
            if (auto* card = qobject_cast<CUserInfoWidget*>(block->layout()->itemAt(i)->widget()))
                cards << card;
    }
    return cards;
}

int CPersonnelManagePage::UserCount() const
{
    int count = 0;
    for (int b = 0; b < m_cardLayout->count(); ++b)
    {
        QWidget* block = m_cardLayout->itemAt(b)->widget();
        const auto users = m_blockUsers.constFind(block);
        count += users != m_blockUsers.cend() ? int(users->size()) : block->layout()->count();
    }
    return count;
}

QVBoxLayout* CPersonnelManagePage::NewBlock(int index, const QList<ListedUser>& users)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    // Cards as far apart in a block as the column sets its blocks.
    const int spacing = m_cardLayout->spacing();
    layout->setSpacing(spacing);
    if (!users.isEmpty())
    {
        // As high as its cards will be before they have their widgets.
        const auto count = int(users.size());
        layout->addSpacerItem(new QSpacerItem(0,
                                              count * CUserInfoWidget::FoldedHeight() + (count - 1) * spacing,
                                              QSizePolicy::Minimum, QSizePolicy::Fixed));
        m_blockUsers.insert(block, users);
    }
    m_cardLayout->insertWidget(index, block);
    return layout;
}

void CPersonnelManagePage::MakeCards(QWidget* block)
{
    const auto it = m_blockUsers.find(block);
    if (it == m_blockUsers.end())
        return;
    const QList<ListedUser> users = std::move(*it);
    m_blockUsers.erase(it);
    QLayout* layout = block->layout();
    delete layout->takeAt(0);
    for (const ListedUser& user : users)
    {
        auto* card = new CUserInfoWidget(false, nullptr, true);
        card->SetLoadedFrom(user.name, user.id);
        card->ReadFilesLater();
        card->SetActivationListener(this);
        layout->addWidget(card);
        // A block on screen shows its new cards now, not after the next event: until then the
        // layout would leave them out.
        if (block->isVisible())
            card->show();
    }
    // The cards in their places at once, to be looked for in view.
    layout->activate();
}

void CPersonnelManagePage::LoadUsers()
{
    CDataCenter* data = CDataCenter::GetInstance();
    const QDir root(data->UserRoot());
    if (!root.exists())
    {
        UiSeams::Warn(QStringLiteral("Tip.Can't find the user!"));
        return;
    }
    if (!data->IsAdmin())
        return;
    CUserListXml* list = data->UserBlock();
    if (!list)
        return;
    bool erased = false;
    QList<ListedUser> users; // in the list's order
    UserListEntry entry;
    int rc = list->GetFirstUser(entry);
    while (rc == 0)
    {
        const QString name = TextOfField(entry.UserName, sizeof entry.UserName);
        const QString folder = CUserInfoWidget::UserFolderOf(name);
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        {
            // Only a user whose folder is gone leaves the list.
            erased = true;
            rc = list->GetNextUser(entry, true);
            continue;
        }
        if (!folder.isEmpty())
        {
            // Widgets for thousands of cards took seconds and hundreds of megabytes, and reading
            // every user's files as long: a block makes its cards when it comes into view, a card
            // gets its widgets, and reads the user's files, when it comes into view.
            users << ListedUser{name, entry.UserID};
        }
        rc = list->GetNextUser(entry, false);
    }
    if (erased && data->SaveUserList() != 0)
        qCWarning(lcUserPage) << "user list not saved";
    // The newest user on top, as each card is added above those before it.
    std::reverse(users.begin(), users.end());
    for (qsizetype first = 0; first < users.size(); first += kCardsPerBlock)
        NewBlock(m_cardLayout->count(), users.mid(first, kCardsPerBlock));
    // The top of the column, which the page shows first, is ready before it is shown.
    if (m_cardLayout->count() > 0)
    {
        QWidget* top = m_cardLayout->itemAt(0)->widget();
        MakeCards(top);
        for (int i = 0; i < qMin(kCardsBuiltAtLoad, top->layout()->count()); ++i)
            if (auto* card = qobject_cast<CUserInfoWidget*>(top->layout()->itemAt(i)->widget()))
                card->EnsureForm();
    }
}

bool CPersonnelManagePage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((watched == m_cardColumn && (type == QEvent::Move || type == QEvent::Resize)) ||
        (m_scrollArea && watched == m_scrollArea->viewport() && type == QEvent::Resize))
        BuildCardsInView();
    return QWidget::eventFilter(watched, event);
}

void CPersonnelManagePage::BuildCardsInView()
{
    // Until the column is shown its cards have not been placed.
    if (!m_cardColumn->isVisible())
        return;
    // The column's layout has placed the cards before this runs (layouts see a resize first).
    const QSize view = m_scrollArea->viewport()->size();
    const QRect wanted(QPoint(0, -m_cardColumn->y() - view.height()),
                       QSize(m_cardColumn->width(), 3 * view.height()));
    for (int b = 0; b < m_cardLayout->count(); ++b)
    {
        QWidget* block = m_cardLayout->itemAt(b)->widget();
        if (!block->geometry().intersects(wanted))
            continue;
        MakeCards(block);
        const QRect inBlock = wanted.translated(-block->pos());
        const QLayout* layout = block->layout();
        for (int i = 0; i < layout->count(); ++i)
        {
            auto* card = qobject_cast<CUserInfoWidget*>(layout->itemAt(i)->widget());
            if (card && !card->HasForm() && card->geometry().intersects(inBlock))
                card->EnsureForm();
        }
    }
}

void CPersonnelManagePage::AddUserCard(CUserInfoWidget* card)
{
    card->SetActivationListener(this);
    QWidget* first = m_cardLayout->count() > 0 ? m_cardLayout->itemAt(0)->widget() : nullptr;
    if (first)
        MakeCards(first);
    auto* block = first ? static_cast<QVBoxLayout*>(first->layout()) : NewBlock(0);
    block->insertWidget(0, card);
}

void CPersonnelManagePage::RemoveUserCard(CUserInfoWidget* card)
{
    QWidget* block = card->parentWidget();
    delete card;
    // An empty block would still hold its place in the column.
    if (block && block->layout()->count() == 0)
        delete block;
}

void CPersonnelManagePage::slot_activeWidger(CUserInfoWidget* card)
{
    if (card == m_selectedCard)
    {
        m_selectedCard = nullptr;
        return;
    }
    if (m_selectedCard)
        m_selectedCard->setExpanded(false);
    m_selectedCard = card;
}

void CPersonnelManagePage::ShowPicture(const QString& path)
{
    const QPixmap pixmap = QPixmap::fromImage(PictureFile::Read(path));
    m_lbPic->setPixmap(pixmap.isNull()
                           ? QPixmap()
                           : pixmap.scaled(m_lbPic->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void CPersonnelManagePage::slot_OnBtnAdd()
{
    m_deviceTree->setEnabled(true);
    m_settingChecks = true;
    CUserDeviceModel::GetInstance()->ClearChecks();
    m_settingChecks = false;

    XMLDeviceInfo fresh;
    m_editCard->SetUserInfo(XMLUserInfo());
    m_editCard->SetLoadedFrom(QString(), 0);
    m_editCard->SetDeviceFile(fresh);
    m_editCard->UpdateView();
    m_editCard->show();
    m_scrollArea->hide();

    m_checkStates.clear();
    m_picturePath.clear();
    m_lbPic->setPixmap(QPixmap());
    SetUIWidget(1);

    m_editUserName->clear();
    m_editPhone->clear();
    m_edPassword->clear();
    m_edPasswordCheck->clear();
    m_cmbUserType->setItemText(0, Tr(QStringLiteral("User.Normal user")));
    for (CPictureButton* b : RightBoxes())
        b->setChecked(false);
    m_pageMode = kModeAdd;
    for (CPictureButton* b : RightBoxes())
        b->setEnabledState(true);
}

void CPersonnelManagePage::slot_OnBtnEdit()
{
    if (!m_selectedCard)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select one user!"));
        return;
    }
    if (m_selectedCard->NamesAnotherUser())
    {
        // Its record is another user's; saving it would write that user's name into this folder.
        UiSeams::Warn(QStringLiteral("Tip.The user's file names another user!"));
        return;
    }
    const XMLUserInfo& user = m_selectedCard->UserInfo();
    const bool manager = user.m_userType == XMLUserInfo::kTypeSystemManager;
    m_deviceTree->setEnabled(!manager);
    ShowUserDevices(m_selectedCard->DeviceFile());

    m_editCard->SetUserInfo(user);
    m_editCard->SetLoadedFrom(m_selectedCard->FolderUser(), m_selectedCard->ListId());
    m_editCard->SetDeviceFile(m_selectedCard->DeviceFile());
    m_picturePath = TextOfField(user.m_picturePath, sizeof user.m_picturePath);
    m_editCard->show();

    m_editUserName->setText(TextOfField(user.m_userName, sizeof user.m_userName));
    m_editPhone->setText(TextOfField(user.m_phone, sizeof user.m_phone));
    // The stored password is never deciphered into the form: empty fields keep it.
    m_edPassword->clear();
    m_edPasswordCheck->clear();
    m_cmbUserType->setItemText(
        0, Tr(manager ? QStringLiteral("User.System manager") : QStringLiteral("User.Normal user")));
    const QList<CPictureButton*> boxes = RightBoxes();
    for (int bit = 0; bit < boxes.size(); ++bit)
    {
        boxes.at(bit)->setChecked((user.m_userPower >> bit) & 1);
        boxes.at(bit)->setEnabledState(!manager);
    }
    ShowPicture(m_picturePath);
    m_scrollArea->hide();
    SetUIWidget(2);
    m_pageMode = kModeEdit;
}

void CPersonnelManagePage::slot_OnBtnEdit2()
{
    const QString file = UiSeams::ChooseOpenFile(this, QStringLiteral("Select File"), QDir::currentPath(),
                                                 QStringLiteral("picture (*.jpg *.png *.jpeg)"));
    if (file.isEmpty())
        return;
    ShowPicture(file);
    m_picturePath = file;
}

void CPersonnelManagePage::slot_OnClickTree(const QModelIndex& index)
{
    m_clickedNode = NodeOf(index);
    if (!m_clickedNode)
        return;
    ApplyCheckState(CUserDeviceModel::GetInstance()->itemFromIndex(index.sibling(index.row(), 0)));
}

void CPersonnelManagePage::OnItemChanged(QStandardItem* item)
{
    if (m_settingChecks || !m_deviceTree->isEnabled() || !item || !CUserDeviceModel::NodeOfItem(item))
        return;
    ApplyCheckState(item);
}

// Devices whose items are made when their group is opened start with the state the page gave
// them meanwhile, which is the state the page last saw for them.
void CPersonnelManagePage::OnItemsMade(const QModelIndex& parent, int first, int last)
{
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    for (int row = first; row <= last; ++row)
    {
        QStandardItem* item = model->itemFromIndex(model->index(row, 0, parent));
        if (item && item->checkState() != Qt::Unchecked)
            m_checkStates.insert(item, item->checkState());
    }
}

void CPersonnelManagePage::ApplyCheckState(QStandardItem* item)
{
    if (!item)
        return;
    const int state = item->checkState();
    if (m_checkStates.value(item, 0) == state)
        return;
    m_checkStates.insert(item, state);
    const Tree_Item_Node* node = CUserDeviceModel::NodeOfItem(item);
    if (!node)
        return;
    if (node->Type != NODE_GROUP)
    {
        emit sig_SingleDevice(node->ID, state == Qt::Unchecked);
        return;
    }
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    const auto checkState = static_cast<Qt::CheckState>(state);
    for (const CUserDeviceModel::Child& entry : model->Children(item))
    {
        QStandardItem* child = entry.item;
        if (!child)
        {
            // A device whose item is still to be made: the state its item will start with is the
            // one the page last saw for it.
            if (model->CheckStateToMake(entry.deviceId) != checkState)
            {
                emit sig_SingleDevice(entry.deviceId, state == Qt::Unchecked);
                model->SetCheckStateToMake(entry.deviceId, checkState);
            }
            continue;
        }
        m_settingChecks = true;
        child->setCheckState(checkState);
        m_settingChecks = false;
        const Tree_Item_Node* childNode = CUserDeviceModel::NodeOfItem(child);
        if (!childNode)
            continue;
        if (childNode->Type != NODE_GROUP)
        {
            if (m_checkStates.value(child, 0) != state)
                emit sig_SingleDevice(childNode->ID, state == Qt::Unchecked);
            m_checkStates.insert(child, state);
        }
        else
        {
            ApplyCheckState(child);
        }
    }
}

void CPersonnelManagePage::ShowUserDevices(XMLDeviceInfo& file)
{
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    m_settingChecks = true;
    model->ClearChecks();
    m_checkStates.clear();
    DEVICE_INFO entry;
    for (int rc = file.FirstDevice(entry); rc == 0; rc = file.NextDevice(entry))
    {
        QStandardItem* item = model->FindDeviceItem(entry.ID, entry.OrgID);
        if (item)
        {
            m_checkStates.insert(item, Qt::Checked);
            item->setCheckState(Qt::Checked);
        }
        else if (model->IsDeviceToMake(entry.ID, entry.OrgID))
        {
            model->SetCheckStateToMake(entry.ID, Qt::Checked);
        }
        entry.Clear();
    }
    m_settingChecks = false;
}

bool CPersonnelManagePage::OkAdd()
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (m_edPassword->text() != m_edPasswordCheck->text())
    {
        WarnKey("Tip.Please make sure the input password is right!");
        return false;
    }
    const QString name = m_editUserName->text();
    if (name.isEmpty() || name.toUtf8().size() > kMaxNameBytes || !CUserInfoWidget::IsValidUserName(name))
    {
        WarnKey("Tip.Please input the user name!");
        return false;
    }
    CUserListXml* list = data->UserBlock();
    if (!list || list->IsNameUsed(name.toUtf8().constData()) ||
        name.compare(data->CurrentUserName(), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String(kAdminUserName), Qt::CaseInsensitive) == 0)
    {
        WarnKey("Tip.The user exists,please change another name!");
        return false;
    }
    if (m_picturePath.toUtf8().size() >= kPathFieldBytes)
    {
        WarnKey("Tip.The picture path is too long!");
        return false;
    }
    char cipher[kCipherBytes] = {};
    if (!EncryptPassword(m_edPassword->text().toUtf8().constData(), cipher, sizeof cipher))
    {
        WarnKey("Tip.The user name or password is too long!");
        return false;
    }

    XMLUserInfo& user = m_editCard->UserInfo();
    std::memset(user.m_password, 0, sizeof user.m_password);
    std::memset(user.m_userName, 0, sizeof user.m_userName);
    std::memset(user.m_phone, 0, sizeof user.m_phone);
    std::memset(user.m_picturePath, 0, sizeof user.m_picturePath);
    std::memcpy(user.m_password, cipher, sizeof user.m_password);
    CopyTextField(user.m_userName, sizeof user.m_userName, name);
    CopyTextField(user.m_phone, sizeof user.m_phone, m_editPhone->text());
    CopyTextField(user.m_picturePath, sizeof user.m_picturePath, m_picturePath);
    // Device management and decoder control are never given to a new user.
    user.m_userPower = RightsFromBoxes() & ~((1 << RightDeviceManage) | (1 << RightDecodeControl));
    user.m_userType = 0;

    UserListEntry entry;
    CopyTextField(entry.UserName, sizeof entry.UserName, name);
    const int id = list->AddUser(entry);
    if (id < 0)
    {
        WarnKey("Tip.The user exists,please change another name!");
        return false;
    }
    user.m_userId = id;
    if (m_editCard->SaveUserInfo() != 0 || m_editCard->SaveUserDevices(true) != 0 ||
        data->SaveUserList() != 0)
    {
        list->RemoveUser(id);
        WarnKey("Tip.The user could not be saved!");
        return false;
    }

    auto* card = new CUserInfoWidget(false, nullptr);
    card->SetUserInfo(m_editCard->UserInfo());
    card->SetLoadedFrom(name, id);
    card->SetDeviceFile(m_editCard->DeviceFile());
    AddUserCard(card);
    m_deviceTree->setEnabled(false);
    PostOperatorLog(Tr(QStringLiteral("User.Add user")) + name);
    RefillOperatorUsers();
    return true;
}

bool CPersonnelManagePage::OkEdit()
{
    const QString password = m_edPassword->text();
    if (password != m_edPasswordCheck->text())
    {
        WarnKey("Tip.Please make sure the input password is right!");
        return false;
    }
    if (m_picturePath.toUtf8().size() >= kPathFieldBytes)
    {
        WarnKey("Tip.The picture path is too long!");
        return false;
    }
    char cipher[kCipherBytes] = {};
    if (!password.isEmpty() && !EncryptPassword(password.toUtf8().constData(), cipher, sizeof cipher))
    {
        WarnKey("Tip.The user name or password is too long!");
        return false;
    }
    XMLUserInfo& user = m_editCard->UserInfo();
    const XMLUserInfo before(user);
    if (!password.isEmpty())
    {
        std::memset(user.m_password, 0, sizeof user.m_password);
        std::memcpy(user.m_password, cipher, sizeof user.m_password);
    }
    std::memset(user.m_phone, 0, sizeof user.m_phone);
    std::memset(user.m_picturePath, 0, sizeof user.m_picturePath);
    CopyTextField(user.m_phone, sizeof user.m_phone, m_editPhone->text());
    CopyTextField(user.m_picturePath, sizeof user.m_picturePath, m_picturePath);
    user.m_userPower = RightsFromBoxes();

    if (m_editCard->SaveUserInfo() != 0 || m_editCard->SaveUserDevices(false) != 0)
    {
        m_editCard->SetUserInfo(before);
        WarnKey("Tip.The user could not be saved!");
        return false;
    }
    m_selectedCard->SetUserInfo(m_editCard->UserInfo());
    m_selectedCard->SetDeviceFile(m_editCard->DeviceFile());
    PostOperatorLog(Tr(QStringLiteral("User.Edit user")) + m_editUserName->text());
    return true;
}

void CPersonnelManagePage::slot_OnBtnOK()
{
    if (m_pageMode == kModeAdd && !OkAdd())
        return;
    if (m_pageMode == kModeEdit && m_selectedCard && !OkEdit())
        return;
    LeaveEditLook(3);
}

void CPersonnelManagePage::LeaveEditLook(int look)
{
    m_editCard->hide();
    m_scrollArea->show();
    SetUIWidget(look);
    m_deviceTree->setEnabled(false);
}

void CPersonnelManagePage::slot_OnBtnCancel()
{
    LeaveEditLook(4);
}

void CPersonnelManagePage::slot_OnBtnUpdate()
{
}

bool CPersonnelManagePage::RemoveDirectory(const QString& userName)
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (!CUserInfoWidget::IsValidUserName(userName) ||
        userName.compare(QLatin1String(kAdminUserName), Qt::CaseInsensitive) == 0 ||
        userName.compare(data->CurrentUserName(), Qt::CaseInsensitive) == 0)
        return false;
    const QString folder = CUserInfoWidget::UserFolderOf(userName);
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QFile::remove(folder); // the link goes; what it points at stays
    if (!info.exists())
        return true;
    const QString root = QDir(data->UserRoot()).canonicalPath();
    const QString canonical = info.canonicalFilePath();
    if (!info.isDir() || root.isEmpty() || canonical.isEmpty() || QFileInfo(canonical).absolutePath() != root)
        return false;
    return RemoveTree(canonical);
}

void CPersonnelManagePage::slot_OnBtdDel()
{
    if (!m_selectedCard)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select one user!"));
        return;
    }
    const XMLUserInfo& user = m_selectedCard->UserInfo();
    if (user.m_userType == XMLUserInfo::kTypeSystemManager)
    {
        UiSeams::Warn(QStringLiteral("Tip.Administrator can't be deleted!"));
        return;
    }
    // The folder, tables and list entry of the user the card was read for, whatever its file says.
    const QString name = m_selectedCard->FolderUser();
    const qint32 listId = m_selectedCard->ListId();
    const int answer = UiSeams::AskText(Tr(QStringLiteral("Tip.Are you sure to delete the user :")) + name,
                                        QStringLiteral("System.Prompt"), false,
                                        QStringLiteral("Tip.Are you sure to delete the user :"));
    if (answer == 1)
    {
        if (!RemoveDirectory(name))
        {
            WarnKey("Tip.The user's files could not be removed!");
            RefillOperatorUsers();
            return;
        }
        CDataCenter* data = CDataCenter::GetInstance();
        data->DropUserTables(listId);
        CUserInfoWidget* card = m_selectedCard;
        m_selectedCard = nullptr;
        RemoveUserCard(card);
        if (data->SaveUserList() != 0)
            WarnKey("Tip.The user could not be saved!");
        else
            PostOperatorLog(Tr(QStringLiteral("User.Del user")) + name);
    }
    RefillOperatorUsers();
}

void CPersonnelManagePage::RefillOperatorUsers()
{
    if (!g_pMainWidget)
        return;
    if (auto* notice = qobject_cast<CAlarmNoticeWidget*>(g_pMainWidget->Page(CMainWidget::PageAlarmNotice)))
        notice->FillUserCombo();
}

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
    m_btnUpdate->hide();
}
