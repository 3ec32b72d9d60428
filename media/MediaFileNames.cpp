#include "MediaFileNames.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstring>

QString FileNameSafe(const QString& part)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString out = part;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c))
            c = QLatin1Char('_');
    return out;
}

bool CopyPathBuffer(const QString& path, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    const QByteArray utf8 = path.toUtf8();
    if (utf8.isEmpty() || size_t(utf8.size()) >= size || utf8.contains('\0'))
        return false;
    std::memcpy(buffer, utf8.constData(), size_t(utf8.size()) + 1);
    return true;
}

QString CreateFreshFile(const QString& path)
{
    // Enough for any burst of pictures within one second; past it something else is wrong.
    constexpr int kMostNumbers = 1000;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        dot = path.size();
    for (int number = 1; number <= kMostNumbers; ++number)
    {
        const QString name =
            number == 1 ? path : path.left(dot) + QLatin1Char('_') + QString::number(number) + path.mid(dot);
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        // Only a taken name (a dangling link included) is worth another number.
        const QFileInfo taken(name);
        if (!taken.exists() && !taken.isSymLink())
            return QString();
    }
    return QString();
}
