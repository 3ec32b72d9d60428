/*
 * Keeps one desktop entry file per value name in the user's autostart folder, and writes, deletes
 * or reads it. Writing passes a program path through two layers of escaping, first the quoting of
 * an Exec argument and then the escaping of an entry value; reading undoes them in the opposite
 * order. No state is held between calls: the folder is worked out from the environment each time,
 * so a changed variable counts from the next call. Names that are empty or contain a slash are
 * refused before the file system is touched.
 */
#include "AutoStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace AutoStart
{
namespace
{
// Characters that must be escaped with a backslash inside a quoted Exec argument.
bool NeedsEscapeInQuotes(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\');
}

// A string value of a desktop entry escapes its own backslashes and control characters.
QString EscapeValue(const QString& text)
{
    QString out;
    for (QChar c : text)
    {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString UnescapeValue(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i)
    {
        const QChar c = text.at(i);
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= text.size())
        {
            out += c;
            continue;
        }
        // The escaped character is consumed here, so the second of two backslashes cannot start
        // another escape. Unknown escapes lose their backslash.
        const QChar n = text.at(++i);
        if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else
            out += n;
    }
    return out;
}
} // namespace

QString Folder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is not valid and is ignored, as desktops ignore it.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString EntryPath(const QString& name)
{
    return Folder() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

QString ExecLine(const QString& program)
{
    QString quoted;
    for (QChar c : program)
    {
        if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%"); // field codes start with "%"
        else if (NeedsEscapeInQuotes(c))
            quoted += QLatin1Char('\\') + QString(c);
        else
            quoted += c;
    }
    // The value layer must come last, since it doubles the backslashes added above: /opt/a$b
    // becomes "/opt/a\$b" and is stored as "/opt/a\\$b".
    return EscapeValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QString ProgramOfExecLine(const QString& exec)
{
    const QString line = UnescapeValue(exec.trimmed());
    if (line.size() < 2 || !line.startsWith(QLatin1Char('"')))
        return QString();
    QString program;
    for (int i = 1; i < line.size(); ++i)
    {
        const QChar c = line.at(i);
        // Escapes are tested before the closing quote, so an escaped quote stays part of the path.
        if (c == QLatin1Char('\\') && i + 1 < line.size())
        {
            program += line.at(++i);
        }
        else if (c == QLatin1Char('%') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('%'))
        {
            program += c;
            ++i;
        }
        else if (c == QLatin1Char('"'))
        {
            // Anything after the closing quote, such as an argument, makes the whole line
            // unreadable as a single program.
            return i == line.size() - 1 ? program : QString();
        }
        else
        {
            program += c;
        }
    }
    return QString(); // no closing quote
}

bool SetValue(const QString& name, const QString& program)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !QDir::isAbsolutePath(program))
        return false;
    if (!QDir().mkpath(Folder()))
        return false;
    // Both texts go into one arg call, which never rescans inserted text; with chained calls a
    // name containing %2 would swallow the Exec value.
    const QByteArray text = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=%1\n"
                                           "Exec=%2\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(EscapeValue(name), ExecLine(program))
                                .toUtf8();
    // QSaveFile writes to a temporary file and replaces the entry only in commit, so every earlier
    // return leaves the old entry intact.
    QSaveFile file(EntryPath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text) != text.size())
    {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool RemoveValue(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    const QString path = EntryPath(name);
    QFileInfo info(path);
    // exists follows links and is false for a dangling one, so the link itself is tested too and
    // still gets removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

QString Value(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    QFile file(EntryPath(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inEntry = false;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    {
        const QString line = raw.trimmed();
        // Each group header switches the flag, so an Exec key in another group, such as a desktop
        // action, is ignored. The first one in the main group decides the result.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return ProgramOfExecLine(line.mid(5));
    }
    return QString();
}
} // namespace AutoStart
