// The configuration window of the remote-configuration stand-in: the device's figures and identity
// (its name editable and saved back), its channel names (editable and saved back) and its network
// settings (shown), read through the host's callbacks. It fills its host widget and follows its
// size.
#pragma once

#include "Configure.h"
#include "ConfigureBlocks.h"
#include "core/CIniFile.h"

#include <Kavo.h>

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class CConfigureWindow : public QWidget
{
    Q_OBJECT

public:
    CConfigureWindow(QWidget* host, const QString& languageFile);
    ~CConfigureWindow() override;

    void SetCallbacks(ConfigureGetCallback get, ConfigureSetCallback set, void* user);
    // Queues one reload; requests made while a reload runs are folded into one more.
    void RequestReload();
    void FitHost();

public slots:
    void slot_Reload();
    void slot_Save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Text(const char* key) const;
    QLabel* AddFigure(class QFormLayout* form, const char* key, const char* name);
    // The record of a command through the host's callbacks, in a block of the record's size; the
    // callback's result.
    template <int Command> int Read(int channel, ConfigureBlocks::Record<Command>* record);
    template <int Command> int Write(int channel, const ConfigureBlocks::Record<Command>& record);
    void ShowFigures(const Dev_Login_Info* info);
    void ShowIdentity(const ConfigureBlocks::DeviceIdentity* identity);
    void ShowNames(const RZ_CHANNELNAME_CFG* names, int count);
    void ShowNetwork(const RZ_NET_CONFIGURE* net);
    void ShowStatus(const QString& text, bool error);

    QWidget* m_host = nullptr;
    CIniFile m_language;
    ConfigureGetCallback m_get = nullptr;
    ConfigureSetCallback m_set = nullptr;
    void* m_user = nullptr;

    bool m_busy = false;                         // a reload or save is calling the host
    bool m_reloadQueued = false;                 // a reload waits in the event loop
    bool m_reloadAgain = false;                  // asked for while one ran
    bool m_namesLoaded = false;                  // Save writes only names that were read
    std::unique_ptr<RZ_CHANNELNAME_CFG> m_names; // the block as last read or saved
    bool m_identityLoaded = false;               // Save writes only an identity that was read
    ConfigureBlocks::DeviceIdentity m_identity{}; // as last read or saved

    QTabWidget* m_tabs = nullptr;
    QLabel* m_channels = nullptr;
    QLabel* m_alarmIn = nullptr;
    QLabel* m_alarmOut = nullptr;
    QLabel* m_audio = nullptr;
    QLabel* m_ipChannels = nullptr;
    QLabel* m_p2p = nullptr;
    QLineEdit* m_deviceName = nullptr;
    QLabel* m_model = nullptr;
    QLabel* m_firmware = nullptr;
    QTableWidget* m_nameTable = nullptr;
    QLabel* m_ip = nullptr;
    QLabel* m_mask = nullptr;
    QLabel* m_gateway = nullptr;
    QLabel* m_port = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_btnRefresh = nullptr;
    QPushButton* m_btnSave = nullptr;
};
