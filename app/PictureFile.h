// Pictures the program shows from files anyone may have put in place (map pictures, user pictures):
// read through the bounded reader, so that a FIFO or device never blocks a page and a file larger
// than any picture is refused before it is decoded.
#pragma once

#include <QImage>
#include <QString>

namespace PictureFile
{
// The picture of the file, or a null image when it is missing, not a regular file, larger than
// OutsideFile::kPictureBytes or not a picture. The file's suffix names the format tried first, as
// QPixmap's own loading does.
QImage Read(const QString& path);
// Read, for a picture that belongs in folder: one whose path leads out of it, through a link of its
// own or of a folder on the way, is refused (null image) before anything is opened, and so is one
// swapped for such a link between that look and the open.
QImage ReadWithin(const QString& path, const QString& folder);
} // namespace PictureFile
