// The crash dump of the last run is told once at the next start: found with the signal it names,
// not again once told, and a later crash's dump, which replaces it, told anew.
#include "app/CrashReport.h"
#include "core/CInitLanguage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One start of the program within a run. A null dump writes nothing new but leaves the file of an
// earlier step in place, which is how a run checks that a told dump stays quiet. A signal of 0 is
// expected when none could be read.
struct Step
{
    const char* dump;  // the dump's text, or null: none; "-" for one too large to be read
    qint64 writtenSec; // its time, seconds after the first one
    bool untold;       // told at the start that finds it
    int signal;
    bool markTold; // the start notes it as told
};

void WriteDump(const QString& path, const char* text, qint64 writtenSec)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const bool huge = std::string(text) == "-";
    // The large dump is 2 MiB of filler after a valid header naming signal 7. Its run expects
    // signal 0, so reading the header anyway would fail the test.
    const QByteArray bytes =
        huge ? "Vistrel crash dump\nsignal 7\n" + QByteArray(2 << 20, 'x') : QByteArray(text);
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    // Times are set rather than taken from the clock: two dumps written within the same second
    // must still differ, and in the "later crash" run the text is the same and only the 600
    // seconds tell them apart.
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1700000000 + writtenSec);
    // Reopened after the close so that no buffered write can change the time afterwards. ReadWrite
    // keeps the content, where WriteOnly alone would truncate it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
}

// The shipped English text of the notice, as the program loads it.
void LoadShippedNotice(const QString& folder)
{
    QFile shipped(QStringLiteral(VISTREL_SOURCE_DIR "/language/English/11-App.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray notice;
    // Only this one line is copied, so the test follows the shipped wording without loading the
    // rest. split removes the line end, which is put back when the file is written.
    for (const QByteArray& line : shipped.readAll().split('\n'))
        if (line.startsWith("Tip.The last run ended by a crash!="))
            notice = line;
    ASSERT_FALSE(notice.isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Language")));
    QFile language(folder + QStringLiteral("/Language/English.ini"));
    ASSERT_TRUE(language.open(QIODevice::WriteOnly));
    language.write("[Info]\nLanguage=English\n[String]\n" + notice + '\n');
    language.close();
    QFile settings(folder + QStringLiteral("/Config.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Basic]\nLanguage=English\n");
    settings.close();
    // Init gets the bin folder, beside which Language and Config.ini were laid out above. The
    // instance is shared by the process, so the loaded text outlasts this function.
    CInitLanguage::GetInstance()->Init(folder + QStringLiteral("/bin"));
    ASSERT_TRUE(CInitLanguage::GetInstance()->LoadLanguage(folder + QStringLiteral("/Config.ini")));
}
} // namespace

TEST(CrashReportTest, TellsEachDumpOnceWithItsSignal)
{
    QTemporaryDir languages;
    // An ASSERT inside the helper only leaves the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(LoadShippedNotice(languages.path()));
    struct Run
    {
        const char* what;
        std::vector<Step> starts;
    };
    // In the third run markTold is false, so the second start, with no new dump, must find signal
    // 6 again. In the fourth, the dump written at 600 is told although the one at 0 was marked.
    const std::vector<Run> runs = {
        {"no dump", {{nullptr, 0, false, 0, false}}},
        {"one crash, told at the next start only",
         {{"Vistrel crash dump\nsignal 11\npid 42\nbacktrace:\n", 0, true, 11, true},
          {nullptr, 0, false, 0, false},
          {nullptr, 0, false, 0, false}}},
        {"told at every start while the note cannot be written",
         {{"Vistrel crash dump\nsignal 6\n", 0, true, 6, false}, {nullptr, 0, true, 6, false}}},
        {"a later crash replaces the dump and is told anew",
         {{"Vistrel crash dump\nsignal 11\n", 0, true, 11, true},
          {"Vistrel crash dump\nsignal 11\n", 600, true, 11, true},
          {nullptr, 0, false, 0, false}}},
        {"a dump naming no signal", {{"garbage", 0, true, 0, true}, {nullptr, 0, false, 0, false}}},
        {"a dump too large to read", {{"-", 0, true, 0, true}, {nullptr, 0, false, 0, false}}},
    };
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        // A new folder for each run, so no dump is carried over from the run before.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.path() + QStringLiteral("/Test.dmp");
        for (size_t i = 0; i < run.starts.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "start " << i + 1);
            const Step& step = run.starts[i];
            if (step.dump)
                WriteDump(path, step.dump, step.writtenSec);
            CrashReport::Dump dump;
            ASSERT_EQ(CrashReport::FindUntold(path, dump), step.untold);
            // Nothing was found, so dump holds nothing to check or to mark.
            if (!step.untold)
                continue;
            EXPECT_EQ(dump.signal, step.signal);
            EXPECT_EQ(dump.path, path);
            const QString text = CrashReport::Text(dump);
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("signal %1").arg(step.signal))) << text.toStdString();
            // Leaving the call out stands for a note that could not be written.
            if (step.markTold)
                EXPECT_TRUE(CrashReport::MarkTold(dump));
        }
    }
}
