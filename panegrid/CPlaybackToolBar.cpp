/*
 * Builds the strip and translates between its widgets and the grid. Button clicks meet in
 * OnWndBtnClicked, which finds the sender and emits one button code; slider signals are forwarded,
 * or reported on release in the case of the file slider. In the other direction the grid sets
 * checks, enabled states, progress and colours through the setters. The file slider and the
 * timeline share one area, and m_viewType records which of them is visible.
 */
#include "CPlaybackToolBar.h"

#include "CLanguageTable.h"
#include "CLinSliderWidget.h"
#include "CPictureIcon.h"
#include "CPlaybackSliderWidget.h"
#include "CSkinReader.h"
#include "CTessel.h"
#include "CVideoPicButton.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <vector>

CPlaybackToolBar::CPlaybackToolBar(QWidget* parent) : QFrame(parent)
{
    // The widgets must exist before InitToolBar configures them. Signals are connected last, so
    // the value change caused by setting the volume range isn't reported as a user's choice.
    SetupUi();
    InitToolBar();
    const QList<QToolButton*> buttons = {m_stopBtn, m_screenshotBtn, m_saveBtn, m_audioBtn,
                                         m_playBtn, m_quickBtn,      m_slowBtn, m_openBtn,
                                         m_typeBtn, m_btn4,          m_btn8};
    for (QToolButton* b : buttons)
        connect(b, &QToolButton::clicked, this, &CPlaybackToolBar::OnWndBtnClicked);
    connect(m_fileTypeWidget, &CLinSliderWidget::sliderReleased, this, &CPlaybackToolBar::slot_onBtnRelease);
    connect(m_fileTypeWidget, &CLinSliderWidget::sliderPressed, this, &CPlaybackToolBar::slot_sliderPresed);
    connect(m_audioSlider, &QSlider::valueChanged, this, &CPlaybackToolBar::voiceChanged);
    connect(m_timerTypeWidget, &CPlaybackSliderWidget::sig_SliderMoved, this,
            &CPlaybackToolBar::sig_TimerSliderMoved);
    connect(m_timerTypeWidget, &CPlaybackSliderWidget::sig_SliderDbClicked, this,
            &CPlaybackToolBar::sig_TimerSliderDbClicked);
    // The member already holds this value, but the call is still needed to hide the file slider,
    // since both were laid out visible.
    SetViewType(PLAYBACK_VIEW_TIMELINE);
}

void CPlaybackToolBar::SetupUi()
{
    setObjectName(QStringLiteral("CPlaybackToolBar"));
    resize(719, 125);
    setMinimumHeight(30);
    setMaximumHeight(125);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(2);
    // Only the top and bottom margins are replaced. The height adds up to 2 + 27 + 2 + 85 + 2 =
    // 118 pixels, which fits the maximum of 125.
    outer->setContentsMargins(outer->contentsMargins().left(), 2, outer->contentsMargins().right(), 2);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("widget_2"));
    row->setFixedHeight(27);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setSpacing(9);
    rowLayout->setContentsMargins(rowLayout->contentsMargins().left(), 0, 0, 0);
    // Buttons are at most 27 by 27; those that may shrink can lose four pixels of height.
    auto button = [row](const char* name, bool mayShrink)
    {
        auto* b = new CVideoPicButton(row);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(27, mayShrink ? 23 : 27);
        b->setMaximumSize(27, 27);
        return b;
    };
    // The inner layout is created without a parent; addLayout below hands it to the row's layout,
    // while the buttons already belong to the row.
    auto group = [](std::initializer_list<QWidget*> widgets)
    {
        auto* l = new QHBoxLayout;
        l->setSpacing(3);
        for (QWidget* w : widgets)
            l->addWidget(w);
        return l;
    };
    m_playBtn = button("m_playBtn", false);
    m_slowBtn = button("m_slowBtn", false);
    m_stopBtn = button("m_stopBtn", true);
    m_quickBtn = button("m_quickBtn", true);
    m_openBtn = button("m_openBtn", true);
    m_screenshotBtn = button("m_screenshotBtn", false);
    m_saveBtn = button("m_saveBtn", true);
    m_audioBtn = new CPictureIcon(row);
    m_audioBtn->setObjectName(QStringLiteral("m_audioBtn"));
    m_audioBtn->setMaximumSize(27, 27);
    m_audioSlider = new QSlider(Qt::Horizontal, row);
    m_audioSlider->setObjectName(QStringLiteral("m_audioSlider"));
    m_audioSlider->setFixedWidth(70);
    m_audioSlider->setMaximumHeight(27);
    m_typeBtn = button("m_typeBtn", false);
    m_btn4 = button("m_btn4", false);
    m_btn8 = button("m_btn8", false);
    // These three lose the 27 pixel width limit set by the helper, so wider pictures can fit;
    // their height limit stays.
    for (CVideoPicButton* b : {m_typeBtn, m_btn4, m_btn8})
        b->setMaximumWidth(QWIDGETSIZE_MAX);
    rowLayout->addWidget(m_playBtn);
    rowLayout->addLayout(group({m_slowBtn, m_stopBtn, m_quickBtn}));
    rowLayout->addLayout(group({m_openBtn, m_screenshotBtn, m_saveBtn}));
    rowLayout->addLayout(group({m_audioBtn, m_audioSlider}));
    rowLayout->addWidget(m_typeBtn);
    rowLayout->addWidget(m_btn4);
    rowLayout->addWidget(m_btn8);
    // The expanding spacer takes the spare width and keeps the buttons together on the left.
    rowLayout->addSpacerItem(new QSpacerItem(212, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addWidget(row);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("widget"));
    area->setFixedHeight(85);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setSpacing(0);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_fileTypeWidget = new CLinSliderWidget(area);
    m_fileTypeWidget->setObjectName(QStringLiteral("m_fileTypeWidget"));
    m_fileTypeWidget->setFixedHeight(85);
    m_timerTypeWidget = new CPlaybackSliderWidget(area);
    m_timerTypeWidget->setObjectName(QStringLiteral("m_timerTypeWidget"));
    m_timerTypeWidget->setFixedHeight(85);
    // Both views sit in the same area of fixed height, so switching between them doesn't change
    // the height of the bar.
    areaLayout->addWidget(m_fileTypeWidget);
    areaLayout->addWidget(m_timerTypeWidget);
    outer->addWidget(area);
}

void CPlaybackToolBar::InitToolBar()
{
    CSkinReader* skin = CSkinReader::GetInstance();
    // The selector names this object, so the background isn't inherited by the child widgets; it
    // depends on the object name set in SetupUi.
    setStyleSheet(QStringLiteral("QWidget#CPlaybackToolBar{%1}")
                      .arg(skin->ConfValue(QStringLiteral("OEMStyle.conf"),
                                           QStringLiteral("/MultiView/SUB_BKGround"))));
    // Without a focus policy, clicking the strip leaves the keyboard focus where it was.
    for (QWidget* w : std::initializer_list<QWidget*>{m_playBtn, m_slowBtn, m_stopBtn, m_quickBtn, m_openBtn,
                                                      m_screenshotBtn, m_saveBtn, m_audioBtn, m_typeBtn,
                                                      m_btn4, m_btn8, m_audioSlider})
        w->setFocusPolicy(Qt::NoFocus);

    const QString file = QStringLiteral("PicSetting.Conf");
    m_playBtn->setCheckable(true);
    m_playBtn->SetPicture(QStringLiteral("Tessel_playpause_Chk"), true, file);
    m_stopBtn->SetPicture(QStringLiteral("Tessel_stop2_Btn"), true, file);
    m_quickBtn->SetPicture(QStringLiteral("Tessel_fast_Btn"), true, file);
    m_slowBtn->SetPicture(QStringLiteral("Tessel_slow_Btn"), true, file);
    m_openBtn->SetPicture(QStringLiteral("Tessel_open_Btn"), true, file);
    m_screenshotBtn->SetPicture(QStringLiteral("Tessel_playshot_Btn"), true, file);
    m_saveBtn->setCheckable(true);
    m_saveBtn->SetPicture(QStringLiteral("Tessel_save_Chk"), true, file);
    m_typeBtn->SetPicture(QStringLiteral("Tessel_Switch_bar"), true, file);
    m_btn4->SetPicture(QStringLiteral("Tessel_4_PLAYBACK"), true, file);
    m_btn8->SetPicture(QStringLiteral("Tessel_8_PLAYBACK"), true, file);
    m_btn4->hide();
    m_btn8->hide();

    m_audioBtn->setCheckable(true);
    m_audioBtn->SetIcon(QStringLiteral("unaudio"), false, QStringLiteral("IconSetting.Conf"));

    // The lowest volume is 1, so a value of 0 given to SetVoiceValue ends up as 1.
    m_audioSlider->setRange(1, 10);
    // With tracking off, a drag reports the volume once, when the thumb is released, instead of at
    // each step.
    m_audioSlider->setTracking(false);
    m_fileTypeWidget->setRange(0, 1000);

    // These are the buttons for which ToolTipOf has a text; eventFilter shows it when the mouse
    // enters.
    for (QWidget* w : std::initializer_list<QWidget*>{m_quickBtn, m_slowBtn, m_playBtn, m_stopBtn, m_openBtn,
                                                      m_screenshotBtn, m_saveBtn, m_typeBtn})
        w->installEventFilter(this);
}

void CPlaybackToolBar::OnWndBtnClicked()
{
    // The slot depends on sender(), so it does nothing when called directly instead of through a
    // signal.
    QObject* s = sender();
    if (!s)
        return;
    Btn_type_EX code;
    if (s == m_stopBtn)
        code = BTN_STOP;
    else if (s == m_screenshotBtn)
        code = BTN_CAPTURE;
    else if (s == m_saveBtn)
        code = BTN_RECORD;
    else if (s == m_audioBtn)
    {
        // A checkable button has already toggled when clicked arrives, so isChecked() is the new
        // state. Icon and volume slider follow it before the grid hears of the click.
        SetBtnState(BTN_AUDIO, m_audioBtn->isChecked() ? 1 : 0);
        code = BTN_AUDIO;
    }
    else if (s == m_playBtn)
        code = BTN_PLAY_PAUSE;
    else if (s == m_quickBtn)
        code = BTN_FAST;
    else if (s == m_slowBtn)
        code = BTN_SLOW;
    else if (s == m_openBtn)
        code = BTN_OPEN_FILE;
    else if (s == m_typeBtn)
    {
        // The view is switched before the signal, so a handler that reads ViewType() gets the new
        // value.
        m_viewType = m_viewType == 0 ? 1 : 0;
        SetViewType(m_viewType);
        code = BTN_VIEW_SWITCH;
    }
    else if (s == m_btn4)
        code = BTN_VIEW_4;
    else if (s == m_btn8)
        code = BTN_VIEW_8;
    else
        return;
    emit wndBtnClicked(code);
}

// Shows a state on the strip without reporting it: setChecked doesn't emit clicked, so
// OnWndBtnClicked isn't run again.
void CPlaybackToolBar::SetBtnState(int type, int state)
{
    switch (type)
    {
    case BTN_RECORD:
        // For recording, -1 disables the button and leaves its check as it is; 0 unchecks it and
        // other values check it.
        if (state == -1)
            m_saveBtn->SetEnabledState(false);
        else
            m_saveBtn->setChecked(state != 0);
        break;
    case BTN_AUDIO:
        m_audioBtn->SetIcon(state != 0 ? QStringLiteral("audio") : QStringLiteral("unaudio"), false,
                            QStringLiteral("IconSetting.Conf"));
        m_audioBtn->setChecked(state != 0);
        m_audioSlider->setEnabled(state != 0);
        break;
    case BTN_PLAY_PAUSE:
        m_playBtn->setChecked(state != 0);
        break;
    default:
        break;
    }
}

void CPlaybackToolBar::SetToolBtnEnable(bool enable, bool sound)
{
    // Disabling also clears what the last recording left behind: checks, progress, scale labels,
    // chosen time and colours. The open and view buttons are not touched here, so a file can still
    // be opened while nothing plays.
    if (!enable)
    {
        m_saveBtn->setChecked(false);
        m_playBtn->setChecked(false);
        m_fileTypeWidget->setValue(0);
        m_fileTypeWidget->SetScaleLabels({});
        // SetTimerSliderPose takes references that aren't const, so the zeros need variables.
        short zero[3] = {0, 0, 0};
        m_timerTypeWidget->SetTimerSliderPose(zero[0], zero[1], zero[2]);
        // SetTimerPeriod reads 86400 cells and copies them, so this table has to be full size but
        // may be local.
        const std::vector<unsigned int> grey(CPlaybackSliderWidget::kSecondsPerDay, 0x80808080u);
        m_timerTypeWidget->SetTimerPeriod(grey.data());
    }
    if (!sound)
        SetBtnState(BTN_AUDIO, 0);
    for (CVideoPicButton* b : {m_playBtn, m_stopBtn, m_quickBtn, m_slowBtn, m_saveBtn})
        b->SetEnabledState(enable);
    m_audioBtn->setEnabled(sound);
    m_audioSlider->setEnabled(sound);
    m_fileTypeWidget->setEnabled(enable);
    m_screenshotBtn->SetEnabledState(enable);
}

void CPlaybackToolBar::SetVoiceValue(int value)
{
    // A changed value also comes back to the grid as voiceChanged; setting the current value again
    // emits nothing.
    m_audioSlider->setValue(value);
}

void CPlaybackToolBar::SetProgressValue(int value)
{
    // Progress from playback is ignored between press and release, or the thumb would jump away
    // from the user's hand.
    if (!m_bSliderPressed)
        m_fileTypeWidget->setValue(value);
}

void CPlaybackToolBar::SetProgressLabels(const QStringList& labels)
{
    m_fileTypeWidget->SetScaleLabels(labels);
}

QStringList CPlaybackToolBar::ProgressLabels() const
{
    return m_fileTypeWidget->ScaleLabels();
}

void CPlaybackToolBar::SetViewType(int type)
{
    m_viewType = type;
    // Each type other than the timeline shows the file slider, so exactly one of the two is
    // visible.
    m_fileTypeWidget->setVisible(type != PLAYBACK_VIEW_TIMELINE);
    m_timerTypeWidget->setVisible(type == PLAYBACK_VIEW_TIMELINE);
}

void CPlaybackToolBar::GetSelectedTime(short& startHour, short& startMinute, short& startSecond,
                                       short& endHour, short& endMinute, short& endSecond) const
{
    m_timerTypeWidget->GetSelectedTime(startHour, startMinute, startSecond, endHour, endMinute, endSecond);
}

void CPlaybackToolBar::SetTimerSliderPose(short& hour, short& minute, short& second)
{
    m_timerTypeWidget->SetTimerSliderPose(hour, minute, second);
}

void CPlaybackToolBar::SetTimerPeriod(const unsigned int* colours)
{
    m_timerTypeWidget->SetTimerPeriod(colours);
}

void CPlaybackToolBar::slot_onBtnRelease()
{
    // The value is read first and the flag cleared before the signal, so the grid gets the
    // position the user chose and a handler may already call SetProgressValue.
    const int value = m_fileTypeWidget->value();
    m_bSliderPressed = false;
    emit playposeChanged(value);
}

void CPlaybackToolBar::slot_sliderPresed()
{
    m_bSliderPressed = true;
}

QString CPlaybackToolBar::ToolTipOf(QObject* button) const
{
    auto speed = [this]()
    {
        // The speed text comes from the grid, which has to be the direct parent; under another
        // parent the tip shows only its label. It is fetched at each call, so it follows speed
        // changes.
        auto* grid = qobject_cast<CTessel*>(parentWidget());
        return grid ? grid->GetSpeedInfo() : QString();
    };
    // The tip names what a click will do: a checked button offers pause, an unchecked one play.
    if (button == m_playBtn)
        return GetLanguageText(m_playBtn->isChecked() ? QStringLiteral("Wnd.Pause")
                                                      : QStringLiteral("Wnd.Play"));
    if (button == m_slowBtn)
        return GetLanguageText(QStringLiteral("Wnd.Slow:")) + speed();
    if (button == m_stopBtn)
        return GetLanguageText(QStringLiteral("Wnd.Stop"));
    if (button == m_quickBtn)
        return GetLanguageText(QStringLiteral("Wnd.Quick:")) + speed();
    if (button == m_openBtn)
        return GetLanguageText(QStringLiteral("Wnd.Open"));
    if (button == m_screenshotBtn)
        return GetLanguageText(QStringLiteral("Wnd.Snap"));
    if (button == m_saveBtn)
        return GetLanguageText(QStringLiteral("Wnd.Record"));
    if (button == m_typeBtn)
        return GetLanguageText(QStringLiteral("Wnd.Switch Bar"));
    // An empty text tells eventFilter that this object has no tip.
    return QString();
}

bool CPlaybackToolBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
    {
        // The tip appears as soon as the mouse enters, without the usual tooltip delay.
        const QString text = ToolTipOf(watched);
        if (!text.isEmpty())
            QToolTip::showText(QCursor::pos(), text);
    }
    else if (event->type() == QEvent::Leave && !ToolTipOf(watched).isEmpty())
    {
        QToolTip::hideText();
    }
    // The event goes on to the button, which needs enter and leave for its own hover handling.
    return QFrame::eventFilter(watched, event);
}
