// Turns the signals that ask a process to end (SIGTERM from a log-out or a system shut-down,
// SIGINT, SIGHUP) into a Qt signal on the user-interface thread, so that the client ends by the
// same close as its window's instead of dying with its recordings and stores half written.
// The handlers are set once per process (Install, as early as the program can) and stay until it
// ends: however many such signals come, and whenever, none ends the process by its default action.
// The handler only notes the signal and writes its number into a pipe; an object of this class
// reads the pipe in the event loop. Signals that came while no object listened (before the first
// one, or between two) are told once the next one's event loop runs.
#pragma once

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT

public:
    // Sets the handlers (once; later calls answer as the first did). False when the pipe or a
    // handler could not be set up: the signals then keep their default action, which ends the process.
    static bool Install();

    // Installs the handlers when that was not done yet, and listens.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool IsInstalled() const { return m_installed; }
    // The last quit signal that arrived since the handlers were set, 0 for none: known at once,
    // also while the event loop does not run (a login that loads a large site).
    static int AskedSignal();

signals:
    // A quit signal arrived (its number); signals that arrive together are told once.
    void sig_QuitAsked(int signalNumber);

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};
