// A small file system of its own over a test's folder (a tmpfs mount) that the test fills up and
// empties again: a disk that is full for the files in that folder only, while every other folder
// keeps its room. Mounting takes the right to mount (root); IsMounted tells whether it was had.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk
{
public:
    // Mounts a file system of sizeKiB over folder, which must exist; what it held is hidden meanwhile.
    SmallDisk(const QString& folder, int sizeKiB) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0755";
        m_mounted =
            ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (!m_mounted)
            return;
        Free();
        // Files the code under test still holds open keep the detached file system until they close.
        ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool IsMounted() const { return m_mounted; }

    // Takes every block left with a file of its own: writes into the folder then fail for want of
    // room, while files and folders can still be made empty, as on a full disk.
    bool Fill()
    {
        const int fd = ::open(Filler().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const QByteArray block(4096, 'x');
        ssize_t n = 0;
        while ((n = ::write(fd, block.constData(), size_t(block.size()))) > 0 || (n < 0 && errno == EINTR))
        {
        }
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }
    // Gives the room back.
    void Free() { ::unlink(Filler().constData()); }

private:
    QByteArray Filler() const { return m_folder + "/.small-disk-filler"; }

    QByteArray m_folder;
    bool m_mounted = false;
};
