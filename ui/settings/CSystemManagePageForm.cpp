// The form of the settings page: its widgets, their layout and texts.
#include "ui/settings/CSystemManagePage.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "widgets/CEladticTitle.h"
#include "widgets/RangeSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Sets the height of each section heading; the rule beside the title is held to one pixel, so the
// title alone decides how tall the row gets.
constexpr int kTitleHeight = 20;

// Makes the empty body of a section as a direct child of the given parent. The caller gives it a
// layout and adds it below its title row; keeping the body in one widget lets InitForm fold the
// whole section with a single setVisible connection.
QWidget* SectionPanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

// A section title: the clickable title with a one-pixel rule beside it.
QWidget* TitleRow(QWidget* parent, CEladticTitle*& title, const char* name)
{
    // The row is owned by the given parent and in turn owns the title and the rule, so nothing
    // here needs deleting by hand.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The title is passed as a reference to a pointer, so this assignment fills the caller's
    // member, for example m_lbBaseConf. InitForm and SetTexts use that member later and rely on
    // this having run.
    title = new CEladticTitle(row);
    title->setObjectName(QLatin1String(name));
    title->setFixedHeight(kTitleHeight);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // A flat group box without a title paints little more than its top frame line. Fixing its
    // height at 1 leaves just that line as the separator.
    auto* rule = new QGroupBox(row);
    rule->setFlat(true);
    rule->setFixedHeight(1);
    layout->addWidget(title);
    // Stretch 1 hands the rule the width left over, while the title, added with stretch 0, stays
    // next to its start at its own width.
    layout->addWidget(rule, 1);
    return row;
}

// Returns the pointer it was given with its type kept, so a widget can be created, named and
// assigned in one expression. Object names matter beyond styling: SetTexts looks two labels up by
// name, and Qt's connectSlotsByName pairs slots such as on_m_btnOK_clicked with children through
// them. Renaming a member therefore means changing its string as well.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Builds a RangeSpinBox but returns it as QSpinBox, the type the page's members have. Both limits
// are inclusive.
QSpinBox* Spin(QWidget* parent, const char* name, int min, int max)
{
    auto* box = Named(new RangeSpinBox(parent), name);
    // A new spin box holds 0, and setting the range pulls that value inside: a field with the
    // range 10 to 365 starts at 10. The range has to come before any setValue, because Qt's
    // default maximum of 99 would cut a larger number down.
    box->setRange(min, max);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    return box;
}

// Makes a line edit that shows a value the user can't type into. Being disabled blocks keyboard
// and mouse input, yet setText still works and still emits textChanged, so code can fill the field
// and slots listening to it keep running.
QLineEdit* PathEdit(QWidget* parent, const char* name)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setEnabled(false);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}

// The text is optional because translated captions come later from SetTexts. The browse buttons
// pass "..." here instead, and SetTexts leaves those alone.
QToolButton* Tool(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* button = Named(new QToolButton(parent), name);
    button->setText(text);
    return button;
}
} // namespace

// Creates the widgets and layouts and fills the member pointers, without texts or stored values.
// It must run once, before InitForm and SetTexts, which use those pointers unchecked. Sections
// appear in the order they are added to m_panelLayout, and the order in which widgets are created
// also sets the tab order, so moving a block changes both.
void CSystemManagePage::BuildForm()
{
    setObjectName(QStringLiteral("CSystemManagePage"));
    m_sysLayout = new QVBoxLayout(this);
    m_sysLayout->setContentsMargins(0, 0, 0, 0);
    m_sysLayout->setSpacing(0);

    // The panel belongs to the page only for now and is deliberately not added to m_sysLayout:
    // InitForm moves it into the scroll area. Its layout has to exist by then, since QScrollArea
    // expects the layout to be in place when setWidget is called.
    m_widgetPanel = Named(new QWidget(this), "m_widgetPanel");
    m_panelLayout = new QVBoxLayout(m_widgetPanel);
    // The scroll area may stretch the panel to the height of the view. Top alignment keeps the
    // sections together at the upper edge then, also when some are folded, instead of spreading
    // them over the free height.
    m_panelLayout->setAlignment(Qt::AlignTop);

    // Basic.
    m_panelLayout->addWidget(TitleRow(m_widgetPanel, m_lbBaseConf, "m_lbBaseConf"));
    m_basicConfPanel = SectionPanel(m_widgetPanel, "m_basicConfPanel");
    {
        auto* grid = new QGridLayout(m_basicConfPanel);
        m_lbLanguage = Named(new QLabel(m_basicConfPanel), "m_lbLanguage");
        m_cmblanguage = Named(new QComboBox(m_basicConfPanel), "m_cmblanguage");
        m_cmblanguage->setContextMenuPolicy(Qt::NoContextMenu);
        auto* languageRow = new QHBoxLayout;
        languageRow->addWidget(m_lbLanguage);
        languageRow->addWidget(m_cmblanguage);
        languageRow->addStretch(1);
        languageRow->setAlignment(Qt::AlignLeft);
        // The language row spans four columns of the grid, so a long language name doesn't widen
        // the first column, which the check boxes and server labels below share.
        grid->addLayout(languageRow, 0, 0, 1, 4);
        m_ckbAutoStart = Named(new QCheckBox(m_basicConfPanel), "m_ckbAutoStart");
        m_ckAutoLogin = Named(new QCheckBox(m_basicConfPanel), "m_ckAutoLogin");
        m_ckbRecordePlan = Named(new QCheckBox(m_basicConfPanel), "m_ckbRecordePlan");
        m_ckbRecoveryPreview = Named(new QCheckBox(m_basicConfPanel), "m_ckbRecoveryPreview");
        grid->addWidget(m_ckbAutoStart, 1, 0);
        grid->addWidget(m_ckAutoLogin, 1, 1);
        grid->addWidget(m_ckbRecordePlan, 2, 0);
        grid->addWidget(m_ckbRecoveryPreview, 2, 1);
        m_lbNTRVAddr = Named(new QLabel(m_basicConfPanel), "m_lbNTRVAddr");
        m_leNTRVAddr = Named(new QLineEdit(m_basicConfPanel), "m_leNTRVAddr");
        m_btnChange = Tool(m_basicConfPanel, "m_btnChange");
        m_lbPlrP2PServerAddr = Named(new QLabel(m_basicConfPanel), "m_lbPlrP2PServerAddr");
        m_lePlrP2PServerAddr = Named(new QLineEdit(m_basicConfPanel), "m_lePlrP2PServerAddr");
        m_btnPlrAddrChange = Tool(m_basicConfPanel, "m_btnPlrAddrChange");
        m_lbPlrP2PServerKey = Named(new QLabel(m_basicConfPanel), "m_lbPlrP2PServerKey");
        m_lePlrP2Pkey = Named(new QLineEdit(m_basicConfPanel), "m_lePlrP2Pkey");
        // The key is shown as mask characters; text() still returns the real content, so loading
        // and saving need no special case.
        m_lePlrP2Pkey->setEchoMode(QLineEdit::Password);
        m_btnPlrKey = Tool(m_basicConfPanel, "m_btnPlrKey");
        // Rows 0 to 2 hold the language and the four check boxes. The server rows therefore go to
        // 3, 4 and 5; another check box row above them means raising this start value.
        int row = 3;
        for (auto [label, edit, button] :
             {std::tuple{m_lbNTRVAddr, m_leNTRVAddr, m_btnChange},
              std::tuple{m_lbPlrP2PServerAddr, m_lePlrP2PServerAddr, m_btnPlrAddrChange},
              std::tuple{m_lbPlrP2PServerKey, m_lePlrP2Pkey, m_btnPlrKey}})
        {
            grid->addWidget(label, row, 0);
            grid->addWidget(edit, row, 1);
            grid->addWidget(button, row, 2);
            ++row;
        }
    }
    m_panelLayout->addWidget(m_basicConfPanel);

    // Alarm.
    m_panelLayout->addWidget(TitleRow(m_widgetPanel, m_lbAlarmConf, "m_lbAlarmConf"));
    m_alarmConfPanel = SectionPanel(m_widgetPanel, "m_alarmConfPanel");
    {
        auto* grid = new QGridLayout(m_alarmConfPanel);
        m_ckbAlarmSound = Named(new QCheckBox(m_alarmConfPanel), "m_ckbAlarmSound");
        m_lbSoundPath = Named(new QLabel(m_alarmConfPanel), "m_lbSoundPath");
        // The label starts disabled to match m_ckbAlarmSound, which is unchecked when created. The
        // pop-up count below follows its own check box in the same way.
        m_lbSoundPath->setEnabled(false);
        m_leAlarmSoundPath = PathEdit(m_alarmConfPanel, "m_leAlarmSoundPath");
        m_sound_preview = Tool(m_alarmConfPanel, "m_sound_preview", QStringLiteral("..."));
        m_ckbAlarmDialog = Named(new QCheckBox(m_alarmConfPanel), "m_ckbAlarmDialog");
        m_lbDlgWndCount = Named(new QLabel(m_alarmConfPanel), "m_lbDlgWndCount");
        m_lbDlgWndCount->setEnabled(false);
        m_spbDlgWndCount = Spin(m_alarmConfPanel, "m_spbDlgWndCount", 1, 4);
        // With the range 1 to 4, a step of 3 makes the arrows jump between the two ends: 1 + 3 = 4
        // and 4 - 3 = 1. Changing the range without the step would break this pairing.
        m_spbDlgWndCount->setSingleStep(3);
        m_spbDlgWndCount->setEnabled(false);
        m_ckEmap = Named(new QCheckBox(m_alarmConfPanel), "m_ckEmap");
        m_ckbAcceptAll = Named(new QCheckBox(m_alarmConfPanel), "m_ckbAcceptAll");
        grid->addWidget(m_ckbAlarmSound, 0, 0);
        grid->addWidget(m_lbSoundPath, 1, 0);
        grid->addWidget(m_leAlarmSoundPath, 1, 1);
        grid->addWidget(m_sound_preview, 1, 2);
        grid->addWidget(m_ckbAlarmDialog, 2, 0);
        auto* countRow = new QHBoxLayout;
        countRow->addWidget(m_lbDlgWndCount);
        countRow->addWidget(m_spbDlgWndCount);
        countRow->setAlignment(Qt::AlignLeft);
        grid->addLayout(countRow, 2, 1);
        grid->addWidget(m_ckEmap, 3, 0);
        grid->addWidget(m_ckbAcceptAll, 3, 1);
    }
    m_panelLayout->addWidget(m_alarmConfPanel);

    // Time check.
    m_panelLayout->addWidget(TitleRow(m_widgetPanel, m_lbTimeCheckConf, "m_lbTimeCheckConf"));
    m_timeCheckConfPanel = SectionPanel(m_widgetPanel, "m_timeCheckConfPanel");
    {
        auto* layout = new QVBoxLayout(m_timeCheckConfPanel);
        m_ckbCheckTime = Named(new QCheckBox(m_timeCheckConfPanel), "m_ckbCheckTime");
        layout->addWidget(m_ckbCheckTime);
        auto* timeRow = new QHBoxLayout;
        timeRow->setAlignment(Qt::AlignLeft);
        m_lbTime = Named(new QLabel(m_timeCheckConfPanel), "m_lbTime");
        m_lbTime->setEnabled(false);
        m_teTime = Named(new QTimeEdit(m_timeCheckConfPanel), "m_teTime");
        // Without an AM/PM part Qt shows hh as a 24-hour value, so five past six in the evening
        // reads 18:05. The format has no seconds section, so the user can't edit seconds.
        m_teTime->setDisplayFormat(QStringLiteral("hh:mm"));
        m_teTime->setEnabled(false);
        m_teTime->setContextMenuPolicy(Qt::NoContextMenu);
        timeRow->addWidget(m_lbTime);
        timeRow->addWidget(m_teTime);
        m_btnMonday = Tool(m_timeCheckConfPanel, "m_btnMonday");
        m_btnTuesday = Tool(m_timeCheckConfPanel, "m_btnTuesday");
        m_btnWednesday = Tool(m_timeCheckConfPanel, "m_btnWednesday");
        m_btnThursday = Tool(m_timeCheckConfPanel, "m_btnThursday");
        m_btnFriday = Tool(m_timeCheckConfPanel, "m_btnFriday");
        m_btnSaturday = Tool(m_timeCheckConfPanel, "m_btnSaturday");
        m_btnSunday = Tool(m_timeCheckConfPanel, "m_btnSunday");
        // DayButtons hands back the pointers held by the day members, so all seven must be
        // assigned before this loop. The buttons enter the row in the order of that list, which
        // SetTexts also uses to label them.
        for (QToolButton* day : DayButtons())
        {
            // Each day is an independent on/off choice, so the buttons are checkable but not
            // exclusive. They start disabled like the time field, since m_ckbCheckTime starts
            // unchecked.
            day->setCheckable(true);
            day->setEnabled(false);
            timeRow->addWidget(day);
        }
        layout->addLayout(timeRow);
    }
    m_panelLayout->addWidget(m_timeCheckConfPanel);

    // Record store: ten rows.
    m_panelLayout->addWidget(TitleRow(m_widgetPanel, m_lbRecordConf, "m_lbRecordConf"));
    m_recordConfPanel = SectionPanel(m_widgetPanel, "m_recordConfPanel");
    {
        auto* grid = new QGridLayout(m_recordConfPanel);
        QWidget* p = m_recordConfPanel;
        m_lbPicturePath = Named(new QLabel(p), "m_lbPicturePath");
        m_lePicturePath = PathEdit(p, "m_lePicturePath");
        m_btnPicturePreview = Tool(p, "m_btnPicturePreview", QStringLiteral("..."));
        m_lbPicName = Named(new QLabel(p), "m_lbPicName");
        m_edPicName = PathEdit(p, "m_edPicName");
        m_lbHandleRdPath = Named(new QLabel(p), "m_lbHandleRdPath");
        m_leHandleRdPath = PathEdit(p, "m_leHandleRdPath");
        m_btnHandlePreview = Tool(p, "m_btnHandlePreview", QStringLiteral("..."));
        m_lbRemoteRdPath = Named(new QLabel(p), "m_lbRemoteRdPath");
        m_leRemoteRdPath = PathEdit(p, "m_leRemoteRdPath");
        m_btnRomotePreview = Tool(p, "m_btnRomotePreview", QStringLiteral("..."));
        m_lbBackupRdPath = Named(new QLabel(p), "m_lbBackupRdPath");
        m_leBackupRdPath = PathEdit(p, "m_leBackupRdPath");
        m_btnBackupRd = Tool(p, "m_btnBackupRd", QStringLiteral("..."));
        // Label, field and browse button for each row. The picture name rule has no folder to
        // browse for, so its third entry is null and the loop below leaves that cell empty.
        const std::tuple<QLabel*, QLineEdit*, QToolButton*> folders[] = {
            {m_lbPicturePath, m_lePicturePath, m_btnPicturePreview},
            {m_lbPicName, m_edPicName, nullptr},
            {m_lbHandleRdPath, m_leHandleRdPath, m_btnHandlePreview},
            {m_lbRemoteRdPath, m_leRemoteRdPath, m_btnRomotePreview},
            {m_lbBackupRdPath, m_leBackupRdPath, m_btnBackupRd}};
        int row = 0;
        for (const auto& [label, edit, button] : folders)
        {
            grid->addWidget(label, row, 0);
            // The field covers columns 1 to 3 and the button sits in column 4. The option rows
            // below use columns 1 and 3 for their two controls, so they end where the path fields
            // end.
            grid->addWidget(edit, row, 1, 1, 3);
            if (button)
                grid->addWidget(button, row, 4);
            ++row;
        }
        m_lbPicType = Named(new QLabel(p), "m_lbPicType");
        // The four radio buttons share one parent, and Qt by default treats such siblings as one
        // exclusive set: choosing AVI would clear BMP. Picture type and record type stay
        // independent only while each pair is in its own button group, for which the class has
        // m_picTypeGroup and m_recordTypeGroup.
        m_radioJPEG = Named(new QRadioButton(QStringLiteral("JPEG"), p), "m_radioJPEG");
        m_radioBMP = Named(new QRadioButton(QStringLiteral("BMP"), p), "m_radioBMP");
        m_lbRecordType = Named(new QLabel(p), "m_lbRecordType");
        m_radioavi = Named(new QRadioButton(QStringLiteral("AVI"), p), "m_radioavi");
        m_radioh264 = Named(new QRadioButton(QStringLiteral("h264"), p), "m_radioh264");
        m_lbMinLimitSpace = Named(new QLabel(p), "m_lbMinLimitSpace");
        m_spbMiniLimitSpace = Spin(p, "m_spbMiniLimitSpace", 1, 1000);
        m_lbTotalSpace = Named(new QLabel(p), "m_lbTotalSpace");
        m_lbHandlePackInterval = Named(new QLabel(p), "m_lbHandlePackInterval");
        m_spbHandPackInterval = Spin(p, "m_spbHandPackInterval", 5, 99);
        m_ckbCover = Named(new QCheckBox(p), "m_ckbCover");
        m_lbTimePackInterval = Named(new QLabel(p), "m_lbTimePackInterval");
        m_spTimePackInterval = Spin(p, "m_spTimePackInterval", 5, 60);
        // Steps of 15 from the starting value 15 give 30, 45 and 60, the upper limit. Starting at
        // the minimum of 5 instead would lead to 20, 35 and 50.
        m_spTimePackInterval->setSingleStep(15);
        m_spTimePackInterval->setValue(15);
        m_ckTimeCover = Named(new QCheckBox(p), "m_ckTimeCover");
        // Label, its field, and a second choice or note in the fourth column.
        const std::tuple<QWidget*, QWidget*, QWidget*> options[] = {
            {m_lbPicType, m_radioJPEG, m_radioBMP},
            {m_lbRecordType, m_radioavi, m_radioh264},
            {m_lbMinLimitSpace, m_spbMiniLimitSpace, m_lbTotalSpace},
            {m_lbHandlePackInterval, m_spbHandPackInterval, m_ckbCover},
            {m_lbTimePackInterval, m_spTimePackInterval, m_ckTimeCover}};
        // The row counter runs on from the folder loop, which used 0 to 4, so these five go to
        // rows 5 to 9. Adding a folder moves them down without further changes.
        for (const auto& [label, field, extra] : options)
        {
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1);
            grid->addWidget(extra, row, 3);
            ++row;
        }
    }
    m_panelLayout->addWidget(m_recordConfPanel);

    // Other options.
    m_panelLayout->addWidget(TitleRow(m_widgetPanel, m_lbOtherConf, "m_lbOtherConf"));
    m_otherConfPanel = SectionPanel(m_widgetPanel, "m_otherConfPanel");
    {
        auto* layout = new QVBoxLayout(m_otherConfPanel);
        m_grbLogConf = Named(new QGroupBox(m_otherConfPanel), "m_grbLogConf");
        auto* logGrid = new QGridLayout(m_grbLogConf);
        m_lbAlarmLogSV = Named(new QLabel(m_grbLogConf), "m_lbAlarmLogSV");
        m_spbAlarmLogSV = Spin(m_grbLogConf, "m_spbAlarmLogSV", 10, 365);
        m_lbSysLogSV = Named(new QLabel(m_grbLogConf), "m_lbSysLogSV");
        m_spbSysLogSV = Spin(m_grbLogConf, "m_spbSysLogSV", 10, 365);
        // Left alignment keeps label and number field at their natural width; without it each
        // would be stretched to fill its grid cell.
        logGrid->addWidget(m_lbAlarmLogSV, 0, 0, Qt::AlignLeft);
        logGrid->addWidget(m_spbAlarmLogSV, 0, 1, Qt::AlignLeft);
        logGrid->addWidget(m_lbSysLogSV, 1, 0, Qt::AlignLeft);
        logGrid->addWidget(m_spbSysLogSV, 1, 1, Qt::AlignLeft);
        layout->addWidget(m_grbLogConf);
        // Export and import of user information have no function; the box stays hidden.
        m_grbUserConf = Named(new QGroupBox(m_otherConfPanel), "m_grbUserConf");
        auto* userGrid = new QGridLayout(m_grbUserConf);
        // These six widgets have no members. SetTexts finds the two labels by the names m_lbExport
        // and m_lbImport, so the strings must stay equal in both places.
        userGrid->addWidget(Named(new QLabel(m_grbUserConf), "m_lbExport"), 0, 0);
        userGrid->addWidget(Named(new QLineEdit(m_grbUserConf), "lineEdit_30"), 0, 1);
        userGrid->addWidget(Tool(m_grbUserConf, "toolButton_18"), 0, 2);
        userGrid->addWidget(Named(new QLabel(m_grbUserConf), "m_lbImport"), 1, 0);
        userGrid->addWidget(Named(new QLineEdit(m_grbUserConf), "lineEdit_31"), 1, 1);
        userGrid->addWidget(Tool(m_grbUserConf, "toolButton_20"), 1, 2);
        layout->addWidget(m_grbUserConf);
    }
    m_panelLayout->addWidget(m_otherConfPanel);

    // This bar is a child of the page, not of the scrolled panel, so OK and Restart stay in view
    // however far the sections are scrolled.
    maintenance = Named(new QWidget(this), "maintenance");
    {
        auto* row = new QHBoxLayout(maintenance);
        m_lbSysMaintenance = Named(new QLabel(maintenance), "m_lbSysMaintenance");
        m_btnOK = Tool(maintenance, "m_btnOK");
        m_btnRestart = Tool(maintenance, "m_btnRestart");
        row->addWidget(m_lbSysMaintenance);
        row->addStretch(1);
        row->addWidget(m_btnOK);
        row->addWidget(m_btnRestart);
    }
    m_sysLayout->addWidget(maintenance);
}

// Completes the widgets from BuildForm: fills the language list, puts the panel into the scroll
// area, sets the texts and connects the titles to their sections. Of the stored settings it reads
// just the language. Calling it twice would double the list entries and the connections.
void CSystemManagePage::InitForm()
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    for (int i = 0; i < language->LanguageCount(); ++i)
    {
        const QString name = language->LanguageName(i);
        // Each entry shows the translated name but carries the untranslated one as its data. The
        // stored language is compared with that data, so the match works whatever language the
        // page is shown in.
        m_cmblanguage->addItem(Tr(name), name);
    }

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->installEventFilter(this);
    // The panel follows the width of the view and grows beyond its height when the sections need
    // more room. Without this it would keep its own size and not adapt when the window is resized.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea{border-style:none;background:transparent;}"));
    // The scroll area becomes the parent of the panel and thereby its owner.
    m_scrollArea->setWidget(m_widgetPanel);
    // BuildForm has already added the maintenance bar, so index 0 places the scroll area above it;
    // addWidget would put it underneath.
    m_sysLayout->insertWidget(0, m_scrollArea);

    // Sections start open, and the titles must agree with that or the first click would ask for
    // the state already shown. The connections to the panels follow further down, so these calls
    // don't reach setVisible.
    for (CEladticTitle* title :
         {m_lbBaseConf, m_lbAlarmConf, m_lbTimeCheckConf, m_lbRecordConf, m_lbOtherConf})
        title->setChecked(true);
    // Events of the panels, like those of the scroll area, pass through this page's eventFilter
    // before the widgets themselves see them.
    for (QWidget* panel :
         {m_basicConfPanel, m_alarmConfPanel, m_timeCheckConfPanel, m_recordConfPanel, m_otherConfPanel})
        panel->installEventFilter(this);
    SetTexts();

    const int stored = m_cmblanguage->findData(CDataCenter::GetInstance()->SettingsCopy().Basic.Language);
    // findData returns -1 when the stored language isn't in the list. The box then stays on its
    // first entry and m_loadedLanguage keeps its initial -1, so a displayed default can be told
    // from a language that was really loaded.
    if (stored >= 0)
    {
        m_cmblanguage->setCurrentIndex(stored);
        m_loadedLanguage = stored;
    }

    // The signal carries the new state of the title, which goes straight to setVisible: unchecked
    // hides the section and the layout closes the gap. Hidden fields keep their values.
    connect(m_lbBaseConf, &CEladticTitle::checked, m_basicConfPanel, &QWidget::setVisible);
    connect(m_lbAlarmConf, &CEladticTitle::checked, m_alarmConfPanel, &QWidget::setVisible);
    connect(m_lbRecordConf, &CEladticTitle::checked, m_recordConfPanel, &QWidget::setVisible);
    connect(m_lbOtherConf, &CEladticTitle::checked, m_otherConfPanel, &QWidget::setVisible);
    connect(m_lbTimeCheckConf, &CEladticTitle::checked, m_timeCheckConfPanel, &QWidget::setVisible);
}

// Puts the translated captions on the widgets that BuildForm left blank. The strings passed to Tr
// are lookup keys, so their spelling has to agree with the language entries, odd forms included.
// Language names, the radio button captions and the "..." buttons are set elsewhere and don't
// change here.
void CSystemManagePage::SetTexts()
{
    m_lbBaseConf->setText(Tr(QStringLiteral("Sys.Basic Setting")));
    m_lbLanguage->setText(Tr(QStringLiteral("Sys.Language:")));
    m_ckbAutoStart->setText(Tr(QStringLiteral("Sys.Start with the OS")));
    m_ckAutoLogin->setText(Tr(QStringLiteral("Sys.AutoLogin")));
    m_ckbRecordePlan->setText(Tr(QStringLiteral("Sys.Start the time record")));
    m_ckbRecoveryPreview->setText(Tr(QStringLiteral("Sys.Restore the preview")));
    m_lbNTRVAddr->setText(Tr(QStringLiteral("Sys.NTRV Server address")));
    m_lbPlrP2PServerAddr->setText(Tr(QStringLiteral("Sys.Plr Server address")));
    m_lbPlrP2PServerKey->setText(Tr(QStringLiteral("Sys.Plr Server key")));
    for (QToolButton* b : {m_btnChange, m_btnPlrAddrChange, m_btnPlrKey})
        b->setText(Tr(QStringLiteral("Sys.Change")));
    m_lbAlarmConf->setText(Tr(QStringLiteral("Sys.Alarm Setting")));
    m_ckbAlarmSound->setText(Tr(QStringLiteral("Sys.AlarmSoundEnable")));
    m_lbSoundPath->setText(Tr(QStringLiteral("Sys.SoundPath:")));
    m_ckbAlarmDialog->setText(Tr(QStringLiteral("Sys.Pop the alarm dialog")));
    m_lbDlgWndCount->setText(Tr(QStringLiteral("Sys.Split-screen:")));
    m_ckEmap->setText(Tr(QStringLiteral("Sys.Pop EmapDialog")));
    m_ckbAcceptAll->setText(Tr(QStringLiteral("Sys.Accept undeployed alarm")));
    m_lbTimeCheckConf->setText(Tr(QStringLiteral("Sys.Time Checking")));
    m_ckbCheckTime->setText(Tr(QStringLiteral("Sys.CheckTimeEnable")));
    m_lbTime->setText(Tr(QStringLiteral("Sys.TimeToCheck:")));
    const char* const days[] = {"Sys.Mon.", "Sys.Tue.", "Sys.Wed.", "Sys.Thur.",
                                "Sys.Fri.", "Sys.Sat.", "Sys.Sun."};
    // The captions are matched to the buttons by position alone, so DayButtons must list Monday
    // first and Sunday last. It may return no more than seven buttons, as a further one would read
    // past the end of the array.
    const QList<QToolButton*> dayButtons = DayButtons();
    for (int i = 0; i < dayButtons.size(); ++i)
        dayButtons.at(i)->setText(Tr(QLatin1String(days[i])));
    m_lbRecordConf->setText(Tr(QStringLiteral("Sys.Record Store")));
    m_lbPicturePath->setText(Tr(QStringLiteral("Sys.PicturePath:")));
    m_lbPicName->setText(Tr(QStringLiteral("Sys.PictureName rule")));
    m_lbHandleRdPath->setText(Tr(QStringLiteral("Sys.HandleRecordingPath:")));
    m_lbRemoteRdPath->setText(Tr(QStringLiteral("Sys.RemoteRecordingPath:")));
    m_lbBackupRdPath->setText(Tr(QStringLiteral("Sys.BackupRecordingPath:")));
    m_lbPicType->setText(Tr(QStringLiteral("Sys.Snap Pic Type:")));
    m_lbRecordType->setText(Tr(QStringLiteral("Sys.Save Record Type:")));
    m_lbMinLimitSpace->setText(Tr(QStringLiteral("Sys.HandlePathMinLimitSpace:")));
    m_lbHandlePackInterval->setText(Tr(QStringLiteral("Sys.HandlePackInterval:")));
    // The same key labels two separate boxes: this one beside the manual pack interval and
    // m_ckTimeCover beside the timed one. A new wording for the key changes both.
    m_ckbCover->setText(Tr(QStringLiteral("Sys.OverwritedEnable")));
    m_lbTimePackInterval->setText(Tr(QStringLiteral("Sys.TimePackInterval:")));
    m_ckTimeCover->setText(Tr(QStringLiteral("Sys.OverwritedEnable")));
    m_lbOtherConf->setText(Tr(QStringLiteral("Sys.Other Options")));
    m_grbLogConf->setTitle(Tr(QStringLiteral("Sys.LogsConfigs")));
    m_lbAlarmLogSV->setText(Tr(QStringLiteral("Sys.Alarm Logs Storage time:")));
    m_lbSysLogSV->setText(Tr(QStringLiteral("Sys.System Logs Storage time:")));
    m_grbUserConf->setTitle(Tr(QStringLiteral("Sys.UserInfoConfigs")));
    // The lookup goes by object name because no member points to the label. If the name no longer
    // matched, findChild would return null and the label would just stay empty.
    if (auto* label = m_grbUserConf->findChild<QLabel*>(QStringLiteral("m_lbExport")))
        label->setText(Tr(QStringLiteral("Sys.User infomation exporting:")));
    if (auto* label = m_grbUserConf->findChild<QLabel*>(QStringLiteral("m_lbImport")))
        label->setText(Tr(QStringLiteral("Sys.User infomation importing:")));
    m_lbSysMaintenance->setText(Tr(QStringLiteral("Sys.System maintenance")));
    m_btnOK->setText(Tr(QStringLiteral("Sys.OK")));
    m_btnRestart->setText(Tr(QStringLiteral("Sys.Restart")));
}
