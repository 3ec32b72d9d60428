// Turns the signals that ask a process to end (SIGTERM from a log-out or a system shut-down,
// SIGINT, SIGHUP) into a Qt signal on the user-interface thread, so that the client ends by the
// same close as its window's instead of dying with its recordings and stores half written.
// The handler only writes the signal's number into a pipe; a socket notifier reads it in the
// event loop. One object per process; it restores the default actions when it goes.
#pragma once

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // False when the pipe or a handler could not be set up (the signals then keep their default
    // action, which ends the process).
    bool IsInstalled() const { return m_installed; }
    // The last quit signal that arrived since this object took them, 0 for none: known at once,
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
