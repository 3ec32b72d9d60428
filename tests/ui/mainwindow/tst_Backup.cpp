// The backup-program client against the stand-in program on 127.0.0.1 (a free port), and against
// a scripted helper for the replies.
#include "MainWindowTestUtil.h"
#include "tests/common/TestPort.h"

#include "ui/mainwindow/CClient.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <unistd.h>

namespace
{
quint16 FreePort()
{
    return TestPort::Free();
}

QString Program()
{
    return QStringLiteral(VISTREL_RUN_DIR "/bin/Druvet");
}

int State()
{
    return CAppContext::GetInstance()->m_backupState.load();
}
} // namespace

class BackupTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        CAppContext::GetInstance()->m_backupState.store(0);
        CAppContext::GetInstance()->m_closing.store(false);
    }
    void startCommandsAndQuit();
    void startTwiceRunsOneProgram();
    void theProgramIsOutOfReachOfTheClientsTerminal();
    void hangingProgramIsKilled();
    void unreachableProgramEndedAtOnce();
    void commandWithoutProgram();
    void programEndingOnItsOwnIsReported();
    void missingProgramReported();
    void replies_data();
    void replies();
};

void BackupTest::startCommandsAndQuit()
{
    TestInstallation installation;
    CClient client;
    client.SetProgram(Program());
    client.SetPort(FreePort());
    QSignalSpy changes(&client, &CClient::sig_BackStatusChange);
    QVERIFY(client.StartBackup(false));
    QVERIFY(client.IsRunning());
    QCOMPARE(State(), 3); // without timed recording
    // Commands go through once the program listens.
    QTRY_VERIFY_WITH_TIMEOUT(client.SendStart(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(State(), 2, 10000);
    QVERIFY(client.SendPause());
    QTRY_COMPARE_WITH_TIMEOUT(State(), 3, 10000);
    const int before = changes.count();
    QVERIFY(client.SendRestart());
    // The restart answer changes nothing; a pause after it shows the round trip completed.
    QVERIFY(client.SendPause());
    QTRY_VERIFY_WITH_TIMEOUT(changes.count() > before, 10000);
    QCOMPARE(State(), 3);
    // Quit: the program ends, the wait box closes, the state is 0.
    ModalAnswerer answerer;
    QVERIFY(client.QuitBackup());
    QCOMPARE(State(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!client.IsRunning(), 10000);
    QVERIFY(client.WaitBox() && !client.WaitBox()->isVisible());
    QVERIFY(answerer.Texts().isEmpty()); // a quit asked for is no breakdown
    // A later start runs the program again.
    QVERIFY(client.StartBackup(true));
    QVERIFY(client.IsRunning());
    QCOMPARE(State(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(client.SendStart(), 20000);
    QVERIFY(client.QuitBackup());
    QTRY_VERIFY_WITH_TIMEOUT(!client.IsRunning(), 10000);
}

void BackupTest::startTwiceRunsOneProgram()
{
    TestInstallation installation;
    CClient client;
    client.SetProgram(Program());
    client.SetPort(FreePort());
    QVERIFY(client.StartBackup(true));
    const qint64 pid = client.ProcessId();
    QVERIFY(pid > 0);
    QVERIFY(client.StartBackup(true));
    QCOMPARE(client.ProcessId(), pid);
    QTRY_VERIFY_WITH_TIMEOUT(client.SendStart(), 20000);
    QVERIFY(client.QuitBackup());
}

// Ctrl+C in the client's terminal, the terminal's close or a signal to the client's process group
// reach nothing of the program: its own session leaves the client's ordered close to ask it to quit.
void BackupTest::theProgramIsOutOfReachOfTheClientsTerminal()
{
    TestInstallation installation;
    CClient client;
    client.SetProgram(Program());
    client.SetPort(FreePort());
    QVERIFY(client.StartBackup(true));
    const pid_t pid = pid_t(client.ProcessId());
    QVERIFY(pid > 0);
    QCOMPARE(::getsid(pid), pid);
    QCOMPARE(::getpgid(pid), pid);
    QVERIFY(::getpgid(pid) != ::getpgrp());
    QTRY_VERIFY_WITH_TIMEOUT(client.SendStart(), 20000);
    QVERIFY(client.QuitBackup());
    QTRY_VERIFY_WITH_TIMEOUT(!client.IsRunning(), 10000);
}

void BackupTest::hangingProgramIsKilled()
{
    TestInstallation installation;
    CClient client;
    client.SetProgram(Program());
    client.SetPort(FreePort());
    client.SetExtraArguments({QStringLiteral("--hang-on-quit")});
    client.SetQuitKillSeconds(1);
    QVERIFY(client.StartBackup(true));
    QTRY_VERIFY_WITH_TIMEOUT(client.SendStart(), 20000);
    ModalAnswerer answerer;
    QVERIFY(client.QuitBackup()); // returns once the watchdog had it killed
    QVERIFY(!client.IsRunning());
    QCOMPARE(State(), 0);
    QVERIFY(answerer.Texts().isEmpty());
    // The kill does not turn into a close of the main window.
    QVERIFY(!CAppContext::GetInstance()->m_closing.load());
}

void BackupTest::unreachableProgramEndedAtOnce()
{
    TestInstallation installation;
    CClient client;
    client.SetProgram(Program());
    client.SetPort(FreePort());
    client.SetExtraArguments({QStringLiteral("--no-listen")});
    QVERIFY(client.StartBackup(true));
    QVERIFY(client.QuitBackup());
    QVERIFY(!client.IsRunning());
    QCOMPARE(State(), 0);
    QVERIFY(!client.WaitBox()); // no wait box was needed
}

void BackupTest::commandWithoutProgram()
{
    CClient client;
    client.SetPort(FreePort());
    CAppContext::GetInstance()->m_backupState.store(2);
    QVERIFY(!client.SendPause());
    QCOMPARE(State(), 2);
    QVERIFY(!client.QuitBackup()); // nothing was started
    QCOMPARE(State(), 0);
}

void BackupTest::programEndingOnItsOwnIsReported()
{
    TestInstallation installation;
    CClient client;
    client.SetProgram(Program());
    client.SetPort(FreePort());
    QVERIFY(client.StartBackup(true));
    ModalAnswerer answerer;
    QVERIFY(::kill(pid_t(client.ProcessId()), SIGKILL) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!client.IsRunning(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Texts().size(), 1, 10000);
    QCOMPARE(State(), 0);
    // The ended program does not keep a later start from running it again.
    QVERIFY(client.StartBackup(true));
    QVERIFY(client.IsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(client.SendStart(), 20000);
    QVERIFY(client.QuitBackup());
}

void BackupTest::missingProgramReported()
{
    TestInstallation installation;
    CClient client;
    client.SetProgram(installation.Root() + QStringLiteral("/bin/Druvet"));
    ModalAnswerer answerer;
    QVERIFY(client.StartBackup(true));
    QVERIFY(!client.IsRunning());
    QCOMPARE(State(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Texts().size(), 1, 10000);
}

void BackupTest::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("changeCount");
    QTest::newRow("start") << QByteArray("qprocess::start\n") << 2 << 1;
    QTest::newRow("pause") << QByteArray("qprocess::pause\n") << 3 << 1;
    QTest::newRow("resume") << QByteArray("qprocess::resum\n") << 2 << 1;
    QTest::newRow("restart changes nothing") << QByteArray("qprocess::restart\n") << 7 << 0;
    QTest::newRow("quit changes nothing") << QByteArray("qprocess::quite\n") << 7 << 0;
    QTest::newRow("two lines together") << QByteArray("qprocess::start\nqprocess::pause\n") << 3 << 1;
    QTest::newRow("unknown line") << QByteArray("hello\n") << 7 << 0;
}

void BackupTest::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, state);
    QFETCH(int, changeCount);
    QTcpServer helper;
    QVERIFY(helper.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    bool replied = false;
    connect(&helper, &QTcpServer::newConnection, this,
            [&]
            {
                QTcpSocket* socket = helper.nextPendingConnection();
                connect(socket, &QTcpSocket::readyRead, socket,
                        [&, socket]
                        {
                            received += socket->readAll();
                            socket->write(reply);
                            socket->flush();
                            replied = true;
                        });
            });
    CClient client;
    client.SetPort(helper.serverPort());
    CAppContext::GetInstance()->m_backupState.store(7);
    QSignalSpy changes(&client, &CClient::sig_BackStatusChange);
    QVERIFY(client.SendPause());
    QTRY_VERIFY_WITH_TIMEOUT(replied, 10000);
    QCOMPARE(received, QByteArray("qprocess::pause\n"));
    // The client closes the connection once it has read a whole reply line.
    QTRY_VERIFY_WITH_TIMEOUT(!client.IsConnected(), 10000);
    QCOMPARE(State(), state);
    QCOMPARE(changes.count(), changeCount);
}

QTEST_MAIN(BackupTest)
#include "tst_Backup.moc"
