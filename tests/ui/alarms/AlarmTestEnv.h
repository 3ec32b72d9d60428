// Helpers of the alarm centre's widget tests: a data store loaded from the alarm fixture in a
// temporary folder, the seams answered without modal boxes, and a recorder of posted records.
#pragma once

#include "app/CAppContext.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreFixture.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>

namespace AlarmTest
{
using FixtureTree::CopyTree;

// Logs a user of an already copied users folder in again.
// Before the store first opens its log database, the database gets a clock standing at the start of
// 2000: its retention purge, some seconds after the login, takes the rows older than the settings'
// days, and the tests write rows of fixed days of their own (and of now) that must stay there
// whatever day the tests run on.
inline bool Login(const QTemporaryDir& dir, const QString& user = QStringLiteral("admin"))
{
    static bool clockSet = false;
    CProcessInfoDb* log = CDataCenter::GetInstance()->LogDatabase();
    if (!clockSet && !log->IsOpen())
    {
        const qint64 still = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
        log->SetClock([still] { return still; });
        clockSet = true;
    }
    return StoreFixture::LogIn(dir.path(), user);
}

// Loads the alarm fixture's users folder and logs the given user in (its folder is made from the
// administrator's when it has none).
inline bool LoadStore(const QTemporaryDir& dir, const QString& user = QStringLiteral("admin"))
{
    if (!CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/alarms/users"), dir.path()))
    {
        return false;
    }
    if (user != QStringLiteral("admin") &&
        !CopyTree(dir.path() + QStringLiteral("/admin"), dir.path() + QLatin1Char('/') + user))
    {
        return false;
    }
    return Login(dir, user);
}

// Answers every question and warning with `answer`, noting its text key.
struct Questions
{
    QStringList asked;
    int answer = 1;
    Questions()
    {
        UiSeams::SetAskHook(
            [this](const UiSeams::Question& q)
            {
                asked << q.textKey;
                return answer;
            });
    }
    ~Questions() { UiSeams::SetAskHook({}); }
};

// Thread-safe recorder of posted records.
struct Posted
{
    QMutex mutex;
    QList<AppMessage> records;
    void Add(const AppMessage& m)
    {
        QMutexLocker lock(&mutex);
        records.append(m);
    }
    QList<AppMessage> Take()
    {
        QMutexLocker lock(&mutex);
        QList<AppMessage> out = records;
        records.clear();
        return out;
    }
    static QList<int> Codes(const QList<AppMessage>& list)
    {
        QList<int> out;
        for (const AppMessage& m : list)
        {
            out << m.nCode;
        }
        return out;
    }
};

inline void ResetAlarmPanes()
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    for (int i = 0; i < CAppContext::kAlarmPaneCount; ++i)
    {
        context->AlarmPane(i)->Reset();
    }
}

// Marks a device logged in (login handle set) or not.
inline void SetLoggedIn(int devId, bool on)
{
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId))
    {
        dev->LoginHandle = on ? 100 + devId : 0;
        dev->Release();
    }
}
} // namespace AlarmTest
