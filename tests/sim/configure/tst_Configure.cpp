// The remote-configuration stand-in as a host sees it: what it reads through the read callback
// (and when), what it shows, what Save writes through the write callback, and how it reports a
// failed read or write.
#include "Configure.h"
#include "ConfigureBlocks.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace
{
// Plays the device behind the configuration window: Get and Set log each call in the global
// `g_dev` and answer from its blocks or store into them. Before each test, init() resets it, loads
// a language file, creates the window in a host widget and registers the two callbacks, in that
// order. A test then asks for a refresh, lets the event loop run the reads, and compares the
// widgets with the blocks. Save goes the other way, from the widgets through Set into `written`
// and `writtenIdentity`.
struct Device
{
    QList<int> reads; // commands, in order
    QList<int> writes;
    QList<void*> users;
    // A command listed here makes Get return the given result and leave the buffer untouched.
    QMap<int, int> failRead; // command -> result
    int writeResult = 0;
    Dev_Login_Info figures{};
    RZ_CHANNELNAME_CFG names{};
    RZ_NET_CONFIGURE net{};
    ConfigureBlocks::DeviceIdentity identity{};
    RZ_CHANNELNAME_CFG written{};
    ConfigureBlocks::DeviceIdentity writtenIdentity{};
    QList<intptr_t> conditions; // of every read
    QList<size_t> allocated;    // bytes of the allocation each read's block starts, where known
};
// Global because the callbacks have no other way to it: their user pointer is only a marker value.
Device g_dev;

// Under the address sanitizer, the size of the heap block that starts at `p`; 0 elsewhere.
size_t AllocatedBytes(const void* p)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The ownership check comes first, as the size may only be asked for a pointer that the
    // allocator handed out.
    return __sanitizer_get_ownership(p) ? __sanitizer_get_allocated_size(p) : 0;
#endif
#endif
    Q_UNUSED(p);
    return 0;
}

// The library's blocks come bare, each a record of its command's size: a host copies a device's
// record from or into them as they stand (ASan sees a block that is too small).
template <typename T> void FromBuffer(const void* buffer, T* block)
{
    std::memcpy(block, buffer, sizeof(T));
}
// Returns 0, the result of a successful read, so Get can pass it straight on.
template <typename T> int IntoBuffer(void* buffer, const T& block)
{
    std::memcpy(buffer, &block, sizeof(T));
    return 0;
}

int Get(int command, int channel, intptr_t condition, void* buffer, void* user, int subType)
{
    // Logged before the failure check, so failed reads count as attempts too.
    g_dev.reads << command;
    g_dev.users << user;
    g_dev.conditions << condition;
    g_dev.allocated << AllocatedBytes(buffer);
    if (g_dev.failRead.contains(command))
    {
        return g_dev.failRead.value(command);
    }
    switch (command)
    {
    case ConfigureBlocks::kDeviceFigures:
        return IntoBuffer(buffer, g_dev.figures);
    case ConfigureBlocks::kChannelNames:
        return IntoBuffer(buffer, g_dev.names);
    case ConfigureBlocks::kDeviceIdentity:
        return IntoBuffer(buffer, g_dev.identity);
    case ConfigureBlocks::kNetwork:
        return IntoBuffer(buffer, g_dev.net);
    default:
        // A command outside these four fails, so an unexpected read shows as an error in the
        // window.
        return -1;
    }
}

int Set(int command, int channel, void* buffer, void* user, int subType)
{
    g_dev.writes << command;
    g_dev.users << user;
    // Only writes for channel -1 are kept. A write to a single channel would be logged but leave
    // the stored block zeroed, and the comparisons would fail.
    if (channel == -1 && command == ConfigureBlocks::kChannelNames)
    {
        FromBuffer(buffer, &g_dev.written);
    }
    if (channel == -1 && command == ConfigureBlocks::kDeviceIdentity)
    {
        FromBuffer(buffer, &g_dev.writtenIdentity);
    }
    // The block is stored even when the result reports a failure.
    return g_dev.writeResult;
}

// Never dereferenced. The tests only check that the callbacks get this same value back.
void* const kUser = reinterpret_cast<void*>(0x1234);
} // namespace

class tst_Configure : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_host;
    QTemporaryDir m_dir;

    // Looks widgets up by object name, so these names are part of what the window has to keep.
    template <typename T> T* Find(const char* name) const
    {
        return m_host->findChild<T*>(QString::fromLatin1(name));
    }
    QString Shown(const char* name) const { return Find<QLabel>(name)->text(); }
    QTableWidget* Table() const { return Find<QTableWidget>("channelNameTable"); }

private slots:
    void init()
    {
        g_dev = Device();
        // Three channels give three rows in the name table, fewer than the names filled in below.
        g_dev.figures.TotalChannel = 3;
        g_dev.figures.AlarmChannel = 2;
        g_dev.figures.DigitChannel = 1;
        // Fills every entry, also those beyond the three shown, so that a save can be checked for
        // passing them through. Names count from 1: entry 2 is "CH03".
        for (int i = 0; i < KAVO_MAX_CHANNELS; ++i)
        {
            g_dev.names.entries[i].channel = i;
            std::snprintf(g_dev.names.entries[i].name, sizeof g_dev.names.entries[i].name, "CH%02d", i + 1);
        }
        std::strcpy(g_dev.identity.name, "Front office");
        std::strcpy(g_dev.identity.model, "MQ-4");
        std::strcpy(g_dev.identity.firmware, "2.1");
        std::strcpy(g_dev.net.ip, "192.168.1.70");
        std::strcpy(g_dev.net.mask, "255.255.255.0");
        g_dev.net.port = 8000;
        m_host = std::make_unique<QWidget>();
        m_host->resize(640, 480);
        m_host->show();
        QFile language(m_dir.filePath(QStringLiteral("English.ini")));
        QVERIFY(language.open(QIODevice::WriteOnly));
        // Only the Save text is given. The Refresh key is left out so that its fallback can be
        // seen.
        language.write("[String]\nCfgLib.Save=Store\n");
        language.close();
        QVERIFY(Configure_Language(language.fileName()));
        QVERIFY(Configure_Init(m_host.get()));
        // Comes after Configure_Init, because the callbacks belong to the window and are forgotten
        // with it.
        QVERIFY(Configure_SetCallbackFunc(reinterpret_cast<void*>(&Get), reinterpret_cast<void*>(&Set),
                                          reinterpret_cast<unsigned long>(kUser)));
    }
    void cleanup()
    {
        // The window is a child of the host, so it is shut down before the host is deleted.
        QVERIFY(Configure_UnInit());
        m_host.reset();
    }

    void refreshReadsFromTheEventLoopAndShowsWhatItRead()
    {
        QVERIFY(Configure_Refresh());
        QVERIFY(Configure_Refresh()); // folded into one reload
        // Nothing has been read yet: a refresh only schedules the reads, and the event loop has
        // not run since.
        QVERIFY(g_dev.reads.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(g_dev.reads, (QList<int>{0, 7, 1, 41}), 5000);
        // Gives a second reload time to show up; the count of 4 then proves that both requests
        // became one.
        QTest::qWait(20);
        QCOMPARE(g_dev.reads.size(), 4);
        QCOMPARE(g_dev.users, (QList<void*>{kUser, kUser, kUser, kUser}));
        // No condition with any of them; each block is a record of its command's own size.
        QCOMPARE(g_dev.conditions, (QList<intptr_t>{0, 0, 0, 0}));
        // The sizes are known only under the address sanitizer; elsewhere they are 0 and this
        // check is skipped.
        if (g_dev.allocated.first() != 0)
        {
            QCOMPARE(g_dev.allocated, (QList<size_t>{40, 128, 4224, 112}));
        }
        QCOMPARE(Find<QLineEdit>("deviceName")->text(), QStringLiteral("Front office"));
        QCOMPARE(Shown("figureModel"), QStringLiteral("MQ-4"));
        QCOMPARE(Shown("figureFirmware"), QStringLiteral("2.1"));
        QCOMPARE(Shown("figureChannels"), QStringLiteral("3"));
        QCOMPARE(Shown("figureAlarmIn"), QStringLiteral("2"));
        QCOMPARE(Shown("figureIpChannels"), QStringLiteral("1"));
        QCOMPARE(Table()->rowCount(), 3);
        QCOMPARE(Table()->item(2, 1)->text(), QStringLiteral("CH03"));
        QCOMPARE(Shown("netAddress"), QStringLiteral("192.168.1.70"));
        QCOMPARE(Shown("netPort"), QStringLiteral("8000"));
        QCOMPARE(Shown("configureStatus"), QString());
        // A text of the language file, and a key without one as it stands.
        QCOMPARE(Find<QPushButton>("btnSave")->text(), QStringLiteral("Store"));
        QCOMPARE(Find<QPushButton>("btnRefresh")->text(), QStringLiteral("CfgLib.Refresh"));
        // The window fills its host and follows it.
        m_host->resize(800, 600);
        QCOMPARE(Find<QWidget>("ConfigureWindow")->size(), QSize(800, 600));
    }

    void saveWritesTheEditedNamesOverTheBlockItRead()
    {
        Configure_Refresh();
        // Save stays disabled until a load has finished, so this also waits for the reads.
        QTRY_VERIFY_WITH_TIMEOUT(Find<QPushButton>("btnSave")->isEnabled(), 5000);
        // The accented letter takes two bytes in UTF-8, which shows how names are encoded in the
        // block.
        Table()->item(1, 1)->setText(QStringLiteral("Gate \u00e9"));
        Find<QLineEdit>("deviceName")->setText(QStringLiteral("Back office"));
        Find<QPushButton>("btnSave")->click();
        QCOMPARE(g_dev.writes, (QList<int>{1, 7}));
        QCOMPARE(QByteArray(g_dev.writtenIdentity.name), QByteArray("Back office"));
        // The model was not edited, so it must go back as it was read and not as an empty field.
        QCOMPARE(QByteArray(g_dev.writtenIdentity.model), QByteArray("MQ-4"));
        QCOMPARE(QString::fromUtf8(g_dev.written.entries[1].name), QStringLiteral("Gate \u00e9"));
        QCOMPARE(QByteArray(g_dev.written.entries[0].name), QByteArray("CH01"));
        // Entries past the rows shown pass through as read, the channel indexes too.
        QCOMPARE(QByteArray(g_dev.written.entries[5].name), QByteArray("CH06"));
        QCOMPARE(g_dev.written.entries[31].channel, 31);
        QVERIFY(!Find<QLabel>("configureStatus")->property("error").toBool());

        // Saves again with a device that refuses; the status has to show the error together with
        // the result code.
        g_dev.writeResult = -1;
        Find<QPushButton>("btnSave")->click();
        QVERIFY(Find<QLabel>("configureStatus")->property("error").toBool());
        QVERIFY(Shown("configureStatus").contains(QStringLiteral("(-1)")));
    }

    void aFailedReadIsShownAndNothingStaleCanBeSaved()
    {
        Configure_Refresh();
        // A successful load comes first, so that there are old values which the failed one has to
        // clear.
        QTRY_COMPARE_WITH_TIMEOUT(Table()->rowCount(), 3, 5000);
        // Makes the count of 4 below stand for the second reload alone.
        g_dev.reads.clear();
        g_dev.failRead[1] = -1;
        g_dev.failRead[7] = -1;
        // Differs from the -1 of the others, so the status text can be traced to this read, the
        // last of the four.
        g_dev.failRead[41] = 5;
        Find<QPushButton>("btnRefresh")->click();
        // All four commands are tried: one failure does not stop the reads after it.
        QTRY_COMPARE_WITH_TIMEOUT(g_dev.reads.size(), 4, 5000);
        QCOMPARE(Find<QLineEdit>("deviceName")->text(), QString());
        QCOMPARE(Table()->rowCount(), 0);
        QCOMPARE(Shown("netAddress"), QString());
        QVERIFY(Find<QLabel>("configureStatus")->property("error").toBool());
        QVERIFY(Shown("configureStatus").contains(QStringLiteral("(5)")));
        // With no block read there is nothing valid to edit and write back. Refresh stays enabled
        // so that the user can try again.
        QVERIFY(!Find<QPushButton>("btnSave")->isEnabled());
        QVERIFY(Find<QPushButton>("btnRefresh")->isEnabled());
        QVERIFY(g_dev.writes.isEmpty());
    }

    void withoutFiguresEveryEntryIsOffered()
    {
        // Without the figures the number of channels is unknown, so the table offers all
        // KAVO_MAX_CHANNELS entries and the channel figure stays empty.
        g_dev.failRead[0] = -1;
        Configure_Refresh();
        QTRY_COMPARE_WITH_TIMEOUT(Table()->rowCount(), KAVO_MAX_CHANNELS, 5000);
        QCOMPARE(Shown("figureChannels"), QString());
    }

    void refusesASecondHostAndCallsNothingWithoutCallbacks()
    {
        QWidget other;
        // Only one host at a time: the window from init() still exists.
        QVERIFY(!Configure_Init(&other));
        QVERIFY(Configure_UnInit());
        // With the window gone there is nothing to refresh, and the call says so.
        QVERIFY(!Configure_Refresh());
        QVERIFY(Configure_Init(m_host.get())); // callbacks forgotten with the window
        Configure_Refresh();
        // Runs the event loop long enough for the scheduled reload, which has no callback to call
        // and so ends in an error status.
        QTest::qWait(50);
        QVERIFY(g_dev.reads.isEmpty());
        QVERIFY(Find<QLabel>("configureStatus")->property("error").toBool());
    }
};

// Supplies main() with the application object that widgets need. The moc file follows because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Configure)
#include "tst_Configure.moc"
