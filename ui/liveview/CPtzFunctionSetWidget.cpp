/*
 * Lets an operator edit a channel's presets and cruise routes through tables that follow the
 * device's answers, not the clicks. SetChannel fixes the pane, device and channel, fills the
 * tables from the store and requests what the store lacks. A button slot checks its fields and
 * posts one request; OnConfigResult later brings that request back with its answer, and
 * ApplyConfigResult updates the tables from the request's fields and the store. The preset table
 * and the preset combo box hold the same numbers and must change together. The table methods run
 * on the GUI thread.
 */
#include "ui/liveview/CPtzFunctionSetWidget.h"

#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "widgets/CEladticTitle.h"
#include "widgets/CPictureButton.h"
#include "widgets/RangeSpinBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

CPtzFunctionSetWidget::CPtzFunctionSetWidget(QWidget* parent)
    : CPtzSetupDialog(parent), ui(std::make_unique<Form>())
{
    // The form comes first because the ranges, the watches, the tables and SetTexts all use
    // widgets that it creates.
    BuildForm();
    ui->m_spinPoint->setRange(1, 256);
    ui->m_spinPoint->setValue(1);
    ui->m_spinSpeed->setRange(1, 15);
    ui->m_spinSpeed->setValue(5);
    ui->m_spinTime->setRange(1, 255);
    ui->m_spinTime->setValue(10);
    ui->m_spinTrace->setRange(1, 8);
    ui->m_spinTrace->setValue(1);
    // Each watched box is paired with its label, which names the field in the range warning.
    // RefusesRange still refuses an unwatched box but shows no warning for it.
    WatchRange(ui->m_spinPoint, ui->m_lbPointNum);
    WatchRange(ui->m_spinSpeed, ui->m_lbSpeed);
    WatchRange(ui->m_spinTime, ui->m_lbTime);
    WatchRange(ui->m_spinTrace, ui->m_lbTraceNm);
    PtzSetup::SetUpTable(ui->m_tablePoint, {QStringLiteral("PTZ.Point No."), QStringLiteral("PTZ.PointName"),
                                            QStringLiteral("PTZ.StayTime"), QStringLiteral("PTZ.Speed")});
    const int pointWidths[] = {150, 150, 100, 100};
    for (int c = 0; c < 4; ++c)
    {
        ui->m_tablePoint->setColumnWidth(c, pointWidths[c]);
    }
    PtzSetup::SetUpTable(ui->m_tableTrace,
                         {QStringLiteral("PTZ.Point No."), QStringLiteral("PTZ.PointName"), QString()});
    ui->m_tableTrace->setColumnWidth(0, 100);
    ui->m_tableTrace->setColumnWidth(1, 100);
    // Starts with the preset section open, the same state slot_OnBtnPreset sets. Exactly one title
    // is checked and only its section is shown.
    ui->m_lbPreset->setChecked(true);
    ui->m_lbTour->setChecked(false);
    ui->m_widgetPreset->show();
    ui->m_widgetTrace->hide();
    SetTexts();

    // The signals are connected after the start values are set, so setting the route to 1 above
    // does not run slot_OnTraceValueChanged before a channel is known.
    connect(ui->m_btnAddPoint, &QToolButton::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnAddpoint);
    connect(ui->m_btnDelPoint, &QToolButton::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnDelpoint);
    connect(ui->m_btnAddPoint_2, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnAddTracepoint);
    connect(ui->m_btnDelPoint_2, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnDelTracepoint);
    connect(ui->m_btnClear, &QToolButton::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnClearTrace);
    connect(ui->m_spinTrace, qOverload<int>(&RangeSpinBox::valueChanged), this,
            &CPtzFunctionSetWidget::slot_OnTraceValueChanged);
    connect(ui->m_tablePoint, &QTableWidget::cellClicked, this,
            &CPtzFunctionSetWidget::slot_OnTablePointListSel);
    connect(ui->m_lbPreset, &CEladticTitle::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnPreset);
    connect(ui->m_lbTour, &CEladticTitle::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnTour);
}

// Frees only the Form record with its pointers. The widgets belong to their Qt parents and are
// deleted with them.
CPtzFunctionSetWidget::~CPtzFunctionSetWidget() = default;

void CPtzFunctionSetWidget::BuildForm()
{
    // Has no parent yet; adding it to m_contentLayout at the end hands it to the dialog.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CPtzFunctionSetWidgetback"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(BuildScanPatternSection(page));

    // Created without the page as parent. Adding it to the page's column layout makes the page its
    // owner.
    ui->m_lbPreset = new CEladticTitle(QString(), 0);
    ui->m_lbPreset->setObjectName(QStringLiteral("m_lbPreset"));
    column->addWidget(ui->m_lbPreset);
    ui->m_widgetPreset = new QWidget(page);
    ui->m_widgetPreset->setObjectName(QStringLiteral("m_widgetPreset"));
    auto* preset = new QGridLayout(ui->m_widgetPreset);
    ui->m_lbPointNum = new QLabel(ui->m_widgetPreset);
    ui->m_spinPoint = new RangeSpinBox(ui->m_widgetPreset);
    ui->m_lbPointName = new QLabel(ui->m_widgetPreset);
    ui->m_editName = new QLineEdit(ui->m_widgetPreset);
    ui->m_lbSpeed = new QLabel(ui->m_widgetPreset);
    ui->m_spinSpeed = new RangeSpinBox(ui->m_widgetPreset);
    ui->m_lbTime = new QLabel(ui->m_widgetPreset);
    ui->m_spinTime = new RangeSpinBox(ui->m_widgetPreset);
    ui->m_btnAddPoint = MakeButton(ui->m_widgetPreset, "m_btnAddPoint");
    ui->m_btnDelPoint = MakeButton(ui->m_widgetPreset, "m_btnDelPoint");
    ui->m_tablePoint = new QTableWidget(ui->m_widgetPreset);
    ui->m_tablePoint->setObjectName(QStringLiteral("m_tablePoint"));
    preset->addWidget(ui->m_lbPointNum, 0, 0);
    preset->addWidget(ui->m_spinPoint, 0, 1);
    preset->addWidget(ui->m_lbPointName, 0, 2);
    preset->addWidget(ui->m_editName, 0, 3);
    preset->addWidget(ui->m_lbSpeed, 1, 0);
    preset->addWidget(ui->m_spinSpeed, 1, 1);
    preset->addWidget(ui->m_lbTime, 1, 2);
    preset->addWidget(ui->m_spinTime, 1, 3);
    preset->addWidget(ui->m_btnAddPoint, 2, 2);
    preset->addWidget(ui->m_btnDelPoint, 2, 3);
    preset->addWidget(ui->m_tablePoint, 3, 0, 1, 4);
    column->addWidget(ui->m_widgetPreset);

    ui->m_lbTour = new CEladticTitle(QString(), 0);
    ui->m_lbTour->setObjectName(QStringLiteral("m_lbTour"));
    column->addWidget(ui->m_lbTour);
    ui->m_widgetTrace = new QWidget(page);
    ui->m_widgetTrace->setObjectName(QStringLiteral("m_widgetTrace"));
    auto* tour = new QGridLayout(ui->m_widgetTrace);
    ui->m_lbTraceNm = new QLabel(ui->m_widgetTrace);
    ui->m_spinTrace = new RangeSpinBox(ui->m_widgetTrace);
    ui->m_lbPointNum2 = new QLabel(ui->m_widgetTrace);
    ui->m_cmbPointNum = new QComboBox(ui->m_widgetTrace);
    ui->m_cmbPointNum->setObjectName(QStringLiteral("m_cmbPointNum"));
    ui->m_btnClear = MakeButton(ui->m_widgetTrace, "m_btnClear");
    ui->m_btnAddPoint_2 = MakeButton(ui->m_widgetTrace, "m_btnAddPoint_2");
    ui->m_btnDelPoint_2 = MakeButton(ui->m_widgetTrace, "m_btnDelPoint_2");
    ui->m_tableTrace = new QTableWidget(ui->m_widgetTrace);
    ui->m_tableTrace->setObjectName(QStringLiteral("m_tableTrace"));
    tour->addWidget(ui->m_lbTraceNm, 0, 0);
    tour->addWidget(ui->m_spinTrace, 0, 1);
    tour->addWidget(ui->m_lbPointNum2, 0, 2);
    tour->addWidget(ui->m_cmbPointNum, 0, 3);
    // The three route buttons share one row that spans the grid's four columns. The grid takes
    // ownership of this layout.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui->m_btnClear);
    buttons->addWidget(ui->m_btnAddPoint_2);
    buttons->addWidget(ui->m_btnDelPoint_2);
    tour->addLayout(buttons, 1, 0, 1, 4);
    tour->addWidget(ui->m_tableTrace, 2, 0, 1, 4);
    column->addWidget(ui->m_widgetTrace);
    m_contentLayout->addWidget(page);
    const std::pair<QWidget*, const char*> names[] = {{ui->m_spinPoint, "m_spinPoint"},
                                                      {ui->m_editName, "m_editName"},
                                                      {ui->m_spinSpeed, "m_spinSpeed"},
                                                      {ui->m_spinTime, "m_spinTime"},
                                                      {ui->m_spinTrace, "m_spinTrace"}};
    for (const auto& [widget, name] : names)
    {
        widget->setObjectName(QString::fromLatin1(name));
    }
}

void CPtzFunctionSetWidget::SetTexts()
{
    // The base class sets the dialog title and the texts of the scan and pattern section, whose
    // widgets must already exist.
    SetScanPatternTexts();
    ui->m_lbPreset->setText(Tr(QStringLiteral("PTZ.Preset")));
    ui->m_lbPointNum->setText(Tr(QStringLiteral("PTZ.PointNum")));
    ui->m_lbPointName->setText(Tr(QStringLiteral("PTZ.PointName")));
    ui->m_lbSpeed->setText(Tr(QStringLiteral("PTZ.Speed")));
    ui->m_lbTime->setText(Tr(QStringLiteral("PTZ.StayTime")));
    ui->m_btnAddPoint->setText(Tr(QStringLiteral("PTZ.Add")));
    ui->m_btnDelPoint->setText(Tr(QStringLiteral("PTZ.Del")));
    ui->m_lbTour->setText(Tr(QStringLiteral("PTZ.Cruising")));
    ui->m_lbTraceNm->setText(Tr(QStringLiteral("PTZ.Tour NO.")));
    ui->m_lbPointNum2->setText(Tr(QStringLiteral("PTZ.Point No.")));
    ui->m_btnClear->setText(Tr(QStringLiteral("PTZ.Clear")));
    ui->m_btnAddPoint_2->setText(Tr(QStringLiteral("PTZ.Add")));
    ui->m_btnDelPoint_2->setText(Tr(QStringLiteral("PTZ.Del")));
}

QString CPtzFunctionSetWidget::ShownName(const PtzPresetInfo& preset)
{
    // A preset numbered 12 with an empty name is shown as "12", the same fallback PresetName uses
    // when it sends a name.
    const QString name = PtzSetup::NameOf(preset.name);
    return name.isEmpty() ? QString::number(preset.preset) : name;
}

void CPtzFunctionSetWidget::SetChannel(int pane, int device, int channel)
{
    PTZ_ASSERT_GUI_THREAD();
    // Must come first: ChannelKey, Request and PaneValid all read the pane, device and channel
    // stored here.
    StoreChannel(pane, device, channel);
    CDataCenter* data = CDataCenter::GetInstance();
    const bool presetsStored = data->HasPtzPresets(ChannelKey());
    const bool toursStored = data->HasPtzTours(ChannelKey());
    RefreshPresetTable(device, channel);
    // Checked once for both requests. Without a valid pane the tables still show what the store
    // holds, but nothing is sent.
    const bool valid = PaneValid();
    // The table stays empty until the answer arrives; ApplyConfigResult then fills it from the
    // store.
    if (!presetsStored && valid)
    {
        AppMessage msg = Request(MSG_PTZ_COMMAND_10);
        Post(msg);
    }
    RefreshTourTable(ui->m_spinTrace->value());
    if (!toursStored && valid)
    {
        // Names no route, so the answer is not tied to one; ApplyConfigResult refreshes whichever
        // route is shown by then.
        AppMessage msg = Request(MSG_PTZ_GET_CRUISE);
        Post(msg);
    }
}

void CPtzFunctionSetWidget::slot_OnBtnPreset()
{
    PTZ_ASSERT_GUI_THREAD();
    // The title toggles its own look on a click. Setting it here keeps the open section's title
    // checked when it is clicked again.
    ui->m_lbPreset->setChecked(true);
    ui->m_lbTour->setChecked(false);
    ui->m_widgetTrace->hide();
    ui->m_widgetPreset->show();
}

void CPtzFunctionSetWidget::slot_OnBtnTour()
{
    PTZ_ASSERT_GUI_THREAD();
    // The device is looked up only to see whether it exists. A non-null result must be given back
    // with Release, which is why it is released before the sections are switched.
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(m_devId);
    if (!dev)
    {
        // The title toggled its look on the click; the open section stays as it was.
        ui->m_lbTour->setChecked(ui->m_widgetTrace->isVisibleTo(this));
        return;
    }
    dev->Release();
    ui->m_lbTour->setChecked(true);
    ui->m_lbPreset->setChecked(false);
    ui->m_widgetPreset->hide();
    ui->m_widgetTrace->show();
}

QString CPtzFunctionSetWidget::PresetName() const
{
    // Reads the committed spin box value, so callers run RefusesRange first to take in a number
    // still being typed.
    const QString name = ui->m_editName->text();
    return name.isEmpty() ? QStringLiteral("%1").arg(ui->m_spinPoint->value()) : name;
}

// Posts the preset and leaves the table alone; the row appears or changes only when a successful
// answer comes back through ApplyConfigResult.
void CPtzFunctionSetWidget::slot_OnBtnAddpoint()
{
    if (RefusesRange({ui->m_spinPoint, ui->m_spinSpeed, ui->m_spinTime}))
    {
        return;
    }
    if (!PaneValid())
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_SET_PRESET);
    // Speed travels in nParam2, dwell time in nParam3 and the preset number in nParam7.
    // ApplyConfigResult reads them back from the same places, so both sides must change together.
    msg.nParam2 = ui->m_spinSpeed->value();
    msg.nParam3 = ui->m_spinTime->value();
    msg.nParam7 = ui->m_spinPoint->value();
    PtzSetup::PutName(msg, PresetName());
    Post(msg);
}

void CPtzFunctionSetWidget::slot_OnBtnDelpoint()
{
    if (RefusesRange({ui->m_spinPoint}))
    {
        return;
    }
    if (!PaneValid())
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_CLEAR_PRESET);
    // Only the number is used to remove the row when the answer arrives; the name is sent along
    // with it.
    msg.nParam7 = ui->m_spinPoint->value();
    PtzSetup::PutName(msg, PresetName());
    Post(msg);
}

void CPtzFunctionSetWidget::slot_OnBtnAddTracepoint()
{
    if (RefusesRange({ui->m_spinTrace}))
    {
        return;
    }
    // A point needs a preset: with none known there is nothing to add.
    bool ok = false;
    // With an empty combo box the text is empty, toInt reports failure and the method returns
    // without a message.
    const int preset = ui->m_cmbPointNum->currentText().toInt(&ok);
    if (!ok || !PaneValid())
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_ADD_CRUISE_POINT);
    // All requests that change a route carry the route in nParam2, and the ones for a single point
    // carry the preset in nParam3. ApplyConfigResult relies on this layout.
    msg.nParam2 = ui->m_spinTrace->value();
    msg.nParam3 = preset;
    Post(msg);
}

void CPtzFunctionSetWidget::slot_OnBtnDelTracepoint()
{
    // Runs before the selected row is read: committing a typed route number can change the spin
    // box, which rebuilds the route table and replaces its rows.
    if (RefusesRange({ui->m_spinTrace}))
    {
        return;
    }
    if (!PaneValid())
    {
        return;
    }
    // Without a current row the index is -1 and item returns null, so nothing is sent.
    const QTableWidgetItem* item = ui->m_tableTrace->item(ui->m_tableTrace->currentRow(), 0);
    if (!item)
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_DEL_CRUISE_POINT);
    msg.nParam2 = ui->m_spinTrace->value();
    // The point is identified by its preset number from column 0, not by its position in the
    // route.
    msg.nParam3 = item->text().toInt();
    Post(msg);
}

void CPtzFunctionSetWidget::slot_OnBtnClearTrace()
{
    if (RefusesRange({ui->m_spinTrace}))
    {
        return;
    }
    if (!PaneValid())
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_CLEAR_CRUISE);
    msg.nParam2 = ui->m_spinTrace->value();
    Post(msg);
}

void CPtzFunctionSetWidget::slot_OnTraceValueChanged(int route)
{
    // Reads the store only and sends no request, so stepping through the routes causes no device
    // traffic.
    RefreshTourTable(route);
}

void CPtzFunctionSetWidget::slot_OnTablePointListSel(int row, int)
{
    PTZ_ASSERT_GUI_THREAD();
    // Columns 0 and 1 are read whichever cell was clicked. An item can be null, since a table cell
    // need not hold one.
    const QTableWidgetItem* number = ui->m_tablePoint->item(row, 0);
    const QTableWidgetItem* name = ui->m_tablePoint->item(row, 1);
    if (!number || !name)
    {
        return;
    }
    ui->m_spinPoint->setValue(number->text().toInt());
    ui->m_editName->setText(name->text());
}

void CPtzFunctionSetWidget::RefreshPresetTable(int device, int channel)
{
    PTZ_ASSERT_GUI_THREAD();
    // The table and the combo box are cleared together because AddOrUpdatePresetRow fills the
    // combo box only when it adds a row. Clearing just the table would double the entries, and
    // clearing just the combo box would leave it without the numbers still in the table.
    ClearPresetTable();
    ClearPresetList();
    auto list = std::make_unique<PtzPresetList>();
    std::memset(list.get(), 0, sizeof(*list));
    // The store key is device and channel joined by a colon, as in ChannelKey: device 3, channel 1
    // gives "3:1".
    if (!CDataCenter::GetInstance()->GetPtzPresetList(QStringLiteral("%1:%2").arg(device).arg(channel),
                                                      *list))
    {
        return;
    }
    // Keeps the loop between 0 and KAVO_MAX_PRESETS whatever count the record carries.
    const int count = qBound(0, list->count, KAVO_MAX_PRESETS);
    for (int i = 0; i < count; ++i)
    {
        AddOrUpdatePresetRow(list->presets[i]);
    }
}

// Keeps one row per preset number. If a list names preset 5 twice, the second entry overwrites the
// cells of the first and one row remains, with the later values.
void CPtzFunctionSetWidget::AddOrUpdatePresetRow(PtzPresetInfo preset)
{
    PTZ_ASSERT_GUI_THREAD();
    QTableWidget* table = ui->m_tablePoint;
    const QString cells[] = {QString::number(preset.preset), ShownName(preset), QString::number(preset.dwell),
                             QString::number(preset.speed)};
    bool matched = false;
    for (int row = 0; row < table->rowCount(); ++row)
    {
        if (PtzSetup::CellNumber(table, row, 0) == preset.preset)
        {
            matched = true;
            // Column 0 already holds the number. setItem deletes the item it replaces and the
            // table owns the new one.
            for (int c = 1; c < 4; ++c)
            {
                table->setItem(row, c, new QTableWidgetItem(cells[c]));
            }
        }
    }
    if (matched)
    {
        return;
    }
    const int row = table->rowCount();
    table->insertRow(row);
    for (int c = 0; c < 4; ++c)
    {
        table->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // Reached only for a new number, so the combo box gets each preset once. An update needs no
    // change here because the entry shows only the number.
    ui->m_cmbPointNum->addItem(cells[0]);
}

void CPtzFunctionSetWidget::RemovePresetRow(int preset)
{
    PTZ_ASSERT_GUI_THREAD();
    for (int row = 0; row < ui->m_tablePoint->rowCount(); ++row)
    {
        if (PtzSetup::CellNumber(ui->m_tablePoint, row, 0) == preset)
        {
            ui->m_tablePoint->removeRow(row);
            // Stopping is enough because AddOrUpdatePresetRow never adds a second row for a
            // number.
            break;
        }
    }
    // Matches the whole text, so removing preset 1 does not take entry 12.
    const int entry = ui->m_cmbPointNum->findText(QString::number(preset), Qt::MatchExactly);
    if (entry >= 0)
    {
        ui->m_cmbPointNum->removeItem(entry);
    }
    // The shown route's table also drops its points at this preset.
    RemoveTourRows(preset);
}

void CPtzFunctionSetWidget::RefreshTourTable(int route)
{
    PTZ_ASSERT_GUI_THREAD();
    // Rows are only appended below, so the old route has to go first.
    ClearTourTable();
    CDataCenter* data = CDataCenter::GetInstance();
    auto tour = std::make_unique<PtzCruiseRoute>();
    // If the store fills nothing in, the zeroed count gives no rows and the table stays empty.
    std::memset(tour.get(), 0, sizeof(*tour));
    data->GetPtzTour(ChannelKey(), route, *tour);
    const int count = qMin<int>(tour->count, KAVO_MAX_CRUISE_POINTS);
    for (int i = 0; i < count; ++i)
    {
        PtzPresetInfo preset{};
        // A route point holds only a preset number here, so the name comes from the preset record.
        // A point whose preset is not in the store gets no row.
        if (data->GetPtzPreset(ChannelKey(), tour->points[i].preset, preset))
        {
            AddTourRow(preset);
        }
    }
}

// Appends without looking for duplicates, since a route may visit the same preset more than once.
// The third column stays empty.
void CPtzFunctionSetWidget::AddTourRow(PtzPresetInfo preset)
{
    PTZ_ASSERT_GUI_THREAD();
    QTableWidget* table = ui->m_tableTrace;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(QString::number(preset.preset)));
    table->setItem(row, 1, new QTableWidgetItem(ShownName(preset)));
}

void CPtzFunctionSetWidget::RemoveTourRows(int preset)
{
    PTZ_ASSERT_GUI_THREAD();
    QTableWidget* table = ui->m_tableTrace;
    // Runs from the bottom because removeRow moves later rows up. With the preset in rows 1 and 2,
    // an upward count would remove row 1, find the other at row 1 and step past it to row 2.
    for (int row = table->rowCount() - 1; row >= 0; --row)
    {
        if (PtzSetup::CellNumber(table, row, 0) == preset)
        {
            table->removeRow(row);
        }
    }
}

void CPtzFunctionSetWidget::ClearPresetTable()
{
    PTZ_ASSERT_GUI_THREAD();
    ui->m_tablePoint->setRowCount(0);
}

void CPtzFunctionSetWidget::ClearTourTable()
{
    PTZ_ASSERT_GUI_THREAD();
    ui->m_tableTrace->setRowCount(0);
}

void CPtzFunctionSetWidget::ClearPresetList()
{
    PTZ_ASSERT_GUI_THREAD();
    ui->m_cmbPointNum->clear();
}

void CPtzFunctionSetWidget::OnConfigResult(const AppMessage& request, const AppMessage& answer)
{
    // Both messages are captured by value, because the work may run after this call has returned
    // and the caller's references are gone.
    PtzSetup::RunOnGui(this, [this, request, answer] { ApplyConfigResult(request, answer); });
}

void CPtzFunctionSetWidget::ApplyConfigResult(const AppMessage& request, const AppMessage& answer)
{
    PTZ_ASSERT_GUI_THREAD();
    // Drops failed answers and answers for a pane, device or channel the dialog has since left.
    if (!Accepts(request, answer))
    {
        return;
    }
    // Meaningful only for the route requests; in a preset request nParam2 is the speed. If the
    // operator has moved to another route, the table shown is not touched.
    const bool shownRoute = request.nParam2 == ui->m_spinTrace->value();
    switch (request.nCode)
    {
    case MSG_PTZ_COMMAND_10:
        // Device and channel equal the dialog's own here, as Accepts has compared them.
        RefreshPresetTable(request.nDeviceId, request.nParam1);
        break;
    case MSG_PTZ_SET_PRESET:
    {
        PtzPresetInfo preset{};
        preset.preset = quint8(request.nParam7);
        preset.speed = quint8(request.nParam2);
        preset.dwell = quint8(request.nParam3);
        // Cut the way the store cut it, so table and store show the same name.
        CopyTextField(preset.name, sizeof(preset.name),
                      QByteArray(request.szText1, int(strnlen(request.szText1, sizeof(request.szText1)))));
        AddOrUpdatePresetRow(preset);
        break;
    }
    case MSG_PTZ_CLEAR_PRESET:
        RemovePresetRow(request.nParam7);
        break;
    case MSG_PTZ_GET_CRUISE:
        // Uses the route now in the spin box, because the request names none.
        RefreshTourTable(ui->m_spinTrace->value());
        break;
    case MSG_PTZ_ADD_CRUISE_POINT:
        if (shownRoute)
        {
            PtzPresetInfo preset{};
            // The request carries only the preset number, so the name is looked up in the store.
            // As in RefreshTourTable, an unknown preset gets no row.
            if (CDataCenter::GetInstance()->GetPtzPreset(ChannelKey(), request.nParam3, preset))
            {
                AddTourRow(preset);
            }
        }
        break;
    case MSG_PTZ_DEL_CRUISE_POINT:
        if (shownRoute)
        {
            // Removes each row of the shown route with that preset, since the request names no
            // position.
            RemoveTourRows(request.nParam3);
        }
        break;
    case MSG_PTZ_CLEAR_CRUISE:
        if (shownRoute)
        {
            ClearTourTable();
        }
        break;
    default:
        break;
    }
}
