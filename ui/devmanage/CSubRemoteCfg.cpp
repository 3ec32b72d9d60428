#include "CSubRemoteCfg.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "device/bus/DeviceRef.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/CUiMessagePump.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

// The remote-configuration library's published interface, from the include path of the library linked.
#include <Configure.h>
#include <Kavo.h>

#include <cstring>
#include <type_traits>

Q_LOGGING_CATEGORY(lcRemoteCfg, "vistrel.devmanage.remotecfg")

namespace
{
// m_pendingSeq while no answer is awaited, and while a request is being posted (its number is
// not known yet, and its answer may already come back).
constexpr int kNoneAwaited = -1;
constexpr int kPosting = 0;

// Lends memory of the library to the configuration module for one request, without a copy, and
// takes it back when the callback returns, whatever became of the request: a module still at work
// after the wait gave up finds nothing to touch, and one in the middle of a plugin call is waited for.
class Loan
{
public:
    explicit Loan(const void* data)
        : m_block(data ? std::make_shared<BorrowedBlock>(const_cast<void*>(data)) : nullptr)
    {
    }
    ~Loan()
    {
        if (m_block)
        {
            m_block->Revoke();
        }
    }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

    const BorrowedRef& Block() const { return m_block; }

private:
    BorrowedRef m_block;
};
} // namespace

// The library calls them through its own pointer types.
static_assert(std::is_same_v<decltype(&CSubRemoteCfg::GetConfigCallback), ConfigureGetCallback>);
static_assert(std::is_same_v<decltype(&CSubRemoteCfg::SetConfigCallback), ConfigureSetCallback>);

ConfigureLibrary ConfigureLibrary::Linked()
{
    ConfigureLibrary lib;
    lib.Language = &Configure_Language;
    lib.Init = &Configure_Init;
    lib.SetCallbackFunc = &Configure_SetCallbackFunc;
    lib.Refresh = &Configure_Refresh;
    lib.MoveWindow = &Configure_MoveWindow;
    lib.UnInit = &Configure_UnInit;
    return lib;
}

// Answers by sequence number, and the page they wake; the pump's handlers hold it, so an answer
// that comes while the page is destroyed finds no page rather than a dangling one.
struct CSubRemoteCfg::Answers
{
    QMutex lifeMutex; // guards page
    CSubRemoteCfg* page = nullptr;
    QMutex mutex; // guards results
    std::map<int, int> results;

    void Deliver(int seq, int result)
    {
        QMutexLocker lock(&lifeMutex);
        if (page)
        {
            page->StoreAnswer(seq, result);
        }
    }
};

CSubRemoteCfg::CSubRemoteCfg(QWidget* parent) : CSubRemoteCfg(parent, ConfigureLibrary::Linked())
{
}

CSubRemoteCfg::CSubRemoteCfg(QWidget* parent, const ConfigureLibrary& library)
    : QWidget(parent), m_library(library), m_answers(std::make_shared<Answers>())
{
    setObjectName(QStringLiteral("CSubRemoteCfg"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("CSubRemoteCfg"));
    setMinimumSize(300, 300);
    m_pendingSeq.store(kNoneAwaited);
    m_answers->page = this;

    if (m_library.Language)
    {
        m_library.Language(CInitLanguage::GetInstance()->GetLanguageFileArg());
    }
    if (m_library.Init)
    {
        m_library.Init(this);
    }
    if (m_library.SetCallbackFunc)
    {
        m_library.SetCallbackFunc(reinterpret_cast<void*>(&CSubRemoteCfg::GetConfigCallback),
                                  reinterpret_cast<void*>(&CSubRemoteCfg::SetConfigCallback),
                                  reinterpret_cast<unsigned long>(this));
    }
    m_deviceId = 0;
    m_result = 0;
}

CSubRemoteCfg::~CSubRemoteCfg()
{
    {
        QMutexLocker lock(&m_answers->lifeMutex);
        m_answers->page = nullptr;
    }
    // The pump outlives its pages only while the main window lives; after its destructor began,
    // the message thread is stopped and nothing is delivered any more.
    if (m_pump && g_pMainWidget && &g_pMainWidget->Pump() == m_pump)
    {
        m_pump->SetHandler(CUiMessagePump::RouteRemoteConfigGet, {});
        m_pump->SetHandler(CUiMessagePump::RouteRemoteConfigSet, {});
    }
    if (m_library.UnInit)
    {
        m_library.UnInit();
    }
}

void CSubRemoteCfg::AttachPump(CUiMessagePump* pump)
{
    m_pump = pump;
    if (!pump)
    {
        return;
    }
    std::shared_ptr<Answers> answers = m_answers;
    auto handler = [answers](const AppMessage& saved, const AppMessage& msg)
    { answers->Deliver(saved.nSeq, msg.nResult); };
    pump->SetHandler(CUiMessagePump::RouteRemoteConfigGet, handler);
    pump->SetHandler(CUiMessagePump::RouteRemoteConfigSet, handler);
}

void CSubRemoteCfg::Refresh(ulong deviceId)
{
    m_deviceId = static_cast<int>(deviceId);
    if (m_library.Refresh)
    {
        m_library.Refresh();
    }
}

void CSubRemoteCfg::MoveConfigWindow(bool flag)
{
    show();
    QRect place = geometry();
    if (m_library.MoveWindow)
    {
        m_library.MoveWindow(&place, flag);
    }
}

void CSubRemoteCfg::OnGetResult(int seq, int result)
{
    StoreAnswer(seq, result);
}

void CSubRemoteCfg::OnSetResult(int seq, int result)
{
    StoreAnswer(seq, result);
}

void CSubRemoteCfg::StoreAnswer(int seq, int result)
{
    const int pending = m_pendingSeq.load();
    // While the request is being posted its number is not known yet: keep the answer by number,
    // the waiting side takes only its own.
    if (pending == kNoneAwaited || (pending != kPosting && pending != seq))
    {
        return;
    }
    {
        QMutexLocker lock(&m_answers->mutex);
        m_answers->results[seq] = result;
    }
    // Queued to the waiting loop on the GUI thread.
    emit sig_exit();
}

int CSubRemoteCfg::GetConfigCallback(int command, int channel, intptr_t condition, void* buffer, void* user,
                                     int subType)
{
    auto* page = static_cast<CSubRemoteCfg*>(user);
    if (!page)
    {
        return 0;
    }
    Q_ASSERT(QThread::currentThread() == page->thread());
    return page->ReadConfig(command, channel, condition, buffer, subType);
}

int CSubRemoteCfg::SetConfigCallback(int command, int channel, void* buffer, void* user, int subType)
{
    auto* page = static_cast<CSubRemoteCfg*>(user);
    if (!page)
    {
        return 0;
    }
    Q_ASSERT(QThread::currentThread() == page->thread());
    return page->WriteConfig(command, channel, buffer, subType);
}

int CSubRemoteCfg::FillDeviceFigures(void* buffer) const
{
    DeviceRef dev(CDataCenter::GetInstance()->GetDevice(m_deviceId));
    if (!dev)
    {
        return -1;
    }
    // The figures of the device's last login; the words from offset 20 to 31 stay zero.
    Dev_Login_Info info;
    std::memset(&info, 0, sizeof info);
    info.TotalChannel = dev->TotalChannel;
    info.AlarmChannel = dev->AlarmChannel;
    info.AlarmOutChannel = dev->AlarmOutChannel;
    info.AudioChannel = dev->AudioChannel;
    info.DigitChannel = dev->DigitChannel;
    info.P2PConfigFlag = dev->P2PConfigFlag;
    info.LimitFlag = dev->LimitFlag;
    std::memcpy(buffer, &info, sizeof info);
    return 0;
}

int CSubRemoteCfg::ReadConfig(int command, int channel, intptr_t condition, void* buffer, int subType)
{
    if (m_waiting || !buffer)
    {
        return -1;
    }
    if (command == kConfigureDeviceFigures)
    {
        return FillDeviceFigures(buffer);
    }
    // The plugin reads the device's configuration straight into the library's buffer, with the
    // library's condition; both are the library's until this callback returns.
    const Loan out(buffer);
    const Loan cond(reinterpret_cast<const void*>(condition));
    return Post(
        [&]
        {
            return CConfigureHandle::GetInstance()->GetRemoteConfig(m_deviceId, channel, command,
                                                                    cond.Block(), out.Block(), subType);
        });
}

int CSubRemoteCfg::WriteConfig(int command, int channel, void* buffer, int subType)
{
    if (m_waiting || !buffer)
    {
        return -1;
    }
    const Loan in(buffer);
    return Post(
        [&]
        {
            return CConfigureHandle::GetInstance()->SetRemoteConfig(m_deviceId, channel, command, in.Block(),
                                                                    subType);
        });
}

int CSubRemoteCfg::Post(const std::function<int()>& post)
{
    {
        QMutexLocker lock(&m_answers->mutex);
        m_answers->results.clear();
    }
    m_pendingSeq.store(kPosting);
    return Wait(post());
}

int CSubRemoteCfg::Wait(int seq)
{
    m_pendingSeq.store(seq);
    {
        // An answer kept while the number was unknown, for another request, is dropped now.
        QMutexLocker lock(&m_answers->mutex);
        for (auto it = m_answers->results.begin(); it != m_answers->results.end();)
        {
            it = it->first == seq ? std::next(it) : m_answers->results.erase(it);
        }
    }
    auto take = [this, seq](int* result)
    {
        QMutexLocker lock(&m_answers->mutex);
        auto it = m_answers->results.find(seq);
        if (it == m_answers->results.end())
        {
            return false;
        }
        *result = it->second;
        m_answers->results.erase(it);
        return true;
    };

    int result = -1;
    m_waiting = true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Connected before the first look, so an answer that comes in between still ends the loop.
    connect(this, &CSubRemoteCfg::sig_exit, &loop,
            [this, seq, &loop]
            {
                QMutexLocker lock(&m_answers->mutex);
                if (m_answers->results.count(seq))
                {
                    loop.quit();
                }
            });
    if (!take(&result))
    {
        limit.start(m_waitLimitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!take(&result))
        {
            qCWarning(lcRemoteCfg) << "no answer to configuration request" << seq << "in time";
            result = -1;
        }
    }
    m_waiting = false;
    m_pendingSeq.store(kNoneAwaited);
    m_result = result;
    return result;
}
