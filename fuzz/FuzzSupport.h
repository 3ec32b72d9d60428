// What every fuzz target shares: a quiet Qt (a reader that logs each refused input would bury the
// fuzzer's own report) and a scratch folder that each input is written into, emptied between inputs,
// since the readers take file paths and keep unreadable files aside beside them.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Fuzz
{
inline void DropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// In memory where the system offers it: the inputs are many and short-lived.
inline QTemporaryDir& ScratchDir()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/vistrel-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/vistrel-fuzz-XXXXXX"));
    return dir;
}

// Makes the application object some readers ask for their folder, and silences Qt's messages.
inline void Init()
{
    static int argc = 1;
    static char name[] = "vistrel-fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed (Qt's own globals may be gone by the time static objects are); Qt keeps the
    // pointer.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    qInstallMessageHandler(&DropMessage);
}

// The scratch folder, emptied of whatever the previous input left.
inline QString Scratch()
{
    const QString root = ScratchDir().path();
    QDir dir(root);
    dir.removeRecursively();
    dir.mkpath(root);
    return root;
}

// Writes the input to `relative` below the scratch folder (folders made as needed); the full path.
inline QString WriteInput(const QString& root, const QString& relative, const uint8_t* data, size_t size)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

// Reads fixed-size values off the front of an input; zeros once it runs out.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <typename T> T Take()
    {
        T value{};
        const size_t n = m_size < sizeof value ? m_size : sizeof value;
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_size -= n;
        return value;
    }
    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
};
} // namespace Fuzz
