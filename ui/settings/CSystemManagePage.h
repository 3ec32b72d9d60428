// The settings page of the main window: language, start-up, alarm pop-ups, the daily time check of
// the devices, picture and recording folders and formats, pack intervals and log retention, kept
// in the data store's settings and its two Config.ini files, plus the session autostart entry.
// It tells which changes need a restart and offers it, and offers to restart the backup program
// when its settings changed. GUI thread only.
#pragma once

#include <QWidget>

class CEladticTitle;
class CMainWidget;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;

class CSystemManagePage : public QWidget
{
    Q_OBJECT

public:
    // The value name of the session autostart entry.
    static constexpr const char* kAutoStartName = "QorvanClient";

    explicit CSystemManagePage(QWidget* parent = nullptr);
    ~CSystemManagePage() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Form members (the names the form gives them).
    QVBoxLayout* m_sysLayout = nullptr;
    QWidget* m_widgetPanel = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    QWidget* maintenance = nullptr;
    CEladticTitle* m_lbBaseConf = nullptr;
    QWidget* m_basicConfPanel = nullptr;
    QLabel* m_lbLanguage = nullptr;
    QComboBox* m_cmblanguage = nullptr;
    QCheckBox* m_ckbAutoStart = nullptr;
    QCheckBox* m_ckAutoLogin = nullptr;
    QCheckBox* m_ckbRecordePlan = nullptr;
    QCheckBox* m_ckbRecoveryPreview = nullptr;
    QLabel* m_lbNTRVAddr = nullptr;
    QLineEdit* m_leNTRVAddr = nullptr;
    QToolButton* m_btnChange = nullptr;
    QLabel* m_lbPlrP2PServerAddr = nullptr;
    QLineEdit* m_lePlrP2PServerAddr = nullptr;
    QToolButton* m_btnPlrAddrChange = nullptr;
    QLabel* m_lbPlrP2PServerKey = nullptr;
    QLineEdit* m_lePlrP2Pkey = nullptr;
    QToolButton* m_btnPlrKey = nullptr;
    CEladticTitle* m_lbAlarmConf = nullptr;
    QWidget* m_alarmConfPanel = nullptr;
    QCheckBox* m_ckbAlarmSound = nullptr;
    QLabel* m_lbSoundPath = nullptr;
    QLineEdit* m_leAlarmSoundPath = nullptr;
    QToolButton* m_sound_preview = nullptr;
    QCheckBox* m_ckbAlarmDialog = nullptr;
    QLabel* m_lbDlgWndCount = nullptr;
    QSpinBox* m_spbDlgWndCount = nullptr;
    QCheckBox* m_ckEmap = nullptr;
    QCheckBox* m_ckbAcceptAll = nullptr;
    CEladticTitle* m_lbTimeCheckConf = nullptr;
    QWidget* m_timeCheckConfPanel = nullptr;
    QCheckBox* m_ckbCheckTime = nullptr;
    QLabel* m_lbTime = nullptr;
    QTimeEdit* m_teTime = nullptr;
    QToolButton* m_btnMonday = nullptr;
    QToolButton* m_btnTuesday = nullptr;
    QToolButton* m_btnWednesday = nullptr;
    QToolButton* m_btnThursday = nullptr;
    QToolButton* m_btnFriday = nullptr;
    QToolButton* m_btnSaturday = nullptr;
    QToolButton* m_btnSunday = nullptr;
    CEladticTitle* m_lbRecordConf = nullptr;
    QWidget* m_recordConfPanel = nullptr;
    QLabel* m_lbPicturePath = nullptr;
    QLineEdit* m_lePicturePath = nullptr;
    QToolButton* m_btnPicturePreview = nullptr;
    QLabel* m_lbPicName = nullptr;
    QLineEdit* m_edPicName = nullptr;
    QLabel* m_lbHandleRdPath = nullptr;
    QLineEdit* m_leHandleRdPath = nullptr;
    QToolButton* m_btnHandlePreview = nullptr;
    QLabel* m_lbRemoteRdPath = nullptr;
    QLineEdit* m_leRemoteRdPath = nullptr;
    QToolButton* m_btnRomotePreview = nullptr;
    QLabel* m_lbBackupRdPath = nullptr;
    QLineEdit* m_leBackupRdPath = nullptr;
    QToolButton* m_btnBackupRd = nullptr;
    QLabel* m_lbPicType = nullptr;
    QRadioButton* m_radioJPEG = nullptr;
    QRadioButton* m_radioBMP = nullptr;
    QLabel* m_lbRecordType = nullptr;
    QRadioButton* m_radioavi = nullptr;
    QRadioButton* m_radioh264 = nullptr;
    QLabel* m_lbMinLimitSpace = nullptr;
    QSpinBox* m_spbMiniLimitSpace = nullptr;
    QLabel* m_lbTotalSpace = nullptr;
    QLabel* m_lbHandlePackInterval = nullptr;
    QSpinBox* m_spbHandPackInterval = nullptr;
    QCheckBox* m_ckbCover = nullptr;
    QLabel* m_lbTimePackInterval = nullptr;
    QSpinBox* m_spTimePackInterval = nullptr;
    QCheckBox* m_ckTimeCover = nullptr;
    CEladticTitle* m_lbOtherConf = nullptr;
    QWidget* m_otherConfPanel = nullptr;
    QGroupBox* m_grbLogConf = nullptr;
    QLabel* m_lbAlarmLogSV = nullptr;
    QSpinBox* m_spbAlarmLogSV = nullptr;
    QLabel* m_lbSysLogSV = nullptr;
    QSpinBox* m_spbSysLogSV = nullptr;
    QGroupBox* m_grbUserConf = nullptr;
    QLabel* m_lbSysMaintenance = nullptr;
    QToolButton* m_btnOK = nullptr;
    QToolButton* m_btnRestart = nullptr;

    // State, for tests.
    int LoadedLanguageIndex() const { return m_loadedLanguage; }
    bool LanguageChanged() const { return m_languageChanged; }
    bool StorageChanged() const { return m_storageChanged; }

signals:
    void sig_sendBackProgressInfo(int action);

public slots:
    void on_m_btnOK_clicked();
    void on_m_cmblanguage_currentIndexChanged(int index);
    void on_m_btnPicturePreview_clicked();
    void on_m_btnHandlePreview_clicked();
    void on_m_btnRomotePreview_clicked();
    void on_m_btnBackupRd_clicked();
    void on_m_btnRestart_clicked();
    void on_m_leHandleRdPath_textChanged(const QString& text);
    void slot_OnBtnChangeNTRV();
    void slot_OnPlrP2PServerAddrChanged();
    void slot_OnPlrP2PKeyChanged();
    void slot_OnSetCheckTimeEnable(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What decides whether the backup program must restart, as the form shows it.
    struct StorageMark
    {
        QString backupFolder;
        int minSpaceMb = 0;
        int timePack = 0;
        bool timeCover = false;
        int picBmp = 0;
        int recordAvi = 0;
        bool operator==(const StorageMark&) const = default;
    };

    void BuildForm();
    void InitForm();
    void SetTexts();
    void LoadForm();
    // False when the autostart entry could not be written or removed (the settings are applied).
    bool ApplyForm();
    StorageMark FormStorageMark() const;
    void PickFolder(QLineEdit* edit);
    void ShowDriveSize(const QString& folder, bool fromStore, int storedMb);
    void ToggleServerRow(QLineEdit* edit, QToolButton* button, bool& editMode);
    QList<QToolButton*> DayButtons() const;
    // The number fields with their labels; a number outside a field's range is refused with
    // the label and the range.
    QList<QPair<QSpinBox*, QLabel*>> RangeFields() const;
    void WarnRange(QSpinBox* box, QLabel* label);
    CMainWidget* MainWindow() const;

    QScrollArea* m_scrollArea = nullptr;
    QButtonGroup* m_picTypeGroup = nullptr;
    QButtonGroup* m_recordTypeGroup = nullptr;
    int m_loadedLanguage = -1;
    bool m_languageChanged = false;
    bool m_storageChanged = false;
    bool m_ntrvChanged = false;
    bool m_plrChanged = false;
    bool m_ntrvEdit = false;
    bool m_plrAddrEdit = false;
    bool m_plrKeyEdit = false;
    StorageMark m_loadedStorage;
};
