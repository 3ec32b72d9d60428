#include "app/PictureFile.h"

#include "core/OutsideFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <memory>

namespace PictureFile
{
QImage Read(const QString& path)
{
    const std::unique_ptr<QFile> file = OutsideFile::Open(path, OutsideFile::kPictureBytes);
    if (!file)
    {
        return QImage();
    }
    QImageReader reader(file.get(), QFileInfo(path).suffix().toLower().toLatin1());
    return reader.read();
}
} // namespace PictureFile
