// SDKInfo.xml: the device plugins and play libraries the program loads.
#include "FuzzSupport.h"

#include "device/bus/CSdkInfoReader.h"
#include "device/bus/DeviceLog.h"

// The reader is built in on its own, without the rest of the device layer that defines its category.
Q_LOGGING_CATEGORY(lcDevice, "vistrel.device")

namespace
{
class Reader : public CSdkInfoReader
{
public:
    explicit Reader(QString folder) : m_folder(std::move(folder)) {}

protected:
    QString SdkFolder() const override { return m_folder; }

private:
    QString m_folder;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = Fuzz::Scratch();
    const QString path = Fuzz::WriteInput(root, QStringLiteral("SDK/SDKInfo.xml"), data, size);
    Reader reader(root + QStringLiteral("/SDK"));
    reader.ReadFile(path);
    for (const auto& entry : reader.NetTable())
        CSdkInfoReader::PlatformLibraryName(QString::fromUtf8(entry.second.path));
    return 0;
}
