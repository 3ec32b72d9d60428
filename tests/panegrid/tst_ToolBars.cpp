// The live and playback tool bars: the code every button sends, the pane-count choices, sound
// and volume, the progress slider, enabling and disabling, and the tool tips.
#include "CLinSliderWidget.h"
#include "CMonitorToolBar.h"
#include "CPictureIcon.h"
#include "CPlaybackSliderWidget.h"
#include "CPlaybackToolBar.h"
#include "CTessel.h"
#include "CTimerLine.h"
#include "CTimerSlider.h"
#include "CVideoPicButton.h"
#include "CVoiceControl.h"
#include "TesselTestSkin.h"

#include <QAction>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <tuple>

// Drives CMonitorToolBar and CPlaybackToolBar from both sides: the tests click child widgets as a
// user would, or call the setters as the host would, then read the signals through spies and the
// state through the widgets themselves. Where only the drawing shows the result, they grab the
// widget and look at its pixels. Each test builds its own bars, so no widget state passes from one
// to the next; the skin set in initTestCase is what they share.
class TestToolBars : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesselTestSkin::Use(); }

    void liveButtons_data();
    void liveButtons();
    void liveBarTakesSkinSizes();
    void liveBarFitsItsTexts_data();
    void liveBarFitsItsTexts();
    void liveSoundToggles();
    void livePaneCountChoices();
    void liveVolume();
    void liveEnable();
    void playbackButtons_data();
    void playbackButtons();
    void playbackViewSwitch();
    void playbackProgressHeldByUser();
    void playbackButtonStates();
    void playbackDisableResetsTimeline();
    void fileBarWithoutTimesIsBare();
    void scalesTakeTheSkinsTextColour();
    void playbackToolTips();
};

// Each row pairs a button's object name with the code its click must send. The code travels as an
// int and liveButtons casts it back to Btn_type_EX. The name is looked up with findChild, so
// renaming the object in the bar fails the row before anything is clicked.
void TestToolBars::liveButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::newRow("stop") << "StopButton" << int(BTN_STOP);
    QTest::newRow("capture") << "CaptureButton" << int(BTN_CAPTURE);
    QTest::newRow("record all") << "RecordAllButton" << int(BTN_RECORD);
    QTest::newRow("stop all recordings") << "StopAllRecordButton" << int(BTN_STOP_RECORD);
    QTest::newRow("sound") << "SoundButton" << int(BTN_AUDIO);
    QTest::newRow("previous page") << "PrevPageButton" << int(BTN_PREV_PAGE);
    QTest::newRow("next page") << "NextPageButton" << int(BTN_NEXT_PAGE);
}

void TestToolBars::liveButtons()
{
    QFETCH(QString, button);
    QFETCH(int, code);
    CMonitorToolBar bar;
    QSignalSpy spy(&bar, &CMonitorToolBar::wndBtnClicked);
    auto* b = bar.findChild<QToolButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Btn_type_EX>(), Btn_type_EX(code));
}

void TestToolBars::liveBarTakesSkinSizes()
{
    CMonitorToolBar bar;
    QCOMPARE(bar.height(), TesselTestSkin::kBarHeight);
    QCOMPARE(bar.Ui().wnd16->size(), QSize(24, 22));
    // With room for the texts, the skin's widths hold unless a text needs more.
    bar.resize(4000, bar.height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTRY_VERIFY_WITH_TIMEOUT(bar.ShowsTexts(), 5000);
    QVERIFY(bar.Ui().stop->maximumWidth() >= 60);
    QVERIFY(bar.Ui().recordAll->maximumWidth() >= 90);
    QVERIFY(bar.Ui().recordAll->minimumWidth() >= 70);
    QVERIFY(bar.Ui().volumeBtn->isHidden());
    QCOMPARE(bar.Ui().stop->text(), QStringLiteral("Tessel.Stop")); // no language table: the key
    // Only the end of the style sheet is compared, so whatever comes before it may vary with the
    // skin. A later rule wins over an equal earlier one, so the rule that hides the menu arrow
    // belongs last.
    QVERIFY(
        bar.Ui().more->styleSheet().endsWith(QStringLiteral("QToolButton::menu-indicator {image: None;}")));
}

// The two widths have to stay well clear of the point where the texts stop fitting, which shifts
// with the font and with the length of the texts.
void TestToolBars::liveBarFitsItsTexts_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("texts");
    QTest::newRow("wide") << 1600 << true;
    QTest::newRow("narrow") << 420 << false;
}

void TestToolBars::liveBarFitsItsTexts()
{
    QFETCH(int, width);
    QFETCH(bool, texts);
    CMonitorToolBar bar;
    bar.resize(width, bar.height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTRY_COMPARE_WITH_TIMEOUT(bar.ShowsTexts(), texts, 5000);
    const CMonitorToolBar::Widgets& ui = bar.Ui();
    // Starts as a null rectangle, which intersects nothing, so the first button passes. After that
    // it holds the previous button, and each one is compared with the one before it in the list.
    QRect taken;
    for (CPictureIcon* b : {ui.stop, ui.capture, ui.recordAll, ui.stopAllRecord, ui.sound})
    {
        QCOMPARE(b->toolButtonStyle(), texts ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        QCOMPARE(b->toolTip(), b->text());
        // Never cut: each button is as wide as it asks to be, and none overlaps the next.
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        QVERIFY(!b->geometry().intersects(taken));
        taken = b->geometry();
    }
    QVERIFY(ui.next->geometry().right() <= bar.width());
}

void TestToolBars::liveSoundToggles()
{
    CMonitorToolBar bar;
    const CMonitorToolBar::Widgets& ui = bar.Ui();
    QSignalSpy spy(&bar, &CMonitorToolBar::wndBtnClicked);
    QVERIFY(ui.sound->IconPath().endsWith(QStringLiteral("icon_b.png"))); // "unaudio"
    ui.sound->click();
    QVERIFY(ui.sound->isChecked());
    QVERIFY(ui.sound->IconPath().endsWith(QStringLiteral("icon_a.png"))); // "audio"
    QVERIFY(ui.volumeBtn->isEnabled());
    ui.sound->click();
    QVERIFY(!ui.sound->isChecked());
    QVERIFY(ui.sound->IconPath().endsWith(QStringLiteral("icon_b.png")));
    QVERIFY(!ui.volumeBtn->isEnabled());
    // Switching off sends the same code as switching on, so a receiver cannot tell the direction
    // from the signal alone.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<Btn_type_EX>(), BTN_AUDIO);
}

void TestToolBars::livePaneCountChoices()
{
    CMonitorToolBar bar;
    const CMonitorToolBar::Widgets& ui = bar.Ui();
    QSignalSpy spy(&bar, &CMonitorToolBar::changePageNum);
    bar.SetShowWndNo(4);
    QVERIFY(ui.wnd4->isChecked());
    QCOMPARE(bar.CheckedButton(), ui.wnd4);
    // 25 is offered as an action rather than as a button, so the check left on the 4 button must
    // go and the action at index 6 takes it over.
    bar.SetShowWndNo(25);
    for (QToolButton* b : {ui.wnd1, ui.wnd4, ui.wnd6, ui.wnd8, ui.wnd9, ui.wnd16})
        QVERIFY(!b->isChecked());
    QVERIFY(ui.actions.at(6)->isChecked());
    bar.SetShowWndNo(16);
    bar.SetShowWndNo(49); // no such choice: only the last button is unchecked
    QVERIFY(!ui.wnd16->isChecked());
    QCOMPARE(bar.CheckedButton(), nullptr);
    QCOMPARE(spy.count(), 0);    // the host's own calls are not user choices
    ui.actions.at(8)->trigger(); // "64"
    ui.wnd6->click();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 64);
    QCOMPARE(spy.at(1).at(0).toInt(), 6);
}

void TestToolBars::liveVolume()
{
    CMonitorToolBar bar;
    // Set before the spy is attached so that the step to 5 is a real change whatever the starting
    // value: QSlider emits valueChanged only when its value differs.
    bar.setVoiceValue(3);
    QSignalSpy spy(&bar, &CMonitorToolBar::voiceChanged);
    bar.setVoiceValue(5);
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last().at(0).toInt(), 5);
    QCOMPARE(bar.Ui().volumeSlider->value(), 5);
    QCOMPARE(bar.Ui().voice->Slider()->value(), 5);
    // Emptied so that first() is the answer to the slider's own move. Already that first signal
    // must carry 9 and not the older 5.
    spy.clear();
    bar.Ui().volumeSlider->setValue(9);
    QCOMPARE(spy.first().at(0).toInt(), 9);
}

void TestToolBars::liveEnable()
{
    CMonitorToolBar bar;
    const CMonitorToolBar::Widgets& ui = bar.Ui();
    // The first flag governs stop and capture, the second sound and the volume button. The two
    // buttons for recording everything stay usable although the first flag is false.
    bar.SetToolBtnEnable(false, true);
    QVERIFY(!ui.stop->isEnabled());
    QVERIFY(!ui.capture->isEnabled());
    QVERIFY(ui.recordAll->isEnabled());
    QVERIFY(ui.stopAllRecord->isEnabled());
    QVERIFY(ui.sound->isEnabled());
    QVERIFY(ui.volumeBtn->isEnabled());
    bar.SetToolBtnEnable(true, false);
    QVERIFY(ui.stop->isEnabled());
    QVERIFY(!ui.sound->isEnabled());
    QVERIFY(!ui.volumeBtn->isEnabled());
}

void TestToolBars::playbackButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::newRow("stop") << "m_stopBtn" << int(BTN_STOP);
    QTest::newRow("snapshot") << "m_screenshotBtn" << int(BTN_CAPTURE);
    QTest::newRow("save") << "m_saveBtn" << int(BTN_RECORD);
    QTest::newRow("sound") << "m_audioBtn" << int(BTN_AUDIO);
    QTest::newRow("play") << "m_playBtn" << int(BTN_PLAY_PAUSE);
    QTest::newRow("fast") << "m_quickBtn" << int(BTN_FAST);
    QTest::newRow("slow") << "m_slowBtn" << int(BTN_SLOW);
    QTest::newRow("open") << "m_openBtn" << int(BTN_OPEN_FILE);
    QTest::newRow("view switch") << "m_typeBtn" << int(BTN_VIEW_SWITCH);
    QTest::newRow("4 panes (hidden)") << "m_btn4" << int(BTN_VIEW_4);
    QTest::newRow("8 panes (hidden)") << "m_btn8" << int(BTN_VIEW_8);
}

void TestToolBars::playbackButtons()
{
    QFETCH(QString, button);
    QFETCH(int, code);
    CPlaybackToolBar bar;
    QSignalSpy spy(&bar, &CPlaybackToolBar::wndBtnClicked);
    auto* b = bar.findChild<QToolButton*>(button);
    QVERIFY(b);
    // click() needs no mouse event, so the rows for the hidden buttons m_btn4 and m_btn8 run like
    // the others.
    b->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Btn_type_EX>(), Btn_type_EX(code));
    QVERIFY(bar.m_btn4->isHidden());
    QVERIFY(bar.m_btn8->isHidden());
}

void TestToolBars::playbackViewSwitch()
{
    CPlaybackToolBar bar;
    QCOMPARE(bar.ViewType(), int(PLAYBACK_VIEW_TIMELINE));
    // The bar is never shown here, so isVisible() would be false for its children.
    // isVisibleTo(&bar) tells whether the child would appear if the bar did.
    QVERIFY(bar.m_timerTypeWidget->isVisibleTo(&bar));
    QSignalSpy spy(&bar, &CPlaybackToolBar::wndBtnClicked);
    bar.m_typeBtn->click();
    QCOMPARE(bar.ViewType(), 0);
    QVERIFY(bar.m_fileTypeWidget->isVisibleTo(&bar));
    QVERIFY(!bar.m_timerTypeWidget->isVisibleTo(&bar));
    bar.m_typeBtn->click();
    QCOMPARE(bar.ViewType(), 1);
    QVERIFY(bar.m_timerTypeWidget->isVisibleTo(&bar));
    QCOMPARE(spy.count(), 2);
    bar.SetViewType(5); // any other value shows the progress slider and turns into 0 on the next click
    QVERIFY(bar.m_fileTypeWidget->isVisibleTo(&bar));
    bar.m_typeBtn->click();
    QCOMPARE(bar.ViewType(), 0);
}

void TestToolBars::playbackProgressHeldByUser()
{
    CPlaybackToolBar bar;
    QSignalSpy spy(&bar, &CPlaybackToolBar::playposeChanged);
    bar.SetProgressValue(100);
    QCOMPARE(bar.m_fileTypeWidget->value(), 100);
    // The slider's own signals are emitted by hand to mark the start and end of a drag, so the
    // test needs no mouse and no visible window. Between them the user's value of 640 has priority
    // over the host's 200.
    emit bar.m_fileTypeWidget->Slider()->sliderPressed();
    bar.m_fileTypeWidget->setValue(640); // the user drags
    bar.SetProgressValue(200);           // progress reports wait for the release
    QCOMPARE(bar.m_fileTypeWidget->value(), 640);
    QCOMPARE(spy.count(), 0);
    emit bar.m_fileTypeWidget->Slider()->sliderReleased();
    // The drag is reported once, at the release, with the value the user left. The 200 that
    // arrived meanwhile does not replace it.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 640);
    bar.SetProgressValue(700);
    QCOMPARE(bar.m_fileTypeWidget->value(), 700);
}

void TestToolBars::playbackButtonStates()
{
    CPlaybackToolBar bar;
    bar.SetBtnState(BTN_RECORD, 1);
    QVERIFY(bar.m_saveBtn->isChecked());
    // A state of -1 disables the button but leaves its check mark, so the order matters: checking
    // it first is what leads to state 7.
    bar.SetBtnState(BTN_RECORD, -1);
    QVERIFY(!bar.m_saveBtn->isEnabled());
    QCOMPARE(bar.m_saveBtn->CurrentState(), 7); // checked and disabled
    bar.SetToolBtnEnable(true, true);
    QVERIFY(bar.m_saveBtn->isEnabled());
    bar.SetBtnState(BTN_AUDIO, 1);
    QVERIFY(bar.m_audioBtn->isChecked());
    QVERIFY(bar.m_audioSlider->isEnabled());
    QVERIFY(bar.m_audioBtn->IconPath().endsWith(QStringLiteral("icon_a.png")));
    bar.SetBtnState(BTN_PLAY_PAUSE, 1);
    QVERIFY(bar.m_playBtn->isChecked());
    bar.SetBtnState(BTN_FAST, 1); // ignored
    QSignalSpy voice(&bar, &CPlaybackToolBar::voiceChanged);
    bar.SetVoiceValue(4);
    QCOMPARE(voice.count(), 1);
    QCOMPARE(voice.at(0).at(0).toInt(), 4);
}

void TestToolBars::playbackDisableResetsTimeline()
{
    CPlaybackToolBar bar;
    // Timeline colours, time, play state and progress first get values that differ from the reset
    // ones, so that the reset below can be seen.
    std::vector<unsigned int> colours(86400, qRgb(0, 160, 0));
    bar.SetTimerPeriod(colours.data());
    short h = 9, m = 30, s = 15;
    bar.SetTimerSliderPose(h, m, s);
    bar.SetBtnState(BTN_PLAY_PAUSE, 1);
    bar.SetProgressValue(500);
    bar.SetToolBtnEnable(false, true);
    short out[6];
    bar.GetSelectedTime(out[0], out[1], out[2], out[3], out[4], out[5]);
    QCOMPARE(out[0], short(0));
    QCOMPARE(out[1], short(0));
    QCOMPARE(out[2], short(0));
    // Second 40000 is 11:06:40, green before the reset. The value is compared as a raw word
    // because its alpha byte is 0x80, whereas qRgb(128, 128, 128) would give 0xff.
    QCOMPARE(bar.m_timerTypeWidget->Colours().at(40000), 0x80808080u);
    QCOMPARE(bar.m_fileTypeWidget->value(), 0);
    QVERIFY(!bar.m_playBtn->isChecked());
    QVERIFY(!bar.m_playBtn->isEnabled());
    QVERIFY(!bar.m_screenshotBtn->isEnabled());
    QVERIFY(bar.m_openBtn->isEnabled());
    QVERIFY(bar.m_typeBtn->isEnabled());
    QVERIFY(bar.m_audioBtn->isEnabled());
    QVERIFY(bar.m_audioSlider->isEnabled());
    bar.SetBtnState(BTN_AUDIO, 1);
    bar.SetToolBtnEnable(true, false);
    QVERIFY(bar.m_playBtn->isEnabled());
    QVERIFY(!bar.m_audioBtn->isChecked());
    QVERIFY(bar.m_audioBtn->IconPath().endsWith(QStringLiteral("icon_b.png")));
    QVERIFY(!bar.m_audioSlider->isEnabled());
}

// The file bar without the times of a recording (nothing plays, a file opened by hand) shows
// a bare scale: the slider's per-mille range means nothing to the operator.
void TestToolBars::fileBarWithoutTimesIsBare()
{
    CLinSliderWidget bar;
    bar.setRange(0, 1000);
    bar.resize(400, 85);
    // Dark pixels above the bar line that are not on a tick: the scale's texts.
    const auto textPixels = [&bar]
    {
        const QImage image = bar.grab().toImage();
        // With the size above, the line is at 85 / 2 - 10 = 32, so rows 12 to 31 are scanned, and
        // the step is (400 - 32) / 20 = 18, which puts ticks at x = 16, 34, 52 and so on.
        const int line = bar.height() / 2 - 10;
        const int step = (bar.width() - 32) / 20;
        int count = 0;
        for (int y = qMax(0, line - 20); y < line; ++y)
        {
            for (int x = 0; x < image.width(); ++x)
            {
                const bool tick = x >= 16 && (x - 16) % step == 0;
                if (!tick && qGray(image.pixel(x, y)) < 128)
                {
                    ++count;
                }
            }
        }
        return count;
    };
    QCOMPARE(textPixels(), 0);
    bar.SetScaleLabels({QStringLiteral("08:00:00"), QStringLiteral("08:30:00"), QStringLiteral("09:00:00")});
    QVERIFY(textPixels() > 0);
    bar.SetScaleLabels({});
    QCOMPARE(textPixels(), 0);
}

// The scales of the time bars draw their ticks and numbers in the text colour of the skin's
// palette, so that a dark skin shows them light.
void TestToolBars::scalesTakeTheSkinsTextColour()
{
    QPalette dark;
    // By qGray this background comes to 30 and the text to 208, so the limit of 150 used below
    // separates them with room for softened edges.
    dark.setColor(QPalette::Window, QColor(0x1a, 0x1f, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xc9, 0xd2, 0xdb));
    CTimerSlider ruler;
    ruler.InitSlider(86400, CTimerSlider::DayRuler);
    CLinSliderWidget file;
    file.setRange(0, 1000);
    file.SetScaleLabels({QStringLiteral("08:00:00"), QStringLiteral("09:00:00")});
    // The rows of the numbers: above the ruler's bar, and above the file bar's ticks.
    for (const auto& [scale, top, bottom] :
         {std::tuple<QWidget*, int, int>{&ruler, 0, 14}, std::tuple<QWidget*, int, int>{&file, 12, 22}})
    {
        scale->setPalette(dark);
        scale->setAutoFillBackground(true);
        scale->resize(600, 85);
        const QImage image = scale->grab().toImage();
        int light = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                light += qGray(image.pixel(x, y)) > 150 ? 1 : 0;
        // More than 20 light pixels are asked for, so a few stray ones do not pass as numbers. The
        // class name in the message tells which scale failed.
        QVERIFY2(light > 20, scale->metaObject()->className());
    }
}

void TestToolBars::playbackToolTips()
{
    // The tips are read through a whole grid because the slow button's text depends on the speed
    // of a pane. SetActiveWnd selects pane 1 and SetSpeedInfo gives that same pane the speed that
    // shows as 1/2X.
    CTessel grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.resize(700, 500);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.SetShowWndNo(4);
    grid.SetActiveWnd(1);
    grid.SetSpeedInfo(1, 512);
    CPlaybackToolBar* bar = grid.PlaybackToolBar();
    // Sends the enter event directly, so the real pointer plays no part. The text is compared
    // right after, so the button must show its tip on entering and not after the usual hover
    // delay.
    auto enter = [](QWidget* w)
    {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))));
        QCoreApplication::sendEvent(w, &e);
    };
    enter(bar->m_playBtn);
    QCOMPARE(QToolTip::text(), QStringLiteral("Wnd.Play"));
    bar->SetBtnState(BTN_PLAY_PAUSE, 1);
    enter(bar->m_playBtn);
    QCOMPARE(QToolTip::text(), QStringLiteral("Wnd.Pause"));
    enter(bar->m_slowBtn);
    QCOMPARE(QToolTip::text(), QStringLiteral("Wnd.Slow:1/2X"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar->m_slowBtn, &leave);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
}

// The Q_OBJECT class is defined in this source file, so moc's output is included here, after the
// class it refers to.
QTEST_MAIN(TestToolBars)
#include "tst_ToolBars.moc"
