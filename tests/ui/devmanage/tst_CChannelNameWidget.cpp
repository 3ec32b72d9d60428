// The channel-name editor: its two pages of 16 names, what OK writes (at once, unanswered), the
// read it waits for, and what a failed or missing answer leaves behind.
#include "DevManageTestEnv.h"

#include "device/CConfigureHandle.h"
#include "ui/devmanage/CChannelNameWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstring>

using namespace DevManageTest;

namespace
{
// Numbers the channels from zero but the names from one, so with the prefix "Cam" entry 16 has
// channel 16 and the name "Cam17".
RZ_CHANNELNAME_CFG Names(const char* prefix)
{
    RZ_CHANNELNAME_CFG cfg;
    // Zeroes the bytes behind each terminator too, so a test can tell leftovers of an overwritten
    // name from bytes that were never used.
    std::memset(&cfg, 0, sizeof cfg);
    for (int i = 0; i < KAVO_MAX_CHANNELS; ++i)
    {
        cfg.entries[i].channel = i;
        std::snprintf(cfg.entries[i].name, sizeof cfg.entries[i].name, "%s%d", prefix, i + 1);
    }
    return cfg;
}

QString NameOf(const RZ_CHANNELNAME_CFG& cfg, int entry)
{
    return TextOfField(cfg.entries[entry].name, sizeof cfg.entries[entry].name);
}

// The names a write request carries to the device (taken out of the block store).
RZ_CHANNELNAME_CFG Sent(const AppMessage& request)
{
    RZ_CHANNELNAME_CFG cfg;
    std::memset(&cfg, 0, sizeof cfg);
    // The request carries only the block's key, in nParam5. A missing block or one of another size
    // leaves the result all zero, so the caller's name comparisons fail instead of reading past
    // the data.
    const ConfigBlock block = ConfigBlockStore::GetInstance()->Take(request.nParam5);
    if (block && block->size() == qsizetype(sizeof cfg))
    {
        std::memcpy(&cfg, block->constData(), sizeof cfg);
    }
    return cfg;
}

RZ_CHANNELNAME_CFG Stored(int device)
{
    RZ_CHANNELNAME_CFG cfg;
    // One test compares two of these structs with memcmp, so bytes the read does not fill need a
    // fixed value.
    std::memset(&cfg, 0, sizeof cfg);
    CDataCenter::GetInstance()->GetChannelConfig(device, &cfg);
    return cfg;
}
} // namespace

class tst_CChannelNameWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CChannelNameWidget> m_editor;
    QList<AppMessage> m_posted;
    // Runs inside the poster, while the editor is still posting its request. A test sets it to
    // play the device's answer; left null, the request stays unanswered.
    std::function<void()> m_onPost;
    QStringList m_asked;
    int m_answer = 1;

    QList<int> Codes() const
    {
        QList<int> codes;
        for (const AppMessage& m : m_posted)
        {
            codes << m.nCode;
        }
        return codes;
    }
    // The state of the fields on the page now shown, in field order; compared with FirstEnabled()
    // it also catches a gap or a stray enabled field.
    QList<bool> Enabled() const
    {
        QList<bool> enabled;
        for (int i = 0; i < CChannelNameWidget::kPairs; ++i)
        {
            enabled << m_editor->Edit(i)->isEnabled();
        }
        return enabled;
    }
    static QList<bool> FirstEnabled(int n)
    {
        QList<bool> enabled;
        for (int i = 0; i < CChannelNameWidget::kPairs; ++i)
        {
            enabled << (i < n);
        }
        return enabled;
    }

private slots:
    void init()
    {
        QVERIFY(LoadStore(m_dir));
        m_posted.clear();
        m_onPost = nullptr;
        m_asked.clear();
        RecordQuestions(m_asked, m_answer);
        // Replaces the real sending of messages. The lambda holds this fixture, so cleanup() has
        // to take it out again.
        CConfigureHandle::GetInstance()->SetPoster(
            [this](AppMessage& msg)
            {
                m_posted << msg;
                if (m_onPost)
                {
                    m_onPost();
                }
            });
        m_editor = std::make_unique<CChannelNameWidget>();
        // A top-level widget that was never shown already counts as hidden, which would make the
        // check that OK closes the editor pass for nothing.
        m_editor->show();
    }
    void cleanup()
    {
        // The editor goes first, while the poster and the data centre it works with still exist.
        m_editor.reset();
        CConfigureHandle::GetInstance()->SetPoster({});
        UiSeams::ResetHooks();
        CDataCenter::ReleaseInstance();
    }

    // secondPageEnabled is the count of enabled fields on page two: 20 channels leave 20 - 16 = 4,
    // 40 are cut to 32 and leave 16. The value -1 means there is no second page.
    void pagesFollowTheChannelCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("secondPageEnabled");
        QTest::newRow("8 channels: one page") << 8 << -1;
        QTest::newRow("20 channels: two pages") << 20 << 4;
        QTest::newRow("40 channels: only 32 names") << 40 << 16;
    }
    void pagesFollowTheChannelCount()
    {
        QFETCH(int, count);
        QFETCH(int, secondPageEnabled);
        m_editor->SetChannelNames(Names("Cam"), count);
        QCOMPARE(m_editor->Label(0)->text(), QStringLiteral("1"));
        QCOMPARE(m_editor->Label(15)->text(), QStringLiteral("16"));
        QCOMPARE(m_editor->Edit(0)->text(), QStringLiteral("Cam1"));
        QCOMPARE(Enabled(), FirstEnabled(std::min(count, 16)));
        auto* pre = m_editor->findChild<QToolButton*>(QStringLiteral("m_btnPre"));
        auto* next = m_editor->findChild<QToolButton*>(QStringLiteral("m_btnNext"));
        if (secondPageEnabled < 0)
        {
            QVERIFY(pre->isHidden() && next->isHidden());
            return;
        }
        QVERIFY(!pre->isHidden() && !next->isHidden());
        QVERIFY(!pre->isEnabled() && next->isEnabled());
        next->click();
        QVERIFY(pre->isEnabled() && !next->isEnabled());
        QVERIFY(!m_editor->IsFirstPage());
        // Both pages share the same 16 fields, so after Next field 0 stands for entry 16, labelled
        // 17.
        QCOMPARE(m_editor->Label(0)->text(), QStringLiteral("17"));
        QCOMPARE(m_editor->Label(15)->text(), QStringLiteral("32"));
        QCOMPARE(m_editor->Edit(0)->text(), QStringLiteral("Cam17"));
        QCOMPARE(Enabled(), FirstEnabled(secondPageEnabled));
        pre->click();
        QVERIFY(m_editor->IsFirstPage());
        QCOMPARE(m_editor->Label(0)->text(), QStringLiteral("1"));
    }

    // The two rows differ in the page on show when OK is pressed: edits must be collected both
    // from the visible page and from one already left.
    void okWritesTheNamesOfBothPagesWithoutWaiting_data()
    {
        QTest::addColumn<bool>("backToFirst");
        QTest::newRow("OK on the second page") << false;
        QTest::newRow("OK after going back") << true;
    }
    void okWritesTheNamesOfBothPagesWithoutWaiting()
    {
        QFETCH(bool, backToFirst);
        RZ_CHANNELNAME_CFG cfg = Names("Channel ");
        // Answers from within the post with status 0, so the read succeeds before WaitExit() has
        // anything to wait for.
        m_onPost = [&] { m_editor->onGetChannelName(cfg, 0); };
        QCOMPARE(m_editor->WaitExit(6, 20), 0);
        QCOMPARE(Codes(), QList<int>{MSG_GET_CHANNEL_NAME});
        // Without this the write request would also trigger the read's answer and hand the old
        // names back to the editor.
        m_onPost = nullptr;

        m_editor->Edit(0)->setText(QStringLiteral("Gate"));
        m_editor->Edit(15)->setText(QStringLiteral("Stairs"));
        m_editor->findChild<QToolButton*>(QStringLiteral("m_btnNext"))->click();
        m_editor->Edit(0)->setText(QStringLiteral("Yard"));
        m_editor->Edit(3)->setText(QStringLiteral("Dock \u00e9"));
        // A disabled field past the channel count is never stored.
        m_editor->Edit(4)->setText(QStringLiteral("ghost"));
        if (backToFirst)
        {
            // Turning back reloads the shared fields with page one, so the edits of page two
            // survive only if they were stored on the way.
            m_editor->findChild<QToolButton*>(QStringLiteral("m_btnPre"))->click();
        }
        m_editor->findChild<QPushButton*>(QStringLiteral("m_btnOK"))->click();

        QVERIFY(m_editor->isHidden());
        // Exactly one write follows the read, and OK has returned although nothing answered it.
        QCOMPARE(Codes(), (QList<int>{MSG_GET_CHANNEL_NAME, MSG_SET_CHANNEL_NAME}));
        QCOMPARE(m_posted.last().nDeviceId, 6);
        const RZ_CHANNELNAME_CFG sent = Sent(m_posted.last());
        QCOMPARE(NameOf(sent, 0), QStringLiteral("Gate"));
        QCOMPARE(NameOf(sent, 15), QStringLiteral("Stairs"));
        QCOMPARE(NameOf(sent, 16), QStringLiteral("Yard"));
        QCOMPARE(NameOf(sent, 19), QStringLiteral("Dock \u00e9"));
        // Field 4 of page two is entry 16 + 4 = 20, the first one past the 20 channels, so it
        // keeps the name that was read.
        QCOMPARE(NameOf(sent, 20), QStringLiteral("Channel 21"));
        QCOMPARE(NameOf(sent, 1), QStringLiteral("Channel 2"));
        QCOMPARE(sent.entries[19].channel, 19);
        // The shorter name leaves no trace of the longer one.
        const QByteArray rest(sent.entries[0].name + 5, 128 - 5);
        // "Gate" and its terminator take 5 bytes. Had only those been written over "Channel 1",
        // the bytes "el 1" would still follow.
        QCOMPARE(rest, QByteArray(128 - 5, '\0'));
        QVERIFY(m_asked.isEmpty());
    }

    void aFailedReadClearsAndOkWritesNothing()
    {
        RZ_CHANNELNAME_CFG cfg = Names("Hall");
        m_onPost = [&] { m_editor->onGetChannelName(cfg, 0); };
        // A successful read for another device comes first, so that the failed one has names on
        // screen to clear.
        QCOMPARE(m_editor->WaitExit(5, 4), 0);
        QCOMPARE(m_editor->Edit(0)->text(), QStringLiteral("Hall1"));
        const RZ_CHANNELNAME_CFG before = Stored(6);

        // The answer comes later, from the event loop, and reports a failure.
        m_onPost = [&]
        { QTimer::singleShot(20, m_editor.get(), [&] { m_editor->onGetChannelName({}, -1); }); };
        // A timeout returns -1 as well; the empty m_asked at the end shows that this was the
        // delivered failure, since a timeout raises a message.
        QCOMPARE(m_editor->WaitExit(6, 8), -1);
        QCOMPARE(m_editor->DeviceId(), 6);
        QCOMPARE(m_editor->Edit(0)->text(), QString());
        QCOMPARE(Enabled(), FirstEnabled(0));
        QCOMPARE(NameOf(m_editor->Config(), 0), QString());
        // Drops the two read requests, so whatever is recorded from here on comes from OK.
        m_posted.clear();
        m_editor->slot_onOkClick();
        QVERIFY(m_posted.isEmpty());
        const RZ_CHANNELNAME_CFG after = Stored(6);
        // Compares every byte of the stored names for device 6, so even a change behind a
        // terminator would show.
        QCOMPARE(std::memcmp(&before, &after, sizeof before), 0);
        // The caller tells the operator of a delivered failure; the editor does not.
        QVERIFY(m_asked.isEmpty());
    }

    void noAnswerInTimeShowsTheErrorOnceAndALateAnswerIsIgnored()
    {
        // m_onPost is null here, so only this limit ends the wait.
        m_editor->SetWaitLimitMs(100);
        QCOMPARE(m_editor->WaitExit(5, 4), -1);
        QCOMPARE(m_asked, QStringList{QStringLiteral("Config.tip.Get param error!")});
        QVERIFY(!m_editor->IsWaiting());
        // The wait is over, so even a successful answer must neither fill the fields nor make OK
        // write again.
        m_editor->onGetChannelName(Names("Late"), 0);
        QCOMPARE(m_editor->Edit(0)->text(), QString());
        m_posted.clear();
        m_editor->slot_onOkClick();
        QVERIFY(m_posted.isEmpty());
    }

    void namesFromTheDeviceAreReadWithinTheirField()
    {
        RZ_CHANNELNAME_CFG cfg;
        // Fills every byte, the channel numbers included, so a read that looks for a terminator
        // would run on into the following entries.
        std::memset(&cfg, 'x', sizeof cfg);
        // An invalid byte and no terminator anywhere in the field.
        cfg.entries[0].name[3] = char(0xFF);
        m_editor->SetChannelNames(cfg, 2);
        const QString shown = m_editor->Edit(0)->text();
        // The invalid byte becomes one replacement character and counts as one, and the text is
        // cut at the limit the field also sets for typing.
        QCOMPARE(shown.size(), CChannelNameWidget::kNameChars);
        QVERIFY(shown.startsWith(QStringLiteral("xxx\uFFFDxx")));
        QCOMPARE(m_editor->Edit(0)->maxLength(), 32);
    }
};

QTEST_MAIN(tst_CChannelNameWidget)
#include "tst_CChannelNameWidget.moc"
