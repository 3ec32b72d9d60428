// The crash handler writes its dump into the current folder and ends the process through the
// signal. Runs in death-test children; ASan owns SIGSEGV, SIGBUS and SIGFPE in sanitizer builds,
// so the table sticks to signals it leaves alone.
#include "app/CrashDump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace
{
class CrashDumpTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    { // "fast": the child is forked at the statement and shares the parent's temporary folder.
        GTEST_FLAG_SET(death_test_style, "fast");
    }
};

[[noreturn]] void CrashIn(const QString& folder, int signal)
{
    if (!InstallCrashDumpFilter())
    {
        _exit(3);
    }
    if (chdir(QFile::encodeName(folder).constData()) != 0)
    {
        _exit(4);
    }
    raise(signal);
    _exit(5);
}
} // namespace

TEST_P(CrashDumpTest, DumpLandsInTheCurrentFolderAndReplacesTheLastOne)
{
    const int signal = GetParam();
    QTemporaryDir dir;
    const QString dump = dir.path() + "/Test.dmp";
    {
        QFile old(dump);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    EXPECT_EXIT(CrashIn(dir.path(), signal), ::testing::KilledBySignal(signal), "");

    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith("Vistrel crash dump\nsignal " + QByteArray::number(signal) + "\n"))
        << content.left(200).toStdString();
    EXPECT_TRUE(content.contains("backtrace:\n"));
    EXPECT_FALSE(content.contains("xxxx"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashDumpTest, ::testing::Values(SIGABRT, SIGILL),
                         [](const auto& info)
                         { return info.param == SIGABRT ? "Abort" : "IllegalInstruction"; });

TEST(CrashDumpWriterTest, UnwritablePathLeavesNoDump)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/missing/Test.dmp";
    WriteMiniDump(QFile::encodeName(path).constData(), SIGABRT);
    EXPECT_FALSE(QFile::exists(path));
    WriteMiniDump(nullptr, SIGABRT);
    EXPECT_FALSE(InstallCrashDumpFilter(""));
}
