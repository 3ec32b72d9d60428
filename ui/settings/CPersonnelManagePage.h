// The user page of the main window, for the administrator account: every user as a card in a
// scrolling column, adding a user, editing a user's password, phone, picture and rights, deleting
// a user, and choosing the devices a user may see by checking them in the user device tree.
// Every change is written at once to the user's files and the user list and reported as an
// operator-log line. GUI thread only.
#pragma once

#include <QHash>
#include <QWidget>

class CMyToolBox;
class CPictureButton;
class CUserInfoWidget;
class CUserDeviceModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QScrollArea;
class QStandardItem;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class XMLDeviceInfo;
struct Tree_Item_Node;

class CPersonnelManagePage : public QWidget
{
    Q_OBJECT

public:
    // Page modes.
    static constexpr int kModeNone = 0;
    static constexpr int kModeAdd = 1;
    static constexpr int kModeEdit = 3;
    // Longest UTF-8 user name.
    static constexpr int kMaxNameBytes = 63;
    // Most characters an operator types as a phone; a stored phone may be longer.
    static constexpr int kPhoneChars = 16;
    // The rights the eight boxes show; any other bit of a stored mask is kept as it is.
    static constexpr qint32 kBoxedRights = 0xFF;

    explicit CPersonnelManagePage(QWidget* parent = nullptr);
    ~CPersonnelManagePage() override;

    // Removes a user's folder with everything in it. Refused (false, nothing removed) unless the
    // name may name a user, is neither the administrator account nor the logged-in user, and the
    // folder is a direct child of the user root; links inside are removed, never followed.
    static bool RemoveDirectory(const QString& userName);

    // State, for tests.
    int PageMode() const { return m_pageMode; }
    CUserInfoWidget* EditCard() const { return m_editCard; }
    CUserInfoWidget* SelectedCard() const { return m_selectedCard; }
    // Every user's card; cards still to be made are made.
    QList<CUserInfoWidget*> UserCards();
    // The users listed, whether their cards are made or not.
    int UserCount() const;
    QString PicturePath() const { return m_picturePath; }

    // Form members.
    QWidget* Options = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* m_mainInnerLayout = nullptr;
    QWidget* m_backImage = nullptr;
    QTreeView* m_deviceTree = nullptr;
    QWidget* m_editWidget = nullptr;
    QLabel* m_lbPic = nullptr;
    QToolButton* m_btnEdit_2 = nullptr;
    QLabel* m_lbUserName = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLineEdit* m_edPassword = nullptr;
    QLabel* m_lbPasswordRedefine = nullptr;
    QLineEdit* m_edPasswordCheck = nullptr;
    QLabel* m_lbType = nullptr;
    QComboBox* m_cmbUserType = nullptr;
    QLabel* m_lbphone = nullptr;
    QLineEdit* m_editPhone = nullptr;
    QLabel* m_lbPower = nullptr;
    CPictureButton* m_btnMonitor = nullptr;
    CPictureButton* m_btnPlayback = nullptr;
    CPictureButton* m_btnPtz = nullptr;
    CPictureButton* m_btnBackUp = nullptr;
    CPictureButton* m_btnDeviceMag = nullptr;
    CPictureButton* m_btnDecod = nullptr;
    CPictureButton* m_btnAlarm = nullptr;
    CPictureButton* m_btnEmap = nullptr;
    QWidget* bottom = nullptr;
    QToolButton* m_btnUpdate = nullptr;
    QToolButton* m_btnAdd = nullptr;
    QToolButton* m_btnDelete = nullptr;
    QToolButton* m_btnEdit = nullptr;
    QToolButton* m_btnOk = nullptr;
    QToolButton* m_btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sig_SingleDevice(long id, bool remove);

public slots:
    void SetUIWidget(int look);
    void slot_OnBtnAdd();
    void slot_OnBtdDel();
    void slot_OnBtnEdit();
    void slot_OnBtnOK();
    void slot_OnBtnCancel();
    void slot_OnBtnUpdate();
    void slot_OnClickTree(const QModelIndex& index);
    void slot_activeWidger(CUserInfoWidget* card);
    void slot_OnBtnEdit2();

private:
    void BuildForm();
    void InitStyle();
    void InitText();
    void LoadUsers();
    void AddUserCard(CUserInfoWidget* card);
    void RemoveUserCard(CUserInfoWidget* card);
    // A user of the list whose card is still to be made: the name and id of the list.
    struct ListedUser
    {
        QString name;
        qint32 id = 0;
    };
    // A block of cards inserted into the column at the index: it holds the place of the users'
    // cards, in the column's order, until it makes them.
    QVBoxLayout* NewBlock(int index, const QList<ListedUser>& users = {});
    // Makes the cards a block still holds a place for.
    void MakeCards(QWidget* block);
    // Gives the cards in view, and a view's height above and below it, their widgets.
    void BuildCardsInView();
    void ShowUserDevices(XMLDeviceInfo& file);
    void ApplyCheckState(QStandardItem* item);
    void OnItemChanged(QStandardItem* item);
    void OnItemsMade(const QModelIndex& parent, int first, int last);
    QList<CPictureButton*> RightBoxes() const; // bit 0 to bit 7
    qint32 RightsFromBoxes() const;
    void ShowPicture(const QString& path);
    void LeaveEditLook(int look);
    bool OkAdd();
    bool OkEdit();
    void RefillOperatorUsers();

    CMyToolBox* m_toolBox = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QWidget* m_cardColumn = nullptr;
    Tree_Item_Node* m_clickedNode = nullptr;
    CUserInfoWidget* m_editCard = nullptr;
    CUserInfoWidget* m_selectedCard = nullptr;
    QHash<QStandardItem*, int> m_checkStates;
    // Blocks whose cards are still to be made, with their users in the column's order.
    QHash<QWidget*, QList<ListedUser>> m_blockUsers;
    int m_pageMode = kModeNone;
    QString m_picturePath;
    // Set while the page itself changes check states, so that those changes are not taken for
    // the operator's.
    bool m_settingChecks = false;
};
