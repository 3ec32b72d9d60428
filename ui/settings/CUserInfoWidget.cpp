/*
 * Shows one user's record and devices on a card and writes both back to the user's folder. Reading
 * is put off: ReadFilesLater raises two flags, and ReadUserInfo and ReadDevices each load their
 * file once when something first needs it. Devices go from the device file through ListDevices
 * into a map by id, a row order and, once it is made, the table; a save goes back from the map to
 * the file. Widgets may be absent at any time before EnsureForm, so the record and the map stand
 * on their own and the widgets are filled from them.
 */
#include "CUserInfoWidget.h"

#include "app/CAppContext.h"
#include "app/PictureFile.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/IniFile.h"
#include "widgets/CElasticWnd.h"
#include "widgets/CNameLabel.h"

#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMargins>
#include <QPixmap>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

Q_LOGGING_CATEGORY(lcUserPage, "vistrel.users")

namespace
{
constexpr int kColumnWidths[] = {100, 250, 250};
constexpr int kRowHeight = 22;

} // namespace

// Deferring counts for list cards only: an edit card builds its form here whatever deferForm says.
CUserInfoWidget::CUserInfoWidget(bool editMode, QWidget* parent, bool deferForm)
    : QFrame(parent), m_editMode(editMode)
{
    setObjectName(QStringLiteral("CUserInfoWidget"));
    if (!deferForm || editMode)
        EnsureForm();
}

// BuildForm sets m_baseInfoWidget, the pointer tested here and by HasForm, so a second call
// returns at once.
void CUserInfoWidget::EnsureForm()
{
    if (m_baseInfoWidget)
        return;
    // The style is set with the widgets: thousands of cards wait without either, out of view.
    CAppContext* context = CAppContext::GetInstance();
    // The selector goes by object name, so the border and background stay off the child widgets;
    // it matches only because the constructor has set that name. Both arguments go into one arg
    // call, so a percent sign in a configured value is not taken for a place marker.
    setStyleSheet(QStringLiteral("QWidget#CUserInfoWidget{border:1px solid %1;border-radius:6px;%2}")
                      .arg(context->m_borderColorText,
                           context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                              QStringLiteral("/MultiView/PANEL_BKGround"))));
    BuildForm();
    InitText();

    m_elastic = new CElasticWnd(this);
    m_elastic->setTitleWidget(m_baseInfoWidget, false);
    m_elastic->setSpacing(6);
    m_elastic->setMargin(0);
    // Folded before the expanded signal is connected below, so this call cannot reach OpenTable
    // and read data.xml for a card nobody has opened.
    m_elastic->setExpanded(false);
    if (m_editMode)
        EnsureTable();
    m_elastic->setAlwaysExpanded(m_editMode);
    layout()->addWidget(m_elastic);
    connect(m_elastic, &CElasticWnd::sig_activeWidget, this, &CUserInfoWidget::slot_activeWidget);
    // A list card's table is made, and its devices read, when it is first opened.
    connect(m_elastic, &CElasticWnd::expanded, this, &CUserInfoWidget::OpenTable);

    ReadUserInfo();
    ShowRecord();
    // Built into a card already on screen: shown now rather than after the next event.
    if (isVisible())
        m_elastic->show();
    // From here on sizeHint answers from the layout instead of FoldedHeight, so the parent layout
    // has to ask again.
    updateGeometry();
}

int CUserInfoWidget::FoldedHeight()
{
    // Measured once on a built card under the style in force, inside a widget as cards are: a
    // window's layout takes wider margins.
    static int height = 0;
    if (height <= 0)
    {
        // The order of these two matters: the sample is destroyed first and leaves its parent,
        // whereas a column destroyed first would delete a child that lives on the stack.
        QWidget column;
        // Built without deferForm, so the sizeHint asked for below is the layout's own; a deferred
        // sample would call FoldedHeight again without end.
        CUserInfoWidget sample(false, &column);
        sample.ensurePolished();
        height = sample.sizeHint().height();
    }
    return height;
}

QSize CUserInfoWidget::sizeHint() const
{
    return HasForm() ? QFrame::sizeHint() : QSize(0, FoldedHeight());
}

QSize CUserInfoWidget::minimumSizeHint() const
{
    return HasForm() ? QFrame::minimumSizeHint() : QSize(0, FoldedHeight());
}

CUserInfoWidget::~CUserInfoWidget() = default;

void CUserInfoWidget::BuildForm()
{
    // A card already on screen keeps the size its column gave it.
    if (!isVisible())
        resize(539, 301);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    m_baseInfoWidget = new QWidget;
    m_baseInfoWidget->setObjectName(QStringLiteral("m_baseInfoWidget"));
    m_baseInfoWidget->setMinimumHeight(67);
    m_baseInfoWidget->setMaximumHeight(76);
    auto* grid = new QGridLayout(m_baseInfoWidget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    // The area is at most 76 pixels high: with the usual margins and spacing the rights, two
    // lines when the user holds most of them, were cut at the bottom.
    const QMargins margins = grid->contentsMargins();
    grid->setContentsMargins(margins.left(), 2, margins.right(), 2);
    grid->setVerticalSpacing(0);
    auto label = [this](const char* name)
    {
        auto* l = new CNameLabel(m_baseInfoWidget);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_lbPicture = label("m_lbPicture");
    m_lbPicture->setFixedSize(67, 67);
    m_lbPicture->setStyleSheet(QStringLiteral("border:3px solid gray"));
    m_lbUserName1 = label("m_lbUserName1");
    m_lbUserName = label("m_lbUserName");
    m_lbNameType1 = label("m_lbNameType1");
    m_lbNameType = label("m_lbNameType");
    m_lbPower1 = label("m_lbPower1");
    m_lbPower = label("m_lbPower");
    m_lbPower->setWordWrap(true);
    m_lbPower->setMaximumHeight(76);
    m_lbPhone1 = label("m_lbPhone1");
    m_lbPhone = label("m_lbPhone");
    m_lbPhone->setMinimumWidth(65);
    for (QLabel* caption : {m_lbUserName1, m_lbNameType1, m_lbPower1, m_lbPhone1})
        caption->setStyleSheet(QStringLiteral("color:") + CAppContext::GetInstance()->m_mainColorText);
    grid->addWidget(m_lbPicture, 0, 0, 3, 1);
    grid->addWidget(m_lbUserName1, 0, 1);
    grid->addWidget(m_lbUserName, 0, 2);
    grid->addWidget(m_lbNameType1, 0, 3);
    grid->addWidget(m_lbNameType, 0, 4);
    grid->addWidget(m_lbPower1, 1, 1);
    // The rights take the three columns below the name and type, as their text can be long enough
    // to wrap.
    grid->addWidget(m_lbPower, 1, 2, 1, 3);
    grid->addWidget(m_lbPhone1, 2, 1);
    grid->addWidget(m_lbPhone, 2, 2);
}

void CUserInfoWidget::InitText()
{
    m_lbUserName1->setText(Tr(QStringLiteral("User.UserName")));
    m_lbNameType1->setText(Tr(QStringLiteral("User.Type")));
    m_lbPhone1->setText(Tr(QStringLiteral("User.Phone")));
    m_lbPower1->setText(Tr(QStringLiteral("User.Powers")));
}

bool CUserInfoWidget::eventFilter(QObject* watched, QEvent* event)
{
    return QFrame::eventFilter(watched, event);
}

// Null or the listener already set changes nothing, so repeated calls do not connect it twice. The
// connection is made by signature text at run time: the listener must have a slot named
// slot_activeWidger taking a CUserInfoWidget pointer.
void CUserInfoWidget::SetActivationListener(QObject* listener)
{
    if (!listener || listener == m_listener)
        return;
    m_listener = listener;
    connect(this, SIGNAL(sig_activeWidger(CUserInfoWidget*)), listener,
            SLOT(slot_activeWidger(CUserInfoWidget*)));
}

void CUserInfoWidget::setExpanded(bool expanded)
{
    // A card without widgets is folded.
    if (!expanded && !HasForm())
        return;
    EnsureForm();
    // The table and its rows are in place before the card unfolds. If unfolding emits the expanded
    // signal, OpenTable runs again and both of its steps return early.
    if (expanded)
        OpenTable();
    m_elastic->setExpanded(expanded);
}

// Rows arrive by one of two ways. If the devices were read earlier, say by DeviceIds, EnsureTable
// fills the new table from the map and ReadDevices does nothing; otherwise the table starts empty
// and ReadDevices fills it through ListDevices.
void CUserInfoWidget::OpenTable()
{
    EnsureTable();
    ReadDevices();
}

void CUserInfoWidget::EnsureTable()
{
    if (m_tableDevice)
        return;
    m_tableDevice = new QTableWidget(0, 4);
    m_tableDevice->setObjectName(QStringLiteral("m_tableDevice"));
    for (int i = 0; i < 3; ++i)
        m_tableDevice->setColumnWidth(i, kColumnWidths[i]);
    m_tableDevice->horizontalHeader()->setStretchLastSection(true);
    m_tableDevice->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableDevice->setAlternatingRowColors(true);
    m_tableDevice->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_tableDevice->setHorizontalHeaderLabels(
        {Tr(QStringLiteral("User.DeviceID")), Tr(QStringLiteral("User.Device Name")),
         Tr(QStringLiteral("User.Device Ip")), Tr(QStringLiteral("User.Device Port"))});
    // Rows follow m_rows and not the map, which is sorted by id: RemoveDeviceRow takes its row
    // number from m_rows, and with another order in the table it would remove the wrong device's
    // row.
    for (int id : m_rows.Ids())
        AppendTableRow(m_devices.value(id));
    m_elastic->setContentWidget(m_tableDevice);
    // Applies the present fold state once more, now that there is a content widget for it to act
    // on.
    m_elastic->setExpanded(m_elastic->isExpanded());
}

bool CUserInfoWidget::isExpanded() const
{
    return m_elastic && m_elastic->isExpanded();
}

void CUserInfoWidget::slot_activeWidget()
{
    emit sig_activeWidger(this);
}

// Lowering the flag keeps a later ReadUserInfo from replacing this record with the one on disk.
// The labels are not touched; they follow at the next UpdateView.
void CUserInfoWidget::SetUserInfo(XMLUserInfo info)
{
    m_infoToRead = false;
    m_user.CopyFrom(&info);
}

void CUserInfoWidget::SetLoadedFrom(const QString& folderUser, qint32 listId)
{
    m_folderUser = folderUser;
    m_listId = listId;
}

QString CUserInfoWidget::FolderUser() const
{
    return m_folderUser.isEmpty() ? TextOfField(m_user.m_userName, sizeof m_user.m_userName) : m_folderUser;
}

// The folder name decides here too: while it is empty the stored list id is ignored, so name and
// id always come from the same source.
qint32 CUserInfoWidget::ListId() const
{
    return m_folderUser.isEmpty() ? m_user.m_userId : m_listId;
}

// Call it after SetLoadedFrom, whose folder name decides the flags: without one there is nothing
// to read, and the card counts as having read both files.
void CUserInfoWidget::ReadFilesLater()
{
    m_infoToRead = !m_folderUser.isEmpty();
    m_devicesToRead = m_infoToRead;
}

QString CUserInfoWidget::FileOfFolder(const char* name) const
{
    return UserFolderOf(m_folderUser) + QLatin1Char('/') + QLatin1String(name);
}

void CUserInfoWidget::ReadUserInfo()
{
    if (!m_infoToRead)
        return;
    // Lowered before the load, because NamesAnotherUser further down calls ReadUserInfo again;
    // with the flag still up the two would call each other without end.
    m_infoToRead = false;
    // A userinfo.xml that does not read leaves the card with the list's name and id, so that the
    // user can still be seen and deleted.
    if (m_user.Load(FileOfFolder("userinfo.xml").toUtf8().constData()) != 0)
    {
        qCWarning(lcUserPage) << "unreadable userinfo.xml of" << m_folderUser;
        XMLUserInfo placeholder;
        CopyTextField(placeholder.m_userName, sizeof placeholder.m_userName, m_folderUser);
        placeholder.m_userId = m_listId;
        m_user.CopyFrom(&placeholder);
    }
    if (NamesAnotherUser())
        qCWarning(lcUserPage) << "userinfo.xml in the folder of" << m_folderUser << "names user"
                              << TextOfField(m_user.m_userName, sizeof m_user.m_userName) << "id"
                              << m_user.m_userId << "; the card acts on" << m_folderUser << "only";
}

void CUserInfoWidget::ReadDevices()
{
    if (!m_devicesToRead)
        return;
    m_devicesToRead = false;
    m_deviceFile.Load(FileOfFolder("data.xml").toUtf8().constData());
    ListDevices();
}

// The reference is to the card's own record: changes made through it count for the next save but
// show only after UpdateView.
XMLUserInfo& CUserInfoWidget::UserInfo()
{
    ReadUserInfo();
    return m_user;
}

XMLDeviceInfo& CUserInfoWidget::DeviceFile()
{
    ReadDevices();
    return m_deviceFile;
}

// Ids come in ascending order, not row order, and leave out the devices the store does not know.
QList<qint32> CUserInfoWidget::DeviceIds()
{
    ReadDevices();
    return m_devices.keys();
}

// The record is read first, or an empty one would be compared. Case is ignored because folders are
// named in lower case: with folder user "user1" and list id 5, a record "User1" with id 5 matches,
// while the same name with id 6 counts as another user.
bool CUserInfoWidget::NamesAnotherUser()
{
    if (m_folderUser.isEmpty())
        return false;
    ReadUserInfo();
    const QString named = TextOfField(m_user.m_userName, sizeof m_user.m_userName);
    return named.compare(m_folderUser, Qt::CaseInsensitive) != 0 || m_user.m_userId != m_listId;
}

void CUserInfoWidget::SetDeviceFile(const XMLDeviceInfo& other)
{
    // With the flag down UpdateView goes straight to ListDevices; left up, it would load data.xml
    // over the copy just taken.
    m_devicesToRead = false;
    m_deviceFile.CopyFrom(other);
    UpdateView();
}

void CUserInfoWidget::LoadDevices(const QString& path)
{
    m_devicesToRead = false;
    m_deviceFile.Load(path.toUtf8().constData());
    UpdateView();
}

// Unlike LoadDevices this leaves the map and table alone. SaveUserDevices writes the map, so the
// devices loaded here count for a save only after UpdateView has listed them.
void CUserInfoWidget::ReadDeviceFile(const QString& path)
{
    m_devicesToRead = false;
    m_deviceFile.Load(path.toUtf8().constData());
}

QString CUserInfoWidget::RightsText(qint32 power)
{
    struct Bit
    {
        const char* prefix;
        const char* key;
    };
    // The position in this table is the bit number in the mask, so entries must not be reordered.
    // A mask of 19 has bits 0, 1 and 4 set and gives the monitor, playback and device management
    // texts, the last after a comma. Bits above 7 are ignored.
    static const Bit bits[] = {{"", "User.MonitorPlan"},    {" ", "User.Playback"},
                               {" ", "User.PTZCtrl"},       {" ", "User.BackUp"},
                               {",", "User.Device Manage"}, {" ", "User.Decode Manage"},
                               {" ", "User.Alarm Link"},    {" ", "User.E-map"}};
    QString text;
    for (int bit = 0; bit < 8; ++bit)
        if ((power >> bit) & 1)
            text += QLatin1String(bits[bit].prefix) + Tr(QLatin1String(bits[bit].key));
    return text;
}

void CUserInfoWidget::UpdateView()
{
    ReadUserInfo();
    ShowRecord();
    // ReadDevices ends in ListDevices itself, so each branch lists the devices once. Either way a
    // refresh needs the device file, even on a folded card.
    if (m_devicesToRead)
        ReadDevices();
    else
        ListDevices();
}

void CUserInfoWidget::ListDevices()
{
    // The map, the row order and the table are emptied together, since a row number from m_rows is
    // good only while all three hold the same devices.
    m_devices.clear();
    m_unknownDevices.clear();
    m_rows.Clear();
    if (m_tableDevice)
        m_tableDevice->setRowCount(0);
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO entry;
    for (int rc = m_deviceFile.FirstDevice(entry); rc == 0; rc = m_deviceFile.NextDevice(entry))
    {
        if (DEVICE_INFO* dev = data->GetDevice(entry.ID))
        {
            DEVICE_INFO copy;
            // The device is copied so that the store's object can be released before the row is
            // made.
            copy.CopyFrom(*dev);
            dev->Release();
            AddDeviceRow(copy);
        }
        else if (!m_unknownDevices.contains(entry.ID))
        {
            m_unknownDevices.append(entry.ID);
        }
        // Cleared between reads so that no field of one device carries over into the next.
        entry.Clear();
    }
}

// Without a form there is nothing to fill; EnsureForm calls this again once the labels exist.
void CUserInfoWidget::ShowRecord()
{
    if (!HasForm())
        return;
    if (NamesAnotherUser())
    {
        // The folder's user is shown, with what its file claims beside it.
        m_lbUserName->setText(QStringLiteral("%1 (%2 %3)")
                                  .arg(m_folderUser, Tr(QStringLiteral("User.Its file names another user:")),
                                       TextOfField(m_user.m_userName, sizeof m_user.m_userName)));
    }
    else
    {
        m_lbUserName->setText(TextOfField(m_user.m_userName, sizeof m_user.m_userName));
    }
    m_lbPhone->setText(TextOfField(m_user.m_phone, sizeof m_user.m_phone));
    if (m_user.m_userType == 0)
        m_lbNameType->setText(Tr(QStringLiteral("User.Normal user")));
    else if (m_user.m_userType == XMLUserInfo::kTypeSystemManager)
        m_lbNameType->setText(Tr(QStringLiteral("User.System manager")));
    const QString picture = TextOfField(m_user.m_picturePath, sizeof m_user.m_picturePath);
    const QPixmap pixmap = QPixmap::fromImage(PictureFile::Read(picture));
    // A picture that cannot be read empties the label, so the previous user's picture does not
    // stay on a reused card. Others are stretched to the label's square without keeping their
    // proportions.
    m_lbPicture->setPixmap(
        pixmap.isNull() ? QPixmap()
                        : pixmap.scaled(m_lbPicture->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_lbPower->setText(RightsText(m_user.m_userPower));
}

void CUserInfoWidget::AddDeviceRow(const DEVICE_INFO& dev)
{
    // An id listed twice gets one row. TableRowOrder::Append also relies on this check, as it
    // takes only ids that have no row.
    if (m_devices.contains(dev.ID))
        return;
    m_devices.insert(dev.ID, dev);
    m_rows.Append(dev.ID);
    if (m_tableDevice)
        AppendTableRow(dev);
}

void CUserInfoWidget::AppendTableRow(const DEVICE_INFO& dev)
{
    const QString address = TextOfField(dev.Adress, sizeof dev.Adress);
    const QString name = DeviceDisplayName(dev);
    // The count before the insertion is the new row's index, and the row must exist before items
    // can be set in it.
    const int row = m_tableDevice->rowCount();
    m_tableDevice->insertRow(row);
    m_tableDevice->setItem(row, 0, new QTableWidgetItem(QString::number(dev.ID)));
    m_tableDevice->setItem(row, 1, new QTableWidgetItem(name));
    m_tableDevice->setItem(row, 2, new QTableWidgetItem(address));
    m_tableDevice->setItem(row, 3, new QTableWidgetItem(QString::number(dev.Port)));
}

void CUserInfoWidget::RemoveDeviceRow(long id)
{
    // The row is looked up before m_rows forgets the id, after which the answer would be -1. With
    // rows 7, 3, 9, removing 3 gives row 1, and 9 then moves up to row 1.
    const int row = m_rows.Row(static_cast<int>(id));
    if (row < 0)
        return;
    m_devices.remove(static_cast<int>(id));
    m_rows.Remove(static_cast<int>(id));
    if (m_tableDevice)
        m_tableDevice->removeRow(row);
}

void CUserInfoWidget::slot_SingleDevice(long id, bool remove)
{
    // Both files are read before the change is made: a read left for later would rebuild the map
    // from data.xml and lose the device just added or removed.
    ReadUserInfo();
    ReadDevices();
    if (remove)
    {
        m_user.RemoveDevice(static_cast<qint32>(id));
        RemoveDeviceRow(id);
        return;
    }
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(static_cast<qint32>(id)))
    {
        DEVICE_INFO copy;
        copy.CopyFrom(*dev);
        dev->Release();
        AddDeviceRow(copy);
    }
}

void CUserInfoWidget::slot_AllDevice(bool, int)
{
}

bool CUserInfoWidget::IsValidUserName(const QString& name)
{
    // At least one character is required, so an empty name fails, as does one with a dot or a path
    // separator.
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9]+$"));
    return rule.match(name).hasMatch();
}

QString CUserInfoWidget::UserFolderOf(const QString& name)
{
    if (!IsValidUserName(name))
        return QString();
    // The login finds a user's folder by the lower-case name.
    return CDataCenter::GetInstance()->UserRoot() + QLatin1Char('/') + name.toLower();
}

// Each step returns on failure before the next begins: a mismatched record writes nothing, and the
// password in the global file is touched only after the user's own file has been saved.
int CUserInfoWidget::SaveUserInfo()
{
    ReadUserInfo();
    if (NamesAnotherUser())
        return kNamesAnotherUser;
    const QString folder = UserFolderOf(FolderUser());
    if (folder.isEmpty())
        return kBadName;
    if (!QDir().mkpath(folder))
        return kFolderFailed;
    if (m_user.Save((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData()) != 0)
        return kWriteFailed;
    if (m_user.m_userType != XMLUserInfo::kTypeSystemManager)
        return 0;
    CDataCenter* data = CDataCenter::GetInstance();
    if (!QDir(data->UserRoot()).exists())
        return kFolderFailed;
    auto ini = IniFile::Open(data->GlobalConfigPath());
    ini->setValue(QStringLiteral("Login/PW"), TextOfField(m_user.m_password, sizeof m_user.m_password));
    // The global file holds passwords: owner only. A write that fails keeps the value, retries it
    // and tells the operator: the user is saved.
    IniFile::Finish(*ini, true);
    return 0;
}

int CUserInfoWidget::SaveUserDevices(bool adding)
{
    Q_UNUSED(adding); // the device file is always written where the user's data.xml lives
    // What is written is the device table: it holds the file's devices first.
    ReadDevices();
    if (NamesAnotherUser())
        return kNamesAnotherUser;
    const QString folder = UserFolderOf(FolderUser());
    if (folder.isEmpty())
        return kBadName;
    // In id order, those no row shows among them: the table cannot take them out.
    QMap<int, DEVICE_INFO> written = m_devices;
    for (qint32 id : std::as_const(m_unknownDevices))
    {
        // A device may have joined the store after the file was listed and been given a row since.
        // Its id is then in both places, and the row's full record wins over the bare id.
        if (!written.contains(id))
        {
            DEVICE_INFO unknown;
            // Only the id is known here. With rows for 3 and 9 and an unknown 5, the file gets 3,
            // 5, 9, the middle one with its id alone.
            unknown.ID = id;
            written.insert(id, unknown);
        }
    }
    // Emptied first, so that removed devices vanish from the file and kept ones are not entered
    // twice.
    m_deviceFile.ResetToSkeleton();
    for (auto it = written.cbegin(); it != written.cend(); ++it)
    {
        DEVICE_INFO entry;
        entry.CopyFrom(it.value());
        m_deviceFile.AddDevice(entry);
    }
    if (!QDir().mkpath(folder))
        return kFolderFailed;
    // The path is set at each save because a document taken over by SetDeviceFile brings along the
    // path of the file it came from.
    if (!m_deviceFile.SetFilePath((folder + QStringLiteral("/data.xml")).toUtf8().constData()))
        return kWriteFailed;
    return m_deviceFile.Save() == 0 ? 0 : kWriteFailed;
}
