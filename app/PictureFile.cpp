#include "app/PictureFile.h"

#include "app/AppLog.h"
#include "core/OutsideFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <climits>
#include <memory>
#include <unistd.h>

namespace PictureFile
{
namespace
{
// The picture in file, opened for path: the name's suffix names the format tried first.
QImage Decode(QFile* file, const QString& path)
{
    if (!file)
    {
        return QImage();
    }
    QImageReader reader(file, QFileInfo(path).suffix().toLower().toLatin1());
    return reader.read();
}

// The path of the file the descriptor has open, as the system resolved it at the open.
QString OpenedPath(int fd)
{
    char target[PATH_MAX] = {};
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target,
                                 sizeof target - 1);
    return n > 0 ? QFile::decodeName(QByteArray(target, n)) : QString();
}
} // namespace

QImage Read(const QString& path)
{
    return Decode(OutsideFile::Open(path, OutsideFile::kPictureBytes).get(), path);
}

QImage ReadWithin(const QString& path, const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty())
    {
        return QImage();
    }
    if (!real.startsWith(root + QLatin1Char('/')))
    {
        qCWarning(lcApp) << "picture" << path << "not opened: it leads out of" << folder << "to" << real;
        return QImage();
    }
    const std::unique_ptr<QFile> file = OutsideFile::Open(real, OutsideFile::kPictureBytes);
    if (file && OpenedPath(file->handle()) != real)
    {
        qCWarning(lcApp) << "picture" << path << "not read: it was replaced while it was opened";
        return QImage();
    }
    return Decode(file.get(), path);
}
} // namespace PictureFile
