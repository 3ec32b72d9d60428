// Device management end to end, in one process under a real X display: the administrator opens
// the device page, adds a simulated camera through the editor, and the table, the live device
// tree and the device models follow it online; renaming it, adding, renaming and deleting
// groups and deleting it are followed everywhere, with their operator-log lines; a group reached
// with the keys is the one listed and the one Delete Group asks about. A search of all
// families lists the simulated devices, the managed one red, and adds the others to the live
// tree. A user without the right to manage devices gets no device page.
#include "DevManageClient.h"
#include "E2eClient.h"

#include "core/CInitLanguage.h"
#include "core/PasswordCipher.h"
#include "data/CDataCenter.h"
#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/devmanage/CDeviceManagePage.h"
#include "ui/devmanage/CGroupAddDialog.h"
#include "ui/devmanage/CGroupManagerWidget.h"
#include "ui/devmanage/DevManagePages.h"
#include "ui/devmanage/DeviceInfoPage.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/TipsDlg.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"
#include "widgets/QMyTreeWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace
{
constexpr int kOutdoor = 3;

int RowOf(const QTableWidget* table, int devId)
{
    for (int r = 0; r < table->rowCount(); ++r)
    {
        if (table->item(r, 0)->data(CDeviceAddPage::kDeviceIdRole).toInt() == devId)
        {
            return r;
        }
    }
    return -1;
}

void ClickRow(QTableWidget* table, int row)
{
    table->scrollToItem(table->item(row, 0));
    const QRect rect = table->visualItemRect(table->item(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// The device's item in a device list model, once its group is opened as a view opens it (a group
// makes its device items then); null when the model does not list the device there.
QStandardItem* ListedItem(CDeviceListModelBase* model, int devId, int groupId)
{
    model->Fill(model->FindGroupItem(groupId));
    return model->FindDeviceItem(devId, groupId);
}
} // namespace

class tst_DevManageEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<E2eClient> m_client;
    CMainWidget* m_main = nullptr;
    CDeviceManagePage* m_page = nullptr;
    std::unique_ptr<CMyDeviceListModeModel> m_modeModel;
    QStringList m_log;
    int m_devId = 0;
    QString m_groupName;
    int m_menuChoice = 0;

    CDeviceAddPage* table() const { return m_page->DevicePage(); }
    CGroupManagerWidget* groups() const { return m_page->GroupTree(); }

    bool logged(const QString& line)
    {
        return E2eClient::WaitFor([&] { return m_log.contains(line); });
    }

    void pressGroup(int groupId)
    {
        QTreeWidgetItem* item = groups()->FindGroupItem(groupId);
        QVERIFY(item);
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        {
            up->setExpanded(true);
        }
        QMyTreeWidget* tree = groups()->m_groupTree;
        const QRect rect = tree->visualItemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QCOMPARE(tree->currentItem(), item);
    }

    // The group name box is answered as the operator answers it: m_groupName typed, then OK.
    void AnswerGroupNames()
    {
        UiSeams::SetExecHook(
            [this](QDialog* dialog)
            {
                auto* box = qobject_cast<CGroupAddDialog*>(dialog);
                if (!box)
                {
                    return 0;
                }
                box->show();
                if (!QTest::qWaitForWindowExposed(box))
                {
                    return 0;
                }
                QTest::keyClicks(box->m_edGroupName, m_groupName);
                QTest::mouseClick(box->m_btnOK, Qt::LeftButton);
                return box->result();
            });
    }

    void chooseFromGroupMenu(int groupId, int action, const QString& name = QString())
    {
        pressGroup(groupId);
        m_menuChoice = action;
        m_groupName = name;
        QTest::mouseClick(groups()->m_btnAdd, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        m_client = std::make_unique<E2eClient>();
        QVERIFY2(m_client->Start(DevManageClient::Options()), qPrintable(m_client->Error()));
        m_main = m_client->Main();
        connect(m_main, &CMainWidget::sig_InsertOperateInfo, this,
                [this](long, QString text) { m_log << text; });
        QVERIFY(E2eClient::WaitFor([&] { return m_client->Online(1, 4); }));
        m_modeModel = std::make_unique<CMyDeviceListModeModel>(15);

        // The modal boxes are answered here: the editor by whatever the running test set up,
        // the group name box with m_groupName, menus with the action of m_menuChoice, questions
        // with OK.
        UiSeams::SetAskHook([](const UiSeams::Question&) { return 1; });
        UiSeams::SetMenuHook(
            [this](QMenu* menu) -> QAction*
            {
                for (QAction* action : menu->actions())
                {
                    if (action->data().toInt() == m_menuChoice)
                    {
                        return action;
                    }
                }
                return nullptr;
            });

        // The administrator opens device management with its tab.
        m_page = DevManageClient::OpenDevicePage(m_main);
        QVERIFY(m_page);
        QCOMPARE(table()->m_tableWidget->rowCount(), 1);
    }

    void cleanupTestCase()
    {
        m_modeModel.reset();
        if (m_client)
        {
            m_client->Stop();
        }
    }

    void addsASimulatedCameraThatGoesOnline()
    {
        UiSeams::SetExecHook(
            [](QDialog* dialog)
            {
                auto* editor = qobject_cast<DeviceInfoPage*>(dialog);
                if (!editor)
                {
                    return 0;
                }
                editor->show();
                if (!QTest::qWaitForWindowExposed(editor))
                {
                    return 0;
                }
                const int model = editor->m_cmbDevModel->findData(1); // Nauvo
                editor->m_cmbDevModel->setCurrentIndex(model);
                emit editor->m_cmbDevModel->activated(model);
                QTest::keyClicks(editor->m_devName, QStringLiteral("Gate Camera"));
                QTest::keyClicks(editor->m_devIp, QStringLiteral("192.168.1.65"));
                editor->m_devPort->clear();
                QTest::keyClicks(editor->m_devPort, QStringLiteral("8000"));
                QTest::keyClicks(editor->m_passWord, QStringLiteral("admin"));
                editor->m_cmbGroupName->setCurrentIndex(
                    editor->m_cmbGroupName->findData(QVariant::fromValue<qint64>(kOutdoor)));
                QTest::mouseClick(editor->m_btnSave, Qt::LeftButton);
                return editor->result();
            });
        QStringList toasts;
        QObject guard; // the connection goes with this function
        connect(m_main, &CMainWidget::sig_showTipMessage, &guard, [&](QString text) { toasts << text; });
        QTest::mouseClick(table()->m_btnAdd, Qt::LeftButton);

        QCOMPARE(table()->m_tableWidget->rowCount(), 2);
        m_devId = table()->m_tableWidget->item(1, 0)->data(CDeviceAddPage::kDeviceIdRole).toInt();
        QVERIFY(m_devId > 0);
        QCOMPARE(table()->m_tableWidget->item(1, 0)->text(), QStringLiteral("Gate Camera"));
        QCOMPARE(table()->m_tableWidget->item(1, CDeviceAddPage::ColGroup)->text(),
                 QStringLiteral("Outdoor"));
        QCOMPARE(toasts, QStringList({"The selected devices have been added."}));
        QVERIFY(logged(QStringLiteral("Add device, IP: 192.168.1.65")));

        // The live tree shows it and the login brings it online; the models list it.
        QVERIFY(E2eClient::WaitFor(
            [&]
            {
                QTreeWidgetItem* item = m_client->Tree()->DeviceItem(m_devId);
                return item && item->data(0, kIconRole).toInt() % 4 == 0 &&
                       CDataCenter::GetInstance()->GetDeviceStatus(m_devId) == 2;
            }));
        QCOMPARE(m_client->Tree()->DeviceItem(m_devId)->text(0), QStringLiteral("Gate Camera"));
        QVERIFY(ListedItem(CMyDeviceListModel::GetInstance(), m_devId, kOutdoor));
        QVERIFY(ListedItem(m_modeModel.get(), m_devId, kOutdoor));
    }

    void renamingTheCameraIsFollowedEverywhere()
    {
        QVERIFY(m_devId > 0);
        UiSeams::SetExecHook(
            [](QDialog* dialog)
            {
                auto* editor = qobject_cast<DeviceInfoPage*>(dialog);
                if (!editor || editor->Mode() != DeviceInfoPage::ModeEdit)
                {
                    return 0;
                }
                editor->show();
                if (!QTest::qWaitForWindowExposed(editor))
                {
                    return 0;
                }
                editor->m_devName->clear();
                QTest::keyClicks(editor->m_devName, QStringLiteral("Gate West"));
                QTest::mouseClick(editor->m_btnSave, Qt::LeftButton);
                return editor->result();
            });
        ClickRow(table()->m_tableWidget, RowOf(table()->m_tableWidget, m_devId));
        QTest::mouseClick(table()->m_btnEdit, Qt::LeftButton);
        const QString name = QStringLiteral("Gate West");
        QCOMPARE(table()->m_tableWidget->item(RowOf(table()->m_tableWidget, m_devId), 0)->text(), name);
        QVERIFY(E2eClient::WaitFor([&] { return m_client->Tree()->DeviceItem(m_devId)->text(0) == name; }));
        QCOMPARE(ListedItem(CMyDeviceListModel::GetInstance(), m_devId, kOutdoor)->text(), name);
        QCOMPARE(ListedItem(m_modeModel.get(), m_devId, kOutdoor)->text(), name);
        QVERIFY(logged(QStringLiteral("Edit device, IP: 192.168.1.65")));
    }

    void groupsAreAddedRenamedAndDeleted()
    {
        AnswerGroupNames();
        // A new group below Outdoor.
        chooseFromGroupMenu(kOutdoor, CGroupManagerWidget::MENU_ADD_GROUP, QStringLiteral("Yard"));
        QTreeWidgetItem* outdoor = groups()->FindGroupItem(kOutdoor);
        QCOMPARE(outdoor->childCount(), 1);
        QCOMPARE(outdoor->child(0)->text(0), QStringLiteral("Yard"));
        const int yard = NodeOf(outdoor->child(0))->ID;
        GroupInfo stored;
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(yard, stored), 0);
        QCOMPARE(stored.ParentID, kOutdoor);

        // Outdoor, which holds the camera, gets a new name: table, live tree and models follow.
        chooseFromGroupMenu(kOutdoor, CGroupManagerWidget::MENU_EDIT_GROUP, QStringLiteral("Outside"));
        QCOMPARE(groups()->FindGroupItem(kOutdoor)->text(0), QStringLiteral("Outside"));
        QVERIFY(E2eClient::WaitFor(
            [&] { return m_client->Tree()->GroupItem(kOutdoor)->text(0) == QStringLiteral("Outside"); }));
        QCOMPARE(CMyDeviceListModel::GetInstance()->FindGroupItem(kOutdoor)->text(),
                 QStringLiteral("Outside"));
        QCOMPARE(m_modeModel->FindGroupItem(kOutdoor)->text(), QStringLiteral("Outside"));
        // Choosing the group again refills the table with it; the row shows the new name.
        pressGroup(kOutdoor);
        QCOMPARE(table()->m_tableWidget->rowCount(), 1);
        QCOMPARE(table()->m_tableWidget->item(0, CDeviceAddPage::ColGroup)->text(),
                 QStringLiteral("Outside"));

        // Yard goes again.
        chooseFromGroupMenu(yard, CGroupManagerWidget::MENU_DEL_GROUP);
        QCOMPARE(groups()->FindGroupItem(kOutdoor)->childCount(), 0);
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(yard, stored), -1);
        DEVICE_INFO* camera = CDataCenter::GetInstance()->GetDevice(m_devId);
        QVERIFY(camera);
        camera->Release();
        QVERIFY(m_client->Tree()->DeviceItem(m_devId));
    }

    // The operator walks the group tree with the keys: the table lists the group the keys reach,
    // and Delete Group asks about that group, by name and with the devices that would go with it.
    void theGroupReachedWithTheKeysIsListedAndDeleteAsksAboutIt()
    {
        AnswerGroupNames();
        chooseFromGroupMenu(kOutdoor, CGroupManagerWidget::MENU_ADD_GROUP, QStringLiteral("Porch"));
        const int porch = NodeOf(groups()->FindGroupItem(kOutdoor)->child(0))->ID;
        QMyTreeWidget* tree = groups()->m_groupTree;
        tree->expandAll();
        pressGroup(2);
        QCOMPARE(table()->m_tableWidget->rowCount(), 1); // Front Recorder
        QTest::keyClick(tree, Qt::Key_End);
        QCOMPARE(tree->currentItem(), groups()->FindGroupItem(porch));
        QCOMPARE(table()->m_tableWidget->rowCount(), 0);
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(tree->currentItem(), groups()->FindGroupItem(kOutdoor));
        QCOMPARE(table()->m_tableWidget->rowCount(), 1);
        QCOMPARE(RowOf(table()->m_tableWidget, m_devId), 0);
        // At the default size and maximised with the title bar's button.
        const QSize normal = m_main->size();
        for (bool maximised : {false, true})
        {
            if (maximised)
            {
                QTest::mouseClick(m_main->maxBtn, Qt::LeftButton);
                QVERIFY(E2eClient::WaitFor([&] { return m_main->size() != normal; }));
            }
            m_main->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/devpage-keys-%1.png")
                                    .arg(maximised ? QStringLiteral("max") : QStringLiteral("default")));
        }
        QTest::mouseClick(m_main->maxBtn, Qt::LeftButton);
        QVERIFY(E2eClient::WaitFor([&] { return m_main->size() == normal; }));

        // The question as the operator sees it, cancelled: Outdoor (now "Outside") and its camera stay.
        QString asked;
        int answer = 0;
        UiSeams::SetAskHook(
            [&](const UiSeams::Question& q)
            {
                asked = q.text;
                TipsDlg box;
                box.Prepare(q.text, Tr(q.titleKey), q.hideCancel, 0);
                box.show();
                if (QTest::qWaitForWindowExposed(&box))
                {
                    box.grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/devpage-delete-question.png"));
                }
                return answer;
            });
        m_menuChoice = CGroupManagerWidget::MENU_DEL_GROUP;
        QTest::mouseClick(groups()->m_btnAdd, Qt::LeftButton);
        QVERIFY2(asked.contains(QStringLiteral("\"Outside\"")) && asked.contains(QStringLiteral(": 1.")),
                 qPrintable(asked));
        GroupInfo stored;
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(kOutdoor, stored), 0);
        // Down to Porch, which goes, without devices.
        QTest::keyClick(tree, Qt::Key_Down);
        answer = 1;
        QTest::mouseClick(groups()->m_btnAdd, Qt::LeftButton);
        QVERIFY2(asked.contains(QStringLiteral("\"Porch\"")) && asked.contains(QStringLiteral(": 0.")),
                 qPrintable(asked));
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(porch, stored), -1);
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(kOutdoor, stored), 0);
        UiSeams::SetAskHook([](const UiSeams::Question&) { return 1; });
    }

    void deletingTheCameraIsFollowedEverywhere()
    {
        QVERIFY(m_devId > 0);
        pressGroup(0); // the whole table again
        ClickRow(table()->m_tableWidget, RowOf(table()->m_tableWidget, m_devId));
        QTest::mouseClick(table()->m_btnDel, Qt::LeftButton);
        QCOMPARE(RowOf(table()->m_tableWidget, m_devId), -1);
        QCOMPARE(table()->m_tableWidget->rowCount(), 1);
        QVERIFY(E2eClient::WaitFor([&] { return !m_client->Tree()->DeviceItem(m_devId); }));
        QVERIFY(!ListedItem(CMyDeviceListModel::GetInstance(), m_devId, kOutdoor));
        QVERIFY(!ListedItem(m_modeModel.get(), m_devId, kOutdoor));
        QVERIFY(logged(QStringLiteral("Delete device, IP: 192.168.1.65")));
        QVERIFY(m_client->Online(1, 4)); // the other device is untouched
    }

    void aSearchOfAllFamiliesListsTheSimulatedDevicesAndAddsThem()
    {
        CDeviceAddPage* page = table();
        page->radio_All->click();
        QTest::mouseClick(page->m_btnsearch, Qt::LeftButton);
        QVERIFY(!page->m_btnsearch->isEnabled());
        // The rows come in as each plugin answers; the controls return after the last answer.
        QVERIFY(E2eClient::WaitFor([&] { return page->m_btnsearch->isEnabled(); }));
        QTableWidget* found = page->m_searchtableWidget;
        QStringList addresses;
        for (int r = 0; r < found->rowCount(); ++r)
        {
            addresses << found->item(r, CDeviceAddPage::ColAddress)->text();
        }
        for (const char* address :
             {"192.168.1.64", "192.168.1.65", "192.168.1.66", "192.168.1.67", "192.168.1.68"})
        {
            QVERIFY2(addresses.count(QLatin1String(address)) == 1, address);
        }
        const int managed = static_cast<int>(addresses.indexOf(QStringLiteral("192.168.1.64")));
        QCOMPARE(found->item(managed, 0)->flags(), Qt::NoItemFlags);
        QCOMPARE(found->item(managed, CDeviceAddPage::ColGroup)->text(), QStringLiteral("Main Building"));

        // Select all with every family, then Add selected adds every device that is not managed.
        QList<int> added;
        QObject guard; // the connection goes with this function
        connect(m_main, &CMainWidget::sig_AddDevice, &guard, [&](long id) { added << int(id); });
        QTest::mouseClick(page->m_ckAll, Qt::LeftButton);
        QVERIFY(page->m_ckAll->isChecked());
        QTest::mouseClick(page->m_btnadd_all, Qt::LeftButton);
        QCOMPARE(added.size(), found->rowCount() - 1);
        QCOMPARE(page->m_tableWidget->rowCount(), found->rowCount());
        // Every added device shows in the live tree (whether it logs in depends on the login its
        // family's search proposed).
        for (int id : std::as_const(added))
        {
            QVERIFY2(E2eClient::WaitFor([&] { return m_client->Tree()->DeviceItem(id) != nullptr; }),
                     qPrintable(E2eClient::DescribeDevice(id)));
        }
        QVERIFY(logged(QStringLiteral("Add device, IP: 192.168.1.68")));
    }

    void aUserWithoutTheDeviceRightGetsNoDevicePage()
    {
        m_modeModel.reset();
        m_client->Stop();
        m_client = std::make_unique<E2eClient>();
        // A user with every right but 4, next to the demo's administrator.
        QString enciphered;
        QVERIFY(EncryptPassword(QStringLiteral("watch"), enciphered));
        const QString folder = m_client->Root() + QStringLiteral("/User/viewer");
        QVERIFY(QDir().mkpath(folder));
        QFile info(folder + QStringLiteral("/userinfo.xml"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"viewer\" "
                           "PicturePath=\"\" UserPhone=\"\" UserPassword=\"%1\" UserID=\"2\" UserType=\"0\" "
                           "UserPower=\"239\" />\n")
                .arg(enciphered)
                .toUtf8());
        info.close();
        E2eClient::Options options;
        options.user = QStringLiteral("viewer");
        options.password = QStringLiteral("watch");
        options.loginAllDevices = false;
        options.beforeWindow = [] { DevManagePages::Register(); };
        QVERIFY2(m_client->Start(options), qPrintable(m_client->Error()));
        CMainWidget* main = m_client->Main();
        QVERIFY(!main->tabpage_DevManage->isVisible());
        main->intPageDevManage(true);
        QVERIFY(!main->Page(CMainWidget::PageDevManage));
        QVERIFY(main->CurrentCenterPage() != nullptr);
    }
};

QTEST_MAIN(tst_DevManageEndToEnd)
#include "tst_DevManageEndToEnd.moc"
