/*
 * Takes the instance lock during construction and answers isRunning() from the lock's last
 * attempt.
 */
#include "app/CSingleApplication.h"

#include "app/AppLog.h"

// The QApplication base is built before m_lock, which needs it: applicationFilePath() relies on an
// existing application object.
CSingleApplication::CSingleApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      m_lock(std::make_unique<CInstanceLock>(QCoreApplication::applicationFilePath()))
{
    if (m_lock->TryLock())
    {
        qCInfo(lcApp) << "instance lock taken" << m_lock->FilePath();
    }
    else
    {
        qCInfo(lcApp) << "another instance holds" << m_lock->FilePath();
    }
}

CSingleApplication::~CSingleApplication() = default;

bool CSingleApplication::isRunning() const
{
    return m_lock->IsBusy();
}

bool CSingleApplication::waitForOtherInstance(int timeoutMs)
{
    const bool taken = m_lock->WaitLock(timeoutMs);
    qCInfo(lcApp) << (taken ? "instance lock taken" : "the other instance still runs");
    return taken;
}
