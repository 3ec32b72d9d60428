/*
 * Common ground for the PTZ set-up dialogs: thread and text helpers, the channel a dialog works
 * on, its requests and the checks on their answers, and the line-scan and pattern section. A
 * derived dialog calls StoreChannel, since Request stamps that channel into each message and
 * Accepts compares it when the answer returns. Number fields are registered with WatchRange and
 * tested with RefusesRange before a request is built. The scan and pattern buttons post no message
 * but emit sig_btnClicked with a command number.
 */
#include "ui/liveview/CPtzSetupDialog.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "ui/liveview/ILiveVideoService.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"
#include "widgets/RangeSpinBox.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace
{
// Line-scan limits and pattern recording, as the PTZ send knows them.
constexpr int kPtzSetLeftLimit = 42;
constexpr int kPtzSetRightLimit = 43;
constexpr int kPtzPatternRecordStart = 46;
constexpr int kPtzPatternRecordStop = 47;
constexpr int kRowHeight = 20; // pixels
} // namespace

namespace PtzSetup
{
bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object no thread counts as the GUI thread, so RunOnGui would queue.
    return app && QThread::currentThread() == app->thread();
}

// On the GUI thread the work is done on return; from another thread it is only queued. It then
// runs in context's thread, and Qt drops it if context is destroyed first. Anything it captures
// must therefore outlive this call.
void RunOnGui(QObject* context, std::function<void()> work)
{
    if (OnGuiThread())
    {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// Empty text counts as 1, while text that is not a whole number or does not fit an int gives 0: ""
// gives 1, "12" gives 12 and "abc" gives 0.
int FieldNumber(const QString& text)
{
    if (text.isEmpty())
    {
        return 1;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Gives -1 for a missing cell or one without a number, so row searches pass over it.
int CellNumber(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    if (!item)
    {
        return -1;
    }
    bool ok = false;
    const int value = item->text().toInt(&ok);
    return ok ? value : -1;
}

void PutName(AppMessage& msg, const QString& name)
{
    // The limit is the size of a preset record's name, not of szText1, so a request carries no
    // more than the record can hold.
    CopyTextField(msg.szText1, sizeof(PtzPresetInfo::name), name);
}

QString NameOf(const char* field)
{
    return TextOfField(field, sizeof(PtzPresetInfo::name));
}

void SetUpTable(QTableWidget* table, const QStringList& headerKeys)
{
    QStringList headers;
    for (const QString& key : headerKeys)
    {
        // An empty key gives a blank header and is not looked up as a text.
        headers << (key.isEmpty() ? QString() : Tr(key));
    }
    // The column count must be set before the labels, because Qt applies labels only to columns
    // that exist.
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are read back as preset numbers through CellNumber, so the operator must not be
    // able to edit them.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setStyleSheet(QStringLiteral(
        "QTableWidget{alternate-background-color: rgb(223,223,225);background: rgb(239,239,241);}"));
}
} // namespace PtzSetup

CPtzSetupDialog::CPtzSetupDialog(QWidget* parent) : CTitleDialog(parent)
{
    // Adds to the flags already set. Changing window flags hides a visible window, so this belongs
    // in the constructor, before the dialog is shown.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
}

void CPtzSetupDialog::StoreChannel(int pane, int device, int channel)
{
    m_pane = pane;
    m_devId = device;
    m_channel = channel;
}

QString CPtzSetupDialog::ChannelKey() const
{
    return QStringLiteral("%1:%2").arg(m_devId).arg(m_channel);
}

// True when the pane still plays this device's channel and the device still exists. It holds only
// for the moment of the call, so it is asked again for each request and each answer.
bool CPtzSetupDialog::PaneValid() const
{
    CAppContext* context = CAppContext::GetInstance();
    {
        // The pane record is read only under this lock, which ends with the block, before the
        // device lookup.
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* rec = context->LivePane(m_pane);
        if (!rec || rec->nPlayType != 1 || !rec->Shows(m_devId, m_channel))
        {
            return false;
        }
    }
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(m_devId);
    if (!dev)
    {
        return false;
    }
    // Only the device's existence matters, so the reference from GetDevice is given back at once.
    dev->Release();
    return true;
}

// Fills in the pane, device and channel that Accepts later compares. Callers add their own values
// in the other parameters and must leave nSaveKey, nDeviceId and nParam1 as they are.
AppMessage CPtzSetupDialog::Request(int code) const
{
    AppMessage msg;
    msg.nCode = code;
    msg.nKind = MSG_KIND_REQUEST;
    msg.nParam1 = m_channel;
    msg.nDeviceId = m_devId;
    msg.nSaveKey = m_pane;
    return msg;
}

void CPtzSetupDialog::Post(AppMessage& msg) const
{
    ILiveVideoService::Get()->PostMessage(msg);
}

bool CPtzSetupDialog::Accepts(const AppMessage& request, const AppMessage& answer) const
{
    // If a request went out for channel 1 and the dialog now shows channel 2, the answer is
    // dropped. PaneValid stands last, so its lock and lookup are needed only when the rest
    // matches.
    return answer.nResult == 0 && request.nSaveKey == m_pane && request.nDeviceId == m_devId &&
           request.nParam1 == m_channel && PaneValid();
}

CPictureButton* CPtzSetupDialog::MakeButton(QWidget* parent, const char* name)
{
    auto* button = new CPictureButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    CAppContext::GetInstance()->ToolButtonStyle(button, QStringLiteral("PicSetting.Conf"),
                                                QStringLiteral("UIInside_Operate_Chk"));
    return button;
}

// Creates the widgets that SetScanPatternTexts writes to, so it must run before that. The caller
// places the returned section in its own layout.
QWidget* CPtzSetupDialog::BuildScanPatternSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    m_lbScanPattern = new QLabel(section);
    m_lbScanPattern->setObjectName(QStringLiteral("m_lbScanPattern"));
    m_lbScanPattern->setTextFormat(Qt::PlainText);
    // font returns a copy, so the bold version has to be set back on the label.
    QFont bold = m_lbScanPattern->font();
    bold.setBold(true);
    m_lbScanPattern->setFont(bold);
    column->addWidget(m_lbScanPattern);
    auto* row = new QHBoxLayout;
    m_lbLineScan = new QLabel(section);
    m_lbLineScan->setObjectName(QStringLiteral("m_lbLineScan"));
    m_btnSetLeft = MakeButton(section, "m_btnSetLeft");
    m_btnSetRignt = MakeButton(section, "m_btnSetRignt");
    m_lbPattern = new QLabel(section);
    m_lbPattern->setObjectName(QStringLiteral("m_lbPattern"));
    m_btnStartSet = MakeButton(section, "m_btnStartSet");
    m_btnStopSet = MakeButton(section, "m_btnStopSet");
    row->addWidget(m_lbLineScan);
    row->addWidget(m_btnSetLeft);
    row->addWidget(m_btnSetRignt);
    row->addStretch();
    row->addWidget(m_lbPattern);
    row->addWidget(m_btnStartSet);
    row->addWidget(m_btnStopSet);
    column->addLayout(row);
    connect(m_btnSetLeft, &QToolButton::clicked, this, &CPtzSetupDialog::slot_OnbtnSetLeft);
    connect(m_btnSetRignt, &QToolButton::clicked, this, &CPtzSetupDialog::slot_OnBtnSetRight);
    connect(m_btnStartSet, &QToolButton::clicked, this, &CPtzSetupDialog::slot_OnBtnStartSet);
    connect(m_btnStopSet, &QToolButton::clicked, this, &CPtzSetupDialog::slot_OnBtnStopSet);
    return section;
}

void CPtzSetupDialog::SetScanPatternTexts()
{
    setTitle(Tr(QStringLiteral("PTZ.Setup")));
    m_lbScanPattern->setText(Tr(QStringLiteral("PTZ.LineScan/Pattern")));
    m_lbLineScan->setText(Tr(QStringLiteral("PTZ.LineScan")));
    m_btnSetLeft->setText(Tr(QStringLiteral("PTZ.SetLeft")));
    m_btnSetRignt->setText(Tr(QStringLiteral("PTZ.SetRight")));
    m_lbPattern->setText(Tr(QStringLiteral("PTZ.Pattern")));
    m_btnStartSet->setText(Tr(QStringLiteral("PTZ.StartSet")));
    m_btnStopSet->setText(Tr(QStringLiteral("PTZ.StopSet")));
}

namespace
{
// Names the field by its label, its colon dropped, and tells its range.
void WarnRange(const RangeSpinBox* box, const QLabel* label)
{
    QString field = label->text().trimmed();
    if (field.endsWith(QLatin1Char(':')))
    {
        field.chop(1);
    }
    const QString key = QStringLiteral("PTZ.%1 takes a whole number from %2 to %3.");
    // A label "Speed:" with a box from 1 to 15 fills the text with Speed, 1 and 15. A translation
    // must keep all three placeholders.
    UiSeams::WarnText(Tr(key).arg(field).arg(box->minimum()).arg(box->maximum()), key);
}
} // namespace

void CPtzSetupDialog::WatchRange(RangeSpinBox* box, QLabel* label)
{
    m_rangeFields.emplace_back(box, label);
    // The dialog is the connection's context, so the connection ends with it. The box and label
    // are held as plain pointers and must live as long as the dialog.
    connect(box, &RangeSpinBox::sig_outOfRange, this, [box, label] { WarnRange(box, label); });
}

// Tests all boxes before committing any. With 300 typed in a box that ends at 256, its text is
// reverted, one warning is shown and true tells the caller to stop. The first bad box ends the
// check, so a click brings at most one field's warning.
bool CPtzSetupDialog::RefusesRange(std::initializer_list<RangeSpinBox*> boxes)
{
    PTZ_ASSERT_GUI_THREAD();
    for (RangeSpinBox* box : boxes)
    {
        if (box->TextOutOfRange())
        {
            box->RevertText();
            for (const auto& [watched, label] : m_rangeFields)
            {
                if (watched == box)
                {
                    WarnRange(box, label);
                }
            }
            return true;
        }
    }
    for (RangeSpinBox* box : boxes)
    {
        // Can emit valueChanged and run slots connected to the box, so callers read dependent
        // widgets only after this method returns.
        box->interpretText(); // a number still being typed counts
    }
    return false;
}

void CPtzSetupDialog::slot_OnbtnSetLeft()
{
    // Like the three slots below, passes on only the command number; whoever is connected to the
    // signal must do the sending.
    emit sig_btnClicked(kPtzSetLeftLimit, 0);
}

void CPtzSetupDialog::slot_OnBtnSetRight()
{
    emit sig_btnClicked(kPtzSetRightLimit, 0);
}

void CPtzSetupDialog::slot_OnBtnStartSet()
{
    emit sig_btnClicked(kPtzPatternRecordStart, 0);
}

void CPtzSetupDialog::slot_OnBtnStopSet()
{
    emit sig_btnClicked(kPtzPatternRecordStop, 0);
}
