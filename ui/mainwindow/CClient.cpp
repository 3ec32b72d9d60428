#include "ui/mainwindow/CClient.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/Utility.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/CMessageDialog.h"
#include "ui/mainwindow/UiSeams.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QTcpSocket>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcBackup, "vistrel.mainwindow.backup")

namespace
{
constexpr int kStateStopped = 0;
constexpr int kStateTimed = 2;
constexpr int kStateUntimed = 3;
constexpr unsigned long kWatchdogTickMs = 100;

CAppContext* Context()
{
    return CAppContext::GetInstance();
}

// Run in the backup program's process between fork and exec (async-signal-safe calls only). A
// session of its own keeps it out of the signals meant for the client's terminal and process
// group (Ctrl+C, a closed terminal, a signal to the group): the client's ordered close asks it to
// quit, so that no backup is cut half way. Out of the group, nothing would end it with a client
// that crashes or is killed: the end of the thread that started it (the user-interface thread, which
// lasts as long as the client) asks it to quit.
void LeaveTheClientsSession(pid_t client)
{
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The client may have ended before the request was in place: nothing is left to back up for.
    if (::getppid() != client)
    {
        ::_exit(EXIT_FAILURE);
    }
}
} // namespace

CClient::CClient(QObject* parent) : QObject(parent)
{
    m_watchdog.SetThreadFunc(&CClient::WatchdogLoop, this);
    // The kill must happen on the thread that owns the process object.
    connect(this, &CClient::sig_closebackupProcess, this, &CClient::slot_closebackupProcess,
            Qt::QueuedConnection);
}

CClient::~CClient()
{
    StopWatchdog();
    QMutexLocker lock(&m_mutex);
    if (m_process)
    {
        // The program must not outlive the client: it is ended with it.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString CClient::Program() const
{
    if (!m_program.isEmpty())
    {
        return m_program;
    }
    // Always by absolute path in the program folder, never looked up through the search path.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Druvet");
}

bool CClient::IsRunning() const
{
    QMutexLocker lock(const_cast<QRecursiveMutex*>(&m_mutex));
    return m_process != nullptr;
}

qint64 CClient::ProcessId() const
{
    QMutexLocker lock(const_cast<QRecursiveMutex*>(&m_mutex));
    return m_process ? m_process->processId() : 0;
}

void CClient::SetState(int state)
{
    Context()->m_backupState.store(state);
}

bool CClient::StartBackup(bool timed)
{
    {
        QMutexLocker lock(&m_mutex);
        m_bQuitting = false;
        if (m_process)
        {
            return true;
        }
        QStringList args{CDataCenter::GetInstance()->CurrentUserName(),
                         timed ? QStringLiteral("TimeRecord") : QStringLiteral("NoTimeRecord")};
        if (m_port != kDefaultPort)
        {
            args << QStringLiteral("--port=%1").arg(m_port);
        }
        args << m_extraArgs;
        m_process = new QProcess(this);
        qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
        connect(m_process, &QProcess::finished, this, &CClient::slot_Finished);
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->setChildProcessModifier([client = ::getpid()] { LeaveTheClientsSession(client); });
        m_process->start(Program(), args, QIODevice::ReadWrite);
        if (!m_process->waitForStarted(kStartWaitMs))
        {
            qCWarning(lcBackup) << "backup program did not start:" << m_process->errorString();
            // Nothing runs: the object goes, so that a later start can try again.
            QProcess* failed = m_process;
            m_process = nullptr;
            failed->disconnect(this);
            failed->close();
            failed->deleteLater();
            // Told once the event loop runs: the start may come from inside the main window's
            // construction, which a nested modal loop must not hold up.
            QMetaObject::invokeMethod(
                this, [] { UiSeams::Warn(QStringLiteral("Tip.Start backup error!")); }, Qt::QueuedConnection);
            return true;
        }
        SetState(timed ? kStateTimed : kStateUntimed);
        qCInfo(lcBackup) << "backup program started";
    }
    CreateSocket();
    emit sig_BackStatusChange();
    return true;
}

bool CClient::QuitBackup()
{
    QMutexLocker lock(&m_mutex);
    m_bQuitting = true;
    if (!m_process)
    {
        lock.unlock();
        SetState(kStateStopped);
        return false;
    }
    if (!SendCommand(CmdQuit))
    {
        // Not reachable: it cannot be asked, so it is ended now.
        qCWarning(lcBackup) << "backup program not reachable; ending it";
        QPointer<QProcess> process = m_process;
        process->close();
        if (process)
        {
            process->disconnect(this);
            process->deleteLater();
        }
        m_process = nullptr;
        lock.unlock();
        SetState(kStateStopped);
        emit sig_BackStatusChange();
        return true;
    }
    lock.unlock();
    m_quitStartTime.store(QDateTime::currentSecsSinceEpoch());
    if (!m_pWaitBox)
    {
        m_pWaitBox = new CMessageDialog(m_waitBoxParent);
        m_pWaitBox->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_pWaitBox->setCloseVisible(false);
    m_pWaitBox->SetText(Tr(QStringLiteral("Tip.Waite for backup process to quit!")));
    StartWatchdog();
    // The program may already be gone (its finish handler ran while the command was sent).
    if (IsRunning())
    {
        m_pWaitBox->exec();
    }
    SetState(kStateStopped);
    return true;
}

bool CClient::SendStart()
{
    return SendCommand(CmdStart);
}

bool CClient::SendPause()
{
    return SendCommand(CmdPause);
}

bool CClient::SendRestart()
{
    return SendCommand(CmdRestart);
}

bool CClient::SendCommand(int code)
{
    QString text;
    BackupCommandText(code, text);
    const QByteArray line = text.toLatin1();
    if (!IsConnected() && !ConnectToHelper())
    {
        return false;
    }
    Send(line);
    ++m_unanswered;
    return true;
}

bool CClient::IsConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_bConnected;
}

bool CClient::Send(const QByteArray& line)
{
    qCDebug(lcBackup) << "to backup program:" << line.trimmed();
    if (!m_socket)
    {
        return true;
    }
    const qint64 written = m_socket->write(line);
    m_socket->flush();
    return written != -1;
}

void CClient::CreateSocket()
{
    if (m_socket)
    {
        return;
    }
    m_socket = new QTcpSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 0);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &CClient::slot_OnDataReceive);
    connect(m_socket, &QTcpSocket::disconnected, this, &CClient::slot_OnDisconnect);
}

bool CClient::ConnectToHelper()
{
    CreateSocket();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
    {
        m_socket->abort();
    }
    m_pendingReply.clear();
    m_unanswered = 0;
    m_socket->connectToHost(QHostAddress::LocalHost, m_port, QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(kConnectWaitMs))
    {
        qCInfo(lcBackup) << "backup program not reachable on port" << m_port;
        m_socket->abort();
        return false;
    }
    m_bConnected = true;
    return true;
}

void CClient::slot_OnDataReceive()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
    {
        socket = m_socket;
    }
    if (!socket)
    {
        return;
    }
    m_pendingReply += socket->readAll();
    // Only whole, known lines count; anything else the program says changes nothing.
    bool changed = false;
    bool anyLine = false;
    qsizetype end = m_pendingReply.indexOf('\n');
    while (end >= 0)
    {
        const QString line = QString::fromLatin1(m_pendingReply.left(end + 1));
        m_pendingReply.remove(0, end + 1);
        anyLine = true;
        if (m_unanswered > 0)
        {
            --m_unanswered;
        }
        int code = -1;
        ParseBackupCommand(line, code);
        switch (code)
        {
        case CmdStart:
        case CmdResume:
            SetState(kStateTimed);
            changed = true;
            break;
        case CmdPause:
            SetState(kStateUntimed);
            changed = true;
            break;
        case CmdQuit:
        case CmdRestart:
            break;
        default:
            qCInfo(lcBackup) << "unknown reply from the backup program ignored";
            break;
        }
        end = m_pendingReply.indexOf('\n');
    }
    // The connection serves one exchange: it is closed once every command sent on it has its
    // answer (a command sent before the last answer arrived keeps it open for its own).
    if (anyLine && m_unanswered == 0)
    {
        m_pendingReply.clear();
        socket->close();
    }
    if (changed)
    {
        emit sig_BackStatusChange();
    }
}

void CClient::slot_OnDisconnect()
{
    if (m_socket)
    {
        m_socket->close();
    }
    m_bConnected = false;
}

void CClient::StartWatchdog()
{
    if (m_watchdog.isRunning())
    {
        return;
    }
    m_bStopWatchdog.store(false);
    m_watchdog.start(QThread::InheritPriority);
}

void CClient::StopWatchdog()
{
    if (!m_watchdog.isRunning())
    {
        return;
    }
    m_bStopWatchdog.store(true);
    m_watchdog.StopAndWait(CMyThread::kDestroyWaitMs);
}

int CClient::WatchdogLoop(void* user)
{
    auto* self = static_cast<CClient*>(user);
    while (!self->m_bStopWatchdog.load())
    {
        const qint64 waited = QDateTime::currentSecsSinceEpoch() - self->m_quitStartTime.load();
        if (waited >= self->m_quitKillSeconds.load())
        {
            if (Context()->m_backupState.load() != kStateStopped)
            {
                qCWarning(lcBackup) << "backup program still running after the quit bound; killing it";
                emit self->sig_closebackupProcess();
            }
            break;
        }
        CMyThread::Msleep(kWatchdogTickMs);
    }
    return 0;
}

void CClient::slot_closebackupProcess()
{
    QMutexLocker lock(&m_mutex);
    if (m_process)
    {
        m_process->kill();
    }
}

void CClient::slot_Finished(int exitCode, QProcess::ExitStatus status)
{
    qCInfo(lcBackup) << "backup program ended, code" << exitCode << "status" << status;
    bool quitting = false;
    {
        QMutexLocker lock(&m_mutex);
        quitting = m_bQuitting;
        if (m_process)
        {
            SetState(kStateStopped);
            // The ended object goes: a later start must be able to run the program again.
            m_process->disconnect(this);
            m_process->deleteLater();
            m_process = nullptr;
        }
    }
    emit sig_BackStatusChange();
    StopWatchdog();
    if (m_pWaitBox && m_pWaitBox->isVisible())
    {
        m_pWaitBox->done(0);
    }
    if (Context()->m_closing.load())
    {
        emit sig_ContinueClose(Context()->m_restart.load());
    }
    else if (!quitting)
    {
        UiSeams::Warn(QStringLiteral("Tip.The backup progress brake down!"));
    }
}
