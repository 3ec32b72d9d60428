/*
 * Builds a tool bar and turns its clicks into reports: a pane count through changePageNum, a
 * button code through wndBtnClicked, and volume through voiceChanged. The constructor's steps
 * build on one another, from layout to connections. Button texts are measured whenever they are
 * set, and on a resize the stored widths decide whether the buttons show texts or icons alone. The
 * owner brings the display up to date through setWndBtnState, setVoiceValue, SetShowWndNo and
 * SetToolBtnEnable.
 */
#include "CMonitorToolBar.h"

#include "CLanguageTable.h"
#include "CPictureIcon.h"
#include "CSkinReader.h"
#include "CVoiceControl.h"
#include "TesselLog.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

CMonitorToolBar::CMonitorToolBar(QWidget* parent) : QFrame(parent), m_pUi(new Widgets)
{
    setObjectName(QStringLiteral("CMonitorToolBar"));
    Widgets& ui = *m_pUi;
    auto icon = [this](const char* name)
    {
        auto* b = new CPictureIcon(this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    ui.stop = icon("StopButton");
    ui.capture = icon("CaptureButton");
    ui.recordAll = icon("RecordAllButton");
    ui.stopAllRecord = icon("StopAllRecordButton");
    ui.sound = icon("SoundButton");
    ui.volumeBtn = icon("VolumeButton");
    ui.volumeSlider = new QSlider(Qt::Horizontal, this);
    ui.volumeSlider->setFixedWidth(100);
    // Raising the lower limit to 1 moves the slider from its initial 0, which goes unheard because
    // the connections are made last.
    ui.volumeSlider->setRange(1, 10);
    auto tool = [this](const char* name)
    {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    ui.wnd1 = tool("Wnd1Button");
    ui.wnd4 = tool("Wnd4Button");
    ui.wnd6 = tool("Wnd6Button");
    ui.wnd8 = tool("Wnd8Button");
    ui.wnd9 = tool("Wnd9Button");
    ui.wnd16 = tool("Wnd16Button");
    ui.more = tool("MoreButton");
    ui.prev = tool("PrevPageButton");
    ui.next = tool("NextPageButton");
    // These two are created without a parent and setMenu does not take ownership, so the
    // destructor deletes them.
    ui.moreMenu = new QMenu;
    ui.voice = new CVoiceControl;
    ui.volumeBtn->setMenu(ui.voice);
    ui.volumeBtn->setPopupMode(QToolButton::InstantPopup);
    ui.more->setMenu(ui.moreMenu);
    ui.more->setPopupMode(QToolButton::InstantPopup);

    // The order matters: the skin step sets the icons, bold font and fixed sizes that the text
    // step measures, and the layout must exist because the width sum reads its spacing.
    InitLayout();
    InitActions();
    InitSkin();
    RetranslateUi();
    InitConnections();
    qCDebug(lcTessel) << "CMonitorToolBar():" << static_cast<void*>(this);
}

CMonitorToolBar::~CMonitorToolBar()
{
    // The menus go before the struct that holds their pointers; the widgets parented to the bar
    // are left to the base class destructor.
    delete m_pUi->moreMenu;
    delete m_pUi->voice;
    delete m_pUi;
    qCDebug(lcTessel) << "~CMonitorToolBar():" << static_cast<void*>(this);
}

void CMonitorToolBar::InitLayout()
{
    Widgets& ui = *m_pUi;
    CSkinReader* skin = CSkinReader::GetInstance();
    setFixedHeight(skin->BarHeight());
    // The bar may get narrower than its buttons with texts: it then shows icons only.
    setMinimumWidth(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(skin->ContentSpace());
    for (QWidget* w : {static_cast<QWidget*>(ui.stop), static_cast<QWidget*>(ui.capture),
                       static_cast<QWidget*>(ui.recordAll), static_cast<QWidget*>(ui.stopAllRecord),
                       static_cast<QWidget*>(ui.sound), static_cast<QWidget*>(ui.volumeBtn),
                       static_cast<QWidget*>(ui.volumeSlider)})
        layout->addWidget(w);
    layout->addStretch();
    for (QWidget* w : {ui.wnd1, ui.wnd4, ui.wnd6, ui.wnd8, ui.wnd9, ui.wnd16, ui.more, ui.prev, ui.next})
        layout->addWidget(w);
    // A hidden widget takes no room in the layout, which is why WidthWithTexts leaves this button
    // out.
    ui.volumeBtn->hide();
}

void CMonitorToolBar::InitActions()
{
    Widgets& ui = *m_pUi;
    ui.group = new QActionGroup(this);
    ui.group->setExclusive(true);
    // The order is relied on by position: entries 0 to 5 go to the six buttons, 6 to 8 (25, 36 and
    // 64) to the menu, and SetShowWndNo also takes the menu part from index 6.
    for (int count : {1, 4, 6, 8, 9, 16, 25, 36, 64})
    {
        // The six buttons show only their skin picture; the menu entries show their number.
        auto* action = new QAction(count > 16 ? QString::number(count) : QString(), this);
        action->setCheckable(true);
        action->setData(count);
        ui.group->addAction(action);
        ui.actions << action;
    }
    QToolButton* buttons[] = {ui.wnd1, ui.wnd4, ui.wnd6, ui.wnd8, ui.wnd9, ui.wnd16};
    for (int i = 0; i < 6; ++i)
        buttons[i]->setDefaultAction(ui.actions.at(i));
    for (int i = 6; i < 9; ++i)
        ui.moreMenu->addAction(ui.actions.at(i));
    ui.recordAll->setCheckable(false);
    ui.stopAllRecord->setCheckable(false);
    ui.sound->setCheckable(true);
    ui.volumeBtn->setEnabled(false);
    // The bar's direct children take no keyboard focus, so a click leaves it where it was.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->setFocusPolicy(Qt::NoFocus);
}

void CMonitorToolBar::InitSkin()
{
    Widgets& ui = *m_pUi;
    CSkinReader* skin = CSkinReader::GetInstance();
    ui.stop->SetIcon(QStringLiteral("stop"));
    ui.capture->SetIcon(QStringLiteral("snapshot"));
    ui.recordAll->SetIcon(QStringLiteral("record"));
    ui.stopAllRecord->SetIcon(QStringLiteral("unrecord"));
    ui.sound->SetIcon(QStringLiteral("unaudio"));
    setStyleSheet(skin->BarStyle());
    for (CPictureIcon* b : {ui.stop, ui.capture, ui.recordAll, ui.stopAllRecord, ui.sound})
    {
        QFont font = b->font();
        font.setBold(true);
        b->setFont(font);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // WidthWithTexts adds up these fixed widths, so a change of size here shifts the point where
    // the texts give way to icons.
    for (QToolButton* b : {ui.wnd1, ui.wnd4, ui.wnd6, ui.wnd8, ui.wnd9, ui.wnd16, ui.more, ui.prev, ui.next})
        b->setFixedSize(skin->OneScreenBtnWidth(), skin->OneScreenBtnHeight());
    for (CPictureIcon* b : {ui.stop, ui.capture, ui.sound, ui.volumeBtn, ui.recordAll, ui.stopAllRecord})
        b->setFixedHeight(skin->StopBtnHeight());
    const struct
    {
        QToolButton* button;
        const char* section;
        bool hideMenu;
    } pictures[] = {{ui.wnd1, "Tessel_Wnd1_Chk", false}, {ui.wnd4, "Tessel_Wnd4_Chk", false},
                    {ui.wnd6, "Tessel_Wnd6_Chk", false}, {ui.wnd8, "Tessel_Wnd8_Chk", false},
                    {ui.wnd9, "Tessel_Wnd9_Chk", false}, {ui.wnd16, "Tessel_Wnd16_Chk", false},
                    {ui.more, "Tessel_WndM_Chk", true},  {ui.prev, "Tessel_prive_Chk", false},
                    {ui.next, "Tessel_next_Chk", true}};
    for (const auto& p : pictures)
        p.button->setStyleSheet(skin->PictureButtonStyle(QLatin1String(p.section), p.hideMenu));
}

void CMonitorToolBar::RetranslateUi()
{
    Widgets& ui = *m_pUi;
    ui.stop->setText(GetLanguageText(QStringLiteral("Tessel.Stop")));
    ui.capture->setText(GetLanguageText(QStringLiteral("Tessel.Capture")));
    ui.recordAll->setText(GetLanguageText(QStringLiteral("Tessel.AllRecord")));
    ui.stopAllRecord->setText(GetLanguageText(QStringLiteral("Tessel.StopAllRecord")));
    ui.sound->setText(GetLanguageText(QStringLiteral("Tessel.Audio")));
    // New texts need new widths, so the fitting has to follow the setText calls.
    FitTexts();
}

QList<CPictureIcon*> CMonitorToolBar::TextButtons() const
{
    const Widgets& ui = *m_pUi;
    return {ui.stop, ui.capture, ui.recordAll, ui.stopAllRecord, ui.sound};
}

// Width needed when the five buttons show their texts: with texts of 80, the 100 wide slider, nine
// buttons of 24 and spacing 4, that is 400 + 100 + 216 + 15 * 4 = 776.
int CMonitorToolBar::WidthWithTexts() const
{
    const Widgets& ui = *m_pUi;
    const int spacing = layout()->spacing();
    int width = 0;
    int items = 0;
    for (CPictureIcon* b : TextButtons())
    {
        width += m_textWidths.value(b);
        ++items;
    }
    width += ui.volumeSlider->width();
    ++items;
    for (QToolButton* b : {ui.wnd1, ui.wnd4, ui.wnd6, ui.wnd8, ui.wnd9, ui.wnd16, ui.more, ui.prev, ui.next})
    {
        width += b->width();
        ++items;
    }
    return width + spacing * items;
}

void CMonitorToolBar::FitTexts()
{
    CSkinReader* skin = CSkinReader::GetInstance();
    // The width each button needs to show its whole text, within the skin's limits when they allow.
    m_textWidths.clear();
    for (CPictureIcon* b : TextButtons())
    {
        const int extra = (b == m_pUi->recordAll || b == m_pUi->stopAllRecord) ? 30 : 0;
        // Both calls must come before sizeHint, which would otherwise measure a button without its
        // style sheet or, after a narrow spell, one showing its icon alone.
        b->ensurePolished();
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The skin's minimum is a floor that a longer text exceeds: with a minimum of 60, a hint
        // of 75 gives 75 for an ordinary button but 90 for the two record buttons, whose minimum
        // is raised by 30.
        m_textWidths.insert(b, qMax(skin->StopBtnMinWidth() + extra, b->sizeHint().width()));
    }
    ApplyTextMode();
}

void CMonitorToolBar::ApplyTextMode()
{
    CSkinReader* skin = CSkinReader::GetInstance();
    // Texts beside the icons only when every text fits whole; below that width the icons stand
    // alone and the texts remain as tool tips, so nothing is ever cut or overlaps.
    m_bTexts = width() >= WidthWithTexts();
    for (CPictureIcon* b : TextButtons())
    {
        b->setToolTip(b->text());
        const int extra = (b == m_pUi->recordAll || b == m_pUi->stopAllRecord) ? 30 : 0;
        if (m_bTexts)
        {
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setMinimumWidth(m_textWidths.value(b));
            // The upper limit never falls below the measured text, even when the skin's maximum is
            // smaller.
            b->setMaximumWidth(qMax(skin->StopBtnMaxWidth() + extra, m_textWidths.value(b)));
        }
        else
        {
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            b->setMinimumWidth(0);
            b->setMaximumWidth(QWIDGETSIZE_MAX);
            // setFixedWidth pins both limits; the text branch sets both again when the bar widens.
            b->setFixedWidth(b->sizeHint().width());
        }
    }
}

void CMonitorToolBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Acts only when the bar crosses the threshold, so ordinary resizing leaves the buttons alone.
    if (m_bTexts != (width() >= WidthWithTexts()))
        ApplyTextMode();
}

void CMonitorToolBar::InitConnections()
{
    Widgets& ui = *m_pUi;
    // The group's triggered signal comes from a user's choice, not from setChecked, so
    // SetShowWndNo does not set off changePageNum.
    connect(ui.group, &QActionGroup::triggered, this, &CMonitorToolBar::onFrameButtonClick);
    for (QToolButton* b :
         {static_cast<QToolButton*>(ui.stop), static_cast<QToolButton*>(ui.capture),
          static_cast<QToolButton*>(ui.recordAll), static_cast<QToolButton*>(ui.stopAllRecord), ui.prev,
          ui.next, static_cast<QToolButton*>(ui.sound)})
        connect(b, &QToolButton::clicked, this, &CMonitorToolBar::OnWndBtnClicked);
    connect(ui.volumeSlider, &QSlider::valueChanged, this, &CMonitorToolBar::voiceChanged);
    connect(ui.voice->Slider(), &QSlider::valueChanged, this, &CMonitorToolBar::voiceChanged);
}

void CMonitorToolBar::onFrameButtonClick(QAction* action)
{
    if (action)
        emit changePageNum(action->data().toInt());
}

void CMonitorToolBar::OnWndBtnClicked()
{
    const Widgets& ui = *m_pUi;
    // sender() tells the buttons apart and is valid only while a signal is being handled; called
    // directly, this slot would match no button and report BTN_STOP.
    QObject* s = sender();
    Btn_type_EX code = BTN_STOP;
    if (s == ui.stop)
        code = BTN_STOP;
    else if (s == ui.capture)
        code = BTN_CAPTURE;
    else if (s == ui.recordAll)
    {
        setWndBtnState(BTN_RECORD, 1);
        code = BTN_RECORD;
    }
    else if (s == ui.stopAllRecord)
    {
        setWndBtnState(BTN_STOP_RECORD, 0);
        code = BTN_STOP_RECORD;
    }
    else if (s == ui.sound)
    {
        // A checkable button has already toggled when clicked arrives, so isChecked gives the new
        // state.
        setWndBtnState(BTN_AUDIO, ui.sound->isChecked() ? 1 : 0);
        code = BTN_AUDIO;
    }
    else if (s == ui.prev)
        code = BTN_PREV_PAGE;
    else if (s == ui.next)
        code = BTN_NEXT_PAGE;
    emit wndBtnClicked(code);
}

// Changes just the look of the bar: setChecked emits no clicked, so a call from outside reports
// nothing back through wndBtnClicked.
void CMonitorToolBar::setWndBtnState(Btn_type_EX type, int state)
{
    Widgets& ui = *m_pUi;
    switch (type)
    {
    case BTN_RECORD:
        if (state != 0)
            ui.recordAll->SetIcon(QStringLiteral("record"));
        else
            ui.stopAllRecord->SetIcon(QStringLiteral("unrecord"));
        break;
    case BTN_STOP_RECORD:
        ui.stopAllRecord->SetIcon(QStringLiteral("unrecord"));
        break;
    case BTN_AUDIO:
        ui.sound->SetIcon(state != 0 ? QStringLiteral("audio") : QStringLiteral("unaudio"));
        ui.sound->setChecked(state != 0);
        ui.volumeBtn->setEnabled(state != 0);
        break;
    default:
        break;
    }
}

// Each slider whose value really changes sets off voiceChanged, so one call may report twice; a
// value below 1 is held at 1 by the bar's own slider.
void CMonitorToolBar::setVoiceValue(int value)
{
    m_pUi->volumeSlider->setValue(value);
    m_pUi->voice->Slider()->setValue(value);
}

QToolButton* CMonitorToolBar::ButtonOf(int count) const
{
    const Widgets& ui = *m_pUi;
    switch (count)
    {
    case 1:
        return ui.wnd1;
    case 4:
        return ui.wnd4;
    case 6:
        return ui.wnd6;
    case 8:
        return ui.wnd8;
    case 9:
        return ui.wnd9;
    case 16:
        return ui.wnd16;
    default:
        return nullptr;
    }
}

void CMonitorToolBar::SetShowWndNo(int count)
{
    // m_pCheckedBtn is the button this function last checked; it is null while a count from the
    // menu is shown.
    if (m_pCheckedBtn)
    {
        m_pCheckedBtn->setChecked(false);
        if (QAction* a = m_pCheckedBtn->defaultAction())
        {
            // An exclusive group refuses to uncheck its checked action directly.
            m_pUi->group->setExclusive(false);
            a->setChecked(false);
            m_pUi->group->setExclusive(true);
        }
        m_pCheckedBtn = nullptr;
    }
    // Going from 4 to 25 clears the 4 button above, finds no button for 25 and falls through to
    // the menu loop; from 25 to 4 the exclusive group unchecks the menu entry itself.
    if (QToolButton* b = ButtonOf(count))
    {
        b->defaultAction()->setChecked(true);
        b->setChecked(true);
        m_pCheckedBtn = b;
        return;
    }
    for (QAction* a : m_pUi->actions.mid(6))
        if (a->data().toInt() == count)
            a->setChecked(true);
}

void CMonitorToolBar::SetToolBtnEnable(bool play, bool audio)
{
    Widgets& ui = *m_pUi;
    ui.stop->setEnabled(play);
    ui.capture->setEnabled(play);
    // Recording stays available whatever play and audio say, while stop and capture follow play.
    ui.recordAll->setEnabled(true);
    ui.stopAllRecord->setEnabled(true);
    ui.sound->setEnabled(audio);
    // setWndBtnState also switches this button, so the later of the two calls decides.
    ui.volumeBtn->setEnabled(audio);
}
