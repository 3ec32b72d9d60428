// The lower half of the device table page: search progress and its watchdog, the rows of found
// devices (dedupe, managed devices red with their own group), Select all by family, the three
// ways of adding checked rows with their log lines and the row cap, and the network change of a
// found device (the 274 record and its answers).
#include "DevManageTestEnv.h"

#include "device/CConfigureHandle.h"
#include "ui/devmanage/CChangeDeviceNetWidget.h"
#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/devmanage/DeviceInfoPage.h"
#include "widgets/CPictureButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QNetworkAddressEntry>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace DevManageTest;

namespace
{
// Builds a zero-filled record, so fields not set here stay 0 or empty. The user "admin" and the
// password "found" are fixed because later tests look for them in sent logins and added devices.
// devClass 2 lets a record take part in the one-key address change; that test sets 1 on the record
// that must be left out. The strings are copied without a length check, so they must fit the
// record's arrays.
Search_Dev_Info Found(int fac, const char* ip, int port, const char* mac, const char* name = "")
{
    Search_Dev_Info rec{};
    std::strcpy(rec.name, name);
    std::strcpy(rec.ip, ip);
    std::strcpy(rec.user, "admin");
    std::strcpy(rec.password, "found");
    rec.port = port;
    std::strcpy(rec.mac, mac);
    rec.devClass = 2;
    rec.fac = fac;
    return rec;
}

// Reads one column from top to bottom, so a single comparison covers row count, order and text.
// Each cell needs an item, because the pointer from item() is used without a null test.
QStringList Column(const QTableWidget* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
    {
        out << table->item(r, column)->text();
    }
    return out;
}

// Ticks rows by setting the check state on the name item, where the page keeps the row's check
// box. No mouse event is involved and the Select-all box is not touched, which lets a test combine
// any rows with either state of that box.
void Check(CDeviceAddPage& page, const QList<int>& rows)
{
    for (int r : rows)
    {
        page.m_searchtableWidget->item(r, CDeviceAddPage::ColName)->setCheckState(Qt::Checked);
    }
}
} // namespace

using Progress = QList<QList<int>>;

// Each test first stores records in the shared data center, then builds a page on the stack and
// calls its slots as the application would. Results are read from the page's tables and from
// recorders: m_main->posted for commands, m_configPosts for device configuration, m_asked for
// message texts. Dialogs do not block, because the exec hook operates them and returns their
// result. The answers of plugins and devices are played by direct calls of the result slots.
class tst_CDeviceAddPageSearch : public QObject, protected PageFixture
{
    Q_OBJECT

private:
    // Copies of the messages handed to the configure handle. They are emptied before each test, so
    // sizes and indexes count from the start of the current one.
    QList<AppMessage> m_configPosts;

    CDataCenter* data() const { return CDataCenter::GetInstance(); }

private slots:
    void init()
    {
        // QVERIFY returns from init() on failure, so no kinds are registered and no poster is
        // installed when the page environment could not be set up.
        QVERIFY(SetUpPage());
        RegisterKinds({0, 10});
        m_configPosts.clear();
        CConfigureHandle::GetInstance()->SetPoster([this](AppMessage& m) { m_configPosts << m; });
    }
    void cleanup()
    {
        // The handle is a singleton and its poster captures this object, so an empty one is put
        // back after each test. Otherwise the handle would keep writing into m_configPosts outside
        // the test that installed it.
        CConfigureHandle::GetInstance()->SetPoster({});
        TearDownPage();
    }

    // Each inner list holds the three arguments of one slot_searchResult call. A last value of -1
    // marks the reply to the command itself, whose second value is the number of plugins started.
    // Any other last value is the family of a plugin that has finished, with its result in first
    // place.
    void searchProgressBringsTheControlsBack_data()
    {
        QTest::addColumn<Progress>("answers");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("refused"); // the operator is told that the search did not run
        QTest::newRow("one family") << Progress{{0, 1, -1}, {0, 0, 1}} << true << false;
        // A failed plugin still counts as finished: 2 started, family 1 succeeds, family 3 fails,
        // 0 remain. The search is over and the operator gets no message about the failure.
        QTest::newRow("all, the last fails") << Progress{{0, 2, -1}, {0, 0, 1}, {-1, 0, 3}} << true << false;
        // Two plugins were started and one has answered, so one remains: the controls stay off and
        // the watchdog keeps running.
        QTest::newRow("one still out") << Progress{{0, 2, -1}, {0, 0, 1}} << false << false;
        // With a count of 0 no plugin answer will ever follow, so the reply to the command has to
        // end the search itself.
        QTest::newRow("nothing started") << Progress{{0, 0, -1}} << true << false;
        // No answer is played at all. This shows that the click alone disables the controls and
        // starts the watchdog, which covers a command whose reply never arrives.
        QTest::newRow("waiting for the count") << Progress{} << false << false;
        QTest::newRow("refused") << Progress{{-1, 0, -1}} << true << true;
    }
    void searchProgressBringsTheControlsBack()
    {
        QFETCH(Progress, answers);
        QFETCH(bool, idle);
        QFETCH(bool, refused);
        CDeviceAddPage page;
        // This record, the filled table and the checked box are leftovers that the click has to
        // clear before any answer arrives.
        data()->StoreSearchResults(Found(1, "10.1.0.1", 80, "M1")); // an old result goes
        page.FillSearchTable(-1);
        page.m_ckAll->setChecked(true);
        page.slot_tabChange(page.radio_DH); // family 3
        page.slot_Onsearch();
        const AppMessage& sent = m_main->posted.last();
        QCOMPARE(sent.nCode, int(MSG_SEARCH_DEVICE));
        QCOMPARE(sent.nKind, int(MSG_KIND_NOTIFY));
        QCOMPARE(sent.nParam1, 0);
        QCOMPARE(sent.nParam2, 3);
        QCOMPARE(page.m_searchtableWidget->rowCount(), 0);
        QVERIFY(!page.m_ckAll->isChecked());
        QVERIFY(!page.m_btnsearch->isEnabled() && !page.widget_radio->isEnabled() &&
                !page.m_ckAll->isEnabled());
        // Stored after the click, so the clearing done there does not remove it. It is the one row
        // that a successful answer of family 1 can bring into the table.
        data()->StoreSearchResults(Found(1, "10.1.0.2", 80, "M2"));
        for (const QList<int>& a : answers)
        {
            page.slot_searchResult(a[0], a[1], a[2]);
        }
        QCOMPARE(page.m_btnsearch->isEnabled(), idle);
        QCOMPARE(page.widget_radio->isEnabled(), idle);
        QCOMPARE(page.m_ckAll->isEnabled(), idle);
        // The watchdog runs exactly as long as the controls are off. If it stopped earlier, a
        // missing answer would leave them disabled for good.
        QCOMPARE(page.m_searchWatchdog->isActive(), !idle);
        QCOMPARE(m_asked,
                 refused
                     ? QStringList({"Tip.A search is still running. Please search again when it has ended."})
                     : QStringList());
        // A plugin's rows appear with its successful answer only.
        const bool family1Answered = answers.size() > 1 && answers[1][2] == 1;
        // The answering family decides, not the end of the search: "one still out" already shows
        // the row while the controls are off, and the later failure of family 3 does not take it
        // away again. The size test keeps answers[1] from being read in cases with fewer than two
        // entries.
        QCOMPARE(page.m_searchtableWidget->rowCount(), family1Answered ? 1 : 0);
    }

    // Guards the order inside the click handler: old results must be cleared before the command is
    // posted. Clearing them afterwards would also drop what a fast plugin has stored in the
    // meantime.
    void whatAPluginFindsBeforeTheCommandReturnsIsShown()
    {
        // A plugin that answers at once: its search worker stores the record while the page is
        // still in its click handler, before any answer reaches the page.
        m_main->get()->Pump().SetCommandSink(
            [this](const AppMessage& msg)
            {
                // This sink takes the place of the recording one, so it has to record the message
                // itself for the size check below.
                m_main->posted << msg;
                if (msg.nCode == MSG_SEARCH_DEVICE)
                {
                    data()->StoreSearchResults(Found(0, "10.1.0.65", 8000, "M5", "Gate"));
                }
            });
        data()->StoreSearchResults(Found(0, "10.1.0.64", 8000, "M4")); // of the last search
        CDeviceAddPage page;
        page.slot_tabChange(page.radio_Marq);
        page.slot_Onsearch();
        QCOMPARE(m_main->posted.size(), 1);
        page.slot_searchResult(0, 1, -1);
        // Family 0 is a real family, so the page may treat only -1 as the reply to the command,
        // not every value that is zero or less.
        page.slot_searchResult(0, 0, 0);
        QVERIFY(page.m_btnsearch->isEnabled());
        QCOMPARE(Column(page.m_searchtableWidget, CDeviceAddPage::ColAddress), QStringList({"10.1.0.65"}));
    }

    // Three plugins are announced and one answers, so two stay out and only the timer can end the
    // search.
    void theWatchdogEndsASearchWhoseAnswersNeverCome()
    {
        CDeviceAddPage page;
        page.slot_Onsearch();
        page.slot_searchResult(0, 3, -1);
        // The reply to the command sets the time limit from its count: one plugin's time for each
        // of the 3 started, plus a fixed margin.
        QCOMPARE(page.m_searchWatchdog->interval(),
                 3 * CDeviceAddPage::kPluginSearchMs + CDeviceAddPage::kSearchMarginMs);
        page.slot_searchResult(0, 0, 1);
        QVERIFY(page.m_searchWatchdog->isActive());
        QVERIFY(!page.m_btnsearch->isEnabled());
        // Shortens the wait to 1 ms, so the real timeout path runs without the test having to sit
        // through the full limit.
        page.m_searchWatchdog->setInterval(1);
        page.m_searchWatchdog->start();
        QTRY_VERIFY_WITH_TIMEOUT(page.m_btnsearch->isEnabled(), 5000);
        QVERIFY(page.widget_radio->isEnabled() && page.m_ckAll->isEnabled());
        // A switch of the frame's page keeps them on.
        page.SwitchPage(0);
        QVERIFY(page.m_btnsearch->isEnabled());
    }

    // Six records become four rows. The third is dropped for its MAC although its address differs,
    // the fourth because it has no MAC and repeats address and port 80. The fifth stays because
    // port 81 makes it another device.
    void rowsAreDedupedAndManagedDevicesShownRed()
    {
        data()->StoreSearchResults(Found(1, "10.1.0.90", 8000, "M1", "Front"));
        data()->StoreSearchResults(Found(1, "10.1.0.91", 80, ""));
        data()->StoreSearchResults(Found(3, "10.1.0.92", 8000, "M1")); // same MAC: one device
        data()->StoreSearchResults(Found(3, "10.1.0.91", 80, ""));     // no MAC, same address
        data()->StoreSearchResults(Found(3, "10.1.0.91", 81, ""));     // no MAC, other port
        data()->StoreSearchResults(Found(3, "10.0.0.6", 37777, "Y1")); // managed, in Sub A1
        CDeviceAddPage page;
        page.slot_selOrg(5);
        page.FillSearchTable(-1);
        QCOMPARE(Column(page.m_searchtableWidget, CDeviceAddPage::ColAddress),
                 QStringList({"10.1.0.90", "10.1.0.91", "10.1.0.91", "10.0.0.6"}));
        // A record without a name shows its address in the name column.
        QCOMPARE(Column(page.m_searchtableWidget, CDeviceAddPage::ColName),
                 QStringList({"Front", "10.1.0.91", "10.1.0.91", "10.0.0.6"}));
        // New rows take the group chosen with slot_selOrg(5), while the managed device keeps the
        // group it already belongs to.
        QCOMPARE(Column(page.m_searchtableWidget, CDeviceAddPage::ColGroup),
                 QStringList({"Area B", "Area B", "Area B", "Sub A1"}));
        QCOMPARE(Column(page.m_searchtableWidget, CDeviceAddPage::ColModel),
                 QStringList({"Kind1", "Kind1", "Kind3", "Kind3"}));
        QTableWidgetItem* managed = page.m_searchtableWidget->item(3, CDeviceAddPage::ColName);
        // A row without item flags can be neither selected nor checked by the user, which keeps a
        // managed device from being added twice.
        QCOMPARE(managed->flags(), Qt::NoItemFlags);
        QCOMPARE(managed->checkState(), Qt::Unchecked);
        QCOMPARE(page.m_searchtableWidget->item(3, CDeviceAddPage::ColGroup)
                     ->data(CDeviceAddPage::kDeviceIdRole)
                     .toInt(),
                 4);
        QCOMPARE(page.m_searchtableWidget->item(3, CDeviceAddPage::ColPort)->foreground().color(),
                 QColor(255, 0, 0));
        // For a new row this role holds 5, the id given to slot_selOrg, so the row carries its
        // target group as data and not just as the text shown.
        QCOMPARE(page.m_searchtableWidget->item(0, CDeviceAddPage::ColGroup)
                     ->data(CDeviceAddPage::kDeviceIdRole)
                     .toInt(),
                 5);
    }

    void selectAllChecksTheRowsOfTheChosenFamily()
    {
        data()->StoreSearchResults(Found(1, "10.1.0.90", 80, "M1"));
        data()->StoreSearchResults(Found(3, "10.1.0.91", 80, "M2"));
        data()->StoreSearchResults(Found(3, "10.0.0.6", 37777, "Y1")); // managed
        CDeviceAddPage page;
        page.FillSearchTable(-1);
        page.radio_DH->setChecked(true); // family 3
        page.m_ckAll->setChecked(true);
        page.slot_SelectAll(true);
        QCOMPARE(page.m_selectFamily, 3);
        // Lists the check states as numbers, from the top row down: 0 is Qt::Unchecked and 2 is
        // Qt::Checked.
        auto states = [&]
        {
            QList<int> out;
            for (int r = 0; r < page.m_searchtableWidget->rowCount(); ++r)
            {
                out << int(page.m_searchtableWidget->item(r, CDeviceAddPage::ColName)->checkState());
            }
            return out;
        };
        // Row 0 belongs to family 1. Row 2 is of the chosen family 3 but is managed, so row 1
        // alone gets checked.
        QCOMPARE(states(), QList<int>({0, 2, 0}));
        page.radio_All->setChecked(true);
        page.slot_SelectAll(true);
        // With the button for all families row 0 joins in, but the managed row 2 still stays
        // unchecked.
        QCOMPARE(states(), QList<int>({2, 2, 0}));
        page.slot_SelectAll(false);
        QCOMPARE(states(), QList<int>({0, 0, 0}));
    }

    void oneCheckedRowGoesThroughTheEditor()
    {
        data()->StoreSearchResults(Found(1, "10.1.0.90", 8000, "M1"));
        data()->StoreSearchResults(Found(1, "10.1.0.91", 8000, "M2"));
        CDeviceAddPage page;
        page.FillSearchTable(-1);
        page.radio_All->setChecked(true);
        // This family and the checked box below are what would start automatic mode if several
        // rows were checked. Setting both proves that the single row is what leads to the editor.
        page.m_selectFamily = CDeviceAddPage::kAllFamilies;
        page.m_ckAll->setChecked(true); // automatic mode does not apply to one row
        Check(page, {1});
        QString shownName;
        // The hook runs in place of the dialog's event loop, and its return value is what the page
        // sees as the dialog's result. Returning 0, which is QDialog::Rejected, cancels any dialog
        // not expected here. It captures locals by reference, so it must not run after this test
        // has returned.
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                auto* editor = qobject_cast<DeviceInfoPage*>(dialog);
                if (!editor || editor->Mode() != DeviceInfoPage::ModeAddFound)
                {
                    return 0;
                }
                shownName = editor->m_devName->text();
                editor->onOkClicked();
                return editor->result();
            });
        QSignalSpy toasts(m_main->get(), &CMainWidget::sig_showTipMessage);
        page.slot_OnaddSelected();
        QCOMPARE(shownName, QStringLiteral("10.1.0.91"));
        QCOMPARE(TakeLogLines(), QStringList({"Tip.Add device,Ip:10.1.0.91"}));
        QCOMPARE(toasts.count(), 1);
        // The added row is disabled at once, without a new search, while the untouched row 0 stays
        // usable.
        QCOMPARE(page.m_searchtableWidget->item(1, CDeviceAddPage::ColName)->flags(), Qt::NoItemFlags);
        QVERIFY(page.m_searchtableWidget->item(0, CDeviceAddPage::ColName)->flags() != Qt::NoItemFlags);
        // The table of managed devices has to show the new device as well, not just the list of
        // found ones.
        QVERIFY(Column(page.m_tableWidget, CDeviceAddPage::ColAddress).contains(QStringLiteral("10.1.0.91")));
    }

    void automaticModeAddsEveryRowAndCountsRefusals()
    {
        data()->StoreSearchResults(Found(1, "10.1.0.90", 8000, "M1", "Cam 90"));
        // A known MAC at a new address does not mark the row as managed. It can be checked like
        // any other and is refused only when it is added.
        data()->StoreSearchResults(Found(1, "10.1.0.91", 8000, "00:11:22:33:44:05")); // MAC of device 5
        data()->StoreSearchResults(Found(1, "10.1.0.92", 8000, "M3"));
        CDeviceAddPage page;
        page.slot_selOrg(5);
        page.FillSearchTable(-1);
        page.radio_All->setChecked(true);
        page.m_ckAll->setChecked(true);
        page.slot_SelectAll(true);
        page.m_searchtableWidget->item(2, CDeviceAddPage::ColName)->setCheckState(Qt::Unchecked);
        Check(page, {2}); // unchecking one row leaves the Select-all box as it is
        QSignalSpy added(m_main->get(), &CMainWidget::sig_AddDevice);
        page.slot_OnaddSelected();
        // Three rows are tried and two are added. The refusal of the middle row must not stop the
        // loop before row 2.
        QCOMPARE(added.count(), 2);
        QCOMPARE(TakeLogLines(), QStringList({"Tip.Add device,Ip:10.1.0.90", "Tip.Add device,Ip:10.1.0.92"}));
        // The expected text still holds its placeholders, so this checks that one summary appears
        // after the run and not one message for each refused row. The numbers in it are not
        // compared.
        QCOMPARE(m_asked, QStringList({"Tip.%1 checked rows were over the limit, %2 devices were refused."}));
        DeviceView dev;
        // The first argument of sig_AddDevice is the id of the new device, and it is used to read
        // back what was stored.
        QVERIFY(ReadDevice(added.first().first().toInt(), dev));
        QCOMPARE(dev.name, QStringLiteral("Cam 90"));
        QCOMPARE(dev.org, 5);
        // Automatic mode opens no dialog, so the login comes from the search record itself.
        QCOMPARE(dev.password, QStringLiteral("found"));
        QVERIFY(ReadDevice(added.last().first().toInt(), dev));
        // In this mode a record without a name is stored under its address. With the common login
        // dialog the stored name stays empty instead.
        QCOMPARE(dev.name, QStringLiteral("10.1.0.92"));
        // The refused row stays checkable; the added ones are red and disabled.
        QVERIFY(page.m_searchtableWidget->item(1, CDeviceAddPage::ColName)->flags() != Qt::NoItemFlags);
        QCOMPARE(page.m_searchtableWidget->item(2, CDeviceAddPage::ColName)->flags(), Qt::NoItemFlags);
    }

    void otherwiseOneLoginAndGroupServeAllRows()
    {
        data()->StoreSearchResults(Found(1, "10.1.0.90", 8000, "M1"));
        data()->StoreSearchResults(Found(3, "10.1.0.91", 8000, "M2"));
        CDeviceAddPage page;
        page.FillSearchTable(-1);
        Check(page, {0, 1}); // Select all was not used: family 15, box unchecked
        // Lets the same hook cancel the first run and accept the second.
        bool accept = false;
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                auto* common = qobject_cast<CChangeDeviceNetWidget*>(dialog);
                if (!common || !common->GroupMode() || !accept)
                {
                    return 0;
                }
                common->m_edUserName->setText(QStringLiteral("operator"));
                common->m_edPassWord->setText(QStringLiteral("common"));
                // The group is picked by its text. The devices must then be stored with org 6, the
                // id of "Deep A" in the test data.
                common->comboBox_group->setCurrentIndex(
                    common->comboBox_group->findText(QStringLiteral("Deep A")));
                common->slot_onbtnOk();
                return common->result();
            });
        QSignalSpy added(m_main->get(), &CMainWidget::sig_AddDevice);
        page.slot_OnaddSelected(); // cancelled: nothing
        QCOMPARE(added.count(), 0);
        accept = true;
        // The rows are not checked again before this call, so the cancelled dialog must have left
        // their check marks in place.
        page.slot_OnaddSelected();
        QCOMPARE(added.count(), 2);
        for (const QList<QVariant>& signal : std::as_const(added))
        {
            DeviceView dev;
            QVERIFY(ReadDevice(signal.first().toInt(), dev));
            QCOMPARE(dev.user, QStringLiteral("operator"));
            QCOMPARE(dev.password, QStringLiteral("common"));
            QCOMPARE(dev.org, 6);
            QVERIFY(dev.name.isEmpty()); // names stay as found
        }
        // One line for each added device; the cancelled run has written none.
        QCOMPARE(TakeLogLines().size(), 2);
    }

    void atMost499RowsAreAdded()
    {
        for (int i = 0; i < 501; ++i)
        {
            const QByteArray ip = QStringLiteral("10.2.%1.%2").arg(i / 200).arg(i % 200 + 1).toLatin1();
            const QByteArray mac = QStringLiteral("C%1").arg(i).toLatin1();
            data()->StoreSearchResults(Found(3, ip.constData(), 80, mac.constData()));
        }
        CDeviceAddPage page;
        page.FillSearchTable(-1);
        QCOMPARE(page.m_searchtableWidget->rowCount(), 501);
        // All families together with the checked box select automatic mode, so the rows are added
        // without a dialog.
        page.radio_All->setChecked(true);
        page.m_ckAll->setChecked(true);
        page.slot_SelectAll(true);
        QSignalSpy added(m_main->get(), &CMainWidget::sig_AddDevice);
        page.slot_OnaddSelected();
        QCOMPARE(added.count(), CDeviceAddPage::kMaxAddRows);
        QCOMPARE(m_asked.size(), 1);
        // Rows are taken from the top, so the last one lies beyond the cap. It keeps its check
        // mark and can be added by pressing the button again.
        QCOMPARE(page.m_searchtableWidget->item(500, CDeviceAddPage::ColName)->checkState(), Qt::Checked);
    }

    void theNetworkDialogSendsTheChangeAndItsAnswerMovesTheRow()
    {
        data()->StoreSearchResults(Found(0, "10.1.0.90", 8000, "M0"));
        data()->StoreSearchResults(Found(3, "10.1.0.91", 8000, "M3"));
        CDeviceAddPage page;
        page.FillSearchTable(-1);
        // Switched off first, so that the next check can pass only if selecting the row of family
        // 0 turns the button on.
        page.m_btnchgDevNet->setEnabledState(false);
        page.slot_OnSearchItemSel(0, 4);
        QVERIFY(page.m_btnchgDevNet->isEnabled());
        page.slot_OnSearchItemSel(1, 0);
        QVERIFY(!page.m_btnchgDevNet->isEnabled());
        // Another family: no dialog at all.
        int opened = 0;
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                auto* net = qobject_cast<CChangeDeviceNetWidget*>(dialog);
                if (!net)
                {
                    return 0;
                }
                ++opened;
                net->m_edIp->setText(QStringLiteral("10.1.0.190"));
                net->m_edTCP->setText(QStringLiteral("9000"));
                net->m_edPassWord->setText(QStringLiteral("device-pw"));
                net->slot_onbtnOk();
                return net->result();
            });
        // Emits the table's own signal for the row of family 3, which tests the double-click path
        // apart from the state of the button.
        emit page.m_searchtableWidget->itemDoubleClicked(page.m_searchtableWidget->item(1, 2));
        QCOMPARE(opened, 0);
        page.m_searchtableWidget->setCurrentCell(0, 1);
        page.slot_ChangeDevNetInfo();
        QCOMPARE(opened, 1);
        QCOMPARE(m_configPosts.size(), 1);
        // This refers into m_configPosts, so no further configuration message may be posted while
        // it is in use: growing the list can move its elements.
        const AppMessage& sent = m_configPosts.first();
        QCOMPARE(sent.nCode, int(MSG_SET_DEVICE_NET));
        QCOMPARE(sent.nKind, int(MSG_KIND_REQUEST));
        QCOMPARE(QByteArray(sent.szText1), QByteArray("10.1.0.190"));
        qint32 port = 0;
        // The port lies 92 bytes into the block. It is copied out because a char buffer need not
        // be aligned for a 32-bit integer.
        std::memcpy(&port, sent.szText1 + 92, sizeof port);
        QCOMPARE(port, 9000);
        LOGININFO login;
        // The login tells where the device is now, so it holds the old address and port. The tag
        // is the table row, the user comes from the search record, and the password is the one
        // typed into the dialog, not the stored "found".
        std::memcpy(&login, sent.szText2, sizeof login);
        QCOMPARE(login.tag, 0);
        QCOMPARE(login.fac, 0);
        QCOMPARE(QByteArray(login.ip), QByteArray("10.1.0.90"));
        QCOMPARE(login.port, 8000);
        QCOMPARE(QByteArray(login.user), QByteArray("admin"));
        QCOMPARE(QByteArray(login.password), QByteArray("device-pw"));

        // A failed answer changes nothing.
        RZ_NET_CONFIGURE net{};
        // The answer brings back the block that was sent, so the slot receives the new address and
        // port from it.
        std::memcpy(&net, sent.szText1, sizeof net);
        page.slot_ChangeDevInfoResult(-1, login, net);
        QCOMPARE(m_asked, QStringList({"Tip.Change device net info error!"}));
        QCOMPARE(page.m_searchtableWidget->item(0, CDeviceAddPage::ColAddress)->text(),
                 QStringLiteral("10.1.0.90"));
        // The table was rebuilt meanwhile: the row that still shows the old address moves.
        login.tag = 1;
        QSignalSpy toasts(m_main->get(), &CMainWidget::sig_showTipMessage);
        page.slot_ChangeDevInfoResult(0, login, net);
        QCOMPARE(Column(page.m_searchtableWidget, CDeviceAddPage::ColAddress),
                 QStringList({"10.1.0.190", "10.1.0.91"}));
        QCOMPARE(page.m_searchtableWidget->item(0, CDeviceAddPage::ColPort)->text(), QStringLiteral("9000"));
        // The name was only a copy of the address, so it has to follow it.
        QCOMPARE(page.m_searchtableWidget->item(0, CDeviceAddPage::ColName)->text(),
                 QStringLiteral("10.1.0.190"));
        QCOMPARE(toasts.count(), 1);
        Search_Dev_Info moved{};
        std::strcpy(moved.ip, "10.1.0.190");
        // The lookup takes the address from the record, returns 0 when it finds one and fills in
        // the rest. Port 9000 shows that the stored result was changed too, so refilling the table
        // does not bring the old address back.
        QCOMPARE(data()->FindSearchResultByIp(moved), 0);
        QCOMPARE(moved.port, 9000);
    }

    void theNetworkDialogIsReachedByMouseOnFoundRowsButNotOnManagedOnes()
    {
        data()->StoreSearchResults(Found(0, "10.1.0.90", 8000, "M0"));
        data()->StoreSearchResults(Found(0, "10.0.0.6", 37777, "Y1")); // managed
        data()->StoreSearchResults(Found(0, "10.1.0.91", 80, "M3"));
        CDeviceAddPage page;
        page.resize(900, 700);
        page.FillSearchTable(-1);
        page.show();
        // Real mouse events and the grabbed picture need a laid-out window, so the test waits
        // until it is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableWidget* found = page.m_searchtableWidget;
        QCOMPARE(Column(found, CDeviceAddPage::ColAddress),
                 QStringList({"10.1.0.90", "10.0.0.6", "10.1.0.91"}));
        // The check box of a managed row is drawn dim, without the light frame of those that can be
        // checked.
        const QImage shot = found->viewport()->grab().toImage();
        // Counts pixels in the frame colour within the first 20 columns of the name cell, where
        // the check box is drawn. The cell rectangle is used directly as image coordinates, which
        // holds as long as one logical pixel is one image pixel.
        auto framePixels = [&](int row)
        {
            const QRect cell = found->visualItemRect(found->item(row, CDeviceAddPage::ColName));
            int count = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
            {
                for (int x = cell.left(); x < cell.left() + 20; ++x)
                {
                    count += shot.pixelColor(x, y) == QColor(0x9f, 0xb4, 0xc6);
                }
            }
            return count;
        };
        QVERIFY2(framePixels(0) > 20, qPrintable(QString::number(framePixels(0))));
        QCOMPARE(framePixels(1), 0);
        QStringList opened; // the address each network dialog showed
        // A network dialog is noted by its address and then cancelled, so no row moves during the
        // test. The editor is accepted, because a row is added through it further down.
        UiSeams::SetExecHook(
            [&](QDialog* dialog)
            {
                if (auto* net = qobject_cast<CChangeDeviceNetWidget*>(dialog))
                {
                    opened << net->m_edIp->text();
                }
                if (auto* editor = qobject_cast<DeviceInfoPage*>(dialog))
                {
                    editor->onOkClicked();
                    return editor->result();
                }
                return 0;
            });
        // Aims at the model column, so a click chooses the row without hitting the check box in
        // the name column.
        auto cellCentre = [&](int row)
        { return found->visualItemRect(found->item(row, CDeviceAddPage::ColModel)).center(); };

        // Nothing chosen yet.
        QTest::mouseClick(page.m_btnchgDevNet, Qt::LeftButton);
        QCOMPARE(m_asked, QStringList({"Tip.Please select a device!"}));

        // A found row is chosen by a click; Modify and a double-click open its dialog.
        QTest::mouseClick(found->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0));
        QCOMPARE(found->currentRow(), 0);
        QTest::mouseClick(page.m_btnchgDevNet, Qt::LeftButton);
        QTest::mouseDClick(found->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0));
        QCOMPARE(opened, QStringList({"10.1.0.90", "10.1.0.90"}));

        // A managed row can be neither chosen nor opened: moving it would leave its managed entry
        // at the old address.
        opened.clear();
        QTest::mouseClick(found->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1));
        QVERIFY(!found->item(1, CDeviceAddPage::ColAddress)->isSelected());
        // The click on the managed row leaves row 0 current, so Modify would still act on the row
        // chosen before.
        QCOMPARE(found->currentRow(), 0);
        QTest::mouseDClick(found->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1));
        QVERIFY(opened.isEmpty());

        // The chosen row, once added, is managed too: Modify no longer reaches it.
        Check(page, {0});
        page.slot_OnaddSelected();
        // Row 0 is still the current row but has just become managed. Modify therefore has to test
        // the row's flags and not merely whether there is a current row.
        QCOMPARE(found->item(0, CDeviceAddPage::ColName)->flags(), Qt::NoItemFlags);
        m_asked.clear();
        QTest::mouseClick(page.m_btnchgDevNet, Qt::LeftButton);
        QVERIFY(opened.isEmpty());
        QCOMPARE(m_asked, QStringList({"Tip.Please select a device!"}));

        // Select all checks rows but chooses none.
        page.radio_All->setChecked(true);
        QTest::mouseClick(page.m_ckAll, Qt::LeftButton);
        // The current row is still the managed row 0, and the check mark on row 2 must not be
        // taken as a choice for Modify.
        QCOMPARE(found->item(2, CDeviceAddPage::ColName)->checkState(), Qt::Checked);
        QCOMPARE(found->item(1, CDeviceAddPage::ColName)->checkState(), Qt::Unchecked);
        m_asked.clear();
        QTest::mouseClick(page.m_btnchgDevNet, Qt::LeftButton);
        QVERIFY(opened.isEmpty());
        QCOMPARE(m_asked, QStringList({"Tip.Please select a device!"}));
    }

    void theOverNetAnswerUpdatesTheRowShowingTheOldAddress()
    {
        data()->StoreSearchResults(Found(0, "10.1.0.90", 8000, "M0"));
        CDeviceAddPage page;
        page.FillSearchTable(-1);
        LOGININFO login;
        // The table has a single row, so tag 7 is out of range. The slot must notice this before
        // using it as an index and then search by the old address.
        login.tag = 7; // no such row any more
        std::strcpy(login.ip, "10.1.0.90");
        RZ_CONFIG_NET_COMMON block;
        const quint8 address[4] = {10, 1, 0, 44};
        // The four octets are stored in reading order, so the new address is 10.1.0.44.
        std::memcpy(block.bytes + RZ_CONFIG_NET_COMMON_IPV4_OFFSET, address, 4);
        page.slot_ChangeOverNetDevInfoResult(-1, login, block);
        QCOMPARE(m_asked, QStringList({"Tip.Change IP Failed!"}));
        // The failure before this changed neither login nor row, so the same answer with result 0
        // still finds the row by its old address.
        page.slot_ChangeOverNetDevInfoResult(0, login, block);
        QCOMPARE(page.m_searchtableWidget->item(0, CDeviceAddPage::ColAddress)->text(),
                 QStringLiteral("10.1.0.44"));
        QCOMPARE(page.m_searchtableWidget->item(0, CDeviceAddPage::ColName)->text(),
                 QStringLiteral("10.1.0.44"));
    }
    void oneKeyChangeGivesCamerasTheNextFreeAddresses()
    {
        Search_Dev_Info cams[3] = {Found(0, "192.168.7.100", 34567, "K1"),
                                   Found(0, "192.168.7.101", 34567, "K2"),
                                   Found(0, "192.168.7.102", 34567, "K3")};
        const quint8 gateway[4] = {192, 168, 1, 1};
        for (Search_Dev_Info& cam : cams)
        {
            // Offset 72 is where the gateway is read back from the sent block below. The one-key
            // change thus starts from the network block that the search delivered.
            std::memcpy(cam.netBlock + 72, gateway, 4);
            data()->StoreSearchResults(cam);
        }
        Search_Dev_Info recorder = Found(0, "192.168.7.103", 34567, "K4");
        recorder.devClass = 1; // a DVR does not take part
        data()->StoreSearchResults(recorder);
        CDeviceAddPage page;
        page.FillSearchTable(-1);
        QStringList pinged;
        // Answers 1 for an address in use and 0 for a free one; here .2 and .3 are taken.
        page.SetPinger(
            [&pinged](const QString& address)
            {
                pinged << address; // worker thread; read only after the run
                return address.endsWith(QLatin1String(".2")) || address.endsWith(QLatin1String(".3")) ? 1 : 0;
            });
        // Offers loopback, link-local, a foreign network and the cameras' own network, in this
        // order, so taking simply the first entry would fail.
        page.SetLocalAddresses(
            []
            {
                QList<QNetworkAddressEntry> entries;
                for (const auto& [ip, mask] :
                     {std::pair{"127.0.0.1", "255.0.0.0"}, std::pair{"169.254.3.3", "255.255.0.0"},
                      std::pair{"10.5.5.5", "255.0.0.0"}, std::pair{"192.168.7.10", "255.255.255.0"}})
                {
                    QNetworkAddressEntry entry;
                    entry.setIp(QHostAddress(QString::fromLatin1(ip)));
                    entry.setNetmask(QHostAddress(QString::fromLatin1(mask)));
                    entries << entry;
                }
                return entries;
            });
        QCOMPARE(page.LocalIPv4Address(QStringLiteral("192.168.7.100")), QStringLiteral("192.168.7.10"));
        // No entry shares a network with 172.16.0.1. The fallback is the first address that is
        // neither loopback nor link-local.
        QCOMPARE(page.LocalIPv4Address(QStringLiteral("172.16.0.1")), QStringLiteral("10.5.5.5"));
        Check(page, {0, 1, 2, 3});
        page.slot_OnSetIPC();
        // Waits for the end of the worker as well as for the three messages, because the list of
        // pings is filled on the worker's thread and may be read only afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(!page.OneKeyRunning() && m_configPosts.size() == 3, 10000);
        // The checked recorder causes one message, yet the three cameras are still changed.
        QCOMPARE(m_asked, QStringList({"Tip.Please Select the IPC of Marq!"}));
        // The scan starts at .2 and goes on from the last address handed out, so none is given
        // twice. With .2 and .3 taken, the cameras get .4, .5 and .6, and it stops once the third
        // is served.
        QCOMPARE(pinged,
                 QStringList({"192.168.7.2", "192.168.7.3", "192.168.7.4", "192.168.7.5", "192.168.7.6"}));
        for (int i = 0; i < 3; ++i)
        {
            const AppMessage& sent = m_configPosts[i];
            QCOMPARE(sent.nCode, int(MSG_SET_CONFIG_OVER_NET));
            // Read as unsigned bytes, because a plain char may be signed and 192 would then come
            // out negative.
            const auto* block = reinterpret_cast<const quint8*>(sent.szText1);
            QCOMPARE(
                QStringLiteral("%1.%2.%3.%4").arg(block[64]).arg(block[65]).arg(block[66]).arg(block[67]),
                QStringLiteral("192.168.7.%1").arg(4 + i));
            // The gateway takes the client's third octet and keeps the others.
            QCOMPARE(QList<int>({block[72], block[73], block[74], block[75]}), QList<int>({192, 168, 7, 1}));
            LOGININFO login;
            std::memcpy(&login, sent.szText2, sizeof login);
            QCOMPARE(login.tag, i);
            QCOMPARE(QString::fromLatin1(login.ip), QStringLiteral("192.168.7.%1").arg(100 + i));
            QCOMPARE(login.port, 34567);
        }
    }

    void oneKeyChangeSendsNothingWithoutAFreeOrLocalAddress()
    {
        data()->StoreSearchResults(Found(0, "192.168.7.100", 34567, "K1"));
        CDeviceAddPage page;
        page.FillSearchTable(-1);
        Check(page, {0});
        int pings = 0;
        page.SetPinger(
            [&pings](const QString&)
            {
                ++pings;
                return 1; // everybody answers
            });
        page.SetLocalAddresses(
            []
            {
                QNetworkAddressEntry entry;
                entry.setIp(QHostAddress(QStringLiteral("192.168.7.10")));
                entry.setNetmask(QHostAddress(QStringLiteral("255.255.255.0")));
                return QList<QNetworkAddressEntry>{entry};
            });
        page.slot_OnSetIPC();
        QTRY_VERIFY_WITH_TIMEOUT(!m_asked.isEmpty(), 10000);
        QCOMPARE(m_asked, QStringList({"Tip.Change IP Failed!"}));
        // The scan covers .2 to .254, which makes 253 addresses. Each is tried once before the run
        // gives up with a single message.
        QCOMPARE(pings, 253);
        QVERIFY(m_configPosts.isEmpty());
        // Only loopback and link-local addresses: the run is refused before any ping.
        page.SetLocalAddresses(
            []
            {
                QNetworkAddressEntry entry;
                entry.setIp(QHostAddress(QStringLiteral("127.0.0.1")));
                entry.setNetmask(QHostAddress(QStringLiteral("255.0.0.0")));
                return QList<QNetworkAddressEntry>{entry};
            });
        // The failure message can appear before the run has fully ended, so the test waits for the
        // end before it starts another.
        QTRY_VERIFY_WITH_TIMEOUT(!page.OneKeyRunning(), 5000);
        m_asked.clear();
        pings = 0;
        page.slot_OnSetIPC();
        // Compared without waiting: the refusal happens inside the slot itself, before any worker
        // is started.
        QCOMPARE(m_asked, QStringList({"Tip.There is no local network address to choose from!"}));
        QCOMPARE(pings, 0);
        QVERIFY(!page.OneKeyRunning());
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The .moc file
// has to be included after the class because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(tst_CDeviceAddPageSearch)
#include "tst_CDeviceAddPageSearch.moc"
