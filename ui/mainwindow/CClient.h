// Drives the backup program that carries out the storage plans: starts it from the program
// folder, sends it one-line commands over a local TCP connection, keeps the backup state of the
// application context up to date from its replies, and makes sure it ends when asked to quit
// (killed when it is still running after the quit bound). It runs in a session of its own, out of
// reach of the signals meant for the client's terminal, and ends with the client.
#pragma once

#include "core/CMyThread.h"
#include "ui/mainwindow/CMessageDialog.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRecursiveMutex>
#include <QStringList>

#include <atomic>

class QTcpSocket;

class CClient : public QObject
{
    Q_OBJECT

public:
    enum Command
    {
        CmdStart = 0,
        CmdPause = 1,
        CmdResume = 2,
        CmdQuit = 3,
        CmdRestart = 4,
    };
    static constexpr quint16 kDefaultPort = 9800;
    static constexpr int kConnectWaitMs = 5000;
    static constexpr int kStartWaitMs = 30000;
    static constexpr int kDefaultQuitKillSeconds = 45; // killed when still running after 44 s

    explicit CClient(QObject* parent = nullptr);
    ~CClient() override;

    // Always true; starts the program when none was started (timed: with the plan's timed
    // recording).
    bool StartBackup(bool timed);
    // Asks the program to quit and waits for it behind a wait box; false only when no program
    // was started.
    bool QuitBackup();
    bool SendStart();
    bool SendPause();
    bool SendRestart();
    bool IsConnected() const;
    bool Send(const QByteArray& line);
    void CreateSocket();
    bool ConnectToHelper();
    void StartWatchdog();
    void StopWatchdog();
    bool IsRunning() const;
    // Process id of the running program; 0 when none.
    qint64 ProcessId() const;

    // Installation and test settings: the program (default "Druvet" in the program folder), its
    // port (passed on to it as "--port=N" when not the default), further arguments, the kill
    // bound, and the parent of the wait box.
    void SetProgram(const QString& absolutePath) { m_program = absolutePath; }
    QString Program() const;
    void SetPort(quint16 port) { m_port = port; }
    quint16 Port() const { return m_port; }
    void SetExtraArguments(const QStringList& args) { m_extraArgs = args; }
    void SetQuitKillSeconds(int seconds) { m_quitKillSeconds = seconds; }
    void SetWaitBoxParent(QWidget* parent) { m_waitBoxParent = parent; }
    CMessageDialog* WaitBox() const { return m_pWaitBox; }

signals:
    void sig_closebackupProcess();
    // The backup state changed (or may have): the main window passes it on to the pages.
    void sig_BackStatusChange();
    // The program ended while the main window closes: the close goes on (restart as asked).
    void sig_ContinueClose(bool restart);

public slots:
    void slot_OnDataReceive();
    void slot_OnDisconnect();
    void slot_Finished(int exitCode, QProcess::ExitStatus status);
    void slot_closebackupProcess();

private:
    static int WatchdogLoop(void* user);
    bool SendCommand(int code);
    void SetState(int state);

    QTcpSocket* m_socket = nullptr;
    QProcess* m_process = nullptr; // guarded by m_mutex (user-interface thread)
    QRecursiveMutex m_mutex;
    bool m_bQuitting = false; // guarded by m_mutex
    bool m_bConnected = true;
    QPointer<CMessageDialog> m_pWaitBox;
    CMyThread m_watchdog;
    std::atomic<bool> m_bStopWatchdog{false};
    std::atomic<qint64> m_quitStartTime{0}; // seconds since 1970
    std::atomic<int> m_quitKillSeconds{kDefaultQuitKillSeconds};
    QByteArray m_pendingReply; // bytes of a reply line still without its line feed
    int m_unanswered = 0;      // commands sent on the current connection and not answered yet

    QString m_program;
    quint16 m_port = kDefaultPort;
    QStringList m_extraArgs;
    QPointer<QWidget> m_waitBoxParent;
};
