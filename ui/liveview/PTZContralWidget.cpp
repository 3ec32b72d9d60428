/*
 * Sends the operator's pan, tilt, lens and auxiliary commands to the live-video service and shows
 * the state of the channel in the active pane. Buttons carry their command code and all arrive in
 * slot_btnClicked; speed, preset and cruise choices are instead published in the application
 * context. A change of pane goes through UpdateActiveWnd, which redraws the pad from the records
 * in the data centre. Device answers enter at OnConfigResult, pass to the user-interface thread
 * and make the pad read those records again. Widgets may be touched on that thread only.
 */
#include "ui/liveview/PTZContralWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "data/CDataCenter.h"
#include "ui/liveview/CPtzFuncSetWidgetEx.h"
#include "ui/liveview/CPtzFunctionSetWidget.h"
#include "ui/liveview/CPtzSetupDialog.h"
#include "ui/liveview/ILiveVideoService.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CMySlider.h"
#include "widgets/CPTZButtons.h"
#include "widgets/CPushButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace
{
constexpr int kDefaultWidth = 242; // pixels, when the skin gives no side width
constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 15;
constexpr int kStartSpeed = 8;
constexpr int kLabelWidth = 60; // pixels
constexpr int kToggleWidth = 31;
constexpr int kToggleHeight = 17;
constexpr int kLensButtonSize = 24;
constexpr int kSetupFamily = 2; // devices of this family get their own set-up dialog
// For this family the cruise, scan, pattern, light and wiper toggles stay disabled while the rest
// of the pad works.
constexpr int kNoToggleFamily = 1;
constexpr int kAuxWiper = 1; // auxiliary number of the wiper; the light is 2

// PTZ codes the pad's buttons carry.
enum PadCode
{
    // These values go unchanged to SendPtzCtrl as its code argument, so renumbering one changes
    // the command that is sent.
    CodeUp = 0,
    CodeDown = 1,
    CodeLeft = 2,
    CodeRight = 3,
    CodeZoomIn = 4,
    CodeZoomOut = 5,
    CodeFocusAdd = 6,
    CodeFocusSub = 7,
    CodeIrisAdd = 8,
    CodeIrisSub = 9,
    CodeRecall = 11,
    CodeCruise = 14,
    CodeWiper = 15,
    CodeLight = 16,
    CodeUpLeft = 32,
    CodeUpRight = 33,
    CodeDownLeft = 34,
    CodeDownRight = 35,
    CodeAutoPan = 40,
    CodeScan = 44,
    CodePattern = 48,
};

// Activity states of a channel's PTZ record.
enum Activity
{
    // Compared with the Activity field of the stored channel record. One field holds one state, so
    // two of these activities cannot show as running together.
    ActivityNone = 0,
    ActivityScan = 1,
    ActivityPattern = 2,
    ActivityCruise = 3,
    ActivityAutoPan = 4,
};

// Stored-sequence codes whose answers move the activity toggles, and the auxiliary switches.
bool IsActivityCode(int code)
{
    // 14, 40, 44 and 48 are the pad's own codes for cruise, auto-pan, scan and pattern. The other
    // three have no button here, but their answers are handled alike: the stored activity is read
    // again.
    return code == 14 || code == 40 || code == 41 || code == 44 || code == 45 || code == 48 || code == 49;
}
bool IsAuxiliaryCode(int code)
{
    // Not the codes of the light and wiper buttons, which are 16 and 15. Which of the two an
    // answer concerns is told by its request's nParam3.
    return code == 53 || code == 54;
}

// What a live pane shows, read under the pane lock.
struct PaneView
{
    // False when the pane has no record at all; the device and channel below then mean nothing.
    bool exists = false;
    bool open = false;
    int devId = 0;
    int channel = 0;
};

PaneView ViewOf(int pane)
{
    // Copies the values out under the lock, so that no pointer to the pane record outlives it. The
    // result is a snapshot: the pane may change as soon as this returns, and callers take a new
    // one for each operation.
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    PaneView view;
    if (const CPlayWndInfo* rec = context->LivePane(pane))
    {
        view.exists = true;
        view.open = rec->nPlayType == 1;
        view.devId = rec->nDevID;
        view.channel = rec->nChannel;
    }
    return view;
}

// The device family of a device; `fallback` when it is gone from the store.
int FamilyOf(int devId, int fallback, bool* found = nullptr)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(devId);
    if (found)
    {
        *found = dev != nullptr;
    }
    if (!dev)
    {
        return fallback;
    }
    // Read before Release, since the record may not be used once the reference is given back.
    // Callers that must tell a missing device from a real family pass `found`; the fallback alone
    // cannot show the difference.
    const int fac = dev->DevFac;
    dev->Release();
    return fac;
}
} // namespace

PTZContralWidget::PTZContralWidget(QWidget* parent) : QFrame(parent)
{
    // The style sheet set in BuildControls selects by this name, which keeps the background on
    // this frame and off its child widgets. The two must stay the same.
    setObjectName(QStringLiteral("PTZContralWidget"));
    // Comes first because everything below uses the widgets it creates.
    BuildControls();

    connect(m_slider, &CMySlider::valueChanged, m_lbSpeedValue, qOverload<int>(&QLabel::setNum));
    connect(m_slider, &CMySlider::valueChanged, this, &PTZContralWidget::slot_SpeedValueChange);
    // A new command button needs an entry here and in the code table below: this list connects it
    // and the table gives it its code. The set-up button is in neither, as it opens a dialog and
    // sends no command.
    const QList<CPushButton*> buttons = {m_pad->m_btnUp,        m_pad->m_btnUpRight, m_pad->m_btnRight,
                                         m_pad->m_btnDownRight, m_pad->m_btnDown,    m_pad->m_btnDownLeft,
                                         m_pad->m_btnLeft,      m_pad->m_btnUpLeft,  m_pad->m_btnCenter,
                                         m_btnZoomIn,           m_btnZoomOut,        m_btnFocusAdd,
                                         m_btnFocusSub,         m_btnIrisAdd,        m_btnIrisSub,
                                         m_btnRecall,           m_btnCruise,         m_btnScan,
                                         m_btnPattern,          m_btnLight,          m_btnWiper};
    for (CPushButton* button : buttons)
    {
        connect(button, &CPushButton::sig_btnClick, this, &PTZContralWidget::slot_btnClicked);
    }
    connect(m_btnConfig, &QToolButton::clicked, this, &PTZContralWidget::slot_btnConfig);
    connect(m_cmbPreset, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PTZContralWidget::slot_PointValueChange);
    connect(m_cmbCruise, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PTZContralWidget::slot_CruiseValueChange);
    // A typed preset is taken on Return, or by the recall button that reads it; not when the
    // operator only leaves the list for another window or its own pop-up.
    connect(m_cmbPreset->lineEdit(), &QLineEdit::returnPressed, this,
            &PTZContralWidget::slot_PresetTextEntered);
    m_lbSpeed->setText(Tr(QStringLiteral("PTZ.Speed")));
    m_lbPreset->setText(Tr(QStringLiteral("PTZ.Prepoint")));
    m_lbCruise->setText(Tr(QStringLiteral("PTZ.LoopPoint")));
    m_lbScan->setText(Tr(QStringLiteral("PTZ.Scan")));
    m_lbPattern->setText(Tr(QStringLiteral("PTZ.Pattern")));
    m_lbLight->setText(Tr(QStringLiteral("PTZ.Light")));
    m_lbWiper->setText(Tr(QStringLiteral("PTZ.Wiper")));

    // Each code is kept in its button, so one slot can serve them all without asking which button
    // sent the signal.
    const std::pair<CPushButton*, int> codes[] = {{m_pad->m_btnUp, CodeUp},
                                                  {m_pad->m_btnDown, CodeDown},
                                                  {m_pad->m_btnLeft, CodeLeft},
                                                  {m_pad->m_btnRight, CodeRight},
                                                  {m_pad->m_btnUpLeft, CodeUpLeft},
                                                  {m_pad->m_btnUpRight, CodeUpRight},
                                                  {m_pad->m_btnDownLeft, CodeDownLeft},
                                                  {m_pad->m_btnDownRight, CodeDownRight},
                                                  {m_pad->m_btnCenter, CodeAutoPan},
                                                  {m_btnZoomIn, CodeZoomIn},
                                                  {m_btnZoomOut, CodeZoomOut},
                                                  {m_btnFocusAdd, CodeFocusAdd},
                                                  {m_btnFocusSub, CodeFocusSub},
                                                  {m_btnIrisAdd, CodeIrisAdd},
                                                  {m_btnIrisSub, CodeIrisSub},
                                                  {m_btnRecall, CodeRecall},
                                                  {m_btnCruise, CodeCruise},
                                                  {m_btnScan, CodeScan},
                                                  {m_btnPattern, CodePattern},
                                                  {m_btnLight, CodeLight},
                                                  {m_btnWiper, CodeWiper}};
    for (const auto& [button, code] : codes)
    {
        button->setState(code);
    }
    for (CPushButton* toggle : {m_btnCruise, m_btnScan, m_btnPattern, m_btnLight, m_btnWiper})
    {
        toggle->setLatching(true);
    }

    {
        // Both lists are already connected, and the first item added to an empty combo box becomes
        // current and signals it. The blockers keep the slots quiet during the fill, which is why
        // the context gets its starting preset and cruise explicitly further down.
        const QSignalBlocker blockCruise(m_cmbCruise);
        const QSignalBlocker blockPreset(m_cmbPreset);
        for (int i = 1; i <= kCruiseCount; ++i)
        {
            m_cmbCruise->addItem(QString::number(i));
        }
        m_cmbCruise->setCurrentIndex(0);
        for (int i = 1; i <= kPresetCount; ++i)
        {
            // The number is also stored as item data, because the text changes later: row 4 may
            // read "5-Gate" while its data stays 5.
            m_cmbPreset->addItem(QString::number(i), i);
        }
        m_cmbPreset->setCurrentIndex(0);
    }
    m_slider->setRange(kMinSpeed, kMaxSpeed);
    // The slider is connected by now, so a change of value reported here reaches m_ptzSpeed
    // through slot_SpeedValueChange.
    m_slider->setValue(kStartSpeed);
    m_lbSpeedValue->setNum(kStartSpeed);
    CAppContext* context = CAppContext::GetInstance();
    context->m_ptzPreset = 1;
    context->m_ptzCruise = 1;

    // Made before the UpdateActiveWnd call below, which hides them. As children of the pad they
    // are deleted with it, and their buttons go through the same slot as the pad's own.
    m_dlgKey2 = new CPtzFunctionSetWidget(this);
    m_dlgEx = new CPtzFuncSetWidgetEx(this);
    connect(m_dlgKey2, &CPtzSetupDialog::sig_btnClicked, this, &PTZContralWidget::slot_btnClicked);
    connect(m_dlgEx, &CPtzSetupDialog::sig_btnClicked, this, &PTZContralWidget::slot_btnClicked);
    // Until the first change of the active pane the pad shows that pane as it is.
    UpdateActiveWnd(context->m_activeLivePane.load());
}

CPushButton* PTZContralWidget::MakeLensButton(const QString& style)
{
    auto* button = new CPushButton(this);
    int width = kLensButtonSize;
    int height = kLensButtonSize;
    button->setStyleSheet(CAppContext::GetInstance()->ButtonStyle(QStringLiteral("PicSetting.Conf"), style,
                                                                  width, height, false, 0));
    button->setFixedSize(width, height);
    return button;
}

CPushButton* PTZContralWidget::MakeToggle()
{
    auto* button = new CPushButton(this);
    button->setCheckable(true);
    button->setFixedSize(kToggleWidth, kToggleHeight);
    CAppContext* context = CAppContext::GetInstance();
    button->setStyleSheet(QStringLiteral("QToolButton{border:1px; background-image:url(%1);} "
                                         "QToolButton:checked{ background-image:url(%2);}")
                              .arg(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("off")),
                                   context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("on"))));
    return button;
}

void PTZContralWidget::BuildControls()
{
    CAppContext* context = CAppContext::GetInstance();
    const bool black = context->OemType() == CAppContext::OEM_TOLVANE;
    if (black)
    {
        setStyleSheet(QStringLiteral("QWidget#PTZContralWidget{background:rgb(0,0,0);};"));
    }
    else
    {
        setStyleSheet(QStringLiteral("QWidget#PTZContralWidget{%1}")
                          .arg(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                  QStringLiteral("/MultiView/MAIN_BKGround"))));
    }
    // Used twice: as the fixed width of the pad and, at the end, to decide whether the slider
    // keeps its buttons.
    const int width = context->MainSideContentWidth(kDefaultWidth);
    setFixedWidth(width);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(9, 7, 9, 7);
    column->setSpacing(5);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_lbSpare = new QLabel(this);
    m_lbSpare->hide();
    column->addWidget(m_lbSpare);

    auto* padRow = new QHBoxLayout;
    padRow->setContentsMargins(0, 0, 0, 3);
    padRow->setSpacing(2);
    m_pad = new CPTZButtons(this);
    padRow->addWidget(m_pad);
    column->addLayout(padRow);

    auto* lens = new QGridLayout;
    lens->setContentsMargins(0, 0, 10, 0);
    lens->setHorizontalSpacing(0);
    lens->setVerticalSpacing(5);
    auto picture = [this, context](const char* key)
    {
        auto* label = new QLabel(this);
        label->setPixmap(QPixmap(context->IconPath(QStringLiteral("MainWnd"), QString::fromLatin1(key))));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    m_lbZoom = picture("zoom");
    m_lbIris = picture("aperture");
    m_lbFocus = picture("focus");
    const QString add = QStringLiteral("PTZ_Camera_operation_ADD");
    const QString sub = QStringLiteral("PTZ_Camera_operation_DEL");
    m_btnZoomIn = MakeLensButton(add);
    m_btnZoomOut = MakeLensButton(sub);
    m_btnIrisSub = MakeLensButton(sub);
    m_btnIrisAdd = MakeLensButton(add);
    m_btnFocusSub = MakeLensButton(sub);
    m_btnFocusAdd = MakeLensButton(add);
    lens->addWidget(m_lbZoom, 0, 0);
    lens->addWidget(m_btnZoomIn, 0, 1);
    lens->addWidget(m_btnZoomOut, 0, 2);
    lens->addWidget(m_lbIris, 1, 0);
    lens->addWidget(m_btnIrisAdd, 1, 1);
    lens->addWidget(m_btnIrisSub, 1, 2);
    lens->addWidget(m_lbFocus, 2, 0);
    lens->addWidget(m_btnFocusAdd, 2, 1);
    lens->addWidget(m_btnFocusSub, 2, 2);
    column->addLayout(lens);

    auto* grid = new QGridLayout;
    m_lbSpeed = new QLabel(this);
    m_lbSpeed->setFixedWidth(kLabelWidth);
    m_slider = new CMySlider(this);
    m_lbSpeedValue = new QLabel(this);
    m_lbSpeedValue->setFixedSize(30, 16);
    m_lbPreset = new QLabel(this);
    m_lbPreset->setFixedWidth(kLabelWidth);
    m_cmbPreset = new QComboBox(this);
    m_cmbPreset->setEditable(true);
    // Return must not append the typed text as a new row, because row and number are tied: row n
    // holds preset n + 1.
    m_cmbPreset->setInsertPolicy(QComboBox::NoInsert);
    m_btnRecall = new CPushButton(this);
    m_btnRecall->setStyleSheet(QStringLiteral("border-radius:3px"));
    m_btnRecall->setIcon(QIcon(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("preset_jump"))));
    m_btnRecall->setMinimumSize(30, 23);
    m_btnRecall->setMaximumSize(35, 23);
    m_spare = new QWidget(this);
    m_lbCruise = new QLabel(this);
    m_lbCruise->setFixedWidth(kLabelWidth);
    m_cmbCruise = new QComboBox(this);
    // The default insert policy stays here: Return on a new text appends it and makes it current.
    // That fires currentIndexChanged, so a typed cruise number reaches the context that way.
    m_cmbCruise->setEditable(true);
    m_btnCruise = MakeToggle();
    m_btnConfig = new CPushButton(this);
    m_btnConfig->setIcon(QIcon(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("config"))));
    m_lbScan = new QLabel(this);
    m_btnScan = MakeToggle();
    m_lbPattern = new QLabel(this);
    m_btnPattern = MakeToggle();
    m_lbLight = new QLabel(this);
    m_btnLight = MakeToggle();
    m_lbWiper = new QLabel(this);
    m_btnWiper = MakeToggle();
    grid->addWidget(m_lbSpeed, 0, 0, 1, 2);
    grid->addWidget(m_slider, 0, 2, 1, 3);
    grid->addWidget(m_lbSpeedValue, 0, 5);
    grid->addWidget(m_lbPreset, 1, 0, 1, 2);
    grid->addWidget(m_cmbPreset, 1, 2, 1, 2);
    grid->addWidget(m_btnRecall, 1, 4);
    grid->addWidget(m_lbCruise, 2, 0, 1, 2);
    grid->addWidget(m_cmbCruise, 2, 2, 1, 2);
    grid->addWidget(m_btnCruise, 2, 4);
    grid->addWidget(m_btnConfig, 2, 5);
    grid->addWidget(m_lbScan, 3, 0);
    grid->addWidget(m_btnScan, 3, 1, 1, 2);
    grid->addWidget(m_lbPattern, 3, 3);
    grid->addWidget(m_btnPattern, 3, 4);
    grid->addWidget(m_lbLight, 4, 0);
    grid->addWidget(m_btnLight, 4, 1, 1, 2);
    grid->addWidget(m_lbWiper, 4, 3);
    grid->addWidget(m_btnWiper, 4, 4);
    column->addLayout(grid);

    if (width < kNarrowWidth)
    {
        m_slider->setButtonsVisible(false);
    }
    if (black)
    {
        const QString white = QStringLiteral("color:rgb(255,255,255)");
        for (QLabel* label : {m_lbSpare, m_lbZoom, m_lbIris, m_lbFocus, m_lbSpeed, m_lbPreset, m_lbCruise,
                              m_lbScan, m_lbPattern, m_lbLight, m_lbWiper})
        {
            label->setStyleSheet(white);
        }
    }
}

void PTZContralWidget::slot_btnClicked(int code, int stop)
{
    if (code == CodeRecall)
    {
        // The recall reads the preset list. A refused number sends nothing; the operator is told
        // once the button is up again, so that the message box does not hold the press.
        if (stop == 0)
        {
            // Set anew on every press, so a flag left from an earlier press cannot matter. When
            // the text is taken, the preset is already in the context before the command goes out
            // below.
            m_recallRefused = !TakeTypedPreset();
            if (m_recallRefused)
            {
                return;
            }
        }
        else if (m_recallRefused)
        {
            // The refused press sent nothing, so its release is swallowed too and no stop goes out
            // without a start. The flag is cleared before the message box opens.
            m_recallRefused = false;
            WarnPresetRange();
            return;
        }
    }
    // Speed goes as 0 and no preset or cruise is passed; the operator's choices are in the context
    // as m_ptzSpeed, m_ptzPreset and m_ptzCruise.
    ILiveVideoService::Get()->SendPtzCtrl(code, stop, 0);
}

void PTZContralWidget::slot_btnConfig()
{
    PTZ_ASSERT_GUI_THREAD();
    const int pane = CAppContext::GetInstance()->m_activeLivePane.load();
    const PaneView view = ViewOf(pane);
    if (!view.exists || !view.open)
    {
        return;
    }
    // A device can be gone from the store while its pane still counts as open. The fallback 0
    // would lead to the second dialog, so `found` is checked instead and nothing opens.
    bool found = false;
    const int fac = FamilyOf(view.devId, 0, &found);
    if (!found)
    {
        return;
    }
    if (fac == kSetupFamily)
    {
        // The dialog is told its channel before it shows. It keeps that channel until the next
        // call, which is why UpdateActiveWnd hides both dialogs when it handles a pane.
        m_dlgKey2->SetChannel(pane, view.devId, view.channel);
        m_dlgKey2->show();
    }
    else
    {
        m_dlgEx->SetChannel(pane, view.devId, view.channel);
        m_dlgEx->show();
    }
}

void PTZContralWidget::slot_SpeedValueChange(int value)
{
    CAppContext::GetInstance()->m_ptzSpeed = value;
}

void PTZContralWidget::slot_PointValueChange(int index)
{
    // An index of -1 means that no row is current; the context then keeps its last preset.
    if (index >= 0)
    {
        CAppContext::GetInstance()->m_ptzPreset = m_cmbPreset->itemData(index).toInt();
    }
}

void PTZContralWidget::slot_CruiseValueChange(int)
{
    bool ok = false;
    // Reads the text and not the index, since typed entries add rows whose position says nothing
    // about their number. Text that is no number stores 0.
    const int cruise = m_cmbCruise->currentText().toInt(&ok);
    CAppContext::GetInstance()->m_ptzCruise = ok ? cruise : 0;
}

void PTZContralWidget::slot_PresetTextEntered()
{
    if (!TakeTypedPreset())
    {
        WarnPresetRange();
    }
}

bool PTZContralWidget::TakeTypedPreset()
{
    PTZ_ASSERT_GUI_THREAD();
    const QString text = m_cmbPreset->currentText().trimmed();
    bool ok = false;
    // A plain number is tried first. "12" gives 12 directly; "12-gate" fails here and is searched
    // for among the rows, without regard to case, where a match in row 11 gives 11 + 1 = 12. Text
    // found nowhere gives -1, hence not ok.
    int preset = text.toInt(&ok);
    if (!ok)
    {
        // A list entry as it shows, with its name.
        const int entry = m_cmbPreset->findText(text, Qt::MatchFixedString);
        ok = entry >= 0;
        preset = entry + 1;
    }
    const bool taken = ok && preset >= 1 && preset <= kPresetCount;
    if (taken)
    {
        if (m_cmbPreset->currentIndex() != preset - 1)
        {
            m_cmbPreset->setCurrentIndex(preset - 1);
        }
        else
        {
            // Setting the same row again would emit no signal, so the slot is called directly and
            // the context is written in this case too.
            slot_PointValueChange(preset - 1);
        }
    }
    // Another preset than the one typed must not be recalled: the pad keeps its preset.
    m_cmbPreset->setEditText(m_cmbPreset->itemText(m_cmbPreset->currentIndex()));
    return taken;
}

void PTZContralWidget::WarnPresetRange()
{
    const QString key = QStringLiteral("PTZ.The preset number must be from %1 to %2.");
    UiSeams::WarnText(Tr(key).arg(1).arg(kPresetCount), key);
}

int PTZContralWidget::GetSpeed() const
{
    return m_slider->value();
}

int PTZContralWidget::GetPreset() const
{
    // Taken from the item data, so a row with a name still gives its number. Text typed but not
    // yet accepted does not count.
    return m_cmbPreset->currentData().toInt();
}

int PTZContralWidget::GetCruise() const
{
    // Follows the edit field at once, even before a typed number has reached the context; text
    // that is no number gives 0.
    return m_cmbCruise->currentText().toInt();
}

void PTZContralWidget::EnableControls(bool enable, int devFac)
{
    PTZ_ASSERT_GUI_THREAD();
    m_pad->setEnabled(enable);
    for (CPushButton* button : {m_btnZoomIn, m_btnZoomOut, m_btnIrisSub, m_btnIrisAdd, m_btnFocusSub,
                                m_btnFocusAdd, m_btnRecall, m_btnConfig})
    {
        button->setEnabled(enable);
    }
    // Two conditions: with family 1 and `enable` true the pad, lens, recall and set-up buttons
    // work while the five toggles stay off. The slider and both lists are not touched here and
    // stay usable without video.
    const bool toggles = enable && devFac != kNoToggleFamily;
    for (CPushButton* toggle : {m_btnCruise, m_btnScan, m_btnPattern, m_btnLight, m_btnWiper})
    {
        toggle->setEnabled(toggles);
    }
}

void PTZContralWidget::ShowActivity(int activity)
{
    PTZ_ASSERT_GUI_THREAD();
    // All four are set from the one state, so showing one activity also clears the others: state 3
    // checks cruise and unchecks scan, pattern and auto-pan.
    m_btnCruise->emitChecked(activity == ActivityCruise);
    m_btnScan->emitChecked(activity == ActivityScan);
    m_btnPattern->emitChecked(activity == ActivityPattern);
    m_pad->m_btnCenter->emitChecked(activity == ActivityAutoPan);
}

void PTZContralWidget::ShowAuxiliaries(const ChannelPtzParams* params)
{
    PTZ_ASSERT_GUI_THREAD();
    // Null stands for a channel without a stored record and shows both switches as off.
    m_btnLight->emitChecked(params && params->LightOn != 0);
    m_btnWiper->emitChecked(params && params->WiperOn != 0);
}

void PTZContralWidget::UpdateActiveWnd(int pane)
{
    PTZ_ASSERT_GUI_THREAD();
    const PaneView view = ViewOf(pane);
    // A pane without a record leaves buttons, toggles and dialogs as they are; only the preset
    // names are reset, by the call at the end.
    if (view.exists)
    {
        if (view.open)
        {
            // A device missing from the store counts as family 2, which leaves the toggles
            // enabled.
            EnableControls(true, FamilyOf(view.devId, kSetupFamily));
            ChannelPtzParams params;
            // A result of 0 means that a record was found. The state shown is the stored one; the
            // device itself is not asked here.
            if (CDataCenter::GetInstance()->GetChannelPtzParams(ChannelKey(view.devId, view.channel),
                                                                params) == 0)
            {
                ShowActivity(params.Activity);
                ShowAuxiliaries(&params);
            }
            else
            {
                ShowActivity(ActivityNone);
                ShowAuxiliaries(nullptr);
            }
        }
        else
        {
            EnableControls(false, 0);
            ShowActivity(ActivityNone);
            ShowAuxiliaries(nullptr);
        }
        // An open set-up dialog may still be bound to the channel of the pane that was active
        // before.
        m_dlgKey2->hide();
        m_dlgEx->hide();
    }
    // The `true` allows a request to the device when no preset list is stored yet.
    UpdatePresetNames(pane, true);
}

void PTZContralWidget::ResetPresetNames()
{
    for (int i = 0; i < kPresetCount; ++i)
    {
        // Only the text changes: item data and current row stay, so the selected preset is the
        // same afterwards. A new text on the current row also replaces what stands in the edit
        // field.
        m_cmbPreset->setItemText(i, QString::number(i + 1));
    }
}

void PTZContralWidget::UpdatePresetNames(int pane, bool query)
{
    PTZ_ASSERT_GUI_THREAD();
    // Names of the pane shown before never stay: start from plain numbers.
    ResetPresetNames();
    const PaneView view = ViewOf(pane);
    if (!view.exists || !view.open)
    {
        return;
    }
    bool found = false;
    const int fac = FamilyOf(view.devId, 0, &found);
    if (!found)
    {
        return;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    const QString key = ChannelKey(view.devId, view.channel);
    if (!data->HasPtzPresets(key))
    {
        // Only family-2 devices are asked for their preset list.
        if (fac == kSetupFamily && query)
        {
            AppMessage msg;
            msg.nCode = MSG_PTZ_COMMAND_10;
            msg.nKind = MSG_KIND_REQUEST;
            // Channel and device must be filled in: ApplyConfigResult compares these two fields of
            // the request with the active pane to decide whether the answer concerns the pad.
            msg.nParam1 = view.channel;
            msg.nParam4 = 1;
            msg.nDeviceId = view.devId;
            ILiveVideoService::Get()->PostMessage(msg);
        }
        // The plain numbers stay until the answer arrives and calls this method again.
        return;
    }
    auto list = std::make_unique<PtzPresetList>();
    // Cleared bytewise, so the list type must remain a plain structure without members that need
    // construction.
    std::memset(list.get(), 0, sizeof(*list));
    if (!data->GetPtzPresetList(key, *list))
    {
        return;
    }
    // The stored count is not used as it comes: a negative one becomes 0 and a larger one stops at
    // KAVO_MAX_PRESETS, which bounds the index below.
    const int count = qBound(0, list->count, KAVO_MAX_PRESETS);
    for (int i = 0; i < count; ++i)
    {
        // Each entry names its own preset number, so gaps and any order in the list are fine; rows
        // without an entry keep their plain number.
        SetPresetName(list->presets[i]);
    }
}

void PTZContralWidget::SetPresetName(const PtzPresetInfo& preset)
{
    PTZ_ASSERT_GUI_THREAD();
    const int number = preset.preset;
    // Numbers start at 1 and rows at 0. A number outside the list has no row and is skipped.
    if (number < 1 || number > kPresetCount)
    {
        return;
    }
    const QString name = PtzSetup::NameOf(preset.name);
    // Preset 5 named Gate turns row 4 into "5-Gate", and without a name into "5". The name is
    // filled in last, so a percent sign followed by a digit inside it is not taken for a
    // placeholder.
    m_cmbPreset->setItemText(number - 1,
                             name.isEmpty() ? QStringLiteral("%1").arg(number)
                                            : QStringLiteral("%1-%2").arg(number).arg(ShownText::Line(name)));
}

void PTZContralWidget::OnConfigResult(const AppMessage& request, const AppMessage& answer)
{
    // Both messages are captured by value, because the work may run after the caller's references
    // have ended.
    PtzSetup::RunOnGui(this, [this, request, answer] { ApplyConfigResult(request, answer); });
}

void PTZContralWidget::ApplyConfigResult(const AppMessage& request, const AppMessage& answer)
{
    PTZ_ASSERT_GUI_THREAD();
    // Read when the answer is handled and not when the request was sent, so a change of pane in
    // between is taken into account.
    const int active = CAppContext::GetInstance()->m_activeLivePane.load();
    const PaneView view = ViewOf(active);
    // Matched by the request's device and channel. A pane without a record has `open` false and so
    // never matches.
    const bool activeShowsChannel =
        view.open && view.devId == request.nDeviceId && view.channel == request.nParam1;
    switch (request.nCode)
    {
    case MSG_PTZ_COMMAND_10:
    case MSG_PTZ_SET_PRESET:
    case MSG_PTZ_CLEAR_PRESET:
        // Both dialogs get the answer whatever the active pane shows; only the pad's own names
        // depend on the channel being shown.
        m_dlgKey2->OnConfigResult(request, answer);
        m_dlgEx->OnConfigResult(request, answer);
        if (activeShowsChannel)
        {
            UpdatePresetNames(active, false);
        }
        break;
    // Cruise answers go to the dialogs alone, since the pad's cruise list holds numbers and no
    // names from the device.
    case MSG_PTZ_GET_CRUISE:
    case MSG_PTZ_ADD_CRUISE_POINT:
    case MSG_PTZ_DEL_CRUISE_POINT:
    case MSG_PTZ_CLEAR_CRUISE:
        m_dlgKey2->OnConfigResult(request, answer);
        m_dlgEx->OnConfigResult(request, answer);
        break;
    case MSG_PTZ_SEQUENCE:
    {
        // The toggles show the active pane's channel: an answer for a channel no longer shown
        // must not move them.
        const int code = request.nParam2;
        if (!activeShowsChannel || (!IsActivityCode(code) && !IsAuxiliaryCode(code)))
        {
            break;
        }
        ChannelPtzParams params;
        const bool stored = CDataCenter::GetInstance()->GetChannelPtzParams(
                                ChannelKey(request.nDeviceId, request.nParam1), params) == 0;
        if (IsActivityCode(code))
        {
            // The answer's content is not read: the toggles follow the stored activity, and a
            // toggle the operator has just clicked falls back when the record does not confirm it.
            ShowActivity(stored ? params.Activity : ActivityNone);
        }
        else
        {
            // Only the switched auxiliary follows its flag (a refused switch left it as it was):
            // the other one may have a command of its own on the way.
            CPushButton* toggle = request.nParam3 == kAuxWiper ? m_btnWiper : m_btnLight;
            const quint8 flag = request.nParam3 == kAuxWiper ? params.WiperOn : params.LightOn;
            // Without a stored record the flag was never filled from one, so the toggle shows off.
            toggle->emitChecked(stored && flag != 0);
        }
        break;
    }
    default:
        break;
    }
}
