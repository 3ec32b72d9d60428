// The user page's editing: adding a user, editing a user's password, phone, picture and rights,
// deleting a user with the user's folder; each change written at once and told in the operator log.
#include "CPersonnelManagePage.h"

#include "CUserDeviceModel.h"
#include "CUserInfoWidget.h"
#include "app/PictureFile.h"
#include "core/CInitLanguage.h"
#include "core/PasswordCipher.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/CUserListXml.h"
#include "data/UnwrittenFiles.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/devmanage/OperatorLog.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/UnwrittenNotice.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeView>

#include <cstring>

namespace
{
constexpr int kPathFieldBytes = 256;
constexpr int kCipherBytes = 256;

void PostOperatorLog(const QString& text)
{
    DevManageLog::PostOperatorLog(text);
}

void WarnKey(const char* key)
{
    UiSeams::Warn(QLatin1String(key));
}

// The user's save is undone in memory: the file the disk refused, if any, is not written later.
void WarnNotSaved(const QString& unwritten)
{
    const QString key = QStringLiteral("Tip.The user could not be saved!");
    if (unwritten.isEmpty())
        UiSeams::Warn(key);
    else
        UnwrittenNotice::Warn(key, QStringLiteral("System.Prompt"), unwritten,
                              UnwrittenNotice::Change::GivenUp);
}

// Saves the card's user file and device list, and with list the user list: 0, or the failure of the
// first that failed, with the file the disk refused in unwritten when it was a write; infoWritten
// tells whether the user file took the card before.
int SaveCard(CUserInfoWidget& card, bool adding, bool list, QString& unwritten, bool& infoWritten)
{
    const QString folder = CUserInfoWidget::UserFolderOf(card.FolderUser());
    int rc = card.SaveUserInfo();
    infoWritten = rc == 0;
    if (rc == CUserInfoWidget::kWriteFailed)
        unwritten = folder + QStringLiteral("/userinfo.xml");
    if (rc == 0)
    {
        rc = card.SaveUserDevices(adding);
        if (rc == CUserInfoWidget::kWriteFailed)
            unwritten = folder + QStringLiteral("/data.xml");
    }
    CDataCenter* data = CDataCenter::GetInstance();
    if (rc == 0 && list && data->SaveUserList() != 0)
    {
        rc = CUserInfoWidget::kWriteFailed;
        unwritten = data->UserFile("userlist.xml");
    }
    return rc;
}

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
    m_editPhone->setMaxLength(kPhoneChars);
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
    // A stored phone longer than an operator may type is shown and saved whole.
    const QString phone = TextOfField(user.m_phone, sizeof user.m_phone);
    m_editPhone->setMaxLength(qMax<int>(kPhoneChars, phone.size()));
    m_editPhone->setText(phone);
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

void CPersonnelManagePage::ShowPicture(const QString& path)
{
    const QPixmap pixmap = QPixmap::fromImage(PictureFile::Read(path));
    m_lbPic->setPixmap(pixmap.isNull()
                           ? QPixmap()
                           : pixmap.scaled(m_lbPic->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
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
    QString unwritten;
    bool infoWritten = false;
    // The user's folder is this addition's when it makes it: a refused addition takes it away again,
    // whatever it wrote there, as a folder the list does not hold is an addition cut short.
    const QString folder = CUserInfoWidget::UserFolderOf(name);
    const bool folderMade = !folder.isEmpty() && !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();
    {
        // A refused addition is given up whole: nothing of it is kept to be written later.
        const UnwrittenFiles::GiveUpRefused givingUp;
        if (SaveCard(*m_editCard, true, true, unwritten, infoWritten) != 0)
        {
            list->RemoveUser(id);
            const QFileInfo made(folder);
            if (folderMade && made.isDir() && !made.isSymLink() && !RemoveTree(folder))
                qCWarning(lcUserPage) << "the folder of a user not added stays:" << folder;
            WarnNotSaved(unwritten);
            return false;
        }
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
    user.m_userPower = RightsFromBoxes() | (user.m_userPower & ~kBoxedRights);

    QString unwritten;
    bool infoWritten = false;
    if (SaveCard(*m_editCard, false, false, unwritten, infoWritten) != 0)
    {
        m_editCard->SetUserInfo(before);
        // The user file took the edit before the device list refused it: it takes back what it
        // held, or the user would log in with rights and a password the operator was told failed.
        if (infoWritten)
            m_editCard->SaveUserInfo();
        WarnNotSaved(unwritten);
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
    const int answer = UiSeams::AskText(
        Tr(QStringLiteral("Tip.Are you sure to delete the user :")) + ShownText::Line(name),
        QStringLiteral("System.Prompt"), false, QStringLiteral("Tip.Are you sure to delete the user :"));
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
        // The user is gone with its folder: the list without it is written once the file can be.
        if (data->SaveUserList() != 0)
            UnwrittenNotice::Warn(QStringLiteral("Tip.The user could not be saved!"),
                                  QStringLiteral("System.Prompt"), data->UserFile("userlist.xml"),
                                  UnwrittenNotice::Change::Kept);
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
