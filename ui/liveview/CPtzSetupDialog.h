// What the two PTZ set-up dialogs share: the live pane, device and channel they were loaded for,
// the line-scan and pattern row whose buttons emit PTZ codes, the pane check before every preset
// and cruise request, the request record itself and the gate that answers pass before they
// change a table. Answers arrive on the main window's message thread; the dialogs hand them over
// to the user-interface thread here.
#pragma once

#include "device/bus/AppMessage.h"
#include "widgets/CTitleDialog.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class CPictureButton;
class QLabel;
class QTableWidget;
class RangeSpinBox;

// Widget changes of the PTZ pad and dialogs belong to the user-interface thread.
#define PTZ_ASSERT_GUI_THREAD() Q_ASSERT(PtzSetup::OnGuiThread())

namespace PtzSetup
{
bool OnGuiThread();
// Runs `work` at once on the user-interface thread, else queues it there (dropped when
// `context` is gone first).
void RunOnGui(QObject* context, std::function<void()> work);
// Dwell time and speed fields: empty reads as 1, a text that is no number as 0.
int FieldNumber(const QString& text);
// A table cell read as a number; -1 when the cell is missing or holds no number.
int CellNumber(const QTableWidget* table, int row, int column);
// A preset name as the device keeps it: 31 bytes of UTF-8 at most, cut on a character boundary.
void PutName(AppMessage& msg, const QString& name);
// The text of a preset name field of 32 bytes, decoded leniently.
QString NameOf(const char* field);
// The row style of both dialogs' tables.
void SetUpTable(QTableWidget* table, const QStringList& headerKeys);
} // namespace PtzSetup

class CPtzSetupDialog : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CPtzSetupDialog(QWidget* parent);

    int Pane() const { return m_pane; }
    int DeviceId() const { return m_devId; }
    int Channel() const { return m_channel; }

signals:
    void sig_btnClicked(int code, int stop);

public slots:
    void slot_OnbtnSetLeft();
    void slot_OnBtnSetRight();
    void slot_OnBtnStartSet();
    void slot_OnBtnStopSet();

protected:
    void StoreChannel(int pane, int device, int channel);
    QString ChannelKey() const;
    // The pane the dialog was loaded for still shows live video of the same device and channel,
    // and the device is still in the store: only then does a request make sense.
    bool PaneValid() const;
    // A zeroed request of `code` for the loaded channel, the pane in the saved-request key.
    AppMessage Request(int code) const;
    void Post(AppMessage& msg) const;
    // The answer succeeded, answers a request of this dialog's load, and that load still holds.
    bool Accepts(const AppMessage& request, const AppMessage& answer) const;
    // The line-scan and pattern row, with its buttons connected.
    QWidget* BuildScanPatternSection(QWidget* parent);
    CPictureButton* MakeButton(QWidget* parent, const char* name);
    // The title and the texts of the line-scan and pattern row.
    void SetScanPatternTexts();
    // A number field of the form: a number typed outside its range is refused, and the operator
    // is told the field (the text of `label`) and its range.
    void WatchRange(RangeSpinBox* box, QLabel* label);
    // True when one of `boxes` holds a number outside its range: that box shows its value again,
    // the operator is told its range, and the action reading the boxes must not run. A number in
    // range that is still being typed is taken.
    bool RefusesRange(std::initializer_list<RangeSpinBox*> boxes);

    QLabel* m_lbScanPattern = nullptr;
    QLabel* m_lbLineScan = nullptr;
    CPictureButton* m_btnSetLeft = nullptr;
    CPictureButton* m_btnSetRignt = nullptr;
    QLabel* m_lbPattern = nullptr;
    CPictureButton* m_btnStartSet = nullptr;
    CPictureButton* m_btnStopSet = nullptr;

    std::vector<std::pair<RangeSpinBox*, QLabel*>> m_rangeFields;

    int m_pane = -1;
    int m_devId = 0;
    int m_channel = 0;
};
