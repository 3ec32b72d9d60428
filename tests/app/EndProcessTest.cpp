// The process's end after the close: main returns as always when no stop left a thread behind, so
// that the static objects and loaded libraries are torn down in order; with threads left waiting in
// a plugin it ends with its status at once, its output flushed, and tears down nothing such a thread
// could still come back to.
#include "app/Startup.h"
#include "core/LeftThreads.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct EndCase
{
    int left;      // threads a stop left
    int inside;    // calls inside a plugin as it was closed
    int status;    // the status main ends with
    bool tornDown; // the static clean-up ran
};

class EndProcessTest : public ::testing::TestWithParam<EndCase>
{
};

// Where the copy's static clean-up leaves its mark.
char g_mark[512];

void MarkTornDown()
{
    const int fd = ::open(g_mark, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
        ::close(fd);
}
} // namespace

TEST_P(EndProcessTest, TearsDownNothingALeftThreadMayReach)
{
    const EndCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string mark = (dir.path() + QStringLiteral("/torn-down")).toStdString();
    ASSERT_LT(mark.size(), sizeof g_mark);
    std::snprintf(g_mark, sizeof g_mark, "%s", mark.c_str());
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::atexit(&MarkTornDown);
        LeftThreads::Note(c.left);
        LeftThreads::NoteInsidePlugin(c.inside);
        std::printf("written before the end"); // held in the stream's buffer
        std::exit(EndProcess(c.status));       // as main returns
    }
    ::close(out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(printed, "written before the end");
    EXPECT_EQ(::access(g_mark, F_OK) == 0, c.tornDown);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndProcessTest,
                         ::testing::Values(EndCase{0, 0, 0, true}, EndCase{0, 0, 3, true},
                                           EndCase{1, 0, 0, false}, EndCase{250, 250, 0, false},
                                           EndCase{0, 1, 0, false}, EndCase{2, 0, 3, false}),
                         [](const ::testing::TestParamInfo<EndCase>& info)
                         {
                             return std::to_string(info.param.left) + "_left_" +
                                    std::to_string(info.param.inside) + "_inside_status_" +
                                    std::to_string(info.param.status);
                         });
