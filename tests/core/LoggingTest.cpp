/*
 * Follows a log message from CLogger::Log through the handler slots to the formatted text and the
 * files of CFileLogHandler. Some tests build a LogRecord by hand and publish it straight to a
 * handler, others log through a CLogger. File names carry the time to the second, so tests that
 * depend on a name set g_nowSecs before they construct the handler and pass it SteppedClock. Files
 * go to temporary folders, and the last test moves the current folder of the process while the
 * shared logger is in use.
 */
#include "CFileLogHandler.h"
#include "CLogger.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// A stepped clock for naming rotated files: each test sets the second it wants.
std::atomic<qint64> g_nowSecs{0};

// Gives local time, as Local() does, so a time set from Local() comes back with the same clock
// fields and the expected file names hold in the machine's own time zone.
QDateTime SteppedClock()
{
    return QDateTime::fromSecsSinceEpoch(g_nowSecs.load(), Qt::LocalTime);
}

QDateTime Local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// A file that cannot be opened reads as empty. Several tests call this while the handler still has
// the file open, so they also need Publish to have passed its bytes on to the file before it
// returns.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects what it is offered, to check the logger's dispatch.
class CountingHandler : public CLogHandler
{
public:
    CountingHandler() : CLogHandler(LOG_ALL, false) {}
    int Publish(LogRecord& record) override
    {
        // Copied because the record belongs to the caller and may be gone when the test looks at
        // it.
        last = record;
        ++count;
        return 1;
    }
    int count = 0;
    LogRecord last;
};

TEST(LogFormat, FileNameAndDetailedText)
{
    EXPECT_EQ(CFileLogHandler::FileNameFor(QStringLiteral("./log/ClienetLog"), Local(2013, 5, 6, 14, 3, 9)),
              QStringLiteral("./log/ClienetLog_2013_05_06_14_03_09.log"));

    LogRecord r;
    r.level = LOG_WARNING;
    r.loggerName = QStringLiteral("MulitCLog");
    r.message = QStringLiteral("disk low");
    r.sourceFile = QStringLiteral("a.cpp");
    r.sourceLine = 12;
    r.sequence = 3;
    const QDateTime t = Local(2013, 5, 6, 14, 3, 9);
    r.timeSec = t.toSecsSinceEpoch();
    r.timeMs = 5;
    // offsetFromUtc() gives seconds and the record wants minutes. Together with the UTC seconds
    // the offset yields 14:03:09 again, whatever zone the test runs in.
    r.timeZoneMin = t.offsetFromUtc() / 60;
    // The day comes before the month, and milliseconds are not padded: 5 is written as .5, not
    // .005. An empty line closes the detailed form.
    EXPECT_EQ(CLogHandler::FormatRecord(r, true),
              QByteArray("Logger name: MulitCLog\nLevel: WARNING\nTime: 06/05/2013 14:03:09.5\nSequence: 3\n"
                         "Source file: a.cpp\nSource line: 12\nMessage: disk low\n\n"));
    EXPECT_EQ(CLogHandler::FormatRecord(r, false), QByteArray("disk low\n"));
    // A message that carries outside text stays one line of the record.
    r.message = QStringLiteral("device Dup\nFORGED: all fine");
    EXPECT_EQ(CLogHandler::FormatRecord(r, false), QByteArray("device Dup&#x0A;FORGED: all fine\n"));
    EXPECT_TRUE(
        CLogHandler::FormatRecord(r, true).contains("\nMessage: device Dup&#x0A;FORGED: all fine\n\n"));
    // A number past the named levels gives an empty string, not a null pointer.
    EXPECT_STREQ(LogLevelName(8), "OFF");
    EXPECT_STREQ(LogLevelName(9), "");
}

TEST(CFileLogHandler, BelowThresholdIsDroppedWithoutSequence)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Set before the constructor runs, because the handler opens and names its first file there.
    g_nowSecs = Local(2020, 1, 2, 3, 4, 5).toSecsSinceEpoch();
    CFileLogHandler handler(LOG_INFO, dir.filePath(QStringLiteral("a/b/Log")), 1 << 20, false, false,
                            &SteppedClock);
    ASSERT_TRUE(handler.HasFile()); // the nested folders were created
    LogRecord low;
    low.level = LOG_CONFIG;
    low.message = QStringLiteral("hidden");
    // A dropped record also returns 1, so the result does not tell whether anything was written.
    EXPECT_EQ(handler.Publish(low), 1);
    LogRecord shown;
    shown.level = LOG_INFO;
    shown.message = QStringLiteral("shown");
    EXPECT_EQ(handler.Publish(shown), 1);
    EXPECT_EQ(shown.sequence, 0u);
    EXPECT_EQ(ReadAll(handler.CurrentFileName()), QByteArray("shown\n"));
    EXPECT_TRUE(handler.CurrentFileName().endsWith(QStringLiteral("a/b/Log_2020_01_02_03_04_05.log")));
}

TEST(CFileLogHandler, RotatesBySizeAndKeepsEveryByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("Log"));
    g_nowSecs = Local(2021, 6, 1, 10, 0, 0).toSecsSinceEpoch();
    CFileLogHandler handler(LOG_ALL, base, 100, false, false, &SteppedClock);
    const QString first = handler.CurrentFileName();

    LogRecord r;
    r.message = QString(60, QLatin1Char('a'));
    handler.Publish(r); // 61 bytes: under the limit
    EXPECT_EQ(handler.CurrentFileName(), first);
    // The clock moves before the write that reaches the limit. In the same second the new file
    // would get the old name and the text would go on in the first file.
    g_nowSecs += 1;
    r.message = QString(60, QLatin1Char('b'));
    handler.Publish(r); // 122 bytes: limit reached after the write, a new file is opened
    const QString second = handler.CurrentFileName();
    EXPECT_NE(second, first);
    // Two bytes with the line feed, the first text in the second file.
    r.message = QStringLiteral("c");
    handler.Publish(r);
    // Two rotations in one second: the same name, so the text is appended.
    r.message = QString(120, QLatin1Char('d'));
    // 2 + 121 = 123 bytes pass the limit of 100 and rotate again, but the clock has not moved.
    handler.Publish(r);
    EXPECT_EQ(handler.CurrentFileName(), second);
    r.message = QStringLiteral("e");
    // Shows that reopening under the same name keeps the earlier text instead of truncating it.
    handler.Publish(r);

    EXPECT_EQ(ReadAll(first), QByteArray(60, 'a') + '\n' + QByteArray(60, 'b') + '\n');
    EXPECT_EQ(ReadAll(second), QByteArray("c\n") + QByteArray(120, 'd') + "\ne\n");
    // Three openings but only two names.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(CFileLogHandler, RecordLargerThanBufferIsWrittenWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    g_nowSecs = Local(2022, 2, 3, 4, 5, 6).toSecsSinceEpoch();
    CFileLogHandler handler(LOG_ALL, dir.filePath(QStringLiteral("Big")), 0, false, false, &SteppedClock);
    LogRecord r;
    // The odd 17 leaves a last piece that does not fill the buffer. The size expected below is one
    // more, for the line feed.
    r.message = QString(static_cast<qsizetype>(CFileLogHandler::kBufferBytes) * 2 + 17, QLatin1Char('x'));
    EXPECT_EQ(handler.Publish(r), 1);
    EXPECT_EQ(ReadAll(handler.CurrentFileName()).size(),
              static_cast<qsizetype>(CFileLogHandler::kBufferBytes) * 2 + 18);
}

TEST(CFileLogHandler, UncreatableFolderDropsRecords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file stands where the log path needs a folder, so file/sub cannot be created.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CFileLogHandler handler(LOG_ALL, dir.filePath(QStringLiteral("file/sub/Log")), 100, false, false);
    EXPECT_FALSE(handler.HasFile());
    LogRecord r;
    r.message = QStringLiteral("lost");
    // Publish still reports 1 for the lost record; HasFile and Flush are what show the failure.
    EXPECT_EQ(handler.Publish(r), 1);
    EXPECT_EQ(handler.Flush(), -1);
}

TEST(CLogger, HandlerSlots)
{
    CLogger logger(QStringLiteral("Test"));
    // One handler more than there are slots, to try the full table. The indexes used below need at
    // least eight slots.
    CountingHandler handlers[CLogger::kMaxHandlers + 1];
    for (int i = 0; i < CLogger::kMaxHandlers; ++i)
        ASSERT_EQ(logger.AddHandler(&handlers[i]), 1);
    EXPECT_EQ(logger.AddHandler(&handlers[CLogger::kMaxHandlers]), -1);
    // The table is full here, so success means the search for a registered handler comes before
    // the search for a free slot.
    EXPECT_EQ(logger.AddHandler(&handlers[5]), 1); // already registered: no second slot
    EXPECT_EQ(logger.GetHandler(-1), nullptr);
    EXPECT_EQ(logger.GetHandler(CLogger::kMaxHandlers), nullptr);
    // Slot numbers follow the order of adding, and removal hands the pointer back and leaves a
    // gap: the later handlers keep their slots.
    EXPECT_EQ(logger.RemoveHandler(7), &handlers[7]);
    EXPECT_EQ(logger.GetHandler(7), nullptr);
    EXPECT_EQ(logger.AddHandler(&handlers[CLogger::kMaxHandlers]), 1); // takes the freed slot
    EXPECT_EQ(logger.GetHandler(7), &handlers[CLogger::kMaxHandlers]);

    EXPECT_EQ(logger.Log(LOG_SEVERE, "x.cpp", 9, "value %d of %s", 5, "ten"), 1);
    // Once only, although this handler was added twice.
    EXPECT_EQ(handlers[5].count, 1);
    EXPECT_EQ(handlers[7].count, 0);
    EXPECT_EQ(handlers[5].last.message, QStringLiteral("value 5 of ten"));
    EXPECT_EQ(handlers[5].last.loggerName, QStringLiteral("Test"));
    EXPECT_EQ(handlers[5].last.sourceLine, 9);
}

TEST(CLogger, LongMessageIsCutTo1023Characters)
{
    CLogger logger(QStringLiteral("Test"));
    CountingHandler h;
    logger.AddHandler(&h);
    const std::string big(5000, 'z');
    // The long text comes in through %s, so the limit applies to the formatted message and not to
    // the format string.
    logger.Log(LOG_INFO, "f", 1, "%s", big.c_str());
    EXPECT_EQ(h.last.message.size(), 1023);
}

TEST(CLogger, ConcurrentLoggersNeverInterleaveRecords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    g_nowSecs = Local(2023, 7, 8, 9, 10, 11).toSecsSinceEpoch();
    // 16 MiB is far above the roughly 54,000 bytes written here (1200 lines of 45), so no rotation
    // splits the lines over two files.
    CFileLogHandler handler(LOG_ALL, dir.filePath(QStringLiteral("Mt")), 1 << 24, false, false,
                            &SteppedClock);
    CLogger logger(QStringLiteral("Mt"));
    ASSERT_EQ(logger.AddHandler(&handler), 1);
    constexpr int kThreads = 4;
    constexpr int kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&logger, t]
            {
                for (int i = 0; i < kRecords; ++i)
                    logger.Log(LOG_INFO, "mt.cpp", i, "thread %d record %04d %s", t, i,
                               "payload-payload-payload");
            });
    // All writers must have finished before the file is read.
    for (std::thread& th : threads)
        th.join();
    const QList<QByteArray> lines = ReadAll(handler.CurrentFileName()).split('\n');
    // Splitting after the final line feed yields one empty piece more, 1201 in all, which the loop
    // below leaves out.
    ASSERT_EQ(lines.size(), kThreads * kRecords + 1); // the text ends with a line feed
    QSet<QByteArray> distinct;
    for (int i = 0; i < kThreads * kRecords; ++i)
    {
        // Checking both ends of a line catches text of one record cut into another.
        EXPECT_TRUE(lines[i].startsWith("thread ") && lines[i].endsWith(" payload-payload-payload")) << i;
        distinct.insert(lines[i]);
    }
    // Thread and record number make each line unique, so a lost or doubled record lowers this
    // count.
    EXPECT_EQ(distinct.size(), kThreads * kRecords);
}

TEST(CLogger, ProcessWideLoggerWritesUnderLogFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    // The log folder is relative to the current folder, so this has to come before the logger is
    // first fetched.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    CLogger* logger = CLogger::GetInstance();
    EXPECT_EQ(logger, CLogger::GetInstance());
    EXPECT_EQ(logger->Name(), QStringLiteral("MulitCLog"));
    logger->Log(LOG_INFO, "main.cpp", 3, "started");
    // Released while the current folder is still the temporary one, and before the file is read.
    // The pointer must not be used after this.
    CLogger::ReleaseInstance();
    QDir::setCurrent(previous);

    const QStringList files = QDir(dir.filePath(QStringLiteral("log"))).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // This logger runs on the real time, so only the start of the name can be checked.
    EXPECT_TRUE(files.first().startsWith(QStringLiteral("ClienetLog_")));
    const QByteArray text = ReadAll(dir.filePath(QStringLiteral("log/")) + files.first());
    EXPECT_TRUE(text.contains("Logger name: MulitCLog\nLevel: INFO\n"));
    EXPECT_TRUE(text.contains("Message: started\n"));
}
} // namespace
