/*
 * Shows a device's figures, names and network settings in three tabs that cover a host widget, and
 * writes edited names back. All device access goes through two callbacks, wrapped by Read and
 * Write, where 0 means success. RequestReload queues slot_Reload, which reads four blocks one
 * after another and passes each to its Show method, with null for a failed one. slot_Save starts
 * from the blocks last read and changes only the name fields. Both slots share the busy flag, so a
 * reload asked for during either one is remembered and queued at its end.
 */
#include "CConfigureWindow.h"

#include "core/TextField.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kNameColumn = 1;
// Passed as the channel for the identity, channel names and network blocks. The device figures are
// read with channel 0 instead.
constexpr int kWholeDevice = -1;
} // namespace

// Only builds the widgets. Nothing is read here, since the callbacks arrive later through
// SetCallbacks; the fields stay empty until a reload is requested.
CConfigureWindow::CConfigureWindow(QWidget* host, const QString& languageFile)
    : QWidget(host), m_host(host), m_language(languageFile), m_names(std::make_unique<RZ_CHANNELNAME_CFG>())
{
    setObjectName(QStringLiteral("ConfigureWindow"));
    std::memset(m_names.get(), 0, sizeof(RZ_CHANNELNAME_CFG));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("configureTabs"));

    auto* device = new QWidget(m_tabs);
    auto* form = new QFormLayout(device);
    m_channels = AddFigure(form, "CfgLib.Video channels", "figureChannels");
    m_alarmIn = AddFigure(form, "CfgLib.Alarm inputs", "figureAlarmIn");
    m_alarmOut = AddFigure(form, "CfgLib.Alarm outputs", "figureAlarmOut");
    m_audio = AddFigure(form, "CfgLib.Audio channels", "figureAudio");
    m_ipChannels = AddFigure(form, "CfgLib.IP channels", "figureIpChannels");
    m_p2p = AddFigure(form, "CfgLib.P2P configuration", "figureP2P");
    m_deviceName = new QLineEdit(device);
    m_deviceName->setObjectName(QStringLiteral("deviceName"));
    // The limit counts UTF-16 units while the field is measured in bytes, so slot_Save still
    // passes the field's size when it copies the text.
    m_deviceName->setMaxLength(int(sizeof m_identity.name) - 1);
    form->addRow(Text("CfgLib.Device name"), m_deviceName);
    m_model = AddFigure(form, "CfgLib.Model", "figureModel");
    m_firmware = AddFigure(form, "CfgLib.Firmware", "figureFirmware");
    m_tabs->addTab(device, Text("CfgLib.Device"));

    m_nameTable = new QTableWidget(0, 2, m_tabs);
    m_nameTable->setObjectName(QStringLiteral("channelNameTable"));
    m_nameTable->setHorizontalHeaderLabels({Text("CfgLib.Channel"), Text("CfgLib.Name")});
    m_nameTable->horizontalHeader()->setStretchLastSection(true);
    m_nameTable->verticalHeader()->setVisible(false);
    m_tabs->addTab(m_nameTable, Text("CfgLib.Channel names"));

    auto* network = new QWidget(m_tabs);
    auto* netForm = new QFormLayout(network);
    m_ip = AddFigure(netForm, "CfgLib.IP address", "netAddress");
    m_mask = AddFigure(netForm, "CfgLib.Subnet mask", "netMask");
    m_gateway = AddFigure(netForm, "CfgLib.Gateway", "netGateway");
    m_port = AddFigure(netForm, "CfgLib.Port", "netPort");
    m_tabs->addTab(network, Text("CfgLib.Network"));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("configureStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_btnRefresh = new QPushButton(Text("CfgLib.Refresh"), this);
    m_btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    m_btnSave = new QPushButton(Text("CfgLib.Save"), this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    // Stays off until a reload has delivered the names or the identity, because saving needs a
    // block to start from.
    m_btnSave->setEnabled(false);
    // Goes through RequestReload and not straight to the slot, so repeated clicks merge into one
    // reload.
    connect(m_btnRefresh, &QPushButton::clicked, this, &CConfigureWindow::RequestReload);
    connect(m_btnSave, &QPushButton::clicked, this, &CConfigureWindow::slot_Save);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_btnRefresh);
    buttons->addWidget(m_btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    if (m_host)
    {
        m_host->installEventFilter(this);
    }
    // The filter reports only later size changes, so the first fit is made by hand.
    FitHost();
}

CConfigureWindow::~CConfigureWindow()
{
    if (m_host)
    {
        m_host->removeEventFilter(this);
    }
}

// Looks the key up in the "String" group of the language file. A missing or empty entry gives the
// key itself, so an untranslated caption reads for example "CfgLib.Save".
QString CConfigureWindow::Text(const char* key) const
{
    const QString name = QString::fromLatin1(key);
    const QString text = m_language.value(QStringLiteral("String/") + name);
    return text.isEmpty() ? name : text;
}

QLabel* CConfigureWindow::AddFigure(QFormLayout* form, const char* key, const char* name)
{
    auto* value = new QLabel(form->parentWidget());
    value->setObjectName(QString::fromLatin1(name));
    // Several of these labels show text from the device. Plain text keeps Qt from interpreting
    // tags in it as formatting.
    value->setTextFormat(Qt::PlainText);
    form->addRow(Text(key), value);
    return value;
}

// The user pointer is handed back unchanged with every call. A null callback is allowed: Read and
// Write then return -1, and slot_Save does nothing without the set callback.
void CConfigureWindow::SetCallbacks(ConfigureGetCallback get, ConfigureSetCallback set, void* user)
{
    m_get = get;
    m_set = set;
    m_user = user;
}

void CConfigureWindow::FitHost()
{
    if (m_host)
    {
        setGeometry(m_host->rect());
    }
}

bool CConfigureWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
    {
        FitHost();
    }
    // The resize is only observed. Passing the event on to the base class lets the host handle it
    // as usual.
    return QWidget::eventFilter(watched, event);
}

// Merges requests: several calls before the event loop runs lead to one reload. The queued call
// also means that the caller returns before any device access begins.
void CConfigureWindow::RequestReload()
{
    if (m_busy)
    {
        // A callback may lead back here while a slot is still running. The request is kept, and
        // the running slot queues it when it ends.
        m_reloadAgain = true;
        return;
    }
    if (m_reloadQueued)
    {
        return;
    }
    m_reloadQueued = true;
    QMetaObject::invokeMethod(this, &CConfigureWindow::slot_Reload, Qt::QueuedConnection);
}

// The command number selects the record type at compile time, so the two cannot be mixed up. The
// caller's record is sent along as the initial content and is overwritten only on result 0; after
// a failure it is unchanged.
template <int Command> int CConfigureWindow::Read(int channel, ConfigureBlocks::Record<Command>* record)
{
    if (!m_get)
    {
        return -1;
    }
    // The block the host fills is the record itself, on the heap: large ones would not fit the
    // stack of a slot.
    auto block = std::make_unique<ConfigureBlocks::Record<Command>>(*record);
    const int result = m_get(Command, channel, 0, block.get(), m_user, 0);
    if (result == 0)
    {
        *record = *block;
    }
    return result;
}

template <int Command>
int CConfigureWindow::Write(int channel, const ConfigureBlocks::Record<Command>& record)
{
    if (!m_set)
    {
        return -1;
    }
    // The callback receives a copy, so whatever it does to the block cannot alter the caller's
    // record.
    auto block = std::make_unique<ConfigureBlocks::Record<Command>>(record);
    return m_set(Command, channel, block.get(), m_user, 0);
}

void CConfigureWindow::slot_Reload()
{
    // Cleared before the busy check; left set, it would make RequestReload ignore all later
    // requests.
    m_reloadQueued = false;
    if (m_busy)
    {
        m_reloadAgain = true;
        return;
    }
    m_busy = true;
    m_btnRefresh->setEnabled(false);
    m_btnSave->setEnabled(false);
    QStringList failed;

    // The figures are the one block the host answers itself.
    Dev_Login_Info info;
    std::memset(&info, 0, sizeof info);
    const int figures = Read<ConfigureBlocks::kDeviceFigures>(0, &info);
    // A failed block does not stop the reload. Its fields are emptied, its caption and code go
    // into the failed list, and the next block is read.
    ShowFigures(figures == 0 ? &info : nullptr);
    if (figures != 0)
    {
        failed << QStringLiteral("%1 (%2)").arg(Text("CfgLib.Device")).arg(figures);
    }

    ConfigureBlocks::DeviceIdentity identity{};
    const int named = Read<ConfigureBlocks::kDeviceIdentity>(kWholeDevice, &identity);
    m_identityLoaded = named == 0;
    // After a failure the stored identity is emptied as well, so no values from an earlier read
    // remain behind the blank fields.
    m_identity = m_identityLoaded ? identity : ConfigureBlocks::DeviceIdentity{};
    ShowIdentity(m_identityLoaded ? &m_identity : nullptr);
    if (!m_identityLoaded)
    {
        failed << QStringLiteral("%1 (%2)").arg(Text("CfgLib.Device name")).arg(named);
    }

    auto names = std::make_unique<RZ_CHANNELNAME_CFG>();
    std::memset(names.get(), 0, sizeof(RZ_CHANNELNAME_CFG));
    const int read = Read<ConfigureBlocks::kChannelNames>(kWholeDevice, names.get());
    m_namesLoaded = read == 0;
    if (m_namesLoaded)
    {
        *m_names = *names;
        // Without the figures every entry of the block is offered.
        ShowNames(m_names.get(), figures == 0 ? info.TotalChannel : KAVO_MAX_CHANNELS);
    }
    else
    {
        // Empties the stored block along with the table, so a later save cannot start from
        // outdated names.
        std::memset(m_names.get(), 0, sizeof(RZ_CHANNELNAME_CFG));
        ShowNames(nullptr, 0);
        failed << QStringLiteral("%1 (%2)").arg(Text("CfgLib.Channel names")).arg(read);
    }

    RZ_NET_CONFIGURE net;
    std::memset(&net, 0, sizeof net);
    const int network = Read<ConfigureBlocks::kNetwork>(kWholeDevice, &net);
    ShowNetwork(network == 0 ? &net : nullptr);
    if (network != 0)
    {
        failed << QStringLiteral("%1 (%2)").arg(Text("CfgLib.Network")).arg(network);
    }

    if (failed.isEmpty())
    {
        ShowStatus(QString(), false);
    }
    else
    {
        // With untranslated captions, a names block failing with -1 gives "CfgLib.Read failed:
        // CfgLib.Channel names (-1)".
        ShowStatus(Text("CfgLib.Read failed") + QStringLiteral(": ") + failed.join(QStringLiteral(", ")),
                   true);
    }
    // Must come before the repeat request below: while busy is set, RequestReload would only set
    // the flag again and queue nothing.
    m_busy = false;
    m_btnRefresh->setEnabled(true);
    m_btnSave->setEnabled(m_namesLoaded || m_identityLoaded);
    if (m_reloadAgain)
    {
        m_reloadAgain = false;
        RequestReload();
    }
}

void CConfigureWindow::slot_Save()
{
    // Needs the set callback and at least one loaded block. A save during a running reload or save
    // is dropped, not queued.
    if (m_busy || !(m_namesLoaded || m_identityLoaded) || !m_set)
    {
        return;
    }
    m_busy = true;
    m_btnRefresh->setEnabled(false);
    m_btnSave->setEnabled(false);
    QStringList failed;
    if (m_namesLoaded)
    {
        // Starting from the block last read keeps the entries beyond the table's rows as the
        // device sent them.
        auto block = std::make_unique<RZ_CHANNELNAME_CFG>(*m_names);
        for (int row = 0; row < m_nameTable->rowCount() && row < KAVO_MAX_CHANNELS; ++row)
        {
            const QTableWidgetItem* item = m_nameTable->item(row, kNameColumn);
            char* name = block->entries[row].name;
            // Clears the old name first, so a shorter one leaves no remains: writing "Gate" over
            // "Entrance" would otherwise risk keeping the tail in the field.
            std::memset(name, 0, sizeof block->entries[row].name);
            CopyTextField(name, sizeof block->entries[row].name, item ? item->text() : QString());
        }
        const int result = Write<ConfigureBlocks::kChannelNames>(kWholeDevice, *block);
        // Only an accepted block becomes the new base. After a failure the stored copy keeps the
        // device's last known names, while the table still shows the edits for another try.
        if (result == 0)
        {
            *m_names = *block;
        }
        else
        {
            failed << QStringLiteral("%1 (%2)").arg(Text("CfgLib.Channel names")).arg(result);
        }
    }
    if (m_identityLoaded)
    {
        // The model and firmware go back as they were read; only the name is replaced.
        ConfigureBlocks::DeviceIdentity identity = m_identity;
        std::memset(identity.name, 0, sizeof identity.name);
        CopyTextField(identity.name, sizeof identity.name, m_deviceName->text());
        const int result = Write<ConfigureBlocks::kDeviceIdentity>(kWholeDevice, identity);
        if (result == 0)
        {
            m_identity = identity;
        }
        else
        {
            failed << QStringLiteral("%1 (%2)").arg(Text("CfgLib.Device name")).arg(result);
        }
    }
    if (failed.isEmpty())
    {
        ShowStatus(Text("CfgLib.Saved"), false);
    }
    else
    {
        ShowStatus(Text("CfgLib.Save failed") + QStringLiteral(": ") + failed.join(QStringLiteral(", ")),
                   true);
    }
    m_busy = false;
    m_btnRefresh->setEnabled(true);
    m_btnSave->setEnabled(true);
    if (m_reloadAgain)
    {
        m_reloadAgain = false;
        RequestReload();
    }
}

// Null empties all three fields and locks the name, so nothing can be typed that could not be
// saved.
void CConfigureWindow::ShowIdentity(const ConfigureBlocks::DeviceIdentity* identity)
{
    m_deviceName->setText(identity ? TextOfField(identity->name, sizeof identity->name) : QString());
    m_deviceName->setEnabled(identity != nullptr);
    m_model->setText(identity ? TextOfField(identity->model, sizeof identity->model) : QString());
    m_firmware->setText(identity ? TextOfField(identity->firmware, sizeof identity->firmware) : QString());
}

void CConfigureWindow::ShowFigures(const Dev_Login_Info* info)
{
    // Without figures the labels are blank rather than 0, which would look like a real count.
    auto show = [info](QLabel* label, int value)
    { label->setText(info ? QString::number(value) : QString()); };
    show(m_channels, info ? info->TotalChannel : 0);
    show(m_alarmIn, info ? info->AlarmChannel : 0);
    show(m_alarmOut, info ? info->AlarmOutChannel : 0);
    show(m_audio, info ? info->AudioChannel : 0);
    show(m_ipChannels, info ? info->DigitChannel : 0);
    show(m_p2p, info ? info->P2PConfigFlag : 0);
}

void CConfigureWindow::ShowNames(const RZ_CHANNELNAME_CFG* names, int count)
{
    // The count can come from the device, so it is limited to the entries the block holds. A
    // negative value becomes 0.
    count = std::clamp(count, 0, KAVO_MAX_CHANNELS);
    m_nameTable->setRowCount(names ? count : 0);
    for (int row = 0; names && row < count; ++row)
    {
        // Rows count from 0 and the shown channel numbers from 1. The table takes ownership of the
        // items and deletes those they replace.
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        // Leaving out the editable and selectable flags keeps the number column fixed.
        number->setFlags(Qt::ItemIsEnabled);
        m_nameTable->setItem(row, 0, number);
        // Names come from the device: read within their field, invalid bytes replaced.
        auto* name =
            new QTableWidgetItem(TextOfField(names->entries[row].name, sizeof names->entries[row].name));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        m_nameTable->setItem(row, kNameColumn, name);
    }
}

void CConfigureWindow::ShowNetwork(const RZ_NET_CONFIGURE* net)
{
    m_ip->setText(net ? TextOfField(net->ip, sizeof net->ip) : QString());
    m_mask->setText(net ? TextOfField(net->mask, sizeof net->mask) : QString());
    m_gateway->setText(net ? TextOfField(net->gateway, sizeof net->gateway) : QString());
    m_port->setText(net ? QString::number(net->port) : QString());
}

void CConfigureWindow::ShowStatus(const QString& text, bool error)
{
    m_status->setText(text);
    m_status->setProperty("error", error);
    // An empty style sheet takes the red away again after an earlier error.
    m_status->setStyleSheet(error ? QStringLiteral("color: #d03030;") : QString());
}
