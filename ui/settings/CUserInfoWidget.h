// The card of one user on the user page: picture, name, type, phone and rights above a table of
// the devices the user may see. List cards fold their table open and shut when their title area is
// pressed; the page's one edit card keeps it open, takes the device changes of the page's tree and
// writes the user's files (userinfo.xml, data.xml, and for a system manager the password into the
// global Config.ini). GUI thread only.
#pragma once

#include "data/DataRecords.h"
#include "data/XMLDeviceInfo.h"
#include "data/XMLUserInfo.h"
#include "ui/settings/TableRowOrder.h"
#include "widgets/CNameLabel.h"

#include <QFrame>
#include <QLoggingCategory>
#include <QMap>

Q_DECLARE_LOGGING_CATEGORY(lcUserPage)

class CElasticWnd;
class QLabel;
class QTableWidget;

class CUserInfoWidget : public QFrame
{
    Q_OBJECT

public:
    // Results of the saves besides 0.
    static constexpr int kBadName = -1; // the name cannot name a user folder
    static constexpr int kFolderFailed = -2;
    static constexpr int kWriteFailed = -3;
    static constexpr int kNamesAnotherUser = -4; // the card's file names a user other than its folder's

    // A card built with deferForm has no widgets of its own until EnsureForm: the page lists
    // thousands of users and builds only the cards that come into view. A list card's device table
    // is made when the card is first opened (null until then).
    CUserInfoWidget(bool editMode, QWidget* parent = nullptr, bool deferForm = false);
    ~CUserInfoWidget() override;

    // Builds the card's widgets and shows the record and device rows in them; once.
    void EnsureForm();
    bool HasForm() const { return m_baseInfoWidget != nullptr; }
    // A card without its widgets yet takes the height of a folded card, so that the column's
    // length and scroll range are those of the built cards.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The height of a folded list card with its widgets, measured once under the style in force.
    static int FoldedHeight();

    bool eventFilter(QObject* watched, QEvent* event) override;

    void SetActivationListener(QObject* listener);
    void setExpanded(bool expanded);
    bool isExpanded() const;
    void SetUserInfo(XMLUserInfo info);
    // The user whose folder the card was read from (the user list's name and id). The card acts on
    // that folder and that list entry only: a hand-edited userinfo.xml may name someone else. An
    // empty name (a user being added) lets the card act under its own record's name and id.
    void SetLoadedFrom(const QString& folderUser, qint32 listId);
    QString FolderUser() const;
    qint32 ListId() const;
    // The card reads the files of the folder it was loaded from when they are first needed rather
    // than now: userinfo.xml when its widgets are built or its record is asked for, data.xml when
    // its table is first opened or its devices are asked for. A page lists thousands of users, and
    // the administrator's data.xml is the whole site. A record or device file given to the card
    // takes the place of the file's.
    void ReadFilesLater();
    // Whether the card has read userinfo.xml and data.xml, or has nothing to read.
    bool HasReadUserInfo() const { return !m_infoToRead; }
    bool HasReadDevices() const { return !m_devicesToRead; }
    // True when the record read from the folder names another user (name or id); such a card is
    // shown with a warning and saves nothing.
    bool NamesAnotherUser();
    // Takes a copy of the other device file's document, path and counter, then refreshes.
    void SetDeviceFile(const XMLDeviceInfo& other);
    void LoadDevices(const QString& path);
    void ReadDeviceFile(const QString& path);
    void UpdateView();
    // 0, or one of the results above: the folder, userinfo.xml and (for a system manager) the
    // password in the global Config.ini.
    int SaveUserInfo();
    // Writes the device table as the user's data.xml; 0 or one of the results above. `adding`
    // says the user is new (its device file was never loaded).
    int SaveUserDevices(bool adding);

    XMLUserInfo& UserInfo();
    XMLDeviceInfo& DeviceFile();
    bool IsEditCard() const { return m_editMode; }
    QList<qint32> DeviceIds();
    // The rights text of a mask, as the card shows it.
    static QString RightsText(qint32 power);
    // Whether a name may name a user folder: letters and digits only, as names are created.
    static bool IsValidUserName(const QString& name);
    // The user's folder under the user root; empty for a name that may not name one.
    static QString UserFolderOf(const QString& name);

    // Form members.
    QWidget* m_baseInfoWidget = nullptr;
    QLabel* m_lbPicture = nullptr;
    QLabel* m_lbUserName1 = nullptr;
    CNameLabel* m_lbUserName = nullptr;
    QLabel* m_lbNameType1 = nullptr;
    QLabel* m_lbNameType = nullptr;
    QLabel* m_lbPower1 = nullptr;
    QLabel* m_lbPower = nullptr;
    QLabel* m_lbPhone1 = nullptr;
    CNameLabel* m_lbPhone = nullptr;
    QTableWidget* m_tableDevice = nullptr;

signals:
    void sig_activeWidger(CUserInfoWidget* card);

public slots:
    void slot_activeWidget();
    void slot_SingleDevice(long id, bool remove);
    void slot_AllDevice(bool checked, int kind);

private:
    void BuildForm();
    void InitText();
    // The device table, with the rows of the device map; list cards make it when it is opened.
    void EnsureTable();
    void OpenTable();
    void ReadUserInfo();
    void ReadDevices();
    QString FileOfFolder(const char* name) const;
    void ShowRecord();
    // The device map and table from the device file.
    void ListDevices();
    void AppendTableRow(const DEVICE_INFO& dev);
    void AddDeviceRow(const DEVICE_INFO& dev);
    void RemoveDeviceRow(long id);

    CElasticWnd* m_elastic = nullptr;
    QObject* m_listener = nullptr;
    bool m_editMode = false;
    QString m_folderUser;
    qint32 m_listId = 0;
    bool m_infoToRead = false;
    bool m_devicesToRead = false;
    XMLUserInfo m_user;
    XMLDeviceInfo m_deviceFile;
    QMap<int, DEVICE_INFO> m_devices; // one entry per table row
    // Devices of the device file the store does not know: no row shows them, and a save of the
    // device table writes them back.
    QList<qint32> m_unknownDevices;
    TableRowOrder m_rows; // the ids of m_devices in table row order
};
