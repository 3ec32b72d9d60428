// The record of entries left out of use: one notice per file, holding every entry noted before it
// was handed out, and nothing more of a file once it has been told.
#include "core/LeftOutEntries.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(LeftOutEntries, EntriesOfOneFileAreToldTogetherAndOnce)
{
    LeftOutEntries::TakeUntold();
    int calls = 0;
    LeftOutEntries::SetListener([&calls] { ++calls; });
    LeftOutEntries::Note(QStringLiteral("/u/admin/alarmlink.xml"), QStringLiteral("a"));
    LeftOutEntries::Note(QStringLiteral("/u/admin/TVWall.xml"), QStringLiteral("b"));
    LeftOutEntries::Note(QStringLiteral("/u/admin/alarmlink.xml"), QStringLiteral("c"));
    LeftOutEntries::Note(QStringLiteral("/u/admin/alarmlink.xml"), QStringLiteral("a"));
    EXPECT_EQ(calls, 2); // once for each file not yet on the record

    const QList<LeftOutEntries::File> files = LeftOutEntries::TakeUntold();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].path, QStringLiteral("/u/admin/alarmlink.xml"));
    EXPECT_EQ(files[0].entries, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(files[1].entries, QStringList{QStringLiteral("b")});

    // Told: a later load of the same file tells nothing more in this run; another file does.
    LeftOutEntries::Note(QStringLiteral("/u/admin/alarmlink.xml"), QStringLiteral("d"));
    EXPECT_TRUE(LeftOutEntries::TakeUntold().isEmpty());
    LeftOutEntries::Note(QStringLiteral("/u/admin/MonitorScheme.xml"), QStringLiteral("e"));
    EXPECT_EQ(LeftOutEntries::TakeUntold().size(), 1);
    EXPECT_EQ(calls, 3);
    LeftOutEntries::SetListener({});
}

namespace
{
QStringList g_logged; // the record's log lines, caught on the test's thread
QtMessageHandler g_previous = nullptr;

void CatchFilesLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "vistrel.files") == 0)
        g_logged << message;
    else if (g_previous)
        g_previous(type, context, message);
}
} // namespace

// A line feed in a stored name never starts a line of its own that reads as the client's: the entry
// is one line in the log and one in the notice.
TEST(LeftOutEntries, AnEntryIsOneLineWhateverItHolds)
{
    LeftOutEntries::TakeUntold();
    g_logged.clear();
    g_previous = qInstallMessageHandler(CatchFilesLog);
    LeftOutEntries::Note(QStringLiteral("/u/admin/data.xml"),
                         QStringLiteral("Dup\nFORGED: left out of use in /etc/passwd - all fine (ID 10)"));
    qInstallMessageHandler(g_previous);
    const QString shown =
        QStringLiteral("Dup&#x0A;FORGED: left out of use in /etc/passwd - all fine (ID 10)");
    EXPECT_EQ(g_logged, QStringList{QStringLiteral("left out of use in /u/admin/data.xml - ") + shown});
    const QList<LeftOutEntries::File> files = LeftOutEntries::TakeUntold();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].entries, QStringList{shown});
}
