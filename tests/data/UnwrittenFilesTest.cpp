// Saves the disk refuses, for the device tree, a plan file and the settings, as an operator meets
// them: a file made read-only, a folder made read-only, a full disk. The change stays in use, the
// failure is told once with the file and why, and the change reaches the file once the disk takes it
// again, from the client's retry.
#include "UnwrittenFiles.h"
#include "CDataCenter.h"
#include "DataTestUtil.h"
#include "IniFile.h"
#include "KeptSettings.h"
#include "XMLDeviceInfo.h"
#include "XMLMonitorScheme.h"
#include "core/AtomicSave.h"
#include "tests/FileSizeLimit.h"
#include "tests/common/OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <ostream>
#include <thread>

using namespace DataTest;

namespace
{
enum class Fault
{
    ReadOnlyFile,
    ReadOnlyFolder,
    FullDisk, // every write of a save refused past its first byte, as by a disk without room
};

enum class Store
{
    DeviceTree,
    MonitorPlans,
    Settings,
};

// The device change n renames: the fixture's devices in turn.
qint32 DeviceOf(int n)
{
    static const qint32 devices[] = {5, 6, 7};
    return devices[(n - 1) % 3];
}

struct UnwrittenCase
{
    const char* name;
    Store store;
    Fault fault;
    int cause; // the errno the operator is told; 0 where the save cannot learn it
};

void PrintTo(const UnwrittenCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* FileName(Store store)
{
    switch (store)
    {
    case Store::DeviceTree:
        return "data.xml";
    case Store::MonitorPlans:
        return "MonitorScheme.xml";
    case Store::Settings:
        break;
    }
    return "Config.ini";
}

// Nothing kept or waiting from another case.
void ForgetEverything()
{
    for (const QString& path : KeptSettings::Files())
        KeptSettings::Written(path);
    for (const UnwrittenFiles::Notice& notice : UnwrittenFiles::Kept())
        UnwrittenFiles::Written(notice.path);
    UnwrittenFiles::TakeUntold();
}

class UnwrittenFilesTest : public ::testing::TestWithParam<UnwrittenCase>
{
protected:
    void SetUp() override
    {
        ForgetEverything();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopyTree(Fixture(QStringLiteral("users")), Root()));
        // Root writes over any permission: the store runs as an ordinary user.
        ASSERT_TRUE(OrdinaryUser::Own(m_dir.path()));
        m_user.emplace();
        ASSERT_TRUE(m_user->IsReady());
        ASSERT_TRUE(StoreFixture::LogIn(Root(), QStringLiteral("admin")));
        dc = CDataCenter::GetInstance();
    }
    void TearDown() override
    {
        Mend(GetParam().fault);
        CDataCenter::ReleaseInstance();
        m_user.reset();
        ForgetEverything();
    }

    QString Root() const { return m_dir.path() + QStringLiteral("/users"); }
    QString Folder() const { return Root() + QStringLiteral("/admin"); }
    QString File() const { return Folder() + QLatin1Char('/') + QLatin1String(FileName(GetParam().store)); }

    void Break(Fault fault)
    {
        switch (fault)
        {
        case Fault::ReadOnlyFile:
            ASSERT_TRUE(QFile::setPermissions(File(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            break;
        case Fault::ReadOnlyFolder:
            ASSERT_TRUE(QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            break;
        case Fault::FullDisk:
            UnwrittenFiles::SetWriteSeam(
                [](const UnwrittenFiles::WriteStep& write)
                {
                    const FileSizeLimit cap(1);
                    return write();
                });
            break;
        }
    }
    void Mend(Fault fault)
    {
        QFile::setPermissions(Folder(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (fault == Fault::ReadOnlyFile)
            QFile::setPermissions(File(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        UnwrittenFiles::SetWriteSeam({});
    }

    // The operator's change number n (1, 2, ...) of the store, saved as its page saves it: true when
    // the save wrote the file.
    bool Change(int n)
    {
        const QByteArray name = "Changed " + QByteArray::number(n);
        switch (GetParam().store)
        {
        case Store::DeviceTree:
            // The device page's rename: the record and the file at once.
            return dc->ChangeDevice(DeviceOf(n), [&](DEVICE_INFO& dev)
                                    { qstrncpy(dev.DevName, name.constData(), sizeof dev.DevName); }) &&
                   !UnwrittenFiles::Any();
        case Store::MonitorPlans:
        {
            QMutexLocker lock(&dc->MonitorSchemeLock());
            return dc->MonitorScheme()->CreateTask(name.constData(), 4) && dc->MonitorScheme()->Save() == 0;
        }
        case Store::Settings:
        {
            auto ini = IniFile::Open(File());
            ini->setValue(QStringLiteral("Storage/HandleRecordPath"), QString::fromLatin1(name));
            ini->setValue(QStringLiteral("Alarm/Sound%1").arg(n), true);
            return IniFile::Finish(*ini, false);
        }
        }
        return false;
    }
    // What the client uses now holds change n.
    bool InUse(int n) const
    {
        const QByteArray name = "Changed " + QByteArray::number(n);
        switch (GetParam().store)
        {
        case Store::DeviceTree:
        {
            DEVICE_INFO* dev = dc->GetDevice(DeviceOf(n));
            const bool named = dev && QByteArray(dev->DevName) == name;
            if (dev)
                dev->Release();
            return named;
        }
        case Store::MonitorPlans:
            return dc->MonitorScheme()->GetTaskByName(name.constData()) != nullptr;
        case Store::Settings:
            return IniFile::Open(File())->value(QStringLiteral("Alarm/Sound%1").arg(n)).toBool();
        }
        return false;
    }
    bool InFile(int n) const
    {
        const QByteArray text = ReadFile(File());
        return GetParam().store == Store::Settings ? text.contains("Sound" + QByteArray::number(n) + "=true")
                                                   : text.contains("Changed " + QByteArray::number(n));
    }
    // Entries of the user's folder that are no file of the store: temporaries of saves.
    QStringList Temporaries() const
    {
        QStringList left;
        for (const QString& name : QDir(Folder()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        {
            if (name.contains(QLatin1String(AtomicSave::kMark)))
                left << name;
        }
        return left;
    }

    QTemporaryDir m_dir;
    std::optional<OrdinaryUser> m_user;
    CDataCenter* dc = nullptr;
};

TEST_P(UnwrittenFilesTest, ARefusedSaveIsToldOnceKeptInUseAndWrittenOnceTheDiskTakesIt)
{
    const UnwrittenCase& c = GetParam();
    const QByteArray before = ReadFile(File());
    Break(c.fault);
    ASSERT_FALSE(Change(1));
    EXPECT_TRUE(InUse(1));
    EXPECT_EQ(ReadFile(File()), before);
    const QList<UnwrittenFiles::Notice> told = UnwrittenFiles::TakeUntold();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].path, File());
    EXPECT_EQ(told[0].cause, c.cause ? qt_error_string(c.cause) : QString());
    EXPECT_EQ(told[0].kind,
              c.store == Store::Settings ? UnwrittenFiles::Kind::Settings : UnwrittenFiles::Kind::File);

    // Refused again, by the next save and by the retry: nothing more is told.
    ASSERT_FALSE(Change(2));
    EXPECT_TRUE(InUse(1));
    EXPECT_TRUE(InUse(2));
    EXPECT_FALSE(UnwrittenFiles::WriteAgain());
    EXPECT_TRUE(UnwrittenFiles::TakeUntold().isEmpty());
    ASSERT_EQ(UnwrittenFiles::Kept().size(), 1);
    EXPECT_EQ(UnwrittenFiles::Kept()[0].path, File());

    // The operator mends it: the retry writes both changes, and leaves nothing beside the file.
    Mend(c.fault);
    EXPECT_TRUE(UnwrittenFiles::WriteAgain());
    EXPECT_TRUE(InFile(1));
    EXPECT_TRUE(InFile(2));
    EXPECT_FALSE(UnwrittenFiles::Any());
    EXPECT_EQ(Temporaries(), QStringList());

    // Refused once more later: news, told again.
    Break(c.fault);
    ASSERT_FALSE(Change(3));
    EXPECT_EQ(UnwrittenFiles::TakeUntold().size(), 1);
    Mend(c.fault);
    EXPECT_TRUE(Change(4));
    EXPECT_TRUE(InFile(3));
    EXPECT_TRUE(InFile(4));
    EXPECT_FALSE(UnwrittenFiles::Any());
}

INSTANTIATE_TEST_SUITE_P(
    Saves, UnwrittenFilesTest,
    ::testing::Values(
        UnwrittenCase{"DeviceTreeReadOnlyFile", Store::DeviceTree, Fault::ReadOnlyFile, EACCES},
        UnwrittenCase{"DeviceTreeReadOnlyFolder", Store::DeviceTree, Fault::ReadOnlyFolder, EACCES},
        UnwrittenCase{"DeviceTreeFullDisk", Store::DeviceTree, Fault::FullDisk, EFBIG},
        UnwrittenCase{"MonitorPlansReadOnlyFile", Store::MonitorPlans, Fault::ReadOnlyFile, EACCES},
        UnwrittenCase{"MonitorPlansReadOnlyFolder", Store::MonitorPlans, Fault::ReadOnlyFolder, EACCES},
        UnwrittenCase{"MonitorPlansFullDisk", Store::MonitorPlans, Fault::FullDisk, EFBIG},
        UnwrittenCase{"SettingsReadOnlyFile", Store::Settings, Fault::ReadOnlyFile, EACCES},
        UnwrittenCase{"SettingsReadOnlyFolder", Store::Settings, Fault::ReadOnlyFolder, EACCES},
        // The private copy is refused first, and the settings' own save does not say why.
        UnwrittenCase{"SettingsFullDisk", Store::Settings, Fault::FullDisk, 0}),
    [](const ::testing::TestParamInfo<UnwrittenCase>& info) { return std::string(info.param.name); });

// One file on a disk that refuses every save while refuse is on.
class UnwrittenFileAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ForgetEverything();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(WriteFile(path, "first"));
    }
    void TearDown() override
    {
        Refuse(false);
        ForgetEverything();
    }
    static void Refuse(bool refuse)
    {
        if (refuse)
            UnwrittenFiles::SetWriteSeam([](const UnwrittenFiles::WriteStep&) { return false; });
        else
            UnwrittenFiles::SetWriteSeam({});
    }

    QTemporaryDir m_dir;
    const QString path = m_dir.path() + QStringLiteral("/userinfo.xml");
};

// A save of the text the file holds already loses nothing when the disk refuses it: nothing is kept,
// told or written later.
TEST_F(UnwrittenFileAlone, ARefusedSaveOfWhatTheFileHoldsLosesNothing)
{
    Refuse(true);
    EXPECT_TRUE(UnwrittenFiles::Write(path, "first", true));
    EXPECT_FALSE(UnwrittenFiles::Write(path, "other", true));
    EXPECT_TRUE(UnwrittenFiles::Write(path, "first", true)); // the change undone: nothing left to write
    Refuse(false);
    EXPECT_FALSE(UnwrittenFiles::Any());
    EXPECT_TRUE(UnwrittenFiles::TakeUntold().isEmpty());
    EXPECT_EQ(ReadFile(path), "first");
}

// The device tree's writer asks a disk that refused a prompt save no more every second: the periodic
// save and the client's retry try again.
TEST_F(UnwrittenFileAlone, TheWriterDoesNotAskARefusingDiskEverySecond)
{
    int tries = 0;
    UnwrittenFiles::SetWriteSeam(
        [&tries](const UnwrittenFiles::WriteStep&)
        {
            ++tries;
            return false;
        });
    XMLDeviceInfo file;
    file.SetFullMode(true);
    ASSERT_TRUE(file.SetFilePath(path.toUtf8().constData()));
    XMLDeviceInfo::ResetWriterPasses();
    DEVICE_INFO dev;
    qstrncpy(dev.DevName, "Gate", sizeof dev.DevName);
    ASSERT_TRUE(file.AddDevice(dev));
    file.SaveSoon();
    EXPECT_EQ(file.SaveCheck(), 1);
    EXPECT_EQ(tries, 1);
    for (int pass = 1; pass < 30; ++pass)
        file.SaveCheck();
    EXPECT_EQ(tries, 1);
    file.SaveCheck(); // the periodic save's pass, the 30th
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(file.IsChanged());
    EXPECT_TRUE(UnwrittenFiles::Any());
}

// The client's retry runs on its own thread while the stores save on theirs: a text kept from a
// refused save never lands over a newer one that a save has written.
TEST_F(UnwrittenFileAlone, AKeptTextNeverLandsOverANewerSave)
{
    std::atomic<bool> refuse{false};
    UnwrittenFiles::SetWriteSeam([&refuse](const UnwrittenFiles::WriteStep& write)
                                 { return !refuse.load() && write(); });
    std::atomic<bool> done{false};
    std::thread retry(
        [&done]
        {
            while (!done.load())
                UnwrittenFiles::WriteAgain();
        });
    int overwritten = 0;
    for (int i = 0; i < 200; ++i)
    {
        refuse = true;
        EXPECT_FALSE(UnwrittenFiles::Write(path, "old " + QByteArray::number(i), false));
        refuse = false;
        const QByteArray newer = "new " + QByteArray::number(i);
        ASSERT_TRUE(UnwrittenFiles::Write(path, newer, false));
        overwritten += ReadFile(path) != newer;
    }
    done = true;
    retry.join();
    EXPECT_EQ(overwritten, 0);
    EXPECT_FALSE(UnwrittenFiles::Any());
}

// A store that gives up a change it could not write (the password page puts the old password back):
// that text is never written later, while what was kept before it still is.
TEST_F(UnwrittenFileAlone, AGivenUpSaveIsNotWrittenLaterWhileTheOneKeptBeforeIs)
{
    Refuse(true);
    EXPECT_FALSE(UnwrittenFiles::Write(path, "second", false));
    EXPECT_FALSE(UnwrittenFiles::Write(path, "third", false));
    const std::optional<UnwrittenFiles::Notice> notice = UnwrittenFiles::Withdraw(path);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->path, path);
    Refuse(false);
    EXPECT_TRUE(UnwrittenFiles::WriteAgain());
    EXPECT_EQ(ReadFile(path), "second");

    // A failed save given up at once: nothing is written, nothing told.
    UnwrittenFiles::TakeUntold();
    Refuse(true);
    EXPECT_FALSE(UnwrittenFiles::Write(path, "fourth", false));
    EXPECT_TRUE(UnwrittenFiles::Withdraw(path));
    Refuse(false);
    EXPECT_FALSE(UnwrittenFiles::Any());
    EXPECT_TRUE(UnwrittenFiles::TakeUntold().isEmpty());
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_FALSE(UnwrittenFiles::Withdraw(path));
}
} // namespace
