// The live handle on the real live module and the simulated device: the handle posts through a
// bus that numbers requests and keeps them until answered, as the application context does for the
// main window's message thread, and can hold records back as a busy hub would; the answers are
// handed back to the handle in their order, as the message thread hands them. What the handle
// shows the operator and the files it indexes are kept for the tests to read.
#pragma once

#include "CAppContext.h"
#include "CPlayWndInfo.h"
#include "CRealPlayHandle.h"
#include "IRealPlayUi.h"
#include "MediaSdkFixture.h"

#include <QMutex>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace LiveHandleTest
{
constexpr int kPanes = 6;

// What the handle shows the operator: the pane buttons, the warning boxes and the texts in panes.
class UiCalls : public IRealPlayUi
{
public:
    void SetWndBtnState(int pane, int button, int state) override
    {
        QMutexLocker lock(&m_mutex);
        m_buttons.emplace_back(pane, button, state);
    }
    void WarnOperatorText(const QString& key, const QString& text) override
    {
        QMutexLocker lock(&m_mutex);
        m_warnings.emplace_back(key, text);
    }
    void SetWndMessage(int pane, int kind, const QString& text) override
    {
        QMutexLocker lock(&m_mutex);
        if (kind == 0)
            m_messages.emplace_back(pane, text);
    }
    std::vector<std::tuple<int, int, int>> Buttons()
    {
        QMutexLocker lock(&m_mutex);
        return m_buttons;
    }
    std::vector<std::pair<QString, QString>> Warnings()
    {
        QMutexLocker lock(&m_mutex);
        return m_warnings;
    }
    // The texts shown in live panes, oldest first.
    std::vector<std::pair<int, QString>> Messages()
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    QMutex m_mutex;                                      // guards the lists
    std::vector<std::tuple<int, int, int>> m_buttons;    // pane, button, state
    std::vector<std::pair<QString, QString>> m_warnings; // text key, text
    std::vector<std::pair<int, QString>> m_messages;     // live pane, text
};
} // namespace LiveHandleTest

class LiveHandle : public LiveModule
{
protected:
    using UiCalls = LiveHandleTest::UiCalls;
    static constexpr int kPanes = LiveHandleTest::kPanes;

    void SetUp() override
    {
        LiveModule::SetUp();
        handle = std::make_unique<CRealPlayHandle>();
        handle->SetUi(&m_ui);
        handle->SetStorageHooks(
            [this](const Record_File_Info& info)
            {
                QMutexLocker lock(&m_postMutex);
                m_indexed.push_back(info);
            },
            [](int, quint64, CRealPlayHandle::RoomAnswer) {});
        handle->SetPoster([this](AppMessage& m) { Bus(m); });
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        for (int i = 0; i < kPanes; ++i)
        {
            CPlayWndInfo* pane = context->LivePane(i);
            pane->Reset();
            // The handle only passes the pane's address on; the live module paints into any
            // object that takes pictures.
            pane->Bind(reinterpret_cast<QWidget*>(&m_surfaces[i]), 0);
        }
        context->AlarmPane(kAlarmPane)->Reset();
        context->AlarmPane(kAlarmPane)->Bind(reinterpret_cast<QWidget*>(&m_alarmSurface), 0);
    }
    void TearDown() override
    {
        hub.reset();
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            for (int i = 0; i < kPanes; ++i)
            {
                context->LivePane(i)->Reset();
                context->LivePane(i)->Bind(nullptr, 0);
            }
            context->AlarmPane(kAlarmPane)->Reset();
            context->AlarmPane(kAlarmPane)->Bind(nullptr, 0);
        }
        handle.reset();
        LiveModule::TearDown();
    }

    // The main window's road to the hub, for the handle and the alarm pop-up alike: requests are
    // numbered and kept until answered, as the application context keeps them for the main
    // window's message thread. While held, records wait in order, as behind a busy hub.
    void Bus(AppMessage& m)
    {
        QMutexLocker lock(&m_postMutex);
        if (m.nKind == MSG_KIND_REQUEST)
        {
            m.nSeq = ++m_lastSeq;
            m_unanswered[m.nSeq] = m;
        }
        else if (m.nCode == MSG_OPEN_VIDEO)
        {
            ++m_opensPosted;
        }
        if (m_holding)
            m_held.push_back(m);
        else
            hub->PostCommand(m);
    }
    void Hold()
    {
        QMutexLocker lock(&m_postMutex);
        m_holding = true;
    }
    void Release()
    {
        QMutexLocker lock(&m_postMutex);
        m_holding = false;
        for (const AppMessage& m : m_held)
            hub->PostCommand(m);
        m_held.clear();
    }
    // The hub goes with its modules before it takes what waits for it, and the program starts a
    // new one, as a new main window does: the device is logged in again and its streams start
    // afresh. What was held is never answered.
    void HubGoneAndNewOne()
    {
        hub.reset();
        {
            QMutexLocker lock(&m_postMutex);
            for (const AppMessage& m : m_held)
            {
                if (m.nKind == MSG_KIND_REQUEST)
                    m_unanswered.erase(m.nSeq);
                else if (m.nCode == MSG_OPEN_VIDEO)
                    --m_opensPosted;
            }
            m_held.clear();
            m_holding = false;
        }
        DEVICE_INFO* dev = store->GetDevice(kGate);
        ASSERT_NE(dev, nullptr);
        dev->LoginHandle = 0;
        dev->Release();
        store->SetDeviceStatus(kGate, 0);
        hub = std::make_unique<CLogicMdl>();
        hub->SetUiCallback(&UiRecords::Callback, &ui);
        live = dynamic_cast<CRealPlayMdl*>(hub->RealPlayModule());
        ASSERT_NE(live, nullptr);
        Login(kGate);
    }

    // The alarm pop-up's own open and close of one of its panes, posted as it posts them.
    void PopUpOpen(int channel, int stream)
    {
        AppMessage open;
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            CPlayWndInfo* rec = context->AlarmPane(kAlarmPane);
            open.nCode = MSG_OPEN_VIDEO;
            open.nKind = MSG_KIND_NOTIFY;
            open.nDeviceId = kGate;
            open.nParam1 = channel;
            open.nParam2 = stream;
            open.nParam3 = 2;
            open.nParam4 = 12; // motion detection
            open.nParam5 = qintptr(rec->pWnd);
            open.nParam8 = kAlarmPane;
            rec->nDevID = kGate;
            rec->nChannel = channel;
            rec->nRealPlayType = stream;
            rec->nPlayStatus = 1;
            rec->nPlayType = 1;
            rec->nOpenType = 2;
            rec->nAlarmShowTime = 10;
        }
        Bus(open);
    }
    // Returns the close's request number.
    int PopUpClose()
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        CPlayWndInfo* rec = context->AlarmPane(kAlarmPane);
        AppMessage close;
        close.nCode = MSG_CLOSE_VIDEO_BY_WND;
        close.nKind = MSG_KIND_REQUEST;
        close.nDeviceId = rec->nDevID;
        close.nParam1 = rec->nChannel;
        close.nParam2 = kAlarmPane;
        close.nParam4 = 2;
        close.nParam5 = qintptr(rec->pWnd);
        Bus(close);
        rec->Reset();
        return close.nSeq;
    }

    // Hands what came back to the handle in its order, one record at a time, as the main
    // window's message thread does; true once every request and open posted so far is answered.
    bool Settled()
    {
        const std::vector<AppMessage> all = ui.All();
        while (m_handed < all.size())
            Hand(all[m_handed++]);
        QMutexLocker lock(&m_postMutex);
        return m_unanswered.empty() && m_openAnswers == m_opensPosted;
    }
    // Hands records on in their order up to the first that matches, once it has come.
    bool HandUntil(const std::function<bool(const AppMessage&)>& match)
    {
        return WaitFor(
            [&]
            {
                const std::vector<AppMessage> all = ui.All();
                while (m_handed < all.size())
                {
                    const AppMessage& m = all[m_handed++];
                    Hand(m);
                    if (match(m))
                        return true;
                }
                return false;
            });
    }

    // Live channels that run without a pane record showing them.
    int StreamsWithoutPane()
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        int orphans = 0;
        for (int channel = 0; channel < GateDevice().analogChannels; ++channel)
        {
            if (live->RealHandleOf(kGate, channel) == 0)
                continue;
            bool shown = context->AlarmPane(kAlarmPane)->nPlayType != 0 &&
                         context->AlarmPane(kAlarmPane)->Shows(kGate, channel);
            for (int i = 0; i < kPanes; ++i)
                shown = shown ||
                        (context->LivePane(i)->nPlayType != 0 && context->LivePane(i)->Shows(kGate, channel));
            orphans += shown ? 0 : 1;
        }
        return orphans;
    }

    // The files the handle indexed, oldest first.
    std::vector<Record_File_Info> Indexed()
    {
        QMutexLocker lock(&m_postMutex);
        return m_indexed;
    }

    static constexpr int kAlarmPane = 0;
    std::unique_ptr<CRealPlayHandle> handle;
    std::array<PaneSurface, kPanes> m_surfaces;
    PaneSurface m_alarmSurface;
    UiCalls m_ui;

private:
    void Hand(const AppMessage& m)
    {
        if (m.nKind == MSG_KIND_RESPONSE)
        {
            AppMessage request;
            {
                QMutexLocker lock(&m_postMutex);
                auto it = m_unanswered.find(m.nSeq);
                if (it == m_unanswered.end())
                    return;
                request = it->second;
                m_unanswered.erase(it);
            }
            handle->OnResponse(request, m);
        }
        else
        {
            m_openAnswers += m.nCode == UI_OPEN_VIDEO_RESULT;
            handle->OnDeviceMessage(m);
        }
    }

    QMutex m_postMutex; // guards m_lastSeq, m_unanswered, m_opensPosted, m_holding, m_held and m_indexed
    int m_lastSeq = 0;
    std::map<int, AppMessage> m_unanswered;
    int m_opensPosted = 0;
    bool m_holding = false;
    std::vector<AppMessage> m_held;
    int m_openAnswers = 0;
    size_t m_handed = 0;
    std::vector<Record_File_Info> m_indexed;
};
