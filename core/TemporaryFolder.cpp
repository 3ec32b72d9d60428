#include "core/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TemporaryFolder
{
QString Usable()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    const QByteArray path = QFile::encodeName(folder);
    struct stat st = {};
    if (!QDir::isAbsolutePath(folder) || ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QString();
    return QDir::cleanPath(folder);
}
} // namespace TemporaryFolder
