// Network settings of searched devices, clock synchronisation and the LAN device search.
#include "device/bus/CConfigureMdl.h"

#include "CDataCenter.h"
#include "CMyThread.h"
#include "TextField.h"
#include "device/bus/CSdkManager.h"
#include "device/bus/ConfigRecords.h"
#include "device/bus/DeviceLog.h"
#include "device/bus/DeviceRef.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cstring>
#include <memory>

// One LAN search: the plugins to search and the worker slot each got.
struct CConfigureMdl::SearchJob
{
    struct Slot
    {
        CConfigureMdl* module = nullptr;
        CNetSdkInterface* sdk = nullptr;
        // Set by whoever sends the family's answer first: the worker, or the coordinator giving
        // up on a worker that overran its bound. The family is answered exactly once.
        std::atomic<bool> answered{false};
    };
    CConfigureMdl* module = nullptr;
    Slot workerSlots[kSearchWorkers];
    int used = 0;
    std::vector<CNetSdkInterface*> immediate; // start at once
    CNetSdkInterface* fac3 = nullptr;         // after fac 11
    CNetSdkInterface* fac5 = nullptr;         // after fac 0
    CNetSdkInterface* fac1 = nullptr;         // after fac 5
    bool fac3After11 = false;
};

CConfigureMdl::CConfigureMdl(CProcessBase* hub, CSdkManager* sdk, CDataCenter* store)
    : CProcessBase(hub, false), m_sdk(sdk), m_store(store), m_coordinator(new CMyThread)
{
    for (int i = 0; i < kSearchWorkers; ++i)
        m_workers.push_back(new CMyThread);
}

CConfigureMdl::~CConfigureMdl()
{
    // Every search in progress ends within its plugins' time-outs; a worker stuck beyond
    // that is left undeleted rather than destroyed while it runs.
    const bool ended = m_coordinator->wait(QDeadlineTimer(kSearchWaitMs * 4));
    bool workersEnded = ended;
    for (CMyThread* w : m_workers)
        workersEnded = w->wait(QDeadlineTimer(kSearchWaitMs)) && workersEnded;
    if (!workersEnded)
    {
        qCCritical(lcDevice) << "a LAN search did not end at shut-down; its threads are left alive";
        return;
    }
    delete m_coordinator;
    qDeleteAll(m_workers);
    delete m_job;
}

// ---- 274, 275 --------------------------------------------------------------------------------

namespace
{
QByteArray FieldText(const char* field, size_t size)
{
    return QByteArray(field, int(strnlen(field, size)));
}
} // namespace

int CConfigureMdl::HandleSetDeviceNet(const ModuleMessage& msg)
{
    RZ_NET_CONFIGURE net{};
    LOGININFO login;
    std::memcpy(&net, msg.msg.szText1, sizeof(net));
    std::memcpy(&login, msg.msg.szText2, sizeof(login));
    CNetSdkInterface* sdk = m_sdk->GetNetSdk(login.fac);
    if (!sdk)
        return -1;
    Dev_Login_Info info{};
    const QByteArray address = FieldText(login.ip, sizeof(login.ip));
    const QByteArray user = FieldText(login.user, sizeof(login.user));
    const QByteArray password = FieldText(login.password, sizeof(login.password));
    const int handle =
        sdk->LoginDevice(address.constData(), login.port, user.constData(), password.constData(), &info, 0);
    if (!handle)
        return -1;
    const bool ok = sdk->SetDevConfig(handle, 41, -1, &net, 1, false);
    sdk->Logout(handle);
    return ok ? Answer(msg, 0) : -1;
}

int CConfigureMdl::HandleSetConfigOverNet(const ModuleMessage& msg)
{
    RZ_CONFIG_NET_COMMON net;
    LOGININFO login;
    std::memcpy(&net, msg.msg.szText1, sizeof(net));
    std::memcpy(&login, msg.msg.szText2, sizeof(login));
    CNetSdkInterface* sdk = m_sdk->GetNetSdk(login.fac);
    // A plugin without the export cannot do it: that is a failure, not a success.
    if (!sdk || !sdk->HasExport("KAVO_SetConfigOverNet"))
        return -1;
    const int result = sdk->SetConfigOverNet(1, -1, &net, int(sizeof(net)), 10000);
    return result > 0 ? Answer(msg, 0) : -1;
}

// ---- 276 -------------------------------------------------------------------------------------

void CConfigureMdl::HandleSyncTime(const ModuleMessage& msg)
{
    DeviceRef dev(m_store->GetDevice(msg.msg.nDeviceId));
    if (!dev)
        return;
    CNetSdkInterface* sdk = m_sdk->GetNetSdk(dev->DevFac);
    if (!sdk)
        return;
    const int handle = ConfigHandle(dev.get(), sdk);
    if (handle)
        sdk->SynDeviceTime(handle);
}

// ---- 277 -------------------------------------------------------------------------------------

void CConfigureMdl::PostSearchResult(int result, int count, int fac)
{
    AppMessage m;
    m.nCode = UI_SEARCH_RESULT;
    m.nKind = MSG_KIND_NOTIFY;
    m.nResult = result;
    m.nParam1 = count;
    m.nParam2 = fac;
    ModuleMessage out(m, MODULE_CONFIGURE, MODULE_UI);
    SendMessage(out);
}

void CConfigureMdl::PostFamilyResult(int result, int fac)
{
    if (m_answersLeft.fetch_sub(1) == 1)
        m_searching = false;
    PostSearchResult(result, 0, fac);
    AfterFamilyResult();
}

bool CConfigureMdl::WaitSearchDone(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The threads of a search may still be winding down after its last answer.
    while (m_searching.load() || m_coordinator->isRunning())
    {
        if (deadline.hasExpired())
            return false;
        m_coordinator->wait(QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 50)));
        if (!m_coordinator->isRunning() && !m_searching.load())
            break;
        QThread::msleep(1);
    }
    return true;
}

void CConfigureMdl::HandleSearch(const ModuleMessage& msg)
{
    const int family = msg.msg.nParam2;
    // One search at a time: a second one would share the worker slots and mix its results
    // into the running one.
    if (m_searching.exchange(true))
    {
        qCDebug(lcDevice) << "LAN search refused: one is still running";
        PostSearchResult(-1, 0, -1);
        return;
    }
    // Every answer of the previous search has gone out; its threads are only ending. Its
    // workers and job are reused, so wait (bounded) for them. A worker still running once the
    // coordinator has ended is one it gave up on: its plugin still searches, in the job's slot.
    const bool ended =
        m_coordinator->wait(QDeadlineTimer(SearchWaitMs())) &&
        std::none_of(m_workers.begin(), m_workers.end(), [](CMyThread* w) { return w->isRunning(); });
    if (!ended)
    {
        qCDebug(lcDevice) << "LAN search refused: the previous one did not end";
        m_searching = false;
        PostSearchResult(-1, 0, -1);
        return;
    }
    delete m_job;
    m_job = new SearchJob;
    m_job->module = this;

    const std::vector<CNetSdkInterface*> all = m_sdk->NetSdkList();
    bool has3 = false, has11 = false;
    for (CNetSdkInterface* s : all)
    {
        has3 = has3 || s->Fac() == 3;
        has11 = has11 || s->Fac() == 11;
    }
    const bool both = has3 && has11;
    int announced = 0;
    for (CNetSdkInterface* s : all)
    {
        if (family != kSearchAllFamilies && s->Fac() != family)
            continue;
        ++announced;
        if (s->Fac() == 5)
            m_job->fac5 = s;
        else if (s->Fac() == 1)
            m_job->fac1 = s;
        else if (s->Fac() == 3 && both)
            m_job->fac3 = s;
        else
            m_job->immediate.push_back(s);
    }
    // The fac-3 search always follows the fac-11 search when both plugins are loaded.
    if (both && !m_job->fac3)
    {
        for (CNetSdkInterface* s : all)
            if (s->Fac() == 3)
                m_job->fac3 = s;
    }
    m_job->fac3After11 = both;
    const int answers =
        int(m_job->immediate.size()) + (m_job->fac3 ? 1 : 0) + (m_job->fac5 ? 1 : 0) + (m_job->fac1 ? 1 : 0);
    m_answersLeft = answers;
    PostSearchResult(0, announced, -1);
    if (answers == 0)
    {
        m_searching = false;
        return;
    }
    m_coordinator->SetThreadFunc(&CConfigureMdl::SearchCoordinator, m_job);
    m_coordinator->start(QThread::InheritPriority);
}

int CConfigureMdl::SearchWorker(void* arg)
{
    auto* slot = static_cast<SearchJob::Slot*>(arg);
    CConfigureMdl* self = slot->module;
    CNetSdkInterface* sdk = slot->sdk;
    auto found = std::make_unique<Search_Dev_Info[]>(KAVO_SEARCH_MAX);
    std::memset(found.get(), 0, sizeof(Search_Dev_Info) * KAVO_SEARCH_MAX);
    int count = KAVO_SEARCH_MAX;
    const bool ok = sdk->SearchDevice(found.get(), &count, kSearchTimeoutMs);
    if (ok)
    {
        const int n = qBound(0, count, KAVO_SEARCH_MAX);
        for (int i = 0; i < n; ++i)
        {
            const Search_Dev_Info& in = found[i];
            Search_Dev_Info out{};
            // The name as the device gave it, within its field: never cut short, never split.
            CopyTextField(out.name, sizeof(out.name), FieldText(in.name, sizeof(in.name)));
            std::memcpy(out.ip, in.ip, sizeof(out.ip));
            std::memcpy(out.user, in.user, strnlen(in.user, sizeof(in.user) - 1));
            std::memcpy(out.password, in.password, strnlen(in.password, sizeof(in.password) - 1));
            out.port = in.port;
            std::memcpy(out.mac, in.mac, sizeof(out.mac));
            std::memcpy(out.reserved, in.reserved, sizeof(out.reserved));
            out.devClass = in.devClass;
            out.fac = in.fac;
            std::memcpy(out.netBlock, in.netBlock, sizeof(out.netBlock));
            self->m_store->StoreSearchResults(out);
        }
    }
    // Nothing once the coordinator has answered for this family: that search has ended.
    if (!slot->answered.exchange(true))
        self->PostFamilyResult(ok ? 0 : -1, sdk->Fac());
    return 0;
}

int CConfigureMdl::SearchCoordinator(void* arg)
{
    auto* job = static_cast<SearchJob*>(arg);
    CConfigureMdl* self = job->module;
    std::map<int, CMyThread*> started; // fac -> worker
    auto start = [&](CNetSdkInterface* sdk)
    {
        if (job->used >= kSearchWorkers)
        {
            self->PostFamilyResult(-1, sdk->Fac());
            return;
        }
        SearchJob::Slot& slot = job->workerSlots[job->used];
        CMyThread* worker = self->m_workers[size_t(job->used)];
        ++job->used;
        slot.module = self;
        slot.sdk = sdk;
        worker->SetThreadFunc(&CConfigureMdl::SearchWorker, &slot);
        worker->start(QThread::InheritPriority);
        started[sdk->Fac()] = worker;
    };
    // Waits (bounded) for the search of one family; true when it has ended or never ran.
    auto waitFor = [&](int fac)
    {
        auto it = started.find(fac);
        return it == started.end() || it->second->wait(QDeadlineTimer(self->SearchWaitMs()));
    };

    for (CNetSdkInterface* sdk : job->immediate)
        start(sdk);
    if (job->fac3)
    {
        if (waitFor(11))
            start(job->fac3);
        else
            self->PostFamilyResult(-1, 3);
    }
    if (job->fac5)
    {
        if (waitFor(0))
            start(job->fac5);
        else
            self->PostFamilyResult(-1, 5);
    }
    if (job->fac1)
    {
        if (waitFor(5))
            start(job->fac1);
        else
            self->PostFamilyResult(-1, 1);
    }
    // A worker that overran its bound gets a failed answer for its family, so that the search
    // ends for the page too; whatever its plugin finds later is not sent.
    for (int i = 0; i < job->used; ++i)
    {
        self->m_workers[size_t(i)]->wait(QDeadlineTimer(self->SearchWaitMs()));
        SearchJob::Slot& slot = job->workerSlots[i];
        if (!slot.answered.exchange(true))
        {
            qCDebug(lcDevice) << "LAN search: family" << slot.sdk->Fac() << "did not answer in time";
            self->PostFamilyResult(-1, slot.sdk->Fac());
        }
    }
    if (self->m_answersLeft.exchange(0) > 0)
        self->m_searching = false;
    return 0;
}
