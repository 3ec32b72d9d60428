// The real client as the benches run it: a runnable tree of its own in a temporary folder (a copy of
// the program, links to everything else of the program folder, the skin and the language files, a
// user tree whose administrator logs in by itself), the environment it starts with and the wait for
// a line of its log.
#pragma once

#include "core/PasswordCipher.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

namespace ClientTree
{
inline bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Sets key=value in [section] of an INI text, adding the section or the key where missing.
inline QByteArray WithIniValue(const QByteArray& text, const QByteArray& section, const QByteArray& key,
                               const QByteArray& value)
{
    QList<QByteArray> lines = text.split('\n');
    const QByteArray header = '[' + section + ']';
    int at = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed() == header)
            at = i;
    if (at < 0)
    {
        lines << header << key + '=' + value;
        return lines.join('\n') + '\n';
    }
    int i = at + 1;
    for (; i < lines.size() && !lines.at(i).trimmed().startsWith('['); ++i)
    {
        if (lines.at(i).split('=').value(0).trimmed() == key)
        {
            lines[i] = key + '=' + value;
            return lines.join('\n');
        }
    }
    lines.insert(at + 1, key + '=' + value);
    return lines.join('\n');
}

// The program part of a tree in `root`: a copy of the program of the runnable tree `run` (or
// `program`, another build of it; it finds its folders beside its own path), links to everything
// else of its program folder, the skin and the language files.
inline bool LinkProgram(const QString& run, const QString& root, const QString& program)
{
    if (!QDir().mkpath(root + QStringLiteral("/bin")))
        return false;
    const QDir bin(run + QStringLiteral("/bin"));
    for (const QString& entry : bin.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
    {
        const QString from = bin.filePath(entry);
        const QString to = root + QStringLiteral("/bin/") + entry;
        if (entry == QLatin1String("Vistrel") ? !QFile::copy(program.isEmpty() ? from : program, to)
                                              : !QFile::link(from, to))
            return false;
    }
    for (const char* folder : {"Resources", "Language"})
        if (!QFile::link(run + QLatin1Char('/') + QLatin1String(folder),
                         root + QLatin1Char('/') + QLatin1String(folder)))
            return false;
    return true;
}

// Lets the administrator ("admin", password "admin") of the user tree `users` log in by itself.
inline bool AutoLogin(const QString& users)
{
    const QString config = users + QStringLiteral("/Config.ini");
    QFile file(config);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    LoadPasswordKey(config);
    QString enciphered;
    if (!EncryptPassword(QStringLiteral("admin"), enciphered))
        return false;
    text = WithIniValue(text, "Login", "User", "admin");
    text = WithIniValue(text, "Login", "RemeberPW", "1");
    text = WithIniValue(text, "Login", "AutoLogin", "1");
    text = WithIniValue(text, "Login", "PW", enciphered.toLatin1());
    return WriteFile(config, text);
}

// Offscreen, or on the screen of DISPLAY; the application's notes on, the simulated devices' written
// blocks kept in the tree.
inline QProcessEnvironment Environment(bool screen, const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (screen)
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vistrel.app.info=true"));
    env.insert(QStringLiteral("VISTREL_SIMSTATE"), root + QStringLiteral("/SimDevicesState.txt"));
    return env;
}

// Waits up to capS for `line` in the log while the process runs.
inline bool WaitForLine(const QString& logPath, const QByteArray& line, QProcess& process, int capS)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(capS) * 1000)
    {
        if (process.state() == QProcess::NotRunning)
            return false;
        QFile log(logPath);
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains(line))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The environment of a client offscreen whose simulated devices are those of root/SimDevices.xml,
// writing their trace to root/trace.txt.
inline QProcessEnvironment SimulatedSiteEnvironment(const QString& root)
{
    QProcessEnvironment env = Environment(false, root);
    env.insert(QStringLiteral("VISTREL_SIMDEVICES"), root + QStringLiteral("/SimDevices.xml"));
    env.insert(QStringLiteral("VISTREL_SIMTRACE"), root + QStringLiteral("/trace.txt"));
    return env;
}

// Starts the program of the tree `root` in it with `env`, its standard error in root/client.log,
// and waits up to capS for its main window. False when it did not show it (its log tells why).
inline bool StartToMainWindow(QProcess& client, const QString& root, const QProcessEnvironment& env, int capS)
{
    const QString logPath = root + QStringLiteral("/client.log");
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(root);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(logPath);
    client.start(root + QStringLiteral("/bin/Vistrel"), {});
    return client.waitForStarted(10000) && WaitForLine(logPath, "main window shown", client, capS);
}
} // namespace ClientTree
