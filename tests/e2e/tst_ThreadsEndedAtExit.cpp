// A test program of widgets on a real screen exits only once every thread Qt started for it has
// ended: each thread Qt starts as the program shows windows, changes what the accessibility bridge
// is told, or runs work on threads of Qt's, is one the program's exit waits for. A thread left out
// would now and then still be ending as LeakSanitizer checks, which then reports its thread data.
#include "tests/common/ThreadsEndedAtExit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace
{
// The names of this process's threads but the main thread, as /proc names them.
QStringList OtherThreads()
{
    const QString main = QString::number(getpid());
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        if (task == main)
            continue;
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

enum class Step
{
    WindowShown,
    CheckBoxChecked,
    PoolTaskRuns,
    CreatedThreadRuns,
};
} // namespace

Q_DECLARE_METATYPE(Step)

class TestThreadsEndedAtExit : public QObject
{
    Q_OBJECT

private slots:
    void everyThreadOfQtIsWaitedForAtExit_data();
    void everyThreadOfQtIsWaitedForAtExit();
};

void TestThreadsEndedAtExit::everyThreadOfQtIsWaitedForAtExit_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("a window shown on the screen") << Step::WindowShown;
    QTest::newRow("a check box checked, which starts the accessibility bridge") << Step::CheckBoxChecked;
    QTest::newRow("a task running on the global pool") << Step::PoolTaskRuns;
    QTest::newRow("a thread of QThread::create running") << Step::CreatedThreadRuns;
}

void TestThreadsEndedAtExit::everyThreadOfQtIsWaitedForAtExit()
{
    QFETCH(Step, step);
    // Threads that run a task are held in it until their names are read.
    QSemaphore started;
    QSemaphore release;
    const auto task = [&]
    {
        started.release();
        release.acquire();
    };
    QWidget window;
    QCheckBox box(QStringLiteral("Checked"), &window);
    std::unique_ptr<QThread> created;
    switch (step)
    {
    case Step::WindowShown:
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        break;
    case Step::CheckBoxChecked:
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box.setChecked(true);
        break;
    case Step::PoolTaskRuns:
        QThreadPool::globalInstance()->start(task);
        QVERIFY(started.tryAcquire(1, 30000));
        break;
    case Step::CreatedThreadRuns:
        created.reset(QThread::create(task));
        created->start();
        QVERIFY(started.tryAcquire(1, 30000));
        break;
    }

    const QStringList threads = OtherThreads();
    release.release();
    if (created)
        QVERIFY(created->wait(30000));
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    for (const QString& name : threads)
        QVERIFY2(ThreadsEndedAtExit::WaitedFor(name.toStdString()),
                 qPrintable(QStringLiteral("the exit does not wait for the thread \"%1\" (threads: %2)")
                                .arg(name, threads.join(QStringLiteral(", ")))));
}

int main(int argc, char** argv)
{
    // A desktop's own theme (GTK's) starts threads of GLib's, which hold nothing of Qt's: the program
    // takes the theme it has on CI's bare screen wherever it is started.
    qputenv("QT_QPA_PLATFORMTHEME", "generic");
    QApplication app(argc, argv);
    TestThreadsEndedAtExit test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ThreadsEndedAtExit.moc"
