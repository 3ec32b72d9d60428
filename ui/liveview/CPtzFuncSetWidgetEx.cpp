/*
 * Lets the user set presets and edit tours of one camera channel. The button slots change nothing
 * on screen: they check the fields, post a request and leave the table alone. The outcome comes
 * back through OnConfigResult, moves to the interface thread and is applied to the table by
 * ApplyConfigResult, using the values of the request. SetChannel has to run before the buttons are
 * of use, as it stores the pane, device and channel that requests refer to. m_selectedPoint holds
 * the index of the point that a delete would remove, or -1 for none.
 */
#include "ui/liveview/CPtzFuncSetWidgetEx.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CEladticTitle.h"
#include "widgets/CPictureButton.h"
#include "widgets/RangeSpinBox.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
// Presets set from this dialog get a fixed speed and dwell time: it has no fields for them.
constexpr int kPresetSpeed = 5;
constexpr int kPresetDwell = 5;
constexpr int kColumnWidth = 100; // pixels
} // namespace

CPtzFuncSetWidgetEx::CPtzFuncSetWidgetEx(QWidget* parent) : CPtzSetupDialog(parent)
{
    // Creates the widgets that the rest of the constructor sets up and connects, so it has to come
    // first.
    BuildForm();
    ui.m_editName->clear();
    ui.m_spinPoint->setRange(1, 256);
    ui.m_spinPoint->setValue(1);
    ui.m_spinTrace->setRange(1, 8);
    ui.m_spinTrace->setValue(1);
    ui.m_spinPoint2->setRange(1, 256);
    ui.m_spinPoint2->setValue(1);
    WatchRange(ui.m_spinPoint, ui.m_lbPointNum);
    WatchRange(ui.m_spinTrace, ui.m_lbTraceNm);
    WatchRange(ui.m_spinPoint2, ui.m_lbPointNum2);
    ui.m_editName_2->setText(QStringLiteral("1"));
    ui.m_editSpeed->setText(QStringLiteral("1"));
    ui.m_lbPreset->setChecked(true);
    ui.m_lbTour->setChecked(true);
    // The column order is a contract: AddTourRow writes the cells, and slot_OnListSelected and
    // RemoveTourRow read them, by these positions.
    PtzSetup::SetUpTable(ui.m_tableTrace, {QStringLiteral("PTZ.Point No."), QStringLiteral("PTZ.StayTime"),
                                           QStringLiteral("PTZ.Speed"), QStringLiteral("PTZ.Point_No")});
    for (int c = 0; c < 3; ++c)
    {
        ui.m_tableTrace->setColumnWidth(c, kColumnWidth);
    }
    // The point's index on the device travels with each row but is never shown.
    ui.m_tableTrace->setColumnHidden(3, true);
    SetTexts();

    connect(ui.m_btnAddPoint, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnAddpoint);
    connect(ui.m_btnDelPoint, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnDelpoint);
    connect(ui.m_btnAddPoint_2, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnAddTracepoint);
    connect(ui.m_btnDelPoint_2, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnDelTracepoint);
    connect(ui.m_btnClear, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnClearTrace);
    connect(ui.m_tableTrace, &QTableWidget::cellClicked, this, &CPtzFuncSetWidgetEx::slot_OnListSelected);
    // Connected after the spin box got its range and first value, so that setting those does not
    // refresh the table before a channel is known.
    connect(ui.m_spinTrace, qOverload<int>(&RangeSpinBox::valueChanged), this,
            &CPtzFuncSetWidgetEx::slot_OnTraceValueChanged);
}

void CPtzFuncSetWidgetEx::BuildForm()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CPtzFuncSetWidgetEx"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    ui.frame = new QFrame(page);
    ui.frame->setObjectName(QStringLiteral("frame"));
    // The selector names this one frame. QLabel derives from QFrame, so a plain QFrame rule would
    // also paint the labels inside.
    ui.frame->setStyleSheet(
        QStringLiteral("QFrame#frame{%1}")
            .arg(CAppContext::GetInstance()->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                       QStringLiteral("/MultiView/POP_BKGround"))));
    pageLayout->addWidget(ui.frame);
    auto* column = new QVBoxLayout(ui.frame);
    column->addWidget(BuildScanPatternSection(ui.frame));

    // Created without a parent; adding it to the column layout makes the frame its parent and
    // owner. The tour title below works the same way.
    ui.m_lbPreset = new CEladticTitle(QString(), 0);
    ui.m_lbPreset->setObjectName(QStringLiteral("m_lbPreset"));
    column->addWidget(ui.m_lbPreset);
    auto* preset = new QGridLayout;
    ui.m_lbPointNum = new QLabel(ui.frame);
    ui.m_spinPoint = new RangeSpinBox(ui.frame);
    ui.m_spinPoint->setObjectName(QStringLiteral("m_spinPoint"));
    ui.m_lbPointName = new QLabel(ui.frame);
    ui.m_editName = new QLineEdit(ui.frame);
    ui.m_editName->setObjectName(QStringLiteral("m_editName"));
    ui.m_btnAddPoint = MakeButton(ui.frame, "m_btnAddPoint");
    ui.m_btnDelPoint = MakeButton(ui.frame, "m_btnDelPoint");
    preset->addWidget(ui.m_lbPointNum, 0, 0);
    preset->addWidget(ui.m_spinPoint, 0, 1);
    preset->addWidget(ui.m_lbPointName, 0, 2);
    preset->addWidget(ui.m_editName, 0, 3);
    preset->addWidget(ui.m_btnAddPoint, 1, 2);
    preset->addWidget(ui.m_btnDelPoint, 1, 3);
    column->addLayout(preset);

    ui.m_lbTour = new CEladticTitle(QString(), 0);
    ui.m_lbTour->setObjectName(QStringLiteral("m_lbTour"));
    column->addWidget(ui.m_lbTour);
    auto* tour = new QGridLayout;
    ui.m_lbTraceNm = new QLabel(ui.frame);
    ui.m_spinTrace = new RangeSpinBox(ui.frame);
    ui.m_spinTrace->setObjectName(QStringLiteral("m_spinTrace"));
    ui.m_lbPointNum2 = new QLabel(ui.frame);
    ui.m_spinPoint2 = new RangeSpinBox(ui.frame);
    ui.m_spinPoint2->setObjectName(QStringLiteral("m_spinPoint2"));
    ui.m_lbTime = new QLabel(ui.frame);
    ui.m_editName_2 = new QLineEdit(ui.frame);
    ui.m_editName_2->setObjectName(QStringLiteral("m_editName_2"));
    ui.m_lbSpeed = new QLabel(ui.frame);
    ui.m_editSpeed = new QLineEdit(ui.frame);
    ui.m_editSpeed->setObjectName(QStringLiteral("m_editSpeed"));
    tour->addWidget(ui.m_lbTraceNm, 0, 0);
    tour->addWidget(ui.m_spinTrace, 0, 1);
    tour->addWidget(ui.m_lbPointNum2, 0, 2);
    tour->addWidget(ui.m_spinPoint2, 0, 3);
    tour->addWidget(ui.m_lbTime, 1, 0);
    tour->addWidget(ui.m_editName_2, 1, 1);
    tour->addWidget(ui.m_lbSpeed, 1, 2);
    tour->addWidget(ui.m_editSpeed, 1, 3);
    column->addLayout(tour);
    ui.m_tableTrace = new QTableWidget(ui.frame);
    ui.m_tableTrace->setObjectName(QStringLiteral("m_tableTrace"));
    column->addWidget(ui.m_tableTrace);
    auto* buttons = new QHBoxLayout;
    ui.m_btnClear = MakeButton(ui.frame, "m_btnClear");
    ui.m_btnAddPoint_2 = MakeButton(ui.frame, "m_btnAddPoint_2");
    ui.m_btnDelPoint_2 = MakeButton(ui.frame, "m_btnDelPoint_2");
    buttons->addStretch();
    buttons->addWidget(ui.m_btnClear);
    buttons->addWidget(ui.m_btnAddPoint_2);
    buttons->addWidget(ui.m_btnDelPoint_2);
    column->addLayout(buttons);
    m_contentLayout->addWidget(page);
}

void CPtzFuncSetWidgetEx::SetTexts()
{
    SetScanPatternTexts();
    ui.m_lbPreset->setText(Tr(QStringLiteral("PTZ.Preset")));
    ui.m_lbPointNum->setText(Tr(QStringLiteral("PTZ.PointNum")));
    ui.m_lbPointName->setText(Tr(QStringLiteral("PTZ.PointName")));
    ui.m_btnAddPoint->setText(Tr(QStringLiteral("PTZ.Add")));
    ui.m_btnDelPoint->setText(Tr(QStringLiteral("PTZ.Del")));
    ui.m_lbTour->setText(Tr(QStringLiteral("PTZ.Cruising")));
    ui.m_lbTraceNm->setText(Tr(QStringLiteral("PTZ.Tour NO.")));
    ui.m_lbPointNum2->setText(Tr(QStringLiteral("PTZ.Preset")));
    ui.m_lbTime->setText(Tr(QStringLiteral("PTZ.StayTime")));
    ui.m_lbSpeed->setText(Tr(QStringLiteral("PTZ.Speed")));
    ui.m_btnClear->setText(Tr(QStringLiteral("PTZ.Clear")));
    ui.m_btnAddPoint_2->setText(Tr(QStringLiteral("PTZ.Add")));
    ui.m_btnDelPoint_2->setText(Tr(QStringLiteral("PTZ.Del")));
}

void CPtzFuncSetWidgetEx::SetChannel(int pane, int device, int channel)
{
    PTZ_ASSERT_GUI_THREAD();
    // Stored first, because ChannelKey, PaneValid and Request take no channel arguments and are
    // used further down.
    StoreChannel(pane, device, channel);
    const bool toursStored = CDataCenter::GetInstance()->HasPtzTours(ChannelKey());
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(device))
    {
        m_devFac = dev->DevFac;
        // The record is held just long enough to copy DevFac, and released only on the path where
        // GetDevice returned one.
        dev->Release();
    }
    const bool full = FullCruiseEditor();
    if (full)
    {
        // Shows at once whatever tours are stored for the route. If none were stored for the
        // channel, the request below asks for them, and its answer refreshes the table again
        // through ApplyConfigResult.
        RefreshTourTable(ui.m_spinTrace->value());
        if (!toursStored && PaneValid())
        {
            AppMessage msg = Request(MSG_PTZ_GET_CRUISE);
            Post(msg);
        }
    }
    // Hiding the fields does not empty them: slot_OnBtnAddTracepoint still sends the dwell time
    // and speed they hold, which start at 1.
    ui.m_lbTime->setVisible(full);
    ui.m_editName_2->setVisible(full);
    ui.m_lbSpeed->setVisible(full);
    ui.m_editSpeed->setVisible(full);
    ui.m_tableTrace->setVisible(full);
}

QString CPtzFuncSetWidgetEx::PresetName() const
{
    const QString name = ui.m_editName->text();
    // An empty name is replaced by the preset number, so preset 12 is named "12". Setting and
    // clearing a preset both go through here and therefore send a name in either case.
    return name.isEmpty() ? QStringLiteral("%1").arg(ui.m_spinPoint->value()) : name;
}

void CPtzFuncSetWidgetEx::slot_OnBtnAddpoint()
{
    if (RefusesRange({ui.m_spinPoint}))
    {
        return;
    }
    if (!PaneValid())
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_SET_PRESET);
    msg.nParam2 = kPresetSpeed;
    msg.nParam3 = kPresetDwell;
    // The meaning of a parameter depends on the request code: nParam7 is the preset number here
    // but the dwell time in slot_OnBtnAddTracepoint.
    msg.nParam7 = ui.m_spinPoint->value();
    PtzSetup::PutName(msg, PresetName());
    Post(msg);
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelpoint()
{
    if (RefusesRange({ui.m_spinPoint}))
    {
        return;
    }
    if (!PaneValid())
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_CLEAR_PRESET);
    msg.nParam7 = ui.m_spinPoint->value();
    PtzSetup::PutName(msg, PresetName());
    Post(msg);
}

void CPtzFuncSetWidgetEx::slot_OnBtnAddTracepoint()
{
    if (RefusesRange({ui.m_spinTrace, ui.m_spinPoint2}))
    {
        return;
    }
    if (!PaneValid())
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_ADD_CRUISE_POINT);
    msg.nParam2 = ui.m_spinTrace->value();
    msg.nParam3 = ui.m_spinPoint2->value();
    msg.nParam7 = PtzSetup::FieldNumber(ui.m_editName_2->text());
    msg.nParam8 = PtzSetup::FieldNumber(ui.m_editSpeed->text());
    // The new point goes to the end: with rows for points 0, 1 and 2 the count 3 is the next
    // index. ApplyConfigResult reads this and the other parameters back from the request to build
    // the row, so both places must use the same layout.
    msg.nParam9 = ui.m_tableTrace->rowCount();
    Post(msg);
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelTracepoint()
{
    if (RefusesRange({ui.m_spinTrace, ui.m_spinPoint2}))
    {
        return;
    }
    // Family 6 devices delete only from the end of a route.
    if (m_devFac == 6 && m_selectedPoint != ui.m_tableTrace->rowCount() - 1)
    {
        UiSeams::Ask(QStringLiteral("Tip.Error,You can only delete the last point!"),
                     QStringLiteral("Prompt"), true);
        return;
    }
    // A selection of -1 means that there is no point to delete, so nothing is posted.
    if (!PaneValid() || m_selectedPoint < 0)
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_DEL_CRUISE_POINT);
    msg.nParam2 = ui.m_spinTrace->value();
    msg.nParam3 = ui.m_spinPoint2->value();
    // The preset number and the point index travel together, since a tour may visit one preset
    // several times and RemoveTourRow needs both to find the row.
    msg.nParam9 = m_selectedPoint;
    Post(msg);
}

void CPtzFuncSetWidgetEx::slot_OnBtnClearTrace()
{
    if (RefusesRange({ui.m_spinTrace}))
    {
        return;
    }
    if (!PaneValid())
    {
        return;
    }
    AppMessage msg = Request(MSG_PTZ_CLEAR_CRUISE);
    msg.nParam2 = ui.m_spinTrace->value();
    Post(msg);
}

void CPtzFuncSetWidgetEx::slot_OnListSelected(int row, int)
{
    PTZ_ASSERT_GUI_THREAD();
    // Copies the clicked row into the edit fields, ready to be changed and added again. A cell
    // without an item is null and leaves its field as it was.
    if (QTableWidgetItem* item = ui.m_tableTrace->item(row, 0))
    {
        ui.m_spinPoint2->setValue(item->text().toInt());
    }
    if (QTableWidgetItem* item = ui.m_tableTrace->item(row, 1))
    {
        ui.m_editName_2->setText(item->text());
    }
    if (QTableWidgetItem* item = ui.m_tableTrace->item(row, 2))
    {
        ui.m_editSpeed->setText(item->text());
    }
    if (QTableWidgetItem* item = ui.m_tableTrace->item(row, 3))
    {
        // Taken from the hidden column and not from the row number, because this is the index that
        // the delete request sends.
        m_selectedPoint = item->text().toInt();
    }
}

void CPtzFuncSetWidgetEx::slot_OnTraceValueChanged(int route)
{
    RefreshTourTable(route);
}

void CPtzFuncSetWidgetEx::RefreshTourTable(int route)
{
    PTZ_ASSERT_GUI_THREAD();
    // Rows are rebuilt from the data center. Clearing resets the selection to -1, and each added
    // row then takes it over, so after a refresh the last point is selected, or none if the route
    // has no points.
    ClearTourTable();
    QList<PtzPresetInfo> points;
    CDataCenter::GetInstance()->GetPtzTourInfo(ChannelKey(), route, points);
    for (const PtzPresetInfo& point : points)
    {
        AddTourRow(point);
    }
}

void CPtzFuncSetWidgetEx::AddTourRow(PtzPresetInfo point)
{
    PTZ_ASSERT_GUI_THREAD();
    const int row = ui.m_tableTrace->rowCount();
    ui.m_tableTrace->insertRow(row);
    // Must list the values in the column order set in the constructor, with the hidden index last.
    const int values[] = {point.preset, point.dwell, point.speed, point.index};
    for (int c = 0; c < 4; ++c)
    {
        ui.m_tableTrace->setItem(row, c, new QTableWidgetItem(QString::number(values[c])));
    }
    // The newest point becomes the one to delete, without a click on its row.
    m_selectedPoint = point.index;
}

void CPtzFuncSetWidgetEx::RemoveTourRow(int preset, int pointIndex)
{
    PTZ_ASSERT_GUI_THREAD();
    QTableWidget* table = ui.m_tableTrace;
    // The loop header does not advance, because removing a row moves the next one into its place.
    // With the preset in rows 1 and 2, removing row 1 brings the second match to row 1, where it
    // is tested next; stepping on would skip it.
    for (int row = 0; row < table->rowCount();)
    {
        const bool samePreset = PtzSetup::CellNumber(table, row, 0) == preset;
        // An index of -1 removes every row of the preset; any other index removes the first row
        // that matches both numbers and ends the search.
        if (pointIndex == -1)
        {
            if (samePreset)
            {
                table->removeRow(row);
                continue;
            }
        }
        else if (samePreset && PtzSetup::CellNumber(table, row, 3) == pointIndex)
        {
            table->removeRow(row);
            // The selection moves to the index before the removed one: removing 3 selects 2, and
            // removing 0 gives -1, which stands for no selection.
            m_selectedPoint = pointIndex - 1;
            return;
        }
        ++row;
    }
}

void CPtzFuncSetWidgetEx::ClearTourTable()
{
    PTZ_ASSERT_GUI_THREAD();
    // Removes the rows only; columns, headers, widths and the hidden state of the index column
    // remain for the next fill.
    ui.m_tableTrace->setRowCount(0);
    // An empty table leaves no point to delete.
    m_selectedPoint = -1;
}

void CPtzFuncSetWidgetEx::OnConfigResult(const AppMessage& request, const AppMessage& answer)
{
    // The lambda holds its own copies of both messages, so it does not depend on the caller's
    // objects still existing when it runs.
    PtzSetup::RunOnGui(this, [this, request, answer] { ApplyConfigResult(request, answer); });
}

void CPtzFuncSetWidgetEx::ApplyConfigResult(const AppMessage& request, const AppMessage& answer)
{
    PTZ_ASSERT_GUI_THREAD();
    if (!Accepts(request, answer))
    {
        return;
    }
    // The user may have switched to another tour while the request was under way. Answers to an
    // add, delete or clear for tour 2 must not alter the table while it shows tour 3; selecting
    // tour 2 again reloads its rows from the data center.
    const bool shownRoute = request.nParam2 == ui.m_spinTrace->value();
    switch (request.nCode)
    {
    case MSG_PTZ_GET_CRUISE:
        // This request carries no route in nParam2, so shownRoute does not apply, and the table is
        // reloaded for the route now selected.
        RefreshTourTable(ui.m_spinTrace->value());
        break;
    case MSG_PTZ_ADD_CRUISE_POINT:
        if (shownRoute)
        {
            // The row is made from what was asked for; the answer is not read beyond the check in
            // Accepts.
            PtzPresetInfo point{};
            point.index = quint8(request.nParam9);
            point.preset = quint8(request.nParam3);
            point.speed = quint8(request.nParam8);
            point.dwell = quint8(request.nParam7);
            AddTourRow(point);
        }
        break;
    case MSG_PTZ_DEL_CRUISE_POINT:
        if (shownRoute)
        {
            RemoveTourRow(request.nParam3, request.nParam9);
        }
        break;
    case MSG_PTZ_CLEAR_CRUISE:
        if (shownRoute)
        {
            ClearTourTable();
        }
        break;
    // Setting or clearing a preset ends here: the dialog shows no list of presets that would need
    // a change.
    default:
        break;
    }
}
