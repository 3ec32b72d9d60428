// The application object of a program that runs once per user: construction takes the program's
// instance lock; isRunning() then tells whether another instance already held it. Nothing is
// sent to the running instance.
#pragma once

#include "app/CInstanceLock.h"

#include <QApplication>
#include <memory>

class CSingleApplication : public QApplication
{
    Q_OBJECT

public:
    CSingleApplication(int& argc, char** argv);
    ~CSingleApplication() override;

    // True when another instance of this program held the lock at the last attempt and this
    // object has not taken it over since. A lock that cannot be made at all counts as free.
    bool isRunning() const;
    // Waits at most timeoutMs for the other instance to end and takes the lock; false when it
    // still runs afterwards.
    bool waitForOtherInstance(int timeoutMs);

private:
    std::unique_ptr<CInstanceLock> m_lock;
};
