// The TV wall page against a decoder that answers the configure handle from a thread of its own:
// the tour form and rows come from the focused output's record, a dropped camera fills the first
// free entry with exact bytes, the remote form and Apply write exact fields (type codes by a fixed
// table, texts cut with their terminator), the editor waits for every answer, failures are shown;
// the wall's save, cancel and division requests.
#include "PlanTestEnv.h"

#include "core/LeftOutEntries.h"
#include "tests/common/XmlOutline.h"

#include "device/CConfigureHandle.h"
#include "plugins/common/DecoderRecords.h"
#include "ui/plans/CGridPanel.h"
#include "ui/plans/CGridPanelItem.h"
#include "ui/plans/CMyTreeForChTour.h"
#include "ui/plans/CTVWall.h"
#include "ui/plans/CTVWallPage.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <limits>

#include <cstring>
#include <mutex>
#include <thread>

using namespace PlanTest;

namespace
{
constexpr int kDecoder = 6; // "Yard recorder", device type 4
constexpr int kCamera = 8;  // "Gate camera" 10.0.0.8:8001, user admin, password x

// One monitor belongs to decoder 6 and the other has device id 0, so the page starts with two
// items on the panel but a single entry in its decoder map.
const QByteArray kWall = R"(<?xml version="1.0" encoding="UTF-8" ?>
<TVWALL WIDTH="800" HEIGHT="600">
    <MONITOR INDEX="0" LEFT="0" TOP="0" WIDTH="201" HEIGHT="201" SCRN="1" DEVID="6" />
    <MONITOR INDEX="1" LEFT="300" TOP="0" WIDTH="201" HEIGHT="201" SCRN="1" DEVID="0" />
</TVWALL>
)";

// Builds one tour entry for the decoder's record. The channel is stored counted from 0, so channel
// 2 is the third one. Texts must fit their fields with the terminator, because strcpy checks no
// length.
RZ_REMOTE_CHANNEL Entry(bool enabled, const char* name, const char* address, int channel, int code = 0)
{
    RZ_REMOTE_CHANNEL e{};
    std::memset(&e, 0x5A, sizeof e); // bytes the page must leave alone
    e.enabled = enabled ? 1 : 0;
    // Each text field is cleared before its text is copied, so the bytes after the terminator are
    // zero and whole-record comparisons are exact. Only bytes outside the assigned fields, such as
    // reserved, keep the 0x5A filling.
    std::memset(e.name, 0, sizeof e.name);
    std::strcpy(e.name, name);
    std::memset(e.address, 0, sizeof e.address);
    std::strcpy(e.address, address);
    e.port = 8000;
    std::memset(e.user, 0, sizeof e.user);
    std::strcpy(e.user, "viewer");
    std::memset(e.password, 0, sizeof e.password);
    std::strcpy(e.password, "secret");
    e.devType = code;
    e.channel = channel;
    e.stream = 1;
    e.preset = 7;
    e.presetEnabled = 1;
    e.transport = 1;
    return e;
}

// The decoder: keeps its own tour block and answers 267 and 268 from a thread, as the module does.
class FakeDecoder
{
public:
    explicit FakeDecoder(CConfigureHandle* handle) : m_handle(handle), m_block(RZ_DIGICHTOUR_BLOCK, '\0') {}
    ~FakeDecoder() { Join(); }

    // Returns a live reference into m_block, so a test can prepare what a later read will deliver
    // or check what a write has stored. m_block is never resized, so the reference stays valid as
    // long as the decoder does.
    RZ_DIGICHTOUR_CFG& Record(int output)
    {
        return *reinterpret_cast<RZ_DIGICHTOUR_CFG*>(m_block.data() + RzDigiChTourOffset(output));
    }
    void Post(AppMessage& m)
    {
        // The lock is held until the thread is in m_threads, so Join never sees a request recorded
        // without its thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted << m;
        // Other codes, such as the screen division requests, are only recorded. A test that needs
        // an answer to one builds it and calls OnResponse itself.
        if (m.nCode != MSG_GET_DIGICH_TOUR && m.nCode != MSG_SET_DIGICH_TOUR)
        {
            return;
        }
        // The thread may outlive this call, so it works on copies of the message and of the result
        // chosen at this moment. A later SetOk changes only requests posted after it.
        const AppMessage request = m;
        const bool ok = m_ok;
        m_threads.emplace_back(
            [this, request, ok]
            {
                // nParam5 carries the id under which the block waits in the store, and nParam7 the
                // output whose record is meant.
                ConfigBlock block = ConfigBlockStore::GetInstance()->Take(int(request.nParam5));
                const int offset = RzDigiChTourOffset(request.nParam7);
                if (ok && block)
                {
                    // A get copies the decoder's record into the block and a set copies it the
                    // other way. Only the one record at the output's offset is touched, so
                    // requests for different outputs do not overwrite each other.
                    if (request.nCode == MSG_GET_DIGICH_TOUR)
                        std::memcpy(block->data() + offset, m_block.constData() + offset,
                                    sizeof(RZ_DIGICHTOUR_CFG));
                    else
                        std::memcpy(m_block.data() + offset, block->constData() + offset,
                                    sizeof(RZ_DIGICHTOUR_CFG));
                }
                AppMessage response = request;
                response.nKind = MSG_KIND_RESPONSE;
                // A refused request is still answered, with -1 and with neither block changed, so
                // the page's wait ends on failure too.
                response.nResult = ok ? 1 : -1;
                m_handle->OnResponse(request, response);
            });
    }
    QList<int> Codes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QList<int> codes;
        for (const AppMessage& m : m_posted)
            codes << m.nCode;
        return codes;
    }
    // Returns a copy made under the lock, so the test can go through it while threads may still
    // post.
    QList<AppMessage> Posted()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posted;
    }
    void Clear()
    {
        // Join comes before the lock because it takes the same mutex, which is not recursive. Once
        // it returns, the threads started so far have given their answers.
        Join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.clear();
    }
    void SetOk(bool ok) { m_ok = ok; }
    // The threads are moved out under the lock but joined without it. A thread whose answer leads
    // to another Post needs the mutex, and joining while holding it would block both for good.
    void Join()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_threads);
        }
        for (std::thread& t : threads)
            t.join();
    }

private:
    // Not owned: this is the singleton handle, which outlives every FakeDecoder.
    CConfigureHandle* m_handle;
    QByteArray m_block;
    std::mutex m_mutex; // guards m_posted and m_threads
    QList<AppMessage> m_posted;
    std::vector<std::thread> m_threads;
    // Whether requests posted from now on succeed; Post reads it on the posting thread.
    bool m_ok = true;
};
} // namespace

// The data store and its directory are set up once and shared, while init gives every test
// function and data row a new page and a new decoder. A test that changes the wall file or a
// device's state therefore has to put it back for those that follow.
class tst_CTVWallPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modesSwapTheEditorAndTheSaveBar();
    void focusShowsTheRecordOnceEveryAnswerArrived();
    void dropFillsTheFirstFreeEntryWithExactBytes();
    void remoteFormOpensAndWritesExactFields_data();
    void remoteFormOpensAndWritesExactFields();
    void longTextsAreCutWithTheirTerminator();
    void applyWritesTheFormAndWaitsForTheAnswer();
    void failuresAreShownAndDropsRefused();
    void cancelRestoresTheRecordLastRead();
    void savePublishesTheDecodersAndLogsOnlyWhatWasWritten();
    void cancelReloadsTheSavedLayout();
    void divisionRequestsReachOnlyOnlineDecodersAndAreReadBack();
    void decoderNumbersOfAnyValueAreShownWithoutOverflow();
    void savesKeepWhatTheWallFileHeld_data();
    void savesKeepWhatTheWallFileHeld();

private:
    void focus(int output);
    RZ_DIGICHTOUR_CFG& pageRecord(int output) const;

    QTemporaryDir m_dir;
    std::unique_ptr<FakeDecoder> m_decoder;
    std::unique_ptr<CTVWallPage> m_page;
    // The messages the page put to the user, as recorded by the hook that init installs; an empty
    // list means nothing was shown.
    QStringList m_asked;
    int m_answer = 1;
};

// The store is loaded once for the whole run. The decoder gets a login handle and two digital
// channels, and that count is why focusing one of its outputs sends two read requests.
void tst_CTVWallPage::initTestCase()
{
    QVERIFY(LoadStore(m_dir, {{QStringLiteral("TVWall.xml"), kWall}}));
    CDataCenter* data = CDataCenter::GetInstance();
    DEVICE_INFO* dev = data->GetDevice(kDecoder);
    QVERIFY(dev);
    data->WriteDevice(dev,
                      [](DEVICE_INFO& d)
                      {
                          d.LoginHandle = 1;
                          d.DigitChannel = 2;
                      });
    // Gives back the device record obtained from GetDevice, once the write is done.
    dev->Release();
    UiSeams::SetClockHook([] { return QDateTime::fromSecsSinceEpoch(1700000100); });
}

// The order matters: the poster and the decoder's records must be in place before the page is
// created and focused, since a read delivers whatever the records hold at that time.
void tst_CTVWallPage::init()
{
    m_asked.clear();
    m_answer = 1;
    RecordQuestions(m_asked, m_answer);
    // Set again for each test because cleanup resets every hook. The fixed time lets a test
    // compare the log entry's time exactly.
    UiSeams::SetClockHook([] { return QDateTime::fromSecsSinceEpoch(1700000100); });
    m_decoder = std::make_unique<FakeDecoder>(CConfigureHandle::GetInstance());
    FakeDecoder* decoder = m_decoder.get();
    // The poster holds a plain pointer to the decoder, so cleanup has to remove it before the
    // decoder is destroyed.
    CConfigureHandle::GetInstance()->SetPoster([decoder](AppMessage& m) { decoder->Post(m); });
    // Output 1 tours four entries chosen to differ: 0 and 2 are enabled, 1 and 3 are free, 1 and 2
    // have no name, and the type codes are 0, 3, 12 and 6. Entry 1 is thus the first free one.
    RZ_DIGICHTOUR_CFG& r1 = m_decoder->Record(1);
    r1.enabled = 1;
    r1.linkMode = 1;
    r1.stayTime = 15;
    r1.currentEntry = 1;
    r1.decodePolicy = -1;
    r1.avDecode = 0;
    r1.entryCount = 4;
    r1.entries[0] = Entry(true, "Lobby", "10.0.0.5", 2);
    r1.entries[1] = Entry(false, "", "10.0.0.9", 0, 3);
    r1.entries[2] = Entry(true, "", "10.0.0.7", 0, 12);
    r1.entries[3] = Entry(false, "Spare", "10.0.0.6", 1, 6);
    // Output 0 has a single entry and leaves linkMode at the block's initial 0, so its monitor
    // cell shows that entry instead of a tour.
    RZ_DIGICHTOUR_CFG& r0 = m_decoder->Record(0);
    r0.entryCount = 1;
    r0.entries[0] = Entry(true, "Door", "10.0.0.5", 3);
    // Drops messages left over from the setup, so a test that counts log messages starts from
    // none.
    TakePosted();
    m_page = std::make_unique<CTVWallPage>();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->changeEditMode(TOUR_CONFIG_MODE);
}

// Takes things down in dependency order: the decoder's threads finish first, qWait(0) lets answers
// already queued reach a page that still exists, then the page goes, then the poster that points
// at the decoder, and the decoder last.
void tst_CTVWallPage::cleanup()
{
    if (m_decoder)
        m_decoder->Join();
    QTest::qWait(0);
    m_page.reset();
    CConfigureHandle::GetInstance()->SetPoster(nullptr);
    m_decoder.reset();
    UiSeams::ResetHooks();
    TakePosted();
}

// The page's own copy of an output's record, at the same offset the decoder uses. Edits in the
// form show up here, and reach the decoder's Record only after Apply.
RZ_DIGICHTOUR_CFG& tst_CTVWallPage::pageRecord(int output) const
{
    return *reinterpret_cast<RZ_DIGICHTOUR_CFG*>(m_page->TourBuffer()->data() + RzDigiChTourOffset(output));
}

// Focuses an output and returns once the editor is enabled again. changeFocusedChannel disables it
// before returning, so the wait cannot end on the state left by an earlier focus.
void tst_CTVWallPage::focus(int output)
{
    m_page->changeFocusedChannel(kDecoder, output);
    QTRY_VERIFY_WITH_TIMEOUT(m_page->rightStack->isEnabled(), 5000);
}

void tst_CTVWallPage::modesSwapTheEditorAndTheSaveBar()
{
    // isHidden tells what was asked of the widget itself, whereas isVisible would also depend on
    // its parents.
    QVERIFY(m_page->bottom->isHidden());
    QVERIFY(!m_page->rightStack->isHidden());
    m_page->changeEditMode(TVWALL_EDIT_MODE);
    QVERIFY(!m_page->bottom->isHidden());
    QVERIFY(m_page->rightStack->isHidden());
    QVERIFY(m_page->m_TVWall->Panel()->ItemsEditable());
    m_page->changeEditMode(TVWALL_EDIT_MODE); // a repeated mode is applied again
    QVERIFY(!m_page->bottom->isHidden());
    m_page->changeEditMode(TOUR_CONFIG_MODE);
    QVERIFY(!m_page->m_TVWall->Panel()->ItemsEditable());
}

void tst_CTVWallPage::focusShowsTheRecordOnceEveryAnswerArrived()
{
    m_page->changeFocusedChannel(kDecoder, 1);
    QVERIFY(!m_page->rightStack->isEnabled());
    // Outputs are counted from 0 in the code and from 1 on screen, so output 1 reads Channel2.
    QCOMPARE(m_page->m_lbtagetChannel->text(), QStringLiteral("Device:Yard recorder Channel2"));
    QTRY_VERIFY_WITH_TIMEOUT(m_page->rightStack->isEnabled(), 5000);
    const QList<AppMessage> posted = m_decoder->Posted();
    QCOMPARE(posted.size(), 2); // the decoder's two outputs, the focused one among them
    // The two reads may be sent in either order, so the outputs are compared as a set.
    QSet<int> outputs;
    for (const AppMessage& m : posted)
    {
        QCOMPARE(m.nCode, int(MSG_GET_DIGICH_TOUR));
        QCOMPARE(m.nDeviceId, kDecoder);
        outputs << m.nParam7;
    }
    QCOMPARE(outputs, (QSet<int>{0, 1}));

    QVERIFY(m_page->m_checkable->isChecked());
    QCOMPARE(m_page->m_cbAVDecode->currentIndex(), 0);
    // Decode policies run from -2 to 2 and the positions from 0 to 4, so the stored -1 is at
    // position 1.
    QCOMPARE(m_page->m_cbDecodePolicy->currentIndex(), 1);
    QCOMPARE(m_page->m_cbLinkMode->currentIndex(), 1);
    QVERIFY(m_page->m_leCfgNum->isHidden());
    QCOMPARE(m_page->m_spStayTime->value(), 15);
    // The number field is filled even while hidden: the stored current entry 1 is shown as 2.
    QCOMPARE(m_page->m_leCfgNum->text(), QStringLiteral("2"));
    QTreeWidget* rows = m_page->m_treeChannelList;
    QCOMPARE(rows->topLevelItemCount(), 4);
    const QStringList texts = {QStringLiteral("Lobby"), QStringLiteral("10.0.0.9:1"),
                               QStringLiteral("10.0.0.7:1"), QStringLiteral("Spare")};
    for (int j = 0; j < 4; ++j)
    {
        QCOMPARE(rows->topLevelItem(j)->text(0), QString::number(j + 1));
        QCOMPARE(rows->topLevelItem(j)->text(1), texts[j]);
    }
    QCOMPARE(rows->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QCOMPARE(rows->topLevelItem(2)->checkState(0), Qt::Checked);
    // Set after a successful read; the tree refuses drops without it, as the failure test checks.
    QVERIFY(m_page->m_treeChannelList->m_bChannelSelected);

    // The monitor of that decoder: output 0 plays its entry, output 1 tours, outputs not read are blank.
    CGridPanelItem* monitor = m_page->m_TVWall->DecoderMap().value(kDecoder);
    QVERIFY(monitor);
    // The monitor shows address and channel even though this entry is named Door: stored channel 3
    // is shown as 4.
    QCOMPARE(monitor->SubScreen(0)->text(), QStringLiteral("10.0.0.5:4"));
    QCOMPARE(monitor->SubScreen(1)->text(), QStringLiteral("multiple"));
    QCOMPARE(monitor->SubScreen(2)->text(), QString());
    QCOMPARE(monitor->SubScreen(3)->text(), QString());

    // A monitor without a decoder: the id is shown and the editor stays disabled.
    m_decoder->Clear();
    m_page->changeFocusedChannel(0, 0);
    QVERIFY(!m_page->rightStack->isEnabled());
    QVERIFY(m_decoder->Codes().isEmpty());
    m_page->changeFocusedChannel(-1, 0);
    QVERIFY(m_page->m_lbtagetChannel->text().isEmpty());
}

void tst_CTVWallPage::dropFillsTheFirstFreeEntryWithExactBytes()
{
    focus(1);
    // A copy, not a reference, because the drop changes the page's record in place.
    RZ_DIGICHTOUR_CFG before = pageRecord(1);
    std::unique_ptr<Tree_Item_Node> node(NewNode(NODE_CHANNEL, kCamera, 0));
    m_page->onDropEvent(node.get());
    const RZ_REMOTE_CHANNEL& filled = pageRecord(1).entries[1];
    // The expected entry starts from the old one and changes only what a drop may write.
    // Transport, presetEnabled and the reserved bytes must therefore come through unchanged.
    RZ_REMOTE_CHANNEL expected = before.entries[1];
    expected.enabled = 1;
    expected.preset = 0;
    expected.stream = 0;
    expected.channel = 0;
    expected.port = 8001;
    // The address field is 512 bytes long, but only its first 64 belong to the text written here.
    std::memset(expected.address, 0, 64);
    std::strcpy(expected.address, "10.0.0.8");
    std::memset(expected.user, 0, 32);
    std::strcpy(expected.user, "admin");
    std::memset(expected.password, 0, 32);
    std::strcpy(expected.password, "x");
    expected.devType = 0;
    std::memset(expected.name, 0, 32);
    // The entry is named after the address and the channel counted from 1, not after the camera's
    // own name.
    std::strcpy(expected.name, "10.0.0.8:1");
    // Comparing the raw bytes of the whole entry also catches a write outside the fields listed
    // above.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&filled), sizeof filled),
             QByteArray(reinterpret_cast<const char*>(&expected), sizeof expected));
    QCOMPARE(m_page->m_treeChannelList->topLevelItem(1)->text(1), QStringLiteral("10.0.0.8:1"));
    QCOMPARE(m_page->m_treeChannelList->topLevelItem(1)->checkState(0), Qt::Checked);
    // Checking the last free row puts every entry in use: a drop then changes nothing.
    QTreeWidgetItem* last = m_page->m_treeChannelList->topLevelItem(3);
    last->setCheckState(0, Qt::Checked);
    // Changing the check state in code makes no click, so the handler that copies it into the
    // record is called by hand.
    m_page->OnTreeItemClicked(last, 0);
    QCOMPARE(pageRecord(1).entries[3].enabled, 1);
    const QByteArray full(reinterpret_cast<const char*>(&pageRecord(1)), sizeof(RZ_DIGICHTOUR_CFG));
    m_page->onDropEvent(node.get());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&pageRecord(1)), sizeof(RZ_DIGICHTOUR_CFG)), full);
    QCOMPARE(m_page->m_treeChannelList->topLevelItemCount(), 4);
    m_page->OnTreeItemClicked(nullptr, 0); // no row: nothing
}

// Each row gives the stored type code, the position the form shows for it, the position then
// chosen and the code expected after saving. Positions and codes differ: position 1 stands for
// code 3, 3 for 5, 5 for 7, 6 for 11 and 7 for 12.
void tst_CTVWallPage::remoteFormOpensAndWritesExactFields_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("storedCode");
    QTest::addColumn<int>("shownPosition");
    QTest::addColumn<int>("chosenPosition"); // -1: the type is left as shown
    QTest::addColumn<int>("codeAfter");
    QTest::newRow("IPC kept") << 0 << 0 << 0 << -1 << 0;
    QTest::newRow("Rtsp opens with all fields") << 1 << 3 << 1 << -1 << 3;
    QTest::newRow("RtspSANYO opens with the type only") << 2 << 12 << 7 << -1 << 12;
    // Codes 5 and 6 share position 3. Saving without touching the type must keep 6, because
    // working the code out from the position alone would turn it into 5.
    QTest::newRow("code 6 shown as RtspSony and kept") << 3 << 6 << 3 << -1 << 6;
    QTest::newRow("code 6 changed to Rtsp") << 3 << 6 << 3 << 1 << 3;
    QTest::newRow("NCPT_BELL chosen") << 0 << 0 << 0 << 5 << 7;
    QTest::newRow("VIVOTECK chosen") << 1 << 3 << 1 << 6 << 11;
    QTest::newRow("RtspSony chosen") << 2 << 12 << 7 << 3 << 5;
}

void tst_CTVWallPage::remoteFormOpensAndWritesExactFields()
{
    QFETCH(int, row);
    QFETCH(int, storedCode);
    QFETCH(int, shownPosition);
    QFETCH(int, chosenPosition);
    QFETCH(int, codeAfter);
    focus(1);
    // Checks that the row in the data table still matches the entries set up in init.
    QCOMPARE(pageRecord(1).entries[row].devType, storedCode);
    m_page->onRomoteChannelModeUI(m_page->m_treeChannelList->model()->index(row, 0));
    QCOMPARE(m_page->rightStack->currentWidget(), m_page->stackpage2);
    QCOMPARE(m_page->SelectedRow(), row);
    QCOMPARE(m_page->m_cbDevType->currentIndex(), shownPosition);
    // Entries of type 0 and 3 fill the whole form. For codes 12 and 6 the form shows only the
    // type, so user name and port are empty although the record holds viewer and 8000.
    const bool allFields = storedCode == 0 || storedCode == 3;
    QCOMPARE(m_page->m_leUserName->text(), allFields ? QStringLiteral("viewer") : QString());
    QCOMPARE(m_page->m_lePort->text(), allFields ? QStringLiteral("8000") : QString());
    if (chosenPosition >= 0)
        m_page->m_cbDevType->setCurrentIndex(chosenPosition);
    m_page->m_leCfgName->setText(QStringLiteral("Back door"));
    m_page->m_leIP->setText(QStringLiteral("10.1.2.3"));
    m_page->m_lePort->setText(QStringLiteral("9000"));
    // The form counts channels from 1, so 3 is stored as 2.
    m_page->m_cbRmChannel->setEditText(QStringLiteral("3"));
    m_page->m_cbStreamType->setCurrentIndex(1);
    m_page->m_cbProtocol->setCurrentIndex(1);
    m_page->m_presetEnable->setChecked(true);
    m_page->m_lePreset->setText(QStringLiteral("12"));
    m_page->m_leUserName->setText(QStringLiteral("op"));
    m_page->m_lePassword->setText(QStringLiteral("pw"));
    const RZ_REMOTE_CHANNEL before = pageRecord(1).entries[row];
    m_page->on_m_determineBtn_clicked();
    QCOMPARE(m_page->rightStack->currentWidget(), m_page->stackpage1);
    const RZ_REMOTE_CHANNEL& e = pageRecord(1).entries[row];
    QCOMPARE(e.devType, codeAfter);
    QCOMPARE(QByteArray(e.name), QByteArray("Back door"));
    QCOMPARE(QByteArray(e.address), QByteArray("10.1.2.3"));
    QCOMPARE(e.port, 9000);
    QCOMPARE(e.channel, 2);
    QCOMPARE(e.stream, 1);
    QCOMPARE(e.transport, 1);
    QCOMPARE(e.presetEnabled, 1);
    QCOMPARE(e.preset, 12);
    QCOMPARE(QByteArray(e.user), QByteArray("op"));
    QCOMPARE(QByteArray(e.password), QByteArray("pw"));
    QCOMPARE(e.enabled, before.enabled);
    // The form has no field for the reserved bytes, so they must still hold the filling from
    // Entry.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(e.reserved), 20),
             QByteArray(reinterpret_cast<const char*>(before.reserved), 20));
    // Only the first 64 bytes of the address take the text; the rest of the field must stay as it
    // was.
    QCOMPARE(QByteArray(e.address + 64, 512 - 64), QByteArray(before.address + 64, 512 - 64));
    QCOMPARE(m_page->m_treeChannelList->topLevelItem(row)->text(1), QStringLiteral("Back door"));
}

void tst_CTVWallPage::longTextsAreCutWithTheirTerminator()
{
    focus(1);
    m_page->onRomoteChannelModeUI(m_page->m_treeChannelList->model()->index(0, 0));
    // The name field has 32 bytes, 31 of them for text. Forty of these characters need 80 bytes,
    // and 15 of them, 30 bytes, are the most that fit without cutting a character in half.
    m_page->m_leCfgName->setText(QString(40, QChar(0x00E9))); // two UTF-8 bytes each
    m_page->m_leUserName->setText(QString(40, QLatin1Char('u')));
    m_page->m_lePassword->setText(QString(40, QLatin1Char('p')));
    m_page->on_m_determineBtn_clicked();
    const RZ_REMOTE_CHANNEL& e = pageRecord(1).entries[0];
    QCOMPARE(QByteArray(e.name), QString(15, QChar(0x00E9)).toUtf8());
    QCOMPARE(e.name[31], '\0');
    // One-byte characters use the field fully: 31 of the 40 are kept and the last byte is the
    // terminator.
    QCOMPARE(QByteArray(e.user), QByteArray(31, 'u'));
    QCOMPARE(QByteArray(e.password), QByteArray(31, 'p'));

    // Without a valid row nothing opens, and after a new focus Determine writes nothing.
    m_page->onRomoteChannelModeUI(QModelIndex());
    // The list has four rows, so asking the model for row 9 gives an invalid index.
    m_page->onRomoteChannelModeUI(m_page->m_treeChannelList->model()->index(9, 0));
    QCOMPARE(m_page->rightStack->currentWidget(), m_page->stackpage1);
    focus(1);
    QCOMPARE(m_page->SelectedRow(), -1);
    m_page->on_m_determineBtn_clicked();
    // The edits above were never applied, so the new read replaced them. With no row selected,
    // Determine leaves the page's record equal to the decoder's.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&pageRecord(1)), sizeof(RZ_DIGICHTOUR_CFG)),
             QByteArray(reinterpret_cast<const char*>(&m_decoder->Record(1)), sizeof(RZ_DIGICHTOUR_CFG)));
}

void tst_CTVWallPage::applyWritesTheFormAndWaitsForTheAnswer()
{
    focus(1);
    // Forgets the two reads made by focus, so the codes checked below are those sent by Apply
    // alone.
    m_decoder->Clear();
    m_page->m_checkable->setChecked(false);
    m_page->m_cbAVDecode->setCurrentIndex(2);
    // Position 4 is the policy 2, the same shift by two as when the record is shown.
    m_page->m_cbDecodePolicy->setCurrentIndex(4);
    m_page->m_cbLinkMode->setCurrentIndex(0);
    m_page->m_spStayTime->setValue(33);
    // An empty number is written as entry 0, replacing the stored 1.
    m_page->m_leCfgNum->clear();
    m_page->m_treeChannelList->topLevelItem(1)->setCheckState(0, Qt::Checked);
    m_page->OnTreeItemClicked(m_page->m_treeChannelList->topLevelItem(1), 0);
    m_page->m_treeChannelList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    m_page->OnTreeItemClicked(m_page->m_treeChannelList->topLevelItem(0), 0);
    m_page->on_m_applyBtn_clicked();
    QVERIFY(!m_page->rightStack->isEnabled());
    m_page->on_m_applyBtn_clicked(); // while the write is on its way: nothing more is sent
    QTRY_VERIFY_WITH_TIMEOUT(m_page->rightStack->isEnabled(), 5000);
    // Waits for the threads to end before the test reads the record they write to.
    m_decoder->Join();
    // One write and then one read: the second click added nothing, and the editor was enabled
    // again only after the record had been read back.
    QCOMPARE(m_decoder->Codes(), (QList<int>{MSG_SET_DIGICH_TOUR, MSG_GET_DIGICH_TOUR}));
    QCOMPARE(m_decoder->Posted().first().nParam7, 1);
    const RZ_DIGICHTOUR_CFG& r = m_decoder->Record(1);
    QCOMPARE(r.enabled, 0);
    QCOMPARE(r.avDecode, 2);
    QCOMPARE(r.decodePolicy, 2);
    QCOMPARE(r.linkMode, 0);
    QCOMPARE(r.stayTime, 33);
    QCOMPARE(r.currentEntry, 0);
    QCOMPARE(r.entries[0].enabled, 0);
    QCOMPARE(r.entries[1].enabled, 1);
    // The count covers the entries in the list whether checked or not, so switching one on and
    // another off leaves it at 4.
    QCOMPARE(r.entryCount, 4);
    QVERIFY(m_asked.isEmpty());
}

void tst_CTVWallPage::failuresAreShownAndDropsRefused()
{
    // Must come before the focus, because each request takes its result when it is posted.
    m_decoder->SetOk(false);
    m_page->changeFocusedChannel(kDecoder, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_page->rightStack->isEnabled(), 5000);
    // Both outputs' reads fail, yet the message is shown only once.
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Get digital Channel Tour failed!")});
    QVERIFY(!m_page->m_treeChannelList->m_bChannelSelected);
    std::unique_ptr<QMimeData> data(new QMimeData);
    QVERIFY(!m_page->m_treeChannelList->DropData(data.get(), nullptr));

    m_asked.clear();
    m_page->on_m_applyBtn_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(m_page->rightStack->isEnabled(), 5000);
    // Only the failed write is reported, with no second message about a read.
    QCOMPARE(m_asked, QStringList{QStringLiteral("Set digital channel tour configure failed!")});
}

void tst_CTVWallPage::cancelRestoresTheRecordLastRead()
{
    focus(1);
    const QByteArray read(reinterpret_cast<const char*>(&pageRecord(1)), sizeof(RZ_DIGICHTOUR_CFG));
    std::unique_ptr<Tree_Item_Node> node(NewNode(NODE_CHANNEL, kCamera, 0));
    m_page->onDropEvent(node.get());
    QVERIFY(QByteArray(reinterpret_cast<const char*>(&pageRecord(1)), sizeof(RZ_DIGICHTOUR_CFG)) != read);
    m_page->on_m_tourCancelBtn_clicked();
    // Checked straight after the call, without waiting: the record comes back from what the page
    // kept, not from a new request to the decoder.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&pageRecord(1)), sizeof(RZ_DIGICHTOUR_CFG)), read);
    QCOMPARE(m_page->m_treeChannelList->topLevelItem(1)->checkState(0), Qt::Unchecked);
}

void tst_CTVWallPage::savePublishesTheDecodersAndLogsOnlyWhatWasWritten()
{
    m_page->changeEditMode(TVWALL_EDIT_MODE);
    QSignalSpy published(m_page.get(), &CTVWallPage::updateDecorderSetting);
    // Emptied first, so the list found afterwards can only come from the save.
    CDataCenter::GetInstance()->SetTvWallDecoders({});
    m_page->on_m_saveBtn_clicked();
    m_page->on_m_saveBtn_clicked();
    QCOMPARE(published.size(), 2);
    QCOMPARE(CDataCenter::GetInstance()->TvWallDecoders(), QList<qint32>{kDecoder});
    QList<AppMessage> logs = TakePosted();
    // Each successful save writes its own log entry, even when nothing changed in between.
    QCOMPARE(logs.size(), 2);
    QCOMPARE(logs[0].nCode, int(UI_LOG_INFO));
    QCOMPARE(logs[0].nParam2, 10);
    QCOMPARE(logs[0].nParam7, 1700000100);
    QCOMPARE(TextOf(logs[0]), QStringLiteral("Tip.Edit TVwall configure!"));
    QVERIFY(ReadFile(m_page->WallFile()).contains("DEVID=\"6\""));
    QVERIFY(m_asked.isEmpty());

    const QByteArray saved = ReadFile(m_page->WallFile());
    QVERIFY(QFile::remove(m_page->WallFile()));
    // Puts something in the file's place that cannot be written as a file, so the save fails.
    QVERIFY(BlockFile(m_page->WallFile()));
    m_page->on_m_saveBtn_clicked();
    QCOMPARE(m_asked, QStringList{QStringLiteral("Tip.Save TVwall configure failed!")});
    // A failed save must leave no log entry claiming an edit.
    QVERIFY(TakePosted().isEmpty());
    // The directory is shared by the tests, so the wall file is put back as it was saved.
    QVERIFY(QDir(m_page->WallFile()).removeRecursively());
    QVERIFY(WriteFile(m_page->WallFile(), saved));
}

void tst_CTVWallPage::cancelReloadsTheSavedLayout()
{
    m_page->changeEditMode(TVWALL_EDIT_MODE);
    CGridPanel* panel = m_page->m_TVWall->Panel();
    QCOMPARE(panel->Items().size(), 2);
    // The new monitor is drawn on a part of the panel that the two existing ones leave free.
    panel->SetRubberBand(QRect(0, 300, 61, 61));
    QVERIFY(panel->AddItem(false));
    QCOMPARE(panel->Items().size(), 3);
    m_page->on_m_cancelBtn_clicked();
    // The reload is not finished when the click handler returns, so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(panel->Items().size(), 2, 5000);
    QCOMPARE(m_page->m_TVWall->DecoderMap().size(), 1);
    // The reload must not end edit mode.
    QVERIFY(panel->ItemsEditable());
}

void tst_CTVWallPage::divisionRequestsReachOnlyOnlineDecodersAndAreReadBack()
{
    CDataCenter* data = CDataCenter::GetInstance();
    CGridPanelItem* monitor = m_page->m_TVWall->DecoderMap().value(kDecoder);
    QVERIFY(monitor);
    {
        // The map of divisions is shared with the configure handle, so it is changed only under
        // its mutex. Starting from 1 gives the refused request below a known count to keep.
        QMutexLocker lock(&CConfigureHandle::ScreenDivMutex());
        data->ScreenDivMap()[kDecoder] = 1;
    }
    // With the decoder offline the request stops at the page: the user is told, the button is
    // disabled, the count stays 1 and nothing is posted.
    data->SetDeviceStatus(kDecoder, 0);
    m_page->screenNumChanged(kDecoder, 4);
    QCOMPARE(m_asked.size(), 1);
    QVERIFY(!monitor->DivisionButton()->isEnabled());
    QCOMPARE(monitor->GetScreenCount(), 1);
    QVERIFY(m_decoder->Codes().isEmpty());

    m_asked.clear();
    data->SetDeviceStatus(kDecoder, 2);
    m_page->screenNumChanged(kDecoder, 4);
    QCOMPARE(m_decoder->Codes(), QList<int>{MSG_UPDATE_DECODER_CFG});
    const AppMessage request = m_decoder->Posted().first();
    QCOMPARE(request.nParam1, 4);
    QCOMPARE(request.nParam2, 0);

    // The answer is read back; a refusal is shown first.
    m_decoder->Clear();
    // FakeDecoder does not answer division requests, so the test builds the answer from the
    // recorded request and delivers it on its own thread. The results can then be checked without
    // waiting.
    AppMessage response = request;
    response.nKind = MSG_KIND_RESPONSE;
    response.nResult = -1;
    CConfigureHandle::GetInstance()->OnResponse(request, response);
    QCOMPARE(m_asked, QStringList{QStringLiteral("Set screen division failed!")});
    // The division is read even after a refusal, so the monitor shows what the decoder really uses
    // and not what was asked for.
    QCOMPARE(m_decoder->Codes(), QList<int>{MSG_GET_DECODER_CFG});

    // The division read back reaches the monitor.
    AppMessage read = m_decoder->Posted().first();
    AppMessage answer = read;
    answer.nKind = MSG_KIND_RESPONSE;
    answer.nResult = 1;
    // The answer's value is not itself the number of cells: 2 here makes the monitor report 4.
    answer.nParam2 = 2;
    CConfigureHandle::GetInstance()->OnResponse(read, answer);
    QCOMPARE(monitor->GetScreenCount(), 4);
    QVERIFY(monitor->DivisionButton()->isChecked());
    // The data center outlives this test, so the decoder is not left online for the next one.
    data->SetDeviceStatus(kDecoder, 0);
}

// The decoder's answer carries 32-bit numbers of any value: the largest ones are shown counted from
// 1 and a decode policy outside -2 to 2 chooses nothing, with nothing overflowing.
void tst_CTVWallPage::decoderNumbersOfAnyValueAreShownWithoutOverflow()
{
    // Adding 1 to 2147483647 does not fit in 32 bits, so the number shown, 2147483648, has to be
    // worked out in a wider type.
    constexpr qint32 kLargest = std::numeric_limits<qint32>::max();
    RZ_DIGICHTOUR_CFG& r1 = m_decoder->Record(1);
    // The records are changed before focus because the page sees them only through a read.
    r1.decodePolicy = kLargest;
    r1.currentEntry = kLargest;
    r1.entries[1].channel = kLargest;
    RZ_DIGICHTOUR_CFG& r0 = m_decoder->Record(0);
    // Output 0 must show its single entry and not a tour, or its channel number would not appear
    // on the monitor.
    r0.linkMode = 0;
    r0.currentEntry = 0;
    r0.entries[0].channel = kLargest;
    focus(1);
    QCOMPARE(m_page->m_cbDecodePolicy->currentIndex(), -1);
    QCOMPARE(m_page->m_leCfgNum->text(), QStringLiteral("2147483648"));
    QCOMPARE(m_page->m_treeChannelList->topLevelItem(1)->text(1), QStringLiteral("10.0.0.9:2147483648"));
    CGridPanelItem* monitor = m_page->m_TVWall->DecoderMap().value(kDecoder);
    QVERIFY(monitor);
    QCOMPARE(monitor->SubScreen(0)->text(), QStringLiteral("10.0.0.5:2147483648"));
    m_page->onRomoteChannelModeUI(m_page->m_treeChannelList->model()->index(1, 0));
    QCOMPARE(m_page->m_cbRmChannel->currentText(), QStringLiteral("2147483648"));
}

// A wall file planted by hand, the page opened on it and its layout saved, as loaded or after a
// monitor is drawn where the wall is empty: every element, attribute and value of the file is in
// the file written, as Qt's own reader finds them; what the wall leaves off is told.
void tst_CTVWallPage::savesKeepWhatTheWallFileHeld_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("told");
    const struct
    {
        const char* file;
        // True for the two files with a monitor that the wall cannot place, each of which is
        // expected to log a warning.
        bool told;
    } files[] = {
        {"TVWall-every-element.xml", false},
        {"TVWall-overlap.xml", true},
        {"TVWall-decoder-twice.xml", false},
        {"TVWall-no-such-decoder.xml", false},
        {"TVWall-numbers-read-leniently.xml", false},
        {"TVWall-no-size.xml", false},
        {"TVWall-note-before-the-monitors.xml", false},
        {"TVWall-monitor-out-of-range.xml", true},
        {"TVWall-what-this-version-does-not-read.xml", false},
    };
    for (const auto& f : files)
    {
        // Every file runs twice, as loaded and with a monitor added, so a save of an untouched
        // layout is checked as well as a save of a changed one.
        for (const bool drawn : {false, true})
        {
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(f.file), drawn ? QStringLiteral("a monitor drawn")
                                                                          : QStringLiteral("as loaded"))))
                << QString::fromLatin1(f.file) << drawn << f.told;
        }
    }
}

void tst_CTVWallPage::savesKeepWhatTheWallFileHeld()
{
    QFETCH(QString, file);
    QFETCH(bool, drawn);
    QFETCH(bool, told);
    const QString wallFile = UserFile(m_dir, QStringLiteral("TVWall.xml"));
    // A failing check returns from the function at once, so the usual wall is restored by a guard
    // and not by a last line that might not be reached.
    const auto restore = qScopeGuard([wallFile] { WriteFile(wallFile, kWall); });
    const QByteArray original = ReadFile(QStringLiteral(VISTREL_TEST_FIXTURES "/plans/kept/") + file);
    QVERIFY(!original.isEmpty());
    QVERIFY(WriteFile(wallFile, original));
    // The operator hears of a file once a run; every entry left out is logged with its file.
    if (told)
    {
        // Announced before the page is built, because the warning comes while the file is loaded.
        // Qt Test also fails the row if the announced message never appears.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^left out of use in .*/TVWall\\.xml - ")));
    }
    // The page made in init has already loaded the usual wall, so a new one is needed to read the
    // planted file.
    m_page = std::make_unique<CTVWallPage>();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->changeEditMode(TVWALL_EDIT_MODE);
    if (drawn)
    {
        CGridPanel* panel = m_page->m_TVWall->Panel();
        // A place that the monitors in these files leave free; the same numbers are looked for in
        // the saved file below.
        panel->SetRubberBand(QRect(560, 400, 201, 141));
        QVERIFY(panel->AddItem(false));
        panel->SetRubberBand(QRect());
    }
    // Clears what loading may have posted, so the one message counted after the click is the
    // save's log entry.
    TakePosted();
    m_page->m_saveBtn->click();
    QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char('\n'))));
    QCOMPARE(TakePosted().size(), 1);
    const QByteArray saved = ReadFile(wallFile);
    // The comparison goes one way: it lists what the original had and the saved file lacks, so a
    // monitor added by drawing is not counted as a difference.
    const QStringList lost = XmlOutline::Lost(original, saved);
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n')) + QLatin1Char('\n') + saved));
    if (drawn)
    {
        QVERIFY(saved.contains(R"(LEFT="560" TOP="400" WIDTH="201" HEIGHT="141")"));
    }
    LeftOutEntries::TakeUntold();
}

QTEST_MAIN(tst_CTVWallPage)
#include "tst_CTVWallPage.moc"
