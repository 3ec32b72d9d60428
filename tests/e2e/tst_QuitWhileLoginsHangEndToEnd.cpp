// A client ended while hundreds of its logins hang in the plugins: the demo's devices beside devices
// that nobody serves, of every plugin the demo loads, whose logins wait 20 s before they fail (the
// simulated devices' root loginFailDelay), as a connect to a camera that is switched off may. This
// program starts itself again as the client, which renames a group and, once hundreds of logins wait
// inside the plugins, is ended by SIGTERM (a log-out, a system shut-down) or by its close button
// and OK. Its close ends in order however many logins still hang: the process ends with status 0 and
// no crash dump, the logins the close did not wait for having been left waiting (told in the log),
// and data.xml holds every device and the new name. Each way runs ten times (VISTREL_QUIT_ROUNDS sets
// another count), a few seconds each.
#include "E2eClient.h"

#include "app/CrashDump.h"
#include "app/QuitSignals.h"
#include "app/Startup.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "sim/simdevice/SimHub.h"
#include "ui/mainwindow/UiSeams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
// What a close must end, never waiting for an answer or a login to the end of its wait.
constexpr int kQuitBoundMs = 30000;
// Devices nobody serves, a quarter on each plugin the demo loads.
constexpr int kHanging = 800;
constexpr int kFirstHanging = 1000;
constexpr int kFamilies[] = {0, 1, 3, 4};
// The client is ended once this many logins wait inside the plugins.
constexpr int kHangingAtTheEnd = 300;
constexpr int kOutdoor = 2;
const char kClientArgument[] = "--client";
const char kReadyLine[] = "ready ";
const char kLeftLine[] = "logins still wait in a plugin; they are left to end on their own";
const char kEndLine[] = "without its static clean-up";

// The demo's device file with the devices that nobody serves added.
QByteArray SiteFile()
{
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/data.xml"));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = demo.readAll();
    QByteArray added;
    for (int d = 0; d < kHanging; ++d)
        added +=
            "    <Device ID=\"" + QByteArray::number(kFirstHanging + d) +
            "\" bIp=\"0\" MAC=\"\" DevName=\"Switched off " + QByteArray::number(d) + "\" Adress=\"10.79." +
            QByteArray::number(d / 250) + "." + QByteArray::number(d % 250 + 1) +
            "\" Port=\"8000\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"1\" DigitChannel=\"0\" "
            "AlarmChannel=\"0\" DevFac=\"" +
            QByteArray::number(kFamilies[d % 4]) + "\" DevType=\"2\" OrgID=\"2\" />\n";
    text.replace("</DeviceInfo>", added + "</DeviceInfo>");
    text.replace("<GlobalID ID=\"20\" />",
                 "<GlobalID ID=\"" + QByteArray::number(kFirstHanging + kHanging) + "\" />");
    return text;
}

// The demo's simulated devices, logins to an address none of them holds failing only after 20 s.
QByteArray SimulatedDevices()
{
    QFile demo(QStringLiteral(VISTREL_RUN_DIR "/bin/SDK/SimDevices.xml"));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = demo.readAll();
    text.replace("<SimDevices>", "<SimDevices loginFailDelay=\"20\">");
    return text;
}

// The client: the demo with the site of `siteDir`, a group renamed, ended `way` once hundreds of
// logins hang.
int RunClient(const QString& way, const QString& siteDir)
{
    E2eClient client;
    E2eClient::Options options;
    options.dataXml = siteDir + QStringLiteral("/data.xml");
    // The close button's question, answered OK.
    options.afterWindow = [](CMainWidget*)
    {
        UiSeams::SetAskHook([](const UiSeams::Question& q)
                            { return q.textKey == QLatin1String("Tip.Are you sure to Shutdown?") ? 1 : 0; });
    };
    if (!client.Start(options))
    {
        std::fprintf(stderr, "client: %s\n", qPrintable(client.Error()));
        return 2;
    }
    client.KeepTree();
    // As the program does: a crash leaves its dump in the user tree.
    InstallCrashDumpFilter(QFile::encodeName(CrashDumpPath(client.UsersDir())).constData());
    CMainWidget* main = client.Main();
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::sig_QuitAsked, main, &CMainWidget::slot_QuitBySignal);

    GroupInfo outdoor;
    if (CDataCenter::GetInstance()->GetGroup(kOutdoor, outdoor) != 0)
    {
        std::fprintf(stderr, "client: no Outdoor group\n");
        return 3;
    }
    CopyTextField(outdoor.Name, sizeof outdoor.Name, QStringLiteral("Outside"));
    main->EditGroup(outdoor);

    bool ended = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&]
                     {
                         if (ended || simdev::SimHub::Instance().DelayedLogins() < kHangingAtTheEnd)
                             return;
                         ended = true;
                         std::fprintf(stderr, "client: %d logins wait in the plugins\n",
                                      simdev::SimHub::Instance().DelayedLogins());
                         std::printf("%s%s\n", kReadyLine, qPrintable(client.Root()));
                         std::fflush(stdout);
                         if (way == QLatin1String("close-button"))
                         {
                             auto* close = main->findChild<QAbstractButton*>(QStringLiteral("closeBtn"));
                             if (!close)
                             {
                                 std::fprintf(stderr, "client: no close button\n");
                                 QCoreApplication::exit(4);
                                 return;
                             }
                             QTest::mouseClick(close, Qt::LeftButton);
                         }
                     });
    look.start(20);
    const int code = QApplication::exec();
    look.stop();
    // What the program does once its event loop ends.
    client.Stop();
    return EndProcess(EndOfRun(code, QStringLiteral("/bin/true")));
}

// The value after `prefix` on its line of what a process printed; empty while it has not printed it.
QByteArray PrintedAfter(const QByteArray& out, const char* prefix)
{
    const qsizetype at = out.indexOf(prefix);
    const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
    return end < 0 ? QByteArray()
                   : out.mid(at + qsizetype(std::strlen(prefix)), end - at - qsizetype(std::strlen(prefix)));
}

// Device elements of a device file, read by Qt's own reader; -1 when it does not read to its end.
int DevicesIn(const QByteArray& xml, bool* renamed)
{
    // The file holds several top-level elements, as the store writes it.
    QXmlStreamReader reader("<file>" + xml.mid(xml.indexOf("?>") + 2) + "</file>");
    int devices = 0;
    *renamed = false;
    while (!reader.atEnd())
    {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("Device"))
            ++devices;
        if (reader.name() == QLatin1String("Org") &&
            reader.attributes().value(QLatin1String("OrgName")) == QLatin1String("Outside"))
            *renamed = true;
    }
    return reader.hasError() ? -1 : devices;
}
} // namespace

class tst_QuitWhileLoginsHangEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theCloseEndsInOrderWhileHundredsOfLoginsHang_data();
    void theCloseEndsInOrderWhileHundredsOfLoginsHang();

private:
    QTemporaryDir m_site;
};

void tst_QuitWhileLoginsHangEndToEnd::initTestCase()
{
    QVERIFY(m_site.isValid());
    for (const auto& [name, bytes] :
         {std::pair{"/data.xml", SiteFile()}, std::pair{"/SimDevices.xml", SimulatedDevices()}})
    {
        QVERIFY2(!bytes.isEmpty(), name);
        QFile file(m_site.path() + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
}

void tst_QuitWhileLoginsHangEndToEnd::theCloseEndsInOrderWhileHundredsOfLoginsHang_data()
{
    QTest::addColumn<QString>("way");
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("VISTREL_QUIT_ROUNDS", &ok);
    for (int round = 1; round <= (ok && rounds > 0 ? rounds : 10); ++round)
    {
        QTest::addRow("SIGTERM, run %d", round) << QStringLiteral("signal");
        QTest::addRow("the close button and OK, run %d", round) << QStringLiteral("close-button");
    }
}

void tst_QuitWhileLoginsHangEndToEnd::theCloseEndsInOrderWhileHundredsOfLoginsHang()
{
    QFETCH(QString, way);
    QProcess client;
    QByteArray out;
    QByteArray log;
    QObject::connect(&client, &QProcess::readyReadStandardOutput,
                     [&] { out += client.readAllStandardOutput(); });
    QObject::connect(&client, &QProcess::readyReadStandardError,
                     [&] { log += client.readAllStandardError(); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTREL_SIMDEVICES"), m_site.path() + QStringLiteral("/SimDevices.xml"));
    client.setProcessEnvironment(env);
    client.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kClientArgument), way, m_site.path()});
    const auto stop = qScopeGuard(
        [&]
        {
            if (client.state() != QProcess::NotRunning)
            {
                client.kill();
                client.waitForFinished(kBoundMs);
            }
        });
    QTRY_VERIFY2_WITH_TIMEOUT(!PrintedAfter(out, kReadyLine).isEmpty() ||
                                  client.state() == QProcess::NotRunning,
                              log.right(4000).constData(), 4 * kBoundMs);
    const QString root = QString::fromLocal8Bit(PrintedAfter(out, kReadyLine).trimmed());
    QVERIFY2(!root.isEmpty(), log.right(4000).constData());
    const auto removeTree = qScopeGuard([&] { QDir(root).removeRecursively(); });
    if (way == QLatin1String("signal"))
        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
    QTRY_VERIFY2_WITH_TIMEOUT(client.state() == QProcess::NotRunning, log.right(4000).constData(),
                              kQuitBoundMs);
    log += client.readAllStandardError();

    // A normal end, though logins were left waiting in the plugins.
    const QByteArray ended = E2eClient::HowItEnded(client);
    QVERIFY2(ended.isEmpty(), (ended + '\n' + log.right(4000)).constData());
    QVERIFY2(!QFile::exists(root + QStringLiteral("/User/Test.dmp")), log.right(4000).constData());
    QVERIFY2(log.contains(kLeftLine) && log.contains(kEndLine), log.right(4000).constData());
    for (const QByteArray& line : log.split('\n'))
        if (line.contains("logins wait in the plugins") || line.contains(kLeftLine) ||
            line.contains(kEndLine))
            qInfo("%s", line.constData());

    // The site as the operator left it, every device in it.
    QFile dataXml(root + QStringLiteral("/User/admin/data.xml"));
    QVERIFY(dataXml.open(QIODevice::ReadOnly));
    bool renamed = false;
    QCOMPARE(DevicesIn(dataXml.readAll(), &renamed), 8 + kHanging);
    QVERIFY(renamed);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], kClientArgument) == 0)
        return RunClient(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_QuitWhileLoginsHangEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QuitWhileLoginsHangEndToEnd.moc"
