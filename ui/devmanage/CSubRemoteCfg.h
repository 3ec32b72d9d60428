// The main window's remote-configuration page: a bare host widget handed to the outside
// remote-configuration library, and the bridge through which that library reads and writes the
// configuration of the page's device. Each read or write of the library becomes a configuration
// request (262 read, 263 write) through the configuration handle; the callback waits for its
// answer in a local event loop that holds back user input, and returns the answer's result. The
// library's buffer and condition go to the module as they are, lent for the wait and taken back
// before the callback returns.
//
// Interface for the main window: built once by the page factory (DevManagePages), then
// Refresh(deviceId) and MoveConfigWindow(true) on each opening; the message pump hands the
// answers to OnGetResult/OnSetResult (routes attached by AttachPump).
#pragma once

#include <QMutex>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CUiMessagePump;

// The six entry points of the remote-configuration library; the linked library by default, a
// double in tests.
struct ConfigureLibrary
{
    bool (*Language)(QString languageFile) = nullptr;
    bool (*Init)(QWidget* host) = nullptr;
    bool (*SetCallbackFunc)(void* getCallback, void* setCallback, unsigned long user) = nullptr;
    bool (*Refresh)() = nullptr;
    bool (*MoveWindow)(QRect* rect, bool visible) = nullptr;
    bool (*UnInit)() = nullptr;

    static ConfigureLibrary Linked();
};

class CSubRemoteCfg : public QWidget
{
    Q_OBJECT

public:
    // The longest wait for one answer; after it the callback gives -1.
    static constexpr int kWaitLimitMs = 10000;

    explicit CSubRemoteCfg(QWidget* parent = nullptr);
    CSubRemoteCfg(QWidget* parent, const ConfigureLibrary& library);
    ~CSubRemoteCfg() override;

    // Takes the answers of 262 and 263 from the pump (its message thread).
    void AttachPump(CUiMessagePump* pump);

    // Points the page at a device and has the library reload for it.
    Q_INVOKABLE void Refresh(ulong deviceId);
    // Shows the page and places the library's window over it.
    Q_INVOKABLE void MoveConfigWindow(bool flag);

    // Answers to a read (262) and a write (263): the saved request's sequence number and the
    // answer's result. Any thread; an answer that is not awaited ends no wait.
    void OnGetResult(int seq, int result);
    void OnSetResult(int seq, int result);

    // The callbacks handed to the library; `user` is the page (null: 0 at once, nothing asked).
    // Any command is passed on with the library's own buffer and condition (the address of its
    // condition bytes, 0 for none), which the plugin reads or writes in place while the callback
    // waits (Configure.h); the command 0 read is answered from the device record. 0 on success,
    // -1 on a failure of the host (unknown device, no buffer, no answer in time, a wait already
    // running), else the answer's result.
    static int GetConfigCallback(int command, int channel, intptr_t condition, void* buffer, void* user,
                                 int subType);
    static int SetConfigCallback(int command, int channel, void* buffer, void* user, int subType);

    int DeviceId() const { return m_deviceId; }
    int LastResult() const { return m_result; }
    // Test control: a shorter wait limit.
    void SetWaitLimitMs(int ms) { m_waitLimitMs = ms; }

signals:
    void sig_exit();

private:
    struct Answers; // shared with the pump's handlers, which may outlive the page

    int ReadConfig(int command, int channel, intptr_t condition, void* buffer, int subType);
    int WriteConfig(int command, int channel, void* buffer, int subType);
    // Posts one request (post returns its sequence number) and waits for its answer.
    int Post(const std::function<int()>& post);
    int FillDeviceFigures(void* buffer) const;
    // Runs the local loop until the answer for `seq` is in or the limit passed; -1 on time-out.
    int Wait(int seq);
    void StoreAnswer(int seq, int result);

    ConfigureLibrary m_library;
    std::shared_ptr<Answers> m_answers;
    CUiMessagePump* m_pump = nullptr;
    std::atomic<int> m_pendingSeq{0};
    int m_deviceId = 0;
    int m_result = 0;
    bool m_waiting = false; // GUI thread only
    int m_waitLimitMs = kWaitLimitMs;
};
