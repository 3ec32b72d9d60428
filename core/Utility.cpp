#include "Utility.h"

#include "CInitLanguage.h"
#include "CoreLog.h"
#include "DiskSpaceHook.h"
#include "TextField.h"
#include "device/bus/AppMessage.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>
#include <cstdarg>
#include <cstdio>

#include <algorithm>
#include <limits>
#include <map>

#include <sys/quota.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCore, "vistrel.core")

int SplitAtColon(const QString& text, QString& before, QString& after)
{
    const qsizetype pos = text.indexOf(QLatin1Char(':'));
    if (text.isEmpty() || pos <= 0)
        return -1;
    before = text.left(pos);
    after = text.mid(pos + 1);
    return 0;
}

void TimeToFields(DateFields& fields, time_t t)
{
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t), Qt::LocalTime);
    const QDate d = dt.date();
    const QTime tm = dt.time();
    fields.year = d.year();
    fields.month = d.month();
    fields.day = d.day();
    fields.hour = tm.hour();
    fields.minute = tm.minute();
    fields.second = tm.second();
}

qint64 FieldsToTime(const DateFields& f)
{
    const QDateTime dt(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), Qt::LocalTime);
    if (!dt.isValid())
        return static_cast<qint64>(quint32(0xFFFFFFFFu)); // the old converter's "invalid" value
    // The count was an unsigned 32-bit number; keep its wrap-around for out-of-range dates.
    return static_cast<qint64>(static_cast<quint32>(dt.toSecsSinceEpoch()));
}

namespace
{
const char* OpenResultKey(int word)
{
    switch (word)
    {
    case 0:
        return "Tip.Success!";
    case -14:
        return "Tip.Camera Is Opened";
    case -13:
        return "Tip.The digi channel has not connected!";
    case -12:
        return "Tip.Connect Camera Failed!";
    case -11:
        return "Tip.Error Happens When Open Channel";
    case -7:
        return "Tip.Can't find the device!";
    case -5:
        return "Tip.Network time out";
    case -3:
        return "Tip.The device is not online!";
    default:
        return "Tip.Unknown error!";
    }
}

const char* SnapshotResultKey(int result)
{
    switch (result)
    {
    case -8:
        return "Tip.Capture error:No power!";
    case -7:
        return "Tip.Capture error:The device is removed!";
    case -6:
        return "Tip.Capture error:Login device failed!";
    case -2:
        return "Tip.Capture error:Disk full!";
    case -4:
        return "Tip.Capture error:No picture!";
    case -5:
        return "Tip.Capture error:Video not open!";
    case -9:
        return "Tip.Capture error:The device is not online!";
    case -10:
        return "Tip.Capture error:Cannot write file!";
    default:
        return "Tip.Capture error:Unknown error!";
    }
}

const char* PlaybackStartKey(int result)
{
    switch (result)
    {
    case -10:
        return "Tip.The channel is opened!";
    case -9:
        return "Tip.Open file failed!";
    case -8:
        return "Tip.No power!";
    case -7:
        return "Tip.The device is removed!";
    default:
        return "Tip.Unknown error!";
    }
}

const char* const kBackupWords[] = {"qprocess::start\n", "qprocess::pause\n", "qprocess::resum\n",
                                    "qprocess::quite\n", "qprocess::restart\n"};

// Reads count numbers separated by colons into out; false when the first ":" is missing or
// leads the text. A later missing ":" gives the whole rest to this and all following numbers.
bool ParseColonNumbers(const QString& text, int* out, int count)
{
    const qsizetype first = text.indexOf(QLatin1Char(':'));
    if (text.isEmpty() || first <= 0)
        return false;
    QString rest = text;
    for (int i = 0; i < count - 1; ++i)
    {
        const qsizetype pos = rest.indexOf(QLatin1Char(':'));
        if (pos < 0)
        {
            out[i] = rest.toInt(nullptr, 10);
            continue;
        }
        out[i] = rest.left(pos).toInt(nullptr, 10);
        rest = rest.mid(pos + 1);
    }
    out[count - 1] = rest.toInt(nullptr, 10);
    return true;
}

// The nearest existing folder of a path, so that a file not yet written can be measured.
QString ExistingAncestor(const QString& path)
{
    QFileInfo info(path);
    QString p = info.absoluteFilePath();
    while (!p.isEmpty() && !QFileInfo::exists(p))
    {
        const QString up = QFileInfo(p).absolutePath();
        if (up == p)
            return QString();
        p = up;
    }
    return p;
}

bool IsLetterDrivePath(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}
} // namespace

QString ResultText(const AppMessage& msg)
{
    const char* key = nullptr;
    switch (msg.nCode)
    {
    case 3:
        key = OpenResultKey(msg.nParam2);
        break;
    case 6:
        key = msg.nParam2 == -1 ? "Tip.Rtsp error!" : "Tip.Unknown error!";
        break;
    case 7:
        key = "Tip.Playback or download error!";
        break;
    case 14:
        key = SnapshotResultKey(msg.nResult);
        break;
    case 403:
        key = PlaybackStartKey(msg.nResult);
        break;
    default:
        return QString();
    }
    return CInitLanguage::GetInstance()->GetText(QString::fromUtf8(key));
}

void BackupCommandText(int code, QString& text)
{
    if (code < 0 || code > 4)
        return;
    text = QString::fromLatin1(kBackupWords[code]);
}

void ParseBackupCommand(const QString& text, int& code)
{
    for (int i = 0; i < 5; ++i)
    {
        if (text == QLatin1String(kBackupWords[i]))
        {
            code = i;
            return;
        }
    }
}

void StreamTypeToCode(int alarmKind, int& code, bool alarmFlag)
{
    if (alarmFlag)
    {
        switch (alarmKind)
        {
        case 0:
            code = 11;
            break;
        case 1:
            code = 12;
            break;
        case 2:
            code = 16;
            break;
        case 3:
            code = 15;
            break;
        default:
            break;
        }
        return;
    }
    if (alarmKind == 0)
        code = 1;
    else if (alarmKind == 1)
        code = 2;
}

void CodeToStreamType(int code, int& alarmKind)
{
    switch (code)
    {
    case 1:
    case 11:
        alarmKind = 0;
        break;
    case 2:
    case 12:
        alarmKind = 1;
        break;
    case 16:
        alarmKind = 2;
        break;
    case 15:
        alarmKind = 3;
        break;
    default:
        break;
    }
}

QRgb ParseColorTriple(const QString& text)
{
    int rgb[3] = {10, 10, 10};
    int parsed[3] = {0, 0, 0};
    if (ParseColonNumbers(text, parsed, 3))
    {
        for (int i = 0; i < 3; ++i)
            rgb[i] = parsed[i] & 0xFF;
    }
    return 0xFF000000u | (static_cast<unsigned>(rgb[0]) << 16) | (static_cast<unsigned>(rgb[1]) << 8) |
           static_cast<unsigned>(rgb[2]);
}

QString RgbText(const QString& text)
{
    const QRgb c = ParseColorTriple(text);
    return QStringLiteral("rgb(%1,%2,%3);").arg((c >> 16) & 0xFF).arg((c >> 8) & 0xFF).arg(c & 0xFF);
}

void ParseBorderSpec(const QString& text, int& a, int& b, int& c, int& d)
{
    int v[4] = {0, 0, 0, 0};
    if (!ParseColonNumbers(text, v, 4))
        return;
    a = v[0];
    b = v[1];
    c = v[2];
    d = v[3];
}

namespace
{
QMutex g_diskSpaceHookMutex;   // guards g_diskSpaceHook and g_quotaQuery
DiskSpaceHook g_diskSpaceHook; // set by tests
QuotaQuery g_quotaQuery;       // set by tests

// The source of the mount that holds `path` (canonical, of device st_dev), as quotactl wants it:
// the mount of the same device, or else the one with the longest mount point above the path (a file
// system whose folders report devices of their own, as btrfs subvolumes do). Empty when not found.
QByteArray ReadMountSource(const QByteArray& path, const struct stat& st)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    const QByteArray device =
        QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
    QByteArray sameDevice;
    QByteArray nearest;
    qsizetype nearestLength = -1;
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the fields after " - " are
    // the type and the source; mount points escape blanks as octal.
    for (QByteArray line = mounts.readLine(); !line.isEmpty(); line = mounts.readLine())
    {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size())
            continue;
        const QByteArray source = fields.at(dash + 2);
        QByteArray point = fields.at(4);
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        if (fields.at(2) == device)
            sameDevice = source; // the last mount over the same device is the one seen
        const bool above = point == "/" || path == point || path.startsWith(point + '/');
        if (above && point.size() >= nearestLength)
        {
            nearest = source;
            nearestLength = point.size();
        }
    }
    return sameDevice.isEmpty() ? nearest : sameDevice;
}

QMutex g_mountSourceMutex;                  // guards g_mountSources
std::map<dev_t, QByteArray> g_mountSources; // the mount source found per device number

// ReadMountSource for the file system of `existing` (a path that exists). Every disk look asks it, and
// a device keeps its mount source while it is mounted: the mount table is read once per device.
QByteArray MountDeviceOf(const QString& existing)
{
    const QByteArray path = QFile::encodeName(QFileInfo(existing).canonicalFilePath());
    struct stat st = {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return QByteArray();
    {
        QMutexLocker lock(&g_mountSourceMutex);
        const auto known = g_mountSources.find(st.st_dev);
        if (known != g_mountSources.end())
            return known->second;
    }
    const QByteArray source = ReadMountSource(path, st);
    if (!source.isEmpty())
    {
        QMutexLocker lock(&g_mountSourceMutex);
        g_mountSources.emplace(st.st_dev, source);
    }
    return source;
}

// Most file systems keep no quota, and one is seldom switched on while the client runs: a device
// found without a limit for the user is not asked again for this long, rather than on every look.
constexpr qint64 kNoQuotaRecheckMs = 60 * 1000;
QMutex g_noQuotaMutex;                               // guards g_noQuotaUntil
std::map<QByteArray, QDeadlineTimer> g_noQuotaUntil; // per mount source

bool QuotaOfUser(const QByteArray& device, quint32 uid, QuotaUse& use)
{
    if (device.isEmpty())
        return false;
    {
        QMutexLocker lock(&g_noQuotaMutex);
        const auto none = g_noQuotaUntil.find(device);
        if (none != g_noQuotaUntil.end() && !none->second.hasExpired())
            return false;
    }
    struct dqblk quota = {};
    const bool limited = ::quotactl(QCMD(Q_GETQUOTA, USRQUOTA), device.constData(), int(uid),
                                    reinterpret_cast<caddr_t>(&quota)) == 0 &&
                         (quota.dqb_valid & QIF_BLIMITS) && (quota.dqb_valid & QIF_SPACE) &&
                         (quota.dqb_bhardlimit > 0 || quota.dqb_bsoftlimit > 0);
    {
        QMutexLocker lock(&g_noQuotaMutex);
        if (limited)
            g_noQuotaUntil.erase(device);
        else
            g_noQuotaUntil[device] = QDeadlineTimer(kNoQuotaRecheckMs);
    }
    if (!limited)
        return false;
    // Limits count blocks of 1 KiB whatever the file system's own block.
    use.hardLimitBytes = quint64(quota.dqb_bhardlimit) * 1024;
    use.softLimitBytes = quint64(quota.dqb_bsoftlimit) * 1024;
    use.usedBytes = quint64(quota.dqb_curspace);
    return true;
}

// What the user's quota on the file system of `existing` leaves; the largest number without one. The
// soft limit counts as much as the hard one: past it, writes stop once its grace time runs out, and
// recording that relied on that time would stop by surprise.
quint64 QuotaRoomOf(const QString& existing)
{
    QuotaQuery query;
    {
        QMutexLocker lock(&g_diskSpaceHookMutex);
        query = g_quotaQuery;
    }
    constexpr quint64 kNoLimit = std::numeric_limits<quint64>::max();
    if (!query)
    {
        // The kernel lets a process that may pass resource limits (root) write past any quota:
        // its file system need not even be looked up.
        if (::geteuid() == 0)
            return kNoLimit;
        query = QuotaOfUser;
    }
    QuotaUse use;
    if (existing.isEmpty() || !query(MountDeviceOf(existing), quint32(::geteuid()), use))
        return kNoLimit;
    quint64 limit = kNoLimit;
    for (const quint64 bytes : {use.hardLimitBytes, use.softLimitBytes})
        if (bytes > 0)
            limit = std::min(limit, bytes);
    if (limit == kNoLimit)
        return kNoLimit;
    return use.usedBytes < limit ? limit - use.usedBytes : 0;
}
} // namespace

void SetDiskSpaceHook(DiskSpaceHook hook)
{
    QMutexLocker lock(&g_diskSpaceHookMutex);
    g_diskSpaceHook = std::move(hook);
}

void SetQuotaQuery(QuotaQuery query)
{
    QMutexLocker lock(&g_diskSpaceHookMutex);
    g_quotaQuery = std::move(query);
}

bool DiskSpaceOf(const QString& path, DiskSpace& space)
{
    space = DiskSpace();
    DiskSpaceHook hook;
    {
        QMutexLocker lock(&g_diskSpaceHookMutex);
        hook = g_diskSpaceHook;
    }
    const QString existing = path.isEmpty() ? QString() : ExistingAncestor(path);
    if (hook)
    {
        DiskSpace answered;
        if (!hook(path, answered))
            return false;
        space = answered;
    }
    else
    {
        if (existing.isEmpty())
            return false;
        struct statvfs fs = {};
        if (::statvfs(QFile::encodeName(existing).constData(), &fs) != 0)
            return false;
        const quint64 block = fs.f_frsize ? quint64(fs.f_frsize) : quint64(fs.f_bsize);
        space.totalBytes = quint64(fs.f_blocks) * block;
        space.freeBytes = quint64(fs.f_bfree) * block;
        space.availableBytes = quint64(fs.f_bavail) * block;
        space.readOnly = (fs.f_flag & ST_RDONLY) != 0;
    }
    // The disk's blocks for this user, and within them what the user's quota leaves.
    space.availableBytes = std::min(space.availableBytes, QuotaRoomOf(existing));
    return true;
}

bool DiskFree(quint64& amount, const QString& path, int mode)
{
    amount = 0;
    DiskSpace space;
    if (!DiskSpaceOf(path, space))
        return false;
    if (mode == 0)
        amount = space.totalBytes >> 30;
    else if (mode == 1)
        amount = space.availableBytes >> 20;
    return true;
}

int DiskFreeOfPath(const QString& path, quint64 minFreeMb)
{
    quint64 freeMb = 0;
    if (!DiskFree(freeMb, path, 1))
        return -1;
    return freeMb > minFreeMb ? 0 : -2;
}

QString DriveOfPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    if (IsLetterDrivePath(path))
        return path.left(1).toLower();
    const QString existing = ExistingAncestor(path);
    if (existing.isEmpty())
        return QString();
    QStorageInfo storage(existing);
    if (!storage.isValid())
        return QString();
    return storage.rootPath();
}

size_t Utf8ToAnsi(const char* utf8, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    size_t used = 0;
    if (utf8)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
        while (*p)
        {
            const unsigned char lead = *p;
            int extra = 0;
            quint32 cp = 0;
            if (lead < 0x80)
                cp = lead;
            else if (lead >= 0xC0 && lead <= 0xDF)
                extra = 1, cp = lead & 0x1F;
            else if (lead >= 0xE0 && lead <= 0xEF)
                extra = 2, cp = lead & 0x0F;
            else if (lead >= 0xF0 && lead <= 0xF7)
                extra = 3, cp = lead & 0x07;
            else if (lead >= 0xF8 && lead <= 0xFB)
                extra = 4, cp = lead & 0x03;
            else if (lead >= 0xFC && lead <= 0xFD)
                extra = 5, cp = lead & 0x01;
            else
            {
                ++p; // a stray continuation byte or 0xFE/0xFF is dropped alone
                continue;
            }
            ++p;
            bool cut = false;
            for (int i = 0; i < extra; ++i)
            {
                if (!*p)
                {
                    cut = true; // the terminator cuts the sequence short: stop here
                    break;
                }
                cp = (cp << 6) | (*p & 0x3F);
                ++p;
            }
            if (cut)
                break;
            const quint16 unit = static_cast<quint16>(cp & 0xFFFF);
            char enc[3];
            size_t n = 0;
            if (unit < 0x80)
                enc[n++] = static_cast<char>(unit);
            else if (unit < 0x800)
            {
                enc[n++] = static_cast<char>(0xC0 | (unit >> 6));
                enc[n++] = static_cast<char>(0x80 | (unit & 0x3F));
            }
            else if (unit >= 0xD800 && unit <= 0xDFFF)
                enc[n++] = '?'; // a lone surrogate has no encoding; the old conversion gave "?"
            else
            {
                enc[n++] = static_cast<char>(0xE0 | (unit >> 12));
                enc[n++] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                enc[n++] = static_cast<char>(0x80 | (unit & 0x3F));
            }
            if (used + n + 1 > outSize)
                break; // full: never a partial character
            for (size_t i = 0; i < n; ++i)
                out[used++] = enc[i];
        }
    }
    out[used] = '\0';
    return used;
}

void DebugPrint(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    // The 255-byte cut may fall inside a character: drop the partial one.
    qCDebug(lcCore).noquote() << QString::fromUtf8(CutUtf8(QByteArray(buf), 255));
}

void MapSdkError(int code, int& result)
{
    switch (code)
    {
    case 0:
        result = 0;
        break;
    case -11204:
        result = -13;
        break;
    case -11202:
        result = -12;
        break;
    case -11200:
        result = -11;
        break;
    case -10005:
        result = -5;
        break;
    default:
        result = -1;
        break;
    }
}

void MapSdkError2(int code, int& result)
{
    result = (code >= 1 && code <= 6) ? -1 : -2;
}
