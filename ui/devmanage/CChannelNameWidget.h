// Edits the names a device keeps for its video channels: reads them from the device (request 264),
// shows them 16 at a time on up to two pages and writes the whole block back (request 265)
// without waiting for the device's answer. Non-modal; one editor is reused for every device.
//
// Use (device tree, GUI thread): create it once without a parent, show() it, then
// WaitExit(deviceId, channelCount). Deliver the answer of the read with onGetChannelName(block,
// result) for that device only (DeviceId()): result 0 fills the editor from the block, any other
// result clears it (the caller tells the operator, as for any failed read). An answer that comes
// when no read is awaited is ignored. Without an answer within kWaitLimitMs the editor clears
// itself and shows "Config.tip.Get param error!" itself. OK writes nothing until a read succeeded.
#pragma once

#include "device/bus/ConfigRecords.h"
#include "widgets/CTitleDialog.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class CChannelNameWidget : public CTitleDialog
{
    Q_OBJECT

public:
    static constexpr int kPairs = 16;
    static constexpr int kMaxChannels = KAVO_MAX_CHANNELS; // two pages
    static constexpr int kNameChars = 32;
    static constexpr int kWaitLimitMs = 10000;

    explicit CChannelNameWidget(QWidget* parent = nullptr);
    ~CChannelNameWidget() override;

    // Reads the device's names and waits for onGetChannelName, holding back keyboard and mouse
    // input. Returns the read's result: 0, the failure delivered, or -1 on time-out or when a wait
    // is already running.
    int WaitExit(int deviceId, int channelCount);
    // Fills the editor from `cfg` for `count` channels (at most 32) and shows the first page.
    void SetChannelNames(const RZ_CHANNELNAME_CFG& cfg, int count);

    int DeviceId() const { return m_deviceId; }
    int ChannelCount() const { return m_count; }
    bool IsFirstPage() const { return m_firstPage; }
    bool IsWaiting() const { return m_waiting; }
    const RZ_CHANNELNAME_CFG& Config() const { return m_cfg; }
    QLabel* Label(int pair) const { return m_labels[size_t(pair)]; }
    QLineEdit* Edit(int pair) const { return m_edits[size_t(pair)]; }
    // Test control: a shorter wait limit.
    void SetWaitLimitMs(int ms) { m_waitLimitMs = ms; }

public slots:
    void onGetChannelName(RZ_CHANNELNAME_CFG cfg, int result);
    void slot_onOkClick();
    void slot_onCancelClick();
    void slot_onPrevious();
    void slot_onNextPage();

signals:
    void sig_exit();

private:
    // Entries [base, base + 16) below the channel count take the texts of the name fields.
    void StorePage(int base);
    // Labels and fields show entries [base, base + 16); those below the count are editable.
    void ShowPage(int base);
    void ClearNames();

    RZ_CHANNELNAME_CFG m_cfg{};
    int m_count = 0;
    int m_deviceId = 0;
    std::array<QLabel*, kPairs> m_labels{};
    std::array<QLineEdit*, kPairs> m_edits{};
    bool m_firstPage = true;
    bool m_readOk = false; // a read succeeded since the last WaitExit
    bool m_waiting = false;
    bool m_answered = false; // the awaited answer came (also before the loop ran)
    int m_answer = -1;
    int m_waitLimitMs = kWaitLimitMs;

    class QToolButton* m_btnPre = nullptr;
    class QToolButton* m_btnNext = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
