/*
 * Shows the stored system settings as an editable form and writes them back when OK is pressed.
 * Each show event copies the settings out of CDataCenter into the widgets and records the language
 * index and storage fields as a baseline. OK first checks the number fields, then compares the
 * form with that baseline, updates the settings in memory, saves them, and asks about restarting
 * whatever the changes affect. Edits live only in the widgets until then. The order matters:
 * change flags have to be worked out before the store and the baseline are overwritten, because
 * afterwards form and store agree.
 */
#include "CSystemManagePage.h"

#include "AutoStart.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/Utility.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/RangeSpinBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcSettingsPage, "vistrel.settings")

namespace
{
// The free-space limit is stored in MB but edited in whole GB, so loading divides by this and
// saving multiplies by it.
constexpr int kMbPerGb = 1024;
constexpr int kBackupRestart = 4; // CMainWidget::slot_SendBackUpProgress: restart line

// Besides filling the server rows, this text is what ApplyForm compares the rows with. Both sides
// must use the same format, or an untouched row would count as changed. Host "srv" with port 8000
// gives "srv:8000".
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
    // A port that is not a number keeps the host and becomes 0: "srv:abc" gives host "srv" and
    // port 0.
    port = after.toInt(&ok);
    if (!ok)
        port = 0;
}

} // namespace

// Builds the widgets, sets their fixed look and wires the signals, but loads no settings; that
// waits for showEvent. BuildForm comes first because everything after it uses the widget pointers.
CSystemManagePage::CSystemManagePage(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    m_ntrvEdit = m_plrAddrEdit = m_plrKeyEdit = false;
    m_ntrvChanged = m_plrChanged = false;

    // Qt treats radio buttons under one parent as a single exclusive set. Two explicit groups keep
    // the picture format and the record format independent, wherever the buttons sit in the
    // layout.
    m_picTypeGroup = new QButtonGroup(this);
    m_picTypeGroup->setExclusive(true);
    m_picTypeGroup->addButton(m_radioJPEG);
    m_picTypeGroup->addButton(m_radioBMP);
    m_recordTypeGroup = new QButtonGroup(this);
    m_recordTypeGroup->setExclusive(true);
    m_recordTypeGroup->addButton(m_radioavi);
    m_recordTypeGroup->addButton(m_radioh264);

    InitForm();

    // Hiding does not take a field out of the form. The alarm sound, its path and the window count
    // are still loaded and saved, so their stored values survive an OK.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_lbTotalSpace, m_ckbAlarmSound, m_lbSoundPath, m_leAlarmSoundPath, m_lbDlgWndCount,
             m_spbDlgWndCount, m_sound_preview, m_lbPicName, m_edPicName, m_grbUserConf})
        w->hide();

    CAppContext* context = CAppContext::GetInstance();
    // The selector names the panel by object name, so the border and background do not spread to
    // its child widgets. It stops matching if the object name changes.
    m_widgetPanel->setStyleSheet(QStringLiteral("QWidget#m_widgetPanel{border:1px solid %1; %2}")
                                     .arg(context->m_borderColorText,
                                          context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                             QStringLiteral("/MultiView/PANEL_BKGround"))));
    setStyleSheet(QStringLiteral("QWidget#maintenance{%1}")
                      .arg(context->ConfValue(QStringLiteral("OEMStyle.conf"),
                                              QStringLiteral("/MultiView/TAIL_BKGround"))));

    m_languageChanged = false;
    m_storageChanged = false;
    // The hidden box still carries its stored value from LoadForm to ApplyForm.
    m_ckbCover->hide();

    // Read-only matches the false edit flags set above. ToggleServerRow relies on the two
    // agreeing, otherwise the first click on a row's button would do the opposite of what its
    // caption says.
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
        // A size is fixed only when both numbers came back positive; otherwise the button keeps
        // the size the layout gives it.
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
    // The clicked signal follows user action and is not emitted by setChecked. LoadForm therefore
    // sets the enabled state of the sound path, window count and check time itself.
    connect(m_ckbAlarmSound, &QCheckBox::clicked, m_lbSoundPath, &QWidget::setEnabled);
    connect(m_ckbAlarmSound, &QCheckBox::clicked, m_leAlarmSoundPath, &QWidget::setEnabled);
    connect(m_ckbAlarmDialog, &QCheckBox::clicked, m_spbDlgWndCount, &QWidget::setEnabled);
    connect(m_ckbAlarmDialog, &QCheckBox::clicked, m_lbDlgWndCount, &QWidget::setEnabled);
    connect(m_ckbCheckTime, &QCheckBox::clicked, m_lbTime, &QWidget::setEnabled);
    connect(m_ckbCheckTime, &QCheckBox::clicked, m_teTime, &QWidget::setEnabled);
    connect(m_btnOK, &QToolButton::clicked, this, &CSystemManagePage::on_m_btnOK_clicked);
    for (const auto& [box, label] : RangeFields())
    {
        // The cast is unchecked, so every box listed in RangeFields has to be a RangeSpinBox. The
        // init captures copy the two pointers out of the structured binding, so the lambda does
        // not depend on the loop variables.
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
    // textChanged also fires for setText, so typing, PickFolder and LoadForm all refresh the drive
    // size through this connection.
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

// The order is part of the stored format: the button at index d - 1 belongs to bit d of DayMask,
// from Monday at bit 1 to Sunday at bit 7. Reordering the list would change the meaning of saved
// masks.
QList<QToolButton*> CSystemManagePage::DayButtons() const
{
    return {m_btnMonday, m_btnTuesday,  m_btnWednesday, m_btnThursday,
            m_btnFriday, m_btnSaturday, m_btnSunday};
}

// Gives null when the direct parent is not a CMainWidget, for example after the page is moved into
// another container. Callers check for that and then skip the restart.
CMainWidget* CSystemManagePage::MainWindow() const
{
    return qobject_cast<CMainWidget*>(parentWidget());
}

bool CSystemManagePage::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}

// Refilling on every show drops edits that were not confirmed with OK.
void CSystemManagePage::showEvent(QShowEvent* event)
{
    LoadForm();
    QWidget::showEvent(event);
}

void CSystemManagePage::LoadForm()
{
    const SystemSettings s = CDataCenter::GetInstance()->SettingsCopy();

    // A stored language missing from the list gives -1. The selection and the remembered index
    // then stay as they were.
    const int language = m_cmblanguage->findData(s.Basic.Language);
    if (language >= 0)
    {
        m_cmblanguage->setCurrentIndex(language);
        m_loadedLanguage = language;
        // Cleared last because setCurrentIndex can run the index slot at once, while
        // m_loadedLanguage still holds the old index, and that would raise the flag without any
        // user change.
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

    // Bit 0 switches the time check on and bits 1 to 7 select the days. The value 43 is 1 + 2 + 8
    // + 32, so the check is on for Monday, Wednesday and Friday.
    const qint32 word = s.TimeCheck.DayMask;
    const bool checkOn = word & 1;
    m_ckbCheckTime->setChecked(checkOn);
    // A stored time that is not valid is shown as 00:00, and the next OK saves it as that.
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
    // Only 1 selects avi. Any other stored number shows as h264 and is written back as 0.
    if (s.Storage.RecordType == 1)
        m_radioavi->setChecked(true);
    else
        m_radioh264->setChecked(true);

    // The maximum has to be set before the value, since a spin box cuts a value to its current
    // range. This call also passes the stored limit, which the textChanged slot cannot do.
    ShowDriveSize(s.Storage.HandleRecordPath, true, s.Storage.MiniLimitSpace);
    // Integer division drops the part below a full GB: 2500 MB shows as 2, and an OK then stores
    // 2048.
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

// Sets the upper bound of the free-space field from the size DiskFree reports for the folder's
// drive, and updates the size label. With fromStore set, storedMb serves as a fallback bound when
// the drive cannot be read.
void CSystemManagePage::ShowDriveSize(const QString& folder, bool fromStore, int storedMb)
{
    quint64 totalGb = 0;
    if (DiskFree(totalGb, folder, 0))
    {
        // The size is capped at INT_MAX because the spin box takes an int. Lowering the maximum
        // also pulls down a larger value already in the field, so choosing a smaller drive can
        // reduce the limit.
        m_spbMiniLimitSpace->setMaximum(static_cast<int>(qMin<quint64>(totalGb, INT_MAX)));
        m_lbTotalSpace->setText(
            QStringLiteral("(%1%2GB)").arg(Tr(QStringLiteral("Sys.Total:"))).arg(totalGb));
        return;
    }
    // Without a drive size the bound only has to be wide enough for the stored limit. For 2048 MB
    // the maximum becomes 2048 and the value set next is 2, so it is not cut. For typed paths the
    // old maximum stays, as a storedMb of 0 would force the field down.
    if (fromStore)
        m_spbMiniLimitSpace->setMaximum(storedMb);
    m_lbTotalSpace->setText(Tr(QStringLiteral("Sys.No such disk or Directory")));
}

// Runs for half-typed paths too. A path that cannot be read changes only the label and leaves the
// limit alone.
void CSystemManagePage::on_m_leHandleRdPath_textChanged(const QString& text)
{
    ShowDriveSize(text, false, 0);
}

// Collects the fields whose change makes OK offer a backup restart. LoadForm and ApplyForm both
// take the mark from the widgets, so rounding and range cuts affect both sides equally. The
// picture and remote record folders are not part of it, so changing only those raises no question.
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

// Moves the form into the settings in memory and renews the baseline; writing to disk is left to
// the caller. Returns whether the autostart entry could be changed. The settings are applied even
// when it could not.
bool CSystemManagePage::ApplyForm()
{
    m_storageChanged = FormStorageMark() != m_loadedStorage;

    const QString newKey = m_lePlrP2Pkey->text();
    // A copy from before the update is needed because afterwards the rows match the store. The two
    // flags are raised here and not lowered, so later OK presses list a server change again for as
    // long as the page lives.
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
            // An untouched row skips the parsing and leaves the stored host and port exactly as
            // they are. An edited row without a usable colon stores an empty host and port 0.
            if (m_leNTRVAddr->text() != ServerText(s.Ddns.ServerIP, s.Ddns.ServerPort))
                SplitServer(m_leNTRVAddr->text(), s.Ddns.ServerIP, s.Ddns.ServerPort);
            if (m_lePlrP2PServerAddr->text() != ServerText(s.NatService.ServerIP, s.NatService.ServerPort))
                SplitServer(m_lePlrP2PServerAddr->text(), s.NatService.ServerIP, s.NatService.ServerPort);
            // Only a newly typed key replaces the stored one.
            if (!newKey.isEmpty())
                s.NatService.LoginPwd = newKey;

            // Stores the item's data rather than its visible text, which is what findData looks up
            // in LoadForm. With nothing selected this is an empty string.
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

            // Bits above 7 are kept and the low byte is rebuilt from the form. With 299 stored,
            // the check on and only Sunday pressed, 299 & ~0xFF leaves 256, and adding 1 and 128
            // gives 385. Days stay stored even while the check is off.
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

    // The saved state becomes the new baseline, so a second OK without edits reports no language
    // or storage change. m_storageChanged is left alone because the OK handler reads it after this
    // returns.
    m_languageChanged = false;
    m_loadedLanguage = m_cmblanguage->currentIndex();
    m_loadedStorage = FormStorageMark();

    // The operating system's start entry is separate from the stored AutoStart flag. It is set or
    // removed on every OK, changed or not, so the entry also picks up the program's current path.
    const QString name = QLatin1String(kAutoStartName);
    const bool autostartOk = m_ckbAutoStart->isChecked()
                                 ? AutoStart::SetValue(name, QCoreApplication::applicationFilePath())
                                 : AutoStart::RemoveValue(name);
    if (!autostartOk)
        qCWarning(lcSettingsPage) << "autostart entry not changed:" << AutoStart::EntryPath(name);
    return autostartOk;
}

// Pairs each checked number field with the label that names it in warnings. The constructor and
// the OK handler both walk this list, and when several fields are wrong the first one here is
// reported.
QList<QPair<QSpinBox*, QLabel*>> CSystemManagePage::RangeFields() const
{
    return {{m_spbDlgWndCount, m_lbDlgWndCount},
            {m_spbMiniLimitSpace, m_lbMinLimitSpace},
            {m_spbHandPackInterval, m_lbHandlePackInterval},
            {m_spTimePackInterval, m_lbTimePackInterval},
            {m_spbAlarmLogSV, m_lbAlarmLogSV},
            {m_spbSysLogSV, m_lbSysLogSV}};
}

// Builds the message from the label and the box's current limits, so the free-space warning
// follows the drive last read. A label "Days:" with limits 1 and 30 fills in "Days", 1 and 30.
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
        // The text is tested before interpretText, which would let the box correct it. The first
        // bad field gets its text put back and ends the handler, so nothing at all is saved.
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
    // Read before ApplyForm, which clears this flag. The server flags are read after it, because
    // ApplyForm is what raises them. The counter numbers only the lines that appear, so a language
    // and a NTRV change become 1 and 2.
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
            // Everything is already applied and handed to SaveConfig here, so declining, or having
            // no main window, only postpones the effect of the changes.
            if (CMainWidget* main = MainWindow())
                main->on_closeBtn_clicked(true, false);
        }
    }
    // Asked only after a storage change, and independently of the answer about restarting the
    // application.
    if (m_storageChanged &&
        UiSeams::Ask(
            QStringLiteral("Tip.If you change the time backup configure,you need to restart the backup "
                           "progress?"),
            QStringLiteral("System.Prompt"), false) == 1)
        emit sig_sendBackProgressInfo(kBackupRestart);
}

// Compares with the loaded index instead of just noting a change, so going back to the original
// entry clears the flag: loaded 0, choosing 2 sets it and choosing 0 again clears it.
void CSystemManagePage::on_m_cmblanguage_currentIndexChanged(int index)
{
    m_languageChanged = index != m_loadedLanguage;
}

// Puts a chosen folder into the given field; it reaches the settings only with OK. An empty result
// leaves the field as it was. Backslashes become slashes, so D:\rec\a is shown and stored as
// D:/rec/a.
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

// Goes straight to the main window without ApplyForm, so edits not yet confirmed with OK are not
// stored.
void CSystemManagePage::on_m_btnRestart_clicked()
{
    if (CMainWidget* main = MainWindow())
        main->on_closeBtn_clicked(true, true);
}

// Switches one row between locked and editable, with editMode referring to that row's own flag.
// Locking the row saves nothing: ApplyForm reads the text on OK, even if the row is still open for
// editing.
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

// The key row opens empty even when a key is stored, and locking it again without typing keeps
// that key.
void CSystemManagePage::slot_OnPlrP2PKeyChanged()
{
    ToggleServerRow(m_lePlrP2Pkey, m_btnPlrKey, m_plrKeyEdit);
}

// Only enables or disables the fields. The pressed days stay pressed, so switching the check off
// and on again brings the same selection back.
void CSystemManagePage::slot_OnSetCheckTimeEnable(bool on)
{
    m_teTime->setEnabled(on);
    for (QToolButton* day : DayButtons())
        day->setEnabled(on);
}
