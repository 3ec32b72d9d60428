#include "MediaFileNames.h"

#include <QByteArray>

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
