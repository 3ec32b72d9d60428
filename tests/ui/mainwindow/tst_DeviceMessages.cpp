// The main window between the pages and the devices: channel-name answers reach the configuration
// handle, the close worker stops every recording, and an edited device reconnects only when the
// store took the edit, or, offline, is tried at once when what its login uses changed.
#include "MainWindowTestUtil.h"

#include "core/TextField.h"
#include "device/CConfigureHandle.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QMutex>
#include <QSignalSpy>

// These tests drive a CMainWidget without real devices. Each one sets up a TestInstallation, logs
// the admin in, builds the widget with QuietOptions and gives its message pump a command sink of
// its own, so requests end in the test. Messages, the close worker or an edit then go in through
// the widget, and the results are read from signal spies, the captured messages and the
// CDataCenter records. CDataCenter and CConfigureHandle are reached through GetInstance(), so the
// widget and the test work on the same objects.
class DeviceMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void channelNameAnswersReachTheConfigurationHandle();
    void closeWorkerStopsRecordings();
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row.
    void updatedDeviceReconnectsOnlyWhenStored_data();
    void updatedDeviceReconnectsOnlyWhenStored();
};

void DeviceMessagesTest::channelNameAnswersReachTheConfigurationHandle()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    CMainWidget main(nullptr, QuietOptions());
    // The sink swallows the requests, so the only answers are the two dispatched by hand below.
    main.Pump().SetCommandSink([](const AppMessage&) {});
    QSignalSpy refreshed(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_RefreshChannelName);
    QSignalSpy failed(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_GetChannelNameResult);
    for (int result : {0, -1})
    {
        AppMessage request;
        request.nCode = MSG_GET_CHANNEL_NAME;
        request.nKind = MSG_KIND_REQUEST;
        request.nDeviceId = 7;
        main.PostMessage(request);
        // Copying the request keeps the code and device id equal in both; only the kind and the
        // result differ.
        AppMessage answer = request;
        answer.nKind = MSG_KIND_RESPONSE;
        answer.nResult = result;
        main.Pump().DispatchMessage(answer);
    }
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.first().first().toLongLong(), 7);
    // One signal of each sort for two answers: -1 must arrive as the second argument of the
    // failure signal, and a result that raised both signals would break a count.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toInt(), -1);
}

void DeviceMessagesTest::closeWorkerStopsRecordings()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    CMainWidget main(nullptr, QuietOptions());
    CDataCenter* data = CDataCenter::GetInstance();
    QMutex mutex;
    QList<AppMessage> stops;
    // The live side stops one channel per request; the second pass finds nothing left.
    main.Pump().SetCommandSink(
        [&](const AppMessage& msg)
        {
            QMutexLocker lock(&mutex);
            stops << msg;
            // The channel key is "device:channel", so a stop for device 3 with nParam1 1 clears
            // "3:1". Without this the flags would stay set and the last two checks would fail.
            data->SetChannelRecording(QStringLiteral("%1:%2").arg(msg.nDeviceId).arg(msg.nParam1), false);
        });
    // Nothing recording: no request.
    main.RunCloseWorker();
    QVERIFY(stops.isEmpty());
    data->SetChannelRecording(QStringLiteral("3:1"), true);
    data->SetChannelRecording(QStringLiteral("4:0"), true);
    // A channel that is known but not recording must get no request, hence two stops for three
    // channels.
    data->SetChannelRecording(QStringLiteral("5:0"), false);
    main.RunCloseWorker();
    QCOMPARE(stops.size(), 2);
    for (const AppMessage& msg : std::as_const(stops))
    {
        QCOMPARE(msg.nCode, int(MSG_STOP_RECORD));
        QCOMPARE(msg.nKind, int(MSG_KIND_REQUEST));
    }
    QVERIFY(!data->IsChannelRecording(QStringLiteral("3:1")));
    QVERIFY(!data->IsChannelRecording(QStringLiteral("4:0")));
}

// The rows edit a device stored with plugin 1 and the first of two addresses. The second address
// belongs to another device, so an edit that takes it expects -1 and no messages or signals.
void DeviceMessagesTest::updatedDeviceReconnectsOnlyWhenStored_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("plugin");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("reconnect");     // 205 posted
    QTest::addColumn<bool>("pluginChanged"); // the old session is ended through the live handle
    QTest::addColumn<bool>("configLogin");   // the device holds a configuration login as well
    QTest::addColumn<QString>("password");   // the edit's, empty: as stored
    QTest::addColumn<bool>("loginAtOnce");   // 203 posted to try it ahead of the devices that wait
    QTest::newRow("new address") << true << "192.0.2.11" << 1 << 0 << true << false << true << "" << false;
    QTest::newRow("address of another device")
        << true << "192.0.2.20" << 1 << -1 << false << false << true << "" << false;
    // A plugin change while online expects no 205; the signal that carries the old handles takes
    // its place.
    QTest::newRow("new plugin") << true << "192.0.2.10" << 2 << 0 << false << true << true << "" << false;
    QTest::newRow("new plugin, address taken")
        << true << "192.0.2.20" << 2 << -1 << false << false << true << "" << false;
    QTest::newRow("new plugin, offline")
        << false << "192.0.2.10" << 2 << 0 << false << false << false << "" << true;
    // Offline here means only that the login handle is 0. Configuration handle 88 is still a
    // session to end, so the signal is expected and an immediate login is not.
    QTest::newRow("new plugin, configuration login only")
        << false << "192.0.2.10" << 2 << 0 << false << true << true << "" << false;
    QTest::newRow("offline, password put right")
        << false << "192.0.2.10" << 1 << 0 << false << false << false << "right" << true;
    QTest::newRow("offline, new address")
        << false << "192.0.2.11" << 1 << 0 << false << false << false << "" << true;
    // The edit equals the stored record: it is accepted with 0 but gives no reason to try a login.
    QTest::newRow("offline, nothing a login uses")
        << false << "192.0.2.10" << 1 << 0 << false << false << false << "" << false;
    QTest::newRow("offline, address of another device")
        << false << "192.0.2.20" << 1 << -1 << false << false << false << "" << false;
}

void DeviceMessagesTest::updatedDeviceReconnectsOnlyWhenStored()
{
    QFETCH(bool, online);
    QFETCH(QString, address);
    QFETCH(int, plugin);
    QFETCH(int, result);
    QFETCH(bool, reconnect);
    QFETCH(bool, pluginChanged);
    QFETCH(bool, configLogin);
    QFETCH(QString, password);
    QFETCH(bool, loginAtOnce);
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    CDataCenter* data = CDataCenter::GetInstance();
    const int areaId = AddArea();
    QVERIFY(areaId > 0);
    int gate = 0;
    for (const QString& where : {QStringLiteral("192.0.2.10"), QStringLiteral("192.0.2.20")})
    {
        const int id = AddIpDevice(areaId, where, where, 1);
        QVERIFY(id > 0);
        // Keeps the first id, since 0 means none yet; the second device is there only to occupy
        // its address.
        gate = gate ? gate : id;
    }
    DEVICE_INFO* stored = data->GetDevice(gate);
    QVERIFY(stored);
    data->WriteDevice(stored,
                      [online, configLogin](DEVICE_INFO& d)
                      {
                          d.LoginHandle = online ? 77 : 0;
                          d.ConfigHandle = configLogin ? 88 : 0;
                      });
    // The copy is taken after the handles are set, so it carries 77 and 88 too. Zeros found after
    // a plugin change therefore cannot have come from the edit.
    DEVICE_INFO edited(*stored);
    stored->Release();
    CopyTextField(edited.Adress, address);
    if (!password.isEmpty())
        CopyTextField(edited.PassWord, password);
    edited.DevFac = plugin;

    CMainWidget main(nullptr, QuietOptions());
    QList<AppMessage> posted;
    main.Pump().SetCommandSink([&](const AppMessage& msg) { posted << msg; });
    QSignalSpy updated(&main, &CMainWidget::sig_UpdateDevice);
    QSignalSpy replugged(&main, &CMainWidget::sig_DevicePluginChanged);
    QCOMPARE(main.UpdateDevice(edited), result);
    QCOMPARE(updated.count(), result == 0 ? 1 : 0);
    int marks = 0;
    int atOnce = 0;
    for (const AppMessage& msg : std::as_const(posted))
    {
        marks += msg.nCode == MSG_MARK_DISCONNECTED && msg.nDeviceId == gate;
        // Each comparison adds 0 or 1. A login queued without kQueueAtOnce is not counted, nor is
        // one for another device.
        atOnce += msg.nCode == MSG_QUEUE_LOGIN && msg.nDeviceId == gate && msg.nParam3 == kQueueAtOnce;
    }
    QCOMPARE(marks, reconnect ? 1 : 0);
    QCOMPARE(atOnce, loginAtOnce ? 1 : 0);
    QCOMPARE(replugged.count(), pluginChanged ? 1 : 0);
    if (pluginChanged)
    {
        // The old plugin's session: its handles and key.
        const QList<QVariant> args = replugged.first();
        QCOMPARE(args.at(0).toLongLong(), qint64(gate));
        QCOMPARE(args.at(1).toInt(), online ? 77 : 0);
        QCOMPARE(args.at(2).toInt(), configLogin ? 88 : 0);
        QCOMPARE(args.at(3).toInt(), 1);
    }
    DEVICE_INFO* after = data->GetDevice(gate);
    QVERIFY(after);
    QCOMPARE(after->DevFac, result == 0 ? plugin : 1);
    // The new plugin's record holds none of the old plugin's handles, from the moment it names it.
    const bool replaced = result == 0 && plugin != 1;
    // Only an accepted plugin change clears the handles. After a new address while online, the
    // record still holds 77 and 88 although 205 was posted.
    QCOMPARE(after->LoginHandle, replaced || !online ? 0 : 77);
    QCOMPARE(after->ConfigHandle, replaced || !configLogin ? 0 : 88);
    after->Release();
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the declaration.
QTEST_MAIN(DeviceMessagesTest)
#include "tst_DeviceMessages.moc"
