/*
 * Lists the records a search found, one row each with a check box, time span and play or download
 * links, and turns the user's choice into playback requests or download tasks. FillRows copies the
 * entries into m_rows and stores each one's index in its row, and EntryOfRow leads back from the
 * row to the entry. Row actions take a row number, or -1 for the ticked rows, and resolve it
 * through RowsFor. m_source tells device results (0) from local ones (1). Local results and both
 * sets of captions are kept for switching, while device rows are requested again by a signal.
 */
#include "ui/playback/CSearchResultFrame.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/COpratingCell.h"
#include "ui/playback/CPlayBackDlg.h"
#include "widgets/CNameLabel.h"
#include "widgets/CPictureButton.h"
#include "widgets/CSplitter.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
constexpr int kEntryRole = 5; // column 0: index of the row's file in the frame's copy

// Gives the three buttons above the table one look. Only the select-all button is checkable, so
// its clicked signal carries the new state.
CPictureButton* OperateButton(QWidget* parent, const QString& name, bool checkable)
{
    auto* b = new CPictureButton(parent);
    b->setObjectName(name);
    b->setCheckable(checkable);
    b->setMinimumSize(72, 20);
    CAppContext::GetInstance()->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"),
                                                QStringLiteral("UIInside_Operate_Chk"));
    return b;
}

// Gives the device name and the channel counted from 1: channel 0 of Gate becomes Gate:1. For an
// unknown device, known is false and the text is empty, and the caller then leaves its labels
// alone.
QString DeviceChannelText(long deviceId, int channel, bool* known)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(deviceId));
    *known = dev != nullptr;
    if (!dev)
    {
        return QString();
    }
    // The name is taken before Release, since dev must not be used after the reference is given
    // back.
    const QString name = DeviceDisplayName(*dev);
    dev->Release();
    return QStringLiteral("%1:%2").arg(name).arg(channel + 1);
}
} // namespace

CSearchResultFrame::CSearchResultFrame(QWidget* parent) : CTitleDialog(parent)
{
    // Must come first: Retranslate and the connections below use the widgets it creates.
    BuildForm();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    Retranslate();
    connect(m_btnSelAll, &CPictureButton::clicked, this, &CSearchResultFrame::slot_onSelectAll);
    connect(m_btnPlayAll, &CPictureButton::clicked, this, &CSearchResultFrame::slot_PlayAll);
    connect(m_btnDownLoad, &CPictureButton::clicked, this, &CSearchResultFrame::slot_DownAll);
    connect(m_tableWidget, &QTableWidget::cellClicked, this, &CSearchResultFrame::slot_onTableCellClick);
    // Two signals share one name. The one with two ints comes from QSplitter itself and also
    // resizes the inner area; the CSplitter one brings the sizes along and changes only the table
    // columns.
    connect(m_splitter, qOverload<int, int>(&QSplitter::splitterMoved), this,
            qOverload<int, int>(&CSearchResultFrame::resizeHeader));
    connect(m_splitter, qOverload<QList<int>&>(&CSplitter::splitterMoved), this,
            [this](QList<int>& sizes) { resizeHeader(sizes, false); });
}

CSearchResultFrame::~CSearchResultFrame() = default;

void CSearchResultFrame::BuildForm()
{
    auto* form = new QWidget(this);
    // The style sheet below selects the form by this object name, so the two have to change
    // together.
    form->setObjectName(QStringLiteral("CSearchResultFrame"));
    form->setMinimumSize(672, 546);
    form->setStyleSheet(
        QStringLiteral("QWidget#CSearchResultFrame{%1}")
            .arg(CAppContext::GetInstance()->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                       QStringLiteral("/MultiView/PANEL_BKGround"))));
    m_contentLayout->addWidget(form);
    auto* layout = new QVBoxLayout(form);
    m_lbSearch = new QLabel(form);
    layout->addWidget(m_lbSearch);
    auto* grid = new QGridLayout;
    m_lbSearchSource = new QLabel(form);
    m_lbSource = new QLabel(form);
    m_lbSearchChn = new QLabel(form);
    m_lbChannel = new CNameLabel(form);
    m_lbSearchTime = new QLabel(form);
    m_lbTime = new QLabel(form);
    m_btnSelAll = OperateButton(form, QStringLiteral("m_btnSelAll"), true);
    m_btnPlayAll = OperateButton(form, QStringLiteral("m_btnPlayAll"), false);
    m_btnDownLoad = OperateButton(form, QStringLiteral("m_btnDownLoad"), false);
    grid->addWidget(m_lbSearchSource, 0, 0);
    grid->addWidget(m_lbSource, 0, 1);
    grid->addWidget(m_lbSearchChn, 1, 0);
    grid->addWidget(m_lbChannel, 1, 1);
    grid->addWidget(m_lbSearchTime, 2, 0);
    grid->addWidget(m_lbTime, 2, 1);
    grid->addWidget(m_btnSelAll, 2, 2);
    grid->addWidget(m_btnPlayAll, 2, 3);
    grid->addWidget(m_btnDownLoad, 2, 4);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    line = new QFrame(form);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    scrollArea = new QScrollArea(form);
    scrollArea->setWidgetResizable(true);
    // No semicolon follows the colour placeholder, so m_borderColorText has to bring its own;
    // otherwise the border-radius part would run into the colour.
    scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea{border:1px solid %1border-radius:4px;"
                       "border-top:0px;border-right-width:2px;border-bottom-width:2px;}")
            .arg(CAppContext::GetInstance()->m_borderColorText));
    // Created without a parent, because setWidget below hands it over to the scroll area.
    bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("bottom"));
    auto* inner = new QVBoxLayout(bottom);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // Serves as the table's header: three labels that can be dragged apart, while the table's own
    // headers are hidden. resizeHeader carries the widths over to the columns.
    m_splitter = new CSplitter(bottom);
    m_splitter->setOrientation(Qt::Horizontal);
    m_splitter->setHandleWidth(1);
    m_splitter->setMinimumHeight(19);
    m_headerNO = new QLabel(m_splitter);
    m_headerNO->setMinimumWidth(65);
    m_headerFile = new QLabel(m_splitter);
    m_headerPlay = new QLabel(m_splitter);
    m_headerPlay->setMinimumWidth(200);
    m_splitter->addWidget(m_headerNO);
    m_splitter->addWidget(m_headerFile);
    m_splitter->addWidget(m_headerPlay);
    // The file column takes the extra width when the window grows.
    m_splitter->setStretchFactor(1, 1);
    m_tableWidget = new QTableWidget(bottom);
    m_tableWidget->setColumnCount(3);
    m_tableWidget->setColumnWidth(0, 50);
    m_tableWidget->horizontalHeader()->hide();
    m_tableWidget->verticalHeader()->hide();
    m_tableWidget->setAlternatingRowColors(true);
    m_tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Stops text editing only. The boxes in column 0 can still be ticked, as that depends on the
    // item's flags.
    m_tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableWidget->setFocusPolicy(Qt::NoFocus);
    inner->addWidget(m_splitter);
    inner->addWidget(m_tableWidget, 1);
    scrollArea->setWidget(bottom);
    layout->addWidget(scrollArea, 1);
}

// Sets the fixed texts only; the channel and time values are filled in by slot_onSearched and
// SetSource.
void CSearchResultFrame::Retranslate()
{
    setTitle(Tr(QStringLiteral("Playback.Search Result")));
    m_lbSearch->setText(Tr(QStringLiteral("Playback.Query Condition")));
    m_lbSearchSource->setText(Tr(QStringLiteral("Playback.Query Source:")));
    m_lbSource->setText(Tr(QStringLiteral("Playback.Query Device")));
    m_lbSearchChn->setText(Tr(QStringLiteral("Playback.Query Channel:")));
    m_lbSearchTime->setText(Tr(QStringLiteral("Playback.Query Time:")));
    m_btnSelAll->setText(Tr(QStringLiteral("Playback.Sel All")));
    m_btnPlayAll->setText(Tr(QStringLiteral("Playback.Play Selected")));
    m_btnDownLoad->setText(Tr(QStringLiteral("Playback.Down Selected")));
    m_headerNO->setText(Tr(QStringLiteral("Playback.No")));
    m_headerFile->setText(Tr(QStringLiteral("Playback.File")));
    m_headerPlay->setText(Tr(QStringLiteral("Playback.Play")));
}

// The position and handle index are not needed, because the sizes of all three parts are read
// afresh.
void CSearchResultFrame::resizeHeader(int, int)
{
    QList<int> sizes = m_splitter->sizes();
    resizeHeader(sizes, true);
}

// Copies the splitter's part widths to the table columns. Fewer than three sizes are ignored, as
// each column needs its own.
void CSearchResultFrame::resizeHeader(QList<int>& sizes, bool sizeInner)
{
    if (sizes.size() < 3)
    {
        return;
    }
    m_tableWidget->setColumnWidth(0, sizes[0]);
    m_tableWidget->setColumnWidth(1, sizes[1] + 1);
    m_tableWidget->setColumnWidth(2, sizes[2]);
    if (sizeInner)
    {
        // The inner area is at least as wide as the view and grows with the first two columns.
        // With 65 and 300 in a scroll area 700 wide, 697 beats 457; with 65 and 700 it becomes 857
        // and the area scrolls sideways.
        bottom->setFixedWidth(qMax(sizes[0] + sizes[1] + 92, scrollArea->width() - 3));
    }
}

// Table and entries are emptied together, so no row is left with an index into entries that are
// gone.
void CSearchResultFrame::ClearRows()
{
    m_tableWidget->setRowCount(0);
    m_rows.clear();
}

void CSearchResultFrame::slot_ClearResult()
{
    ClearRows();
}

// The pointer leads into m_rows and holds only until the rows are next filled or cleared. A row
// without an item, or with an index out of range, gives null.
const Record_File_Info* CSearchResultFrame::EntryOfRow(int row) const
{
    QTableWidgetItem* item = m_tableWidget->item(row, 0);
    if (!item)
    {
        return nullptr;
    }
    const int index = item->data(kEntryRole).toInt();
    return index >= 0 && index < m_rows.size() ? &m_rows[index] : nullptr;
}

// Local files are already here and are refused. Pictures are allowed without asking the device;
// for other records the device's LimitFlag decides, and a device that is not found counts as
// unrestricted.
bool CSearchResultFrame::MayDownload(const Record_File_Info& entry) const
{
    if (entry.local)
    {
        return false;
    }
    if (entry.picture)
    {
        return true;
    }
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(entry.deviceId);
    // The flag is copied out before the device reference is released.
    const bool restricted = dev && dev->LimitFlag != 0;
    if (dev)
    {
        dev->Release();
    }
    return !restricted;
}

void CSearchResultFrame::FillRows(const QVector<Record_File_Info>& entries)
{
    ClearRows();
    m_rows = entries;
    m_tableWidget->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i)
    {
        const Record_File_Info& e = m_rows[i];
        auto* number = new QTableWidgetItem(QStringLiteral("%1").arg(i + 1));
        number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
        number->setCheckState(Qt::Unchecked);
        // Links the row to its entry in m_rows; EntryOfRow reads this index back.
        number->setData(kEntryRole, i);
        m_tableWidget->setItem(i, 0, number);
        // Shows times without the date, then the size: a record from 09:00:00 to 09:30:00 of size
        // 1024 reads 09:00:00---09:30:00(1024).
        const QString span =
            QStringLiteral("%1---%2(%3)")
                .arg(QDateTime::fromSecsSinceEpoch(e.startTime).toString(QStringLiteral("hh:mm:ss")),
                     QDateTime::fromSecsSinceEpoch(e.endTime).toString(QStringLiteral("hh:mm:ss")))
                .arg(e.fileSize);
        m_tableWidget->setItem(i, 1, new QTableWidgetItem(span));
        // The same test is made again in slot_btnDown, so ticked rows without a link are skipped
        // there too.
        const bool download = MayDownload(e);
        auto* cell = new COpratingCell(i, download, m_tableWidget);
        connect(cell, &COpratingCell::play, this, &CSearchResultFrame::slot_btnPlay);
        if (download)
        {
            connect(cell, &COpratingCell::download, this, &CSearchResultFrame::slot_btnDown);
        }
        // The table takes ownership of the cell, so clearing the rows also disposes of these
        // widgets.
        m_tableWidget->setCellWidget(i, 2, cell);
    }
}

void CSearchResultFrame::slot_InsertRecords(RZ_Record_Result_Info result)
{
    // The smaller number wins: a total of 50 with 20 entries delivered fills 20 rows. With none,
    // the method returns and the rows already shown stay.
    const int count = int(qMin<qsizetype>(result.totalCount, result.entries.size()));
    if (count < 1)
    {
        return;
    }
    const QVector<Record_File_Info> entries = result.entries.mid(0, count);
    // The first entry decides the source for the whole result. Local entries are also kept,
    // because SetSource refills the table from them.
    m_source = entries.first().local ? 1 : 0;
    if (m_source == 1)
    {
        m_localResult = entries;
    }
    FillRows(entries);
}

// Updates the captions for a new search and remembers them per source, so SetSource can bring them
// back. If the device is not known, both the shown and the remembered texts stay as they were.
void CSearchResultFrame::slot_onSearched(long deviceId, int channel, QString range, int source)
{
    m_btnDownLoad->show();
    bool known = false;
    const QString text = DeviceChannelText(deviceId, channel, &known);
    if (known)
    {
        m_lbChannel->setText(text);
        m_lbTime->setText(range);
        if (source == 0)
        {
            m_deviceChannelText = text;
            m_deviceRangeText = range;
        }
        else if (source == 1)
        {
            m_localChannelText = text;
            m_localRangeText = range;
        }
    }
    m_btnSelAll->setChecked(false);
    if (source == 1)
    {
        // MayDownload refuses local files, so the button would have nothing to do.
        m_btnDownLoad->hide();
    }
}

void CSearchResultFrame::slot_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end,
                                               int)
{
    const QString format = QStringLiteral("yyyy.MM.dd hh:mm:ss");
    // Source -1 matches neither stored set: the range is shown but not remembered, and the
    // download button stays visible.
    slot_onSearched(deviceId, channel,
                    QStringLiteral("%1-%2").arg(start.toString(format), end.toString(format)), -1);
}

void CSearchResultFrame::SetSource(int source)
{
    // slot_InsertRecords sets m_source as well, so asking for the source of the result just
    // inserted does nothing here.
    if (source == m_source)
    {
        return;
    }
    m_source = source;
    if (source == 0)
    {
        m_lbSource->setText(Tr(QStringLiteral("Playback.Query Device")));
        m_lbChannel->setText(m_deviceChannelText);
        m_lbTime->setText(m_deviceRangeText);
        // Cleared before the signal, so that rows filled in by a receiver that answers at once are
        // not wiped. Device rows are not kept here, hence the request.
        ClearRows();
        emit sig_ShowDevQueryResult();
    }
    else if (source == 1)
    {
        m_lbSource->setText(Tr(QStringLiteral("Playback.Query Local")));
        m_lbChannel->setText(m_localChannelText);
        m_lbTime->setText(m_localRangeText);
        FillRows(m_localResult);
    }
}

void CSearchResultFrame::slot_onSelectAll(bool checked)
{
    for (int i = 0; i < m_tableWidget->rowCount(); ++i)
    {
        if (QTableWidgetItem* item = m_tableWidget->item(i, 0))
        {
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
    }
}

// Turning this on limits the ticks to one row: the first ticked row keeps its tick and the others
// lose theirs, so rows 1, 3 and 4 become just row 1. Turning it off changes no ticks.
void CSearchResultFrame::slot_onMultiChecked(bool on)
{
    m_multi = on;
    if (!on)
    {
        return;
    }
    bool first = true;
    for (int i = 0; i < m_tableWidget->rowCount(); ++i)
    {
        QTableWidgetItem* item = m_tableWidget->item(i, 0);
        if (item && item->checkState() == Qt::Checked)
        {
            if (!first)
            {
                item->setCheckState(Qt::Unchecked);
            }
            first = false;
        }
    }
}

// Keeps the one-tick rule while m_multi is on: ticking a row clears all the others.
void CSearchResultFrame::slot_onTableCellClick(int row, int column)
{
    if (row < 0 || column < 0 || !m_multi)
    {
        return;
    }
    QTableWidgetItem* clicked = m_tableWidget->item(row, column);
    // Only a tick in column 0 gets past this. The time span item has no check state and reads as
    // unchecked, and the last column holds a widget instead of an item.
    if (!clicked || clicked->checkState() != Qt::Checked)
    {
        return;
    }
    for (int i = 0; i < m_tableWidget->rowCount(); ++i)
    {
        QTableWidgetItem* item = m_tableWidget->item(i, 0);
        if (i != row && item)
        {
            item->setCheckState(Qt::Unchecked);
        }
    }
}

// A row of 0 or more stands for itself, ticked or not; a negative one stands for all ticked rows.
// Every row returned has an entry, which is why callers dereference EntryOfRow without a test.
QList<int> CSearchResultFrame::RowsFor(int row) const
{
    QList<int> rows;
    if (row >= 0)
    {
        if (EntryOfRow(row))
        {
            rows << row;
        }
        return rows;
    }
    for (int i = 0; i < m_tableWidget->rowCount(); ++i)
    {
        QTableWidgetItem* item = m_tableWidget->item(i, 0);
        if (item && item->checkState() == Qt::Checked && EntryOfRow(i))
        {
            rows << i;
        }
    }
    return rows;
}

void CSearchResultFrame::slot_btnPlay(int row)
{
    const QList<int> rows = RowsFor(row);
    // The first row decides between pictures and video for the whole selection. An empty selection
    // goes to PlayRecordFiles, which shows the warning.
    const bool picture = !rows.isEmpty() && EntryOfRow(rows.first())->picture != 0;
    if (picture)
    {
        ShowPictures(row);
    }
    else
    {
        PlayRecordFiles(row);
    }
}

void CSearchResultFrame::PlayRecordFiles(int row)
{
    Series_Play_Info_t series;
    for (int r : RowsFor(row))
    {
        const Record_File_Info& e = *EntryOfRow(r);
        // The series has a single device and channel, so with several rows the last one sets them,
        // while each file entry keeps its own.
        series.deviceId = e.deviceId;
        series.channel = e.channel;
        series.files.append(e);
    }
    if (series.files.isEmpty())
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select one record!"));
        return;
    }
    emit sig_startfilePlayback(series);
    // The window makes way for the video; ShowPictures leaves it open.
    hide();
}

void CSearchResultFrame::ShowPictures(int row)
{
    Series_Play_Info_t series;
    // Picture requests carry a request id of their own, which PlayRecordFiles does not set.
    series.requestId = CAppContext::GetInstance()->NextRequestId();
    series.openPicture = true;
    series.secondFlag = true;
    for (int r : RowsFor(row))
    {
        const Record_File_Info& e = *EntryOfRow(r);
        series.deviceId = e.deviceId;
        series.channel = e.channel;
        series.files.append(e);
    }
    if (series.files.isEmpty())
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select one record!"));
        return;
    }
    emit sig_startfilePlayback(series);
}

void CSearchResultFrame::slot_btnDown(int row)
{
    // Tasks are queued in the playback window, so this frame has to be its direct child. With any
    // other parent nothing is queued and the warning below appears.
    auto* window = qobject_cast<CPlayBackDlg*>(parentWidget());
    int queued = 0;
    for (int r : RowsFor(row))
    {
        const Record_File_Info& e = *EntryOfRow(r);
        // "Down Selected" follows the rows' own links: no download where a row offers none.
        if (!window || !MayDownload(e))
        {
            continue;
        }
        // Each row becomes a task of its own, handed to the playback window and not touched here
        // afterwards.
        auto* task = new Download_Task_Info;
        task->byFile = true;
        task->files.append(e);
        task->deviceId = e.deviceId;
        task->channel = e.channel;
        task->kind = 2;
        window->AddDownloadTask(task);
        ++queued;
    }
    // One message covers the whole selection. The warning also appears when rows were ticked but
    // none of them may be downloaded.
    if (queued > 0)
    {
        UiSeams::Inform(QStringLiteral("Tip.Insert to the download list!"));
    }
    else
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select one record!"));
    }
}

void CSearchResultFrame::slot_PlayAll()
{
    // -1 makes RowsFor collect the ticked rows; slot_DownAll works the same way.
    slot_btnPlay(-1);
}

void CSearchResultFrame::slot_DownAll()
{
    slot_btnDown(-1);
}
