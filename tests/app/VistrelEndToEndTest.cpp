// Runs the real program on a temporary runnable tree: a second start is refused with the
// translated warning, a restart copy ("-Auto") waits for the running instance to end and then
// comes up, a fatal signal leaves "Test.dmp" in the user tree beside the program's folder, not in
// the folder that is current, and the next start tells it, once; a signal that asks the program to
// end (SIGTERM, SIGINT, SIGHUP) ends it by its window's close, with a normal exit; before the window
// shows (the login dialog waits, a large site loads) such a signal ends it in order too: a normal
// exit, no window, and the files of the user tree whole. So does a storm of them, one every few
// milliseconds until the program has ended: none that comes during the close, the shut-down or after
// it ends the program.
#include "core/PasswordCipher.h"
#include "tests/common/SignalStorm.h"
#include "tests/common/SiteFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <utility>

namespace
{
constexpr int kStartTimeoutMs = 60000; // a sanitizer build of a Qt program starts slowly

QByteArray LoginSettings(const QByteArray& enciphered, bool autoLogin)
{
    return "[Basic]\nLanguage=English\nTitle=EndToEnd\n[Login]\nUser=admin\nRemeberPW=1\nAutoLogin=" +
           QByteArray(autoLogin ? "1" : "0") + "\nPW=" + enciphered + "\n";
}

// The temporaries that a save cut short leaves beside its file, anywhere below folder.
QStringList SaveTemporaries(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral(".*.vistrel-save-*")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// One signal, or a storm of them until the program has ended; true once it ended within the bound.
bool Quit(QProcess& process, int signalNumber, bool storm)
{
    if (storm)
        return SignalStorm::UntilEnd(process, signalNumber, kStartTimeoutMs);
    return ::kill(pid_t(process.processId()), signalNumber) == 0 && process.waitForFinished(kStartTimeoutMs);
}

class Instance
{
public:
    Instance(const QString& program, const QString& workDir, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vistrel.app.info=true"));
        // The program is stopped by signals here: leak reports at such an end say nothing.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(workDir);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_log += m_process.readAllStandardError(); });
        m_process.start(program, arguments);
    }
    ~Instance()
    {
        if (m_process.state() != QProcess::NotRunning)
        {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    bool Logged(const QByteArray& text) const { return m_log.contains(text); }
    QByteArray Log() const { return m_log; }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_log;
};
} // namespace

class VistrelEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singleInstanceRestartAndCrashDump();
    void aQuitSignalEndsTheProgramByItsClose_data();
    void aQuitSignalEndsTheProgramByItsClose();
    void aQuitSignalBeforeTheWindowEndsTheProgramInOrder_data();
    void aQuitSignalBeforeTheWindowEndsTheProgramInOrder();

private:
    void writeFile(const QString& relative, const QByteArray& content);

    QTemporaryDir m_tree;
    QString m_program;
    QString m_workDir;
    QByteArray m_enciphered;
};

void VistrelEndToEndTest::writeFile(const QString& relative, const QByteArray& content)
{
    QFile file(m_tree.path() + QLatin1Char('/') + relative);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

void VistrelEndToEndTest::initTestCase()
{
    QVERIFY(m_tree.isValid());
    const QString root = m_tree.path();
    QVERIFY(QDir(root).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("User/admin")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("Language")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("work")));
    m_workDir = root + QStringLiteral("/work");
    // A copy, not a link: the program finds its folders beside its own path.
    m_program = root + QStringLiteral("/bin/Vistrel");
    QVERIFY(QFile::copy(QStringLiteral(VISTREL_PROGRAM), m_program));
    // The program finds its own libraries beside itself, as in an installation.
    const QDir built = QFileInfo(QStringLiteral(VISTREL_PROGRAM)).dir();
    for (const QString& library : built.entryList({QStringLiteral("lib*.so*")}, QDir::Files))
        QVERIFY(QFile::copy(built.filePath(library), root + QStringLiteral("/bin/") + library));

    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("admin"), enciphered));
    m_enciphered = enciphered.toLatin1();
    const auto write = [&](const QString& relative, const QByteArray& content)
    { writeFile(relative, content); };
    write(QStringLiteral("User/Config.ini"), LoginSettings(m_enciphered, true));
    write(QStringLiteral("User/admin/userinfo.xml"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"admin\" PicturePath=\"\" "
          "UserPhone=\"\" "
          "UserPassword=\"" +
              enciphered.toLatin1() + "\" UserID=\"1\" UserType=\"1\" UserPower=\"255\" />\n");
    write(QStringLiteral("Language/English.ini"),
          "[Info]\nLanguage=English\nAuthor=test\n[String]\n"
          "Tip.One app is running!=Another copy runs\n"
          "Tip.The last run ended by a crash!=Crashed by %1 at %2: %3\n");
}

void VistrelEndToEndTest::singleInstanceRestartAndCrashDump()
{
    Instance first(m_program, m_workDir, {});
    QTRY_VERIFY2_WITH_TIMEOUT(first.Logged("main window shown"), first.Log().constData(), kStartTimeoutMs);

    // Refused: no argument, and an argument that differs from "-Auto" only in case.
    for (const QStringList& arguments : {QStringList(), QStringList({QStringLiteral("-auto")})})
    {
        Instance second(m_program, m_workDir, arguments);
        QTRY_VERIFY2_WITH_TIMEOUT(second.Logged("tip shown: \"Another copy runs\""), second.Log().constData(),
                                  kStartTimeoutMs);
        QVERIFY(!second.Logged("crash handler installed"));
        QVERIFY(!second.Logged("main window shown"));
    }

    // A restart copy waits for the running instance instead of loading beside it.
    Instance restarted(m_program, m_workDir, {QStringLiteral("-Auto")});
    QTRY_VERIFY2_WITH_TIMEOUT(restarted.Logged("another instance holds"), restarted.Log().constData(),
                              kStartTimeoutMs);
    QVERIFY(!restarted.Logged("tip shown"));
    QVERIFY(!restarted.Logged("main window shown"));

    // The first instance fails: it leaves its dump in its user tree and ends by the signal.
    const QString dump = m_tree.path() + QStringLiteral("/User/Test.dmp");
    QFile::remove(dump);
    QVERIFY(::kill(pid_t(first.Process().processId()), SIGABRT) == 0);
    QVERIFY(first.Process().waitForFinished(kStartTimeoutMs));
    QCOMPARE(first.Process().exitStatus(), QProcess::CrashExit);
    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("Vistrel crash dump\nsignal " + QByteArray::number(SIGABRT)));
    QVERIFY(!QFile::exists(m_workDir + QStringLiteral("/Test.dmp")));

    // Its lock went with it: the waiting copy comes up, and tells the crash over its window.
    QTRY_VERIFY2_WITH_TIMEOUT(restarted.Logged("main window shown"), restarted.Log().constData(),
                              kStartTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(
        restarted.Logged("tip shown: \"Crashed by " + QByteArray::number(SIGABRT) + " at ") &&
            restarted.Logged(": " + dump.toUtf8() + "\""),
        restarted.Log().constData(), kStartTimeoutMs);
    QVERIFY(restarted.Logged("the last run ended by signal " + QByteArray::number(SIGABRT)));
    QVERIFY(::kill(pid_t(restarted.Process().processId()), SIGTERM) == 0);
    QVERIFY(restarted.Process().waitForFinished(kStartTimeoutMs));

    // Told once: the next start says nothing of it.
    Instance next(m_program, m_workDir, {});
    QTRY_VERIFY2_WITH_TIMEOUT(next.Logged("main window shown"), next.Log().constData(), kStartTimeoutMs);
    QVERIFY(::kill(pid_t(next.Process().processId()), SIGTERM) == 0);
    QVERIFY(next.Process().waitForFinished(kStartTimeoutMs));
    QVERIFY2(!next.Logged("the last run ended by signal") && !next.Logged("Crashed by"),
             next.Log().constData());
    QVERIFY(QFile::exists(dump));
}

void VistrelEndToEndTest::aQuitSignalEndsTheProgramByItsClose_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("storm");
    QTest::newRow("SIGTERM (log-out, shut-down)") << int(SIGTERM) << false;
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT) << false;
    QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP) << false;
    QTest::newRow("a storm of SIGTERM") << int(SIGTERM) << true;
}

void VistrelEndToEndTest::aQuitSignalEndsTheProgramByItsClose()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, storm);
    Instance client(m_program, m_workDir, {});
    QTRY_VERIFY2_WITH_TIMEOUT(client.Logged("main window shown"), client.Log().constData(), kStartTimeoutMs);
    // The window's close and the whole shut-down run; the program ends as its close ends it.
    QVERIFY2(Quit(client.Process(), signalNumber, storm), client.Log().constData());
    QVERIFY2(client.Process().exitStatus() == QProcess::NormalExit, client.Log().constData());
    QCOMPARE(client.Process().exitCode(), 0);
    QVERIFY2(client.Logged("quit asked by signal " + QByteArray::number(signalNumber)),
             client.Log().constData());
}

void VistrelEndToEndTest::aQuitSignalBeforeTheWindowEndsTheProgramInOrder_data()
{
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<int>("devices");
    QTest::addColumn<QByteArray>("waitFor"); // the line after which the signal comes
    QTest::addColumn<bool>("storm");
    QTest::newRow("the login dialog waits") << false << 0 << QByteArray("waiting for the operator") << false;
    QTest::newRow("a large site loads") << true << 20000 << QByteArray("loading the site") << false;
    QTest::newRow("the login dialog waits, a storm of signals")
        << false << 0 << QByteArray("waiting for the operator") << true;
}

void VistrelEndToEndTest::aQuitSignalBeforeTheWindowEndsTheProgramInOrder()
{
    QFETCH(bool, autoLogin);
    QFETCH(int, devices);
    QFETCH(QByteArray, waitFor);
    QFETCH(bool, storm);
    const QString dataXml = QStringLiteral("User/admin/data.xml");
    // At loopback addresses that nothing answers.
    const QByteArray site = SiteFile(devices,
                                     [](int d)
                                     {
                                         return std::pair{"127.1." + QByteArray::number(d / 256 % 256) + "." +
                                                              QByteArray::number(d % 256),
                                                          8000};
                                     });
    writeFile(dataXml, site);
    writeFile(QStringLiteral("User/Config.ini"), LoginSettings(m_enciphered, autoLogin));
    const auto restore = qScopeGuard(
        [&]
        {
            QFile::remove(m_tree.path() + QLatin1Char('/') + dataXml);
            writeFile(QStringLiteral("User/Config.ini"), LoginSettings(m_enciphered, true));
        });

    Instance client(m_program, m_workDir, {});
    QTRY_VERIFY2_WITH_TIMEOUT(client.Logged(waitFor), client.Log().constData(), kStartTimeoutMs);
    QVERIFY2(Quit(client.Process(), SIGTERM, storm), client.Log().constData());
    QVERIFY2(client.Process().exitStatus() == QProcess::NormalExit, client.Log().constData());
    QCOMPARE(client.Process().exitCode(), 0);
    QVERIFY2(client.Logged("quit by signal " + QByteArray::number(SIGTERM) + " before the main window"),
             client.Log().constData());
    QVERIFY2(!client.Logged("main window shown"), client.Log().constData());

    // Nothing half written: the site as it was, the settings readable, no save cut short.
    QFile file(m_tree.path() + QLatin1Char('/') + dataXml);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == site);
    QSettings settings(m_tree.path() + QStringLiteral("/User/Config.ini"), QSettings::IniFormat);
    QCOMPARE(settings.status(), QSettings::NoError);
    QCOMPARE(settings.value(QStringLiteral("Login/User")).toString(), QStringLiteral("admin"));
    QCOMPARE(SaveTemporaries(m_tree.path() + QStringLiteral("/User")), QStringList());
}

QTEST_GUILESS_MAIN(VistrelEndToEndTest)
#include "VistrelEndToEndTest.moc"
