#include "CSystemManagePage.h"

#include "AutoStart.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/Utility.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CEladticTitle.h"
#include "widgets/RangeSpinBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSettingsPage, "vistrel.settings")

namespace
{
constexpr int kTitleHeight = 20;
constexpr int kMbPerGb = 1024;
constexpr int kBackupRestart = 4; // CMainWidget::slot_SendBackUpProgress: restart line

QString ServerText(const QString& host, int port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// Splits "host:port" as the server rows hold it; a text without a usable colon gives an empty
// host and port 0.
void SplitServer(const QString& text, QString& host, qint32& port)
{
    QString before;
    QString after;
    if (SplitAtColon(text, before, after) != 0)
    {
        host.clear();
        port = 0;
        return;
    }
    host = before;
    bool ok = false;
    port = after.toInt(&ok);
    if (!ok)
        port = 0;
}

QWidget* SectionPanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

// A section title: the clickable title with a one-pixel rule beside it.
QWidget* TitleRow(QWidget* parent, CEladticTitle*& title, const char* name)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    title = new CEladticTitle(row);
    title->setObjectName(QLatin1String(name));
    title->setFixedHeight(kTitleHeight);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* rule = new QGroupBox(row);
    rule->setFlat(true);
    rule->setFixedHeight(1);
    layout->addWidget(title);
    layout->addWidget(rule, 1);
    return row;
}

template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QSpinBox* Spin(QWidget* parent, const char* name, int min, int max)
{
    auto* box = Named(new RangeSpinBox(parent), name);
    box->setRange(min, max);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    return box;
}

QLineEdit* PathEdit(QWidget* parent, const char* name)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setEnabled(false);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}

QToolButton* Tool(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* button = Named(new QToolButton(parent), name);
    button->setText(text);
    return button;
}
} // namespace

CSystemManagePage::CSystemManagePage(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    m_ntrvEdit = m_plrAddrEdit = m_plrKeyEdit = false;
    m_ntrvChanged = m_plrChanged = false;

    m_picTypeGroup = new QButtonGroup(this);
    m_picTypeGroup->setExclusive(true);
    m_picTypeGroup->addButton(m_radioJPEG);
    m_picTypeGroup->addButton(m_radioBMP);
    m_recordTypeGroup = new QButtonGroup(this);
    m_recordTypeGroup->setExclusive(true);
    m_recordTypeGroup->addButton(m_radioavi);
    m_recordTypeGroup->addButton(m_radioh264);

    InitForm();

    for (QWidget* w : std::initializer_list<QWidget*>{
             m_lbTotalSpace, m_ckbAlarmSound, m_lbSoundPath, m_leAlarmSoundPath, m_lbDlgWndCount,
             m_spbDlgWndCount, m_sound_preview, m_lbPicName, m_edPicName, m_grbUserConf})
        w->hide();

    CAppContext* context = CAppContext::GetInstance();
    m_widgetPanel->setStyleSheet(QStringLiteral("QWidget#m_widgetPanel{border:1px solid %1; %2}")
                                     .arg(context->m_borderColorText,
                                          context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                             QStringLiteral("/MultiView/PANEL_BKGround"))));
    setStyleSheet(QStringLiteral("QWidget#maintenance{%1}")
                      .arg(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                              QStringLiteral("/MultiView/TAIL_BKGround"))));

    m_languageChanged = false;
    m_storageChanged = false;
    m_ckbCover->hide();

    for (QLineEdit* edit : {m_leNTRVAddr, m_lePlrP2PServerAddr, m_lePlrP2Pkey})
        edit->setReadOnly(true);
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_lbNTRVAddr, m_leNTRVAddr, m_btnChange, m_lbPlrP2PServerAddr, m_lePlrP2PServerAddr,
             m_btnPlrAddrChange, m_lbPlrP2PServerKey, m_lePlrP2Pkey, m_btnPlrKey})
        w->hide();

    for (QToolButton* b : {m_btnOK, m_btnRestart})
    {
        int w = 0;
        int h = 0;
        b->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                              QStringLiteral("MainWig_Operate_Btn"), w, h, false, 1));
        if (w > 0 && h > 0)
            b->setFixedSize(w, h);
    }
    for (QToolButton* b : DayButtons())
    {
        int w = 0;
        int h = 0;
        b->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"), QStringLiteral("Weeday_chk"),
                                              w, h, true, 1));
        if (w > 0 && h > 0)
            b->setFixedSize(w, h);
    }

    // The form's own wiring.
    connect(m_ckbAlarmSound, &QCheckBox::clicked, m_sound_preview, &QWidget::setEnabled);
    connect(m_ckbAlarmSound, &QCheckBox::clicked, m_lbSoundPath, &QWidget::setEnabled);
    connect(m_ckbAlarmSound, &QCheckBox::clicked, m_leAlarmSoundPath, &QWidget::setEnabled);
    connect(m_ckbAlarmDialog, &QCheckBox::clicked, m_spbDlgWndCount, &QWidget::setEnabled);
    connect(m_ckbAlarmDialog, &QCheckBox::clicked, m_lbDlgWndCount, &QWidget::setEnabled);
    connect(m_ckbCheckTime, &QCheckBox::clicked, m_lbTime, &QWidget::setEnabled);
    connect(m_ckbCheckTime, &QCheckBox::clicked, m_teTime, &QWidget::setEnabled);
    connect(m_btnOK, &QToolButton::clicked, this, &CSystemManagePage::on_m_btnOK_clicked);
    for (const auto& [box, label] : RangeFields())
    {
        connect(static_cast<RangeSpinBox*>(box), &RangeSpinBox::sig_outOfRange, this,
                [this, box = box, label = label] { WarnRange(box, label); });
    }
    connect(m_cmblanguage, &QComboBox::currentIndexChanged, this,
            &CSystemManagePage::on_m_cmblanguage_currentIndexChanged);
    connect(m_btnPicturePreview, &QToolButton::clicked, this,
            &CSystemManagePage::on_m_btnPicturePreview_clicked);
    connect(m_btnHandlePreview, &QToolButton::clicked, this,
            &CSystemManagePage::on_m_btnHandlePreview_clicked);
    connect(m_btnRomotePreview, &QToolButton::clicked, this,
            &CSystemManagePage::on_m_btnRomotePreview_clicked);
    connect(m_btnBackupRd, &QToolButton::clicked, this, &CSystemManagePage::on_m_btnBackupRd_clicked);
    connect(m_btnRestart, &QToolButton::clicked, this, &CSystemManagePage::on_m_btnRestart_clicked);
    connect(m_leHandleRdPath, &QLineEdit::textChanged, this,
            &CSystemManagePage::on_m_leHandleRdPath_textChanged);

    // The main window connects sig_sendBackProgressInfo itself when it shows the page.
    connect(m_btnChange, &QToolButton::clicked, this, &CSystemManagePage::slot_OnBtnChangeNTRV);
    connect(m_btnPlrAddrChange, &QToolButton::clicked, this,
            &CSystemManagePage::slot_OnPlrP2PServerAddrChanged);
    connect(m_btnPlrKey, &QToolButton::clicked, this, &CSystemManagePage::slot_OnPlrP2PKeyChanged);
    connect(m_ckbCheckTime, &QCheckBox::clicked, this, &CSystemManagePage::slot_OnSetCheckTimeEnable);
}

CSystemManagePage::~CSystemManagePage() = default;

void CSystemManagePage::BuildForm()
{
    setObjectName(QStringLiteral("CSystemManagePage"));
    m_sysLayout = new QVBoxLayout(this);
    m_sysLayout->setContentsMargins(0, 0, 0, 0);
    m_sysLayout->setSpacing(0);

    m_widgetPanel = Named(new QWidget(this), "m_widgetPanel");
    m_panelLayout = new QVBoxLayout(m_widgetPanel);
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
        m_lePlrP2Pkey->setEchoMode(QLineEdit::Password);
        m_btnPlrKey = Tool(m_basicConfPanel, "m_btnPlrKey");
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
        m_lbSoundPath->setEnabled(false);
        m_leAlarmSoundPath = PathEdit(m_alarmConfPanel, "m_leAlarmSoundPath");
        m_sound_preview = Tool(m_alarmConfPanel, "m_sound_preview", QStringLiteral("..."));
        m_ckbAlarmDialog = Named(new QCheckBox(m_alarmConfPanel), "m_ckbAlarmDialog");
        m_lbDlgWndCount = Named(new QLabel(m_alarmConfPanel), "m_lbDlgWndCount");
        m_lbDlgWndCount->setEnabled(false);
        m_spbDlgWndCount = Spin(m_alarmConfPanel, "m_spbDlgWndCount", 1, 4);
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
        for (QToolButton* day : DayButtons())
        {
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
            grid->addWidget(edit, row, 1, 1, 3);
            if (button)
                grid->addWidget(button, row, 4);
            ++row;
        }
        m_lbPicType = Named(new QLabel(p), "m_lbPicType");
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
        logGrid->addWidget(m_lbAlarmLogSV, 0, 0, Qt::AlignLeft);
        logGrid->addWidget(m_spbAlarmLogSV, 0, 1, Qt::AlignLeft);
        logGrid->addWidget(m_lbSysLogSV, 1, 0, Qt::AlignLeft);
        logGrid->addWidget(m_spbSysLogSV, 1, 1, Qt::AlignLeft);
        layout->addWidget(m_grbLogConf);
        // Export and import of user information have no function; the box stays hidden.
        m_grbUserConf = Named(new QGroupBox(m_otherConfPanel), "m_grbUserConf");
        auto* userGrid = new QGridLayout(m_grbUserConf);
        userGrid->addWidget(Named(new QLabel(m_grbUserConf), "m_lbExport"), 0, 0);
        userGrid->addWidget(Named(new QLineEdit(m_grbUserConf), "lineEdit_30"), 0, 1);
        userGrid->addWidget(Tool(m_grbUserConf, "toolButton_18"), 0, 2);
        userGrid->addWidget(Named(new QLabel(m_grbUserConf), "m_lbImport"), 1, 0);
        userGrid->addWidget(Named(new QLineEdit(m_grbUserConf), "lineEdit_31"), 1, 1);
        userGrid->addWidget(Tool(m_grbUserConf, "toolButton_20"), 1, 2);
        layout->addWidget(m_grbUserConf);
    }
    m_panelLayout->addWidget(m_otherConfPanel);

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

void CSystemManagePage::InitForm()
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    for (int i = 0; i < language->LanguageCount(); ++i)
    {
        const QString name = language->LanguageName(i);
        m_cmblanguage->addItem(Tr(name), name);
    }

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->installEventFilter(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea{border-style:none;background:transparent;}"));
    m_scrollArea->setWidget(m_widgetPanel);
    m_sysLayout->insertWidget(0, m_scrollArea);

    for (CEladticTitle* title :
         {m_lbBaseConf, m_lbAlarmConf, m_lbTimeCheckConf, m_lbRecordConf, m_lbOtherConf})
        title->setChecked(true);
    for (QWidget* panel :
         {m_basicConfPanel, m_alarmConfPanel, m_timeCheckConfPanel, m_recordConfPanel, m_otherConfPanel})
        panel->installEventFilter(this);
    SetTexts();

    const int stored = m_cmblanguage->findData(CDataCenter::GetInstance()->SettingsCopy().Basic.Language);
    if (stored >= 0)
    {
        m_cmblanguage->setCurrentIndex(stored);
        m_loadedLanguage = stored;
    }

    connect(m_lbBaseConf, &CEladticTitle::checked, m_basicConfPanel, &QWidget::setVisible);
    connect(m_lbAlarmConf, &CEladticTitle::checked, m_alarmConfPanel, &QWidget::setVisible);
    connect(m_lbRecordConf, &CEladticTitle::checked, m_recordConfPanel, &QWidget::setVisible);
    connect(m_lbOtherConf, &CEladticTitle::checked, m_otherConfPanel, &QWidget::setVisible);
    connect(m_lbTimeCheckConf, &CEladticTitle::checked, m_timeCheckConfPanel, &QWidget::setVisible);
}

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
    m_ckbCover->setText(Tr(QStringLiteral("Sys.OverwritedEnable")));
    m_lbTimePackInterval->setText(Tr(QStringLiteral("Sys.TimePackInterval:")));
    m_ckTimeCover->setText(Tr(QStringLiteral("Sys.OverwritedEnable")));
    m_lbOtherConf->setText(Tr(QStringLiteral("Sys.Other Options")));
    m_grbLogConf->setTitle(Tr(QStringLiteral("Sys.LogsConfigs")));
    m_lbAlarmLogSV->setText(Tr(QStringLiteral("Sys.Alarm Logs Storage time:")));
    m_lbSysLogSV->setText(Tr(QStringLiteral("Sys.System Logs Storage time:")));
    m_grbUserConf->setTitle(Tr(QStringLiteral("Sys.UserInfoConfigs")));
    if (auto* label = m_grbUserConf->findChild<QLabel*>(QStringLiteral("m_lbExport")))
        label->setText(Tr(QStringLiteral("Sys.User infomation exporting:")));
    if (auto* label = m_grbUserConf->findChild<QLabel*>(QStringLiteral("m_lbImport")))
        label->setText(Tr(QStringLiteral("Sys.User infomation importing:")));
    m_lbSysMaintenance->setText(Tr(QStringLiteral("Sys.System maintenance")));
    m_btnOK->setText(Tr(QStringLiteral("Sys.OK")));
    m_btnRestart->setText(Tr(QStringLiteral("Sys.Restart")));
}

QList<QToolButton*> CSystemManagePage::DayButtons() const
{
    return {m_btnMonday, m_btnTuesday,  m_btnWednesday, m_btnThursday,
            m_btnFriday, m_btnSaturday, m_btnSunday};
}

CMainWidget* CSystemManagePage::MainWindow() const
{
    return qobject_cast<CMainWidget*>(parentWidget());
}

bool CSystemManagePage::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}

void CSystemManagePage::showEvent(QShowEvent* event)
{
    LoadForm();
    QWidget::showEvent(event);
}

void CSystemManagePage::LoadForm()
{
    const SystemSettings s = CDataCenter::GetInstance()->SettingsCopy();

    const int language = m_cmblanguage->findData(s.Basic.Language);
    if (language >= 0)
    {
        m_cmblanguage->setCurrentIndex(language);
        m_loadedLanguage = language;
        m_languageChanged = false;
    }

    m_leNTRVAddr->setText(ServerText(s.Ddns.ServerIP, s.Ddns.ServerPort));
    m_lePlrP2PServerAddr->setText(ServerText(s.NatService.ServerIP, s.NatService.ServerPort));
    // The stored key is never shown: an empty field means "unchanged".
    m_lePlrP2Pkey->clear();

    m_ckbAutoStart->setChecked(s.Basic.AutoStart);
    m_ckAutoLogin->setChecked(s.Basic.AutoLogin);
    m_ckbRecordePlan->setChecked(s.Basic.StartRecordPlan);
    m_ckbRecoveryPreview->setChecked(s.Basic.RecoverPreview);

    m_ckbAlarmSound->setChecked(s.Alarm.Sound);
    m_leAlarmSoundPath->setEnabled(s.Alarm.Sound);
    m_leAlarmSoundPath->setText(s.Alarm.SoundFile);
    m_ckbAlarmDialog->setChecked(s.Alarm.PopDialog);
    m_spbDlgWndCount->setValue(s.Alarm.WindowsCount);
    m_spbDlgWndCount->setEnabled(s.Alarm.PopDialog);
    m_ckbAcceptAll->setChecked(s.Alarm.AcceptAll);
    m_ckEmap->setChecked(s.Alarm.PopEmap);

    const qint32 word = s.TimeCheck.DayMask;
    const bool checkOn = word & 1;
    m_ckbCheckTime->setChecked(checkOn);
    m_teTime->setTime(s.TimeCheck.CheckTime.isValid() ? s.TimeCheck.CheckTime : QTime(0, 0));
    m_lbTime->setEnabled(checkOn);
    m_teTime->setEnabled(checkOn);
    const QList<QToolButton*> days = DayButtons();
    for (int d = 1; d <= 7; ++d)
    {
        days.at(d - 1)->setChecked((word >> d) & 1);
        days.at(d - 1)->setEnabled(checkOn);
    }

    if (s.Storage.PicBMP == 0)
        m_radioJPEG->setChecked(true);
    else
        m_radioBMP->setChecked(true);
    m_lePicturePath->setText(s.Storage.PicturePath);
    m_leHandleRdPath->setText(s.Storage.HandleRecordPath);
    m_leRemoteRdPath->setText(s.Storage.RemoteRecordPath);
    m_leBackupRdPath->setText(s.Storage.BackupRecordPath);
    if (s.Storage.RecordType == 1)
        m_radioavi->setChecked(true);
    else
        m_radioh264->setChecked(true);

    ShowDriveSize(s.Storage.HandleRecordPath, true, s.Storage.MiniLimitSpace);
    m_spbMiniLimitSpace->setValue(s.Storage.MiniLimitSpace / kMbPerGb);

    // The length in force: a stored 0 records files of the default length, which a save then keeps.
    m_spbHandPackInterval->setValue(s.Storage.ManualFileMinutes());
    m_ckbCover->setChecked(s.Storage.isCover);
    m_spbAlarmLogSV->setValue(s.LogRetention.AlarmLogSaveTime);
    m_spbSysLogSV->setValue(s.LogRetention.SystemLogSaveTime);
    m_spTimePackInterval->setValue(s.Storage.TimePackInterval);
    m_ckTimeCover->setChecked(s.Storage.isTimeCover);

    // What the form shows now counts as unchanged: the spin boxes hold stored values within
    // their ranges, so comparing with the raw stored values would see changes nobody made.
    m_loadedStorage = FormStorageMark();
}

void CSystemManagePage::ShowDriveSize(const QString& folder, bool fromStore, int storedMb)
{
    quint64 totalGb = 0;
    if (DiskFree(totalGb, folder, 0))
    {
        m_spbMiniLimitSpace->setMaximum(static_cast<int>(qMin<quint64>(totalGb, INT_MAX)));
        m_lbTotalSpace->setText(
            QStringLiteral("(%1%2GB)").arg(Tr(QStringLiteral("Sys.Total:"))).arg(totalGb));
        return;
    }
    if (fromStore)
        m_spbMiniLimitSpace->setMaximum(storedMb);
    m_lbTotalSpace->setText(Tr(QStringLiteral("Sys.No such disk or Directory")));
}

void CSystemManagePage::on_m_leHandleRdPath_textChanged(const QString& text)
{
    ShowDriveSize(text, false, 0);
}

CSystemManagePage::StorageMark CSystemManagePage::FormStorageMark() const
{
    StorageMark mark;
    mark.backupFolder = m_leBackupRdPath->text();
    mark.minSpaceMb = m_spbMiniLimitSpace->value() * kMbPerGb;
    mark.timePack = m_spTimePackInterval->value();
    mark.timeCover = m_ckTimeCover->isChecked();
    mark.picBmp = m_radioBMP->isChecked() ? 1 : 0;
    mark.recordAvi = m_radioavi->isChecked() ? 1 : 0;
    return mark;
}

bool CSystemManagePage::ApplyForm()
{
    m_storageChanged = FormStorageMark() != m_loadedStorage;

    const QString newKey = m_lePlrP2Pkey->text();
    const SystemSettings before = CDataCenter::GetInstance()->SettingsCopy();
    if (m_leNTRVAddr->text() != ServerText(before.Ddns.ServerIP, before.Ddns.ServerPort))
        m_ntrvChanged = true;
    if (m_lePlrP2PServerAddr->text() != ServerText(before.NatService.ServerIP, before.NatService.ServerPort))
        m_plrChanged = true;
    if (!newKey.isEmpty() && newKey != before.NatService.LoginPwd)
        m_plrChanged = true;

    CDataCenter::GetInstance()->ApplySettings(
        [&](SystemSettings& s)
        {
            if (m_leNTRVAddr->text() != ServerText(s.Ddns.ServerIP, s.Ddns.ServerPort))
                SplitServer(m_leNTRVAddr->text(), s.Ddns.ServerIP, s.Ddns.ServerPort);
            if (m_lePlrP2PServerAddr->text() != ServerText(s.NatService.ServerIP, s.NatService.ServerPort))
                SplitServer(m_lePlrP2PServerAddr->text(), s.NatService.ServerIP, s.NatService.ServerPort);
            // Only a newly typed key replaces the stored one.
            if (!newKey.isEmpty())
                s.NatService.LoginPwd = newKey;

            s.Basic.Language = m_cmblanguage->currentData().toString();
            s.Basic.AutoStart = m_ckbAutoStart->isChecked();
            s.Basic.AutoLogin = m_ckAutoLogin->isChecked();
            s.Basic.StartRecordPlan = m_ckbRecordePlan->isChecked();
            s.Basic.RecoverPreview = m_ckbRecoveryPreview->isChecked();
            s.Alarm.Sound = m_ckbAlarmSound->isChecked();
            s.Alarm.SoundFile = m_leAlarmSoundPath->text();
            s.Alarm.WindowsCount = m_spbDlgWndCount->value();
            s.Alarm.PopDialog = m_ckbAlarmDialog->isChecked();
            s.Alarm.PopEmap = m_ckEmap->isChecked();
            s.Alarm.AcceptAll = m_ckbAcceptAll->isChecked();

            qint32 word = s.TimeCheck.DayMask & ~0xFF;
            word |= m_ckbCheckTime->isChecked() ? 1 : 0;
            const QList<QToolButton*> days = DayButtons();
            for (int d = 1; d <= 7; ++d)
                if (days.at(d - 1)->isChecked())
                    word |= 1 << d;
            s.TimeCheck.DayMask = word;
            s.TimeCheck.CheckTime = m_teTime->time();

            s.Storage.PicBMP = m_radioJPEG->isChecked() ? 0 : 1;
            s.Storage.RecordType = m_radioavi->isChecked() ? 1 : 0;
            s.Storage.PicturePath = m_lePicturePath->text();
            s.Storage.HandleRecordPath = m_leHandleRdPath->text();
            s.Storage.RemoteRecordPath = m_leRemoteRdPath->text();
            s.Storage.BackupRecordPath = m_leBackupRdPath->text();
            s.Storage.MiniLimitSpace = m_spbMiniLimitSpace->value() * kMbPerGb;
            s.Storage.HandlePackInterval = m_spbHandPackInterval->value();
            s.Storage.isCover = m_ckbCover->isChecked();
            s.Storage.TimePackInterval = m_spTimePackInterval->value();
            s.Storage.isTimeCover = m_ckTimeCover->isChecked();
            s.LogRetention.AlarmLogSaveTime = m_spbAlarmLogSV->value();
            s.LogRetention.SystemLogSaveTime = m_spbSysLogSV->value();
        });
    m_lePlrP2Pkey->clear();

    m_languageChanged = false;
    m_loadedLanguage = m_cmblanguage->currentIndex();
    m_loadedStorage = FormStorageMark();

    const QString name = QLatin1String(kAutoStartName);
    const bool autostartOk = m_ckbAutoStart->isChecked()
                                 ? AutoStart::SetValue(name, QCoreApplication::applicationFilePath())
                                 : AutoStart::RemoveValue(name);
    if (!autostartOk)
        qCWarning(lcSettingsPage) << "autostart entry not changed:" << AutoStart::EntryPath(name);
    return autostartOk;
}

QList<QPair<QSpinBox*, QLabel*>> CSystemManagePage::RangeFields() const
{
    return {{m_spbDlgWndCount, m_lbDlgWndCount},        {m_spbMiniLimitSpace, m_lbMinLimitSpace},
            {m_spbHandPackInterval, m_lbHandlePackInterval}, {m_spTimePackInterval, m_lbTimePackInterval},
            {m_spbAlarmLogSV, m_lbAlarmLogSV},           {m_spbSysLogSV, m_lbSysLogSV}};
}

void CSystemManagePage::WarnRange(QSpinBox* box, QLabel* label)
{
    QString field = label->text().trimmed();
    if (field.endsWith(QLatin1Char(':')))
        field.chop(1);
    const QString key = QStringLiteral("Sys.%1 takes a whole number from %2 to %3.");
    UiSeams::WarnText(Tr(key).arg(field).arg(box->minimum()).arg(box->maximum()), key);
}

void CSystemManagePage::on_m_btnOK_clicked()
{
    // A number typed outside its field's range is refused, not bent into the range and saved.
    for (const auto& [box, label] : RangeFields())
    {
        auto* range = static_cast<RangeSpinBox*>(box);
        if (range->TextOutOfRange())
        {
            range->RevertText();
            WarnRange(box, label);
            return;
        }
        box->interpretText(); // a number still being typed counts
    }
    QString restartList;
    int counter = 1;
    if (m_languageChanged)
        restartList +=
            QStringLiteral("\n  %1.%2").arg(counter++).arg(Tr(QStringLiteral("Tip.Change language.")));

    const bool autostartOk = ApplyForm();
    // Settings the disk does not take stay in use and are told once by the main window, which
    // writes them when it can.
    CDataCenter::GetInstance()->SaveConfig();
    if (!autostartOk)
        UiSeams::Warn(QStringLiteral("Tip.The start with the OS could not be changed!"));

    if (m_ntrvChanged)
        restartList += QStringLiteral("\n %1.%2")
                           .arg(counter++)
                           .arg(Tr(QStringLiteral("Tip.Change NTRV server address.")));
    if (m_plrChanged)
        restartList += QStringLiteral("\n %1.%2")
                           .arg(counter++)
                           .arg(Tr(QStringLiteral("Tip.Change Pelorap2p server info.")));

    if (!restartList.isEmpty())
    {
        const QString text =
            Tr(QStringLiteral("Tip.The following change will be in effect after restart application:")) +
            restartList + QLatin1Char('\n') +
            Tr(QStringLiteral("Tip.Do you want to restart the application?"));
        if (UiSeams::AskText(text, QStringLiteral("System.Prompt"), false,
                             QStringLiteral("Tip.Do you want to restart the application?")) == 1)
        {
            if (CMainWidget* main = MainWindow())
                main->on_closeBtn_clicked(true, false);
        }
    }
    if (m_storageChanged &&
        UiSeams::Ask(
            QStringLiteral("Tip.If you change the time backup configure,you need to restart the backup "
                           "progress?"),
            QStringLiteral("System.Prompt"), false) == 1)
        emit sig_sendBackProgressInfo(kBackupRestart);
}

void CSystemManagePage::on_m_cmblanguage_currentIndexChanged(int index)
{
    m_languageChanged = index != m_loadedLanguage;
}

void CSystemManagePage::PickFolder(QLineEdit* edit)
{
    QString folder = UiSeams::ChooseFolder(this, QStringLiteral("Preview Directory"), QDir::currentPath());
    if (folder.isEmpty())
        return;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    edit->setText(folder);
}

void CSystemManagePage::on_m_btnPicturePreview_clicked()
{
    PickFolder(m_lePicturePath);
}

void CSystemManagePage::on_m_btnHandlePreview_clicked()
{
    PickFolder(m_leHandleRdPath);
}

void CSystemManagePage::on_m_btnRomotePreview_clicked()
{
    PickFolder(m_leRemoteRdPath);
}

void CSystemManagePage::on_m_btnBackupRd_clicked()
{
    PickFolder(m_leBackupRdPath);
}

void CSystemManagePage::on_m_btnRestart_clicked()
{
    if (CMainWidget* main = MainWindow())
        main->on_closeBtn_clicked(true, true);
}

void CSystemManagePage::ToggleServerRow(QLineEdit* edit, QToolButton* button, bool& editMode)
{
    if (!editMode)
    {
        edit->setReadOnly(false);
        edit->selectAll();
        editMode = true;
        button->setText(Tr(QStringLiteral("Sys.OK")));
    }
    else
    {
        edit->setReadOnly(true);
        editMode = false;
        button->setText(Tr(QStringLiteral("Sys.Change")));
    }
}

void CSystemManagePage::slot_OnBtnChangeNTRV()
{
    ToggleServerRow(m_leNTRVAddr, m_btnChange, m_ntrvEdit);
}

void CSystemManagePage::slot_OnPlrP2PServerAddrChanged()
{
    ToggleServerRow(m_lePlrP2PServerAddr, m_btnPlrAddrChange, m_plrAddrEdit);
}

void CSystemManagePage::slot_OnPlrP2PKeyChanged()
{
    ToggleServerRow(m_lePlrP2Pkey, m_btnPlrKey, m_plrKeyEdit);
}

void CSystemManagePage::slot_OnSetCheckTimeEnable(bool on)
{
    m_teTime->setEnabled(on);
    for (QToolButton* day : DayButtons())
        day->setEnabled(on);
}
