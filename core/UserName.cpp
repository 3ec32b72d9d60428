#include "UserName.h"

bool IsValidUserName(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (name.toUtf8().size() > 255)
        return false;
    // "." alone would make the user's folder the folder of all users.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || name == QLatin1String("."))
        return false;
    for (const QChar c : name)
    {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
    }
    return true;
}
