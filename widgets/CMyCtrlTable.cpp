/*
 * Shows rows under a header splitter and keeps their cells at the header's column widths. Widths
 * travel from a header drag or a show event through adjustWidths to the splitterMoved signal,
 * which reaches the setSizes of each row. Rows live in m_rows under a number that stays theirs
 * until they are removed, and a row's released signal leads to remove. Columns have to be set
 * before rows are added, because addItem gives a row the column count of that moment.
 */
#include "CMyCtrlTable.h"

#include "CMyTableItem.h"
#include "CSplitter.h"
#include "KitSkin.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CMyCtrlTable::CMyCtrlTable(QWidget* parent) : QFrame(parent), m_owner(parent)
{
    setObjectName(QStringLiteral("table"));
    if (KitSkin::oemType() != 0)
        setStyleSheet(QStringLiteral("QFrame#table{border:1px solid #38414B; border-radius:4px;%1}")
                          .arg(KitSkin::confValue(QStringLiteral("OEMStyle.conf"),
                                                  QStringLiteral("/MultiView/PANEL_BKGround"))));
    else
        setStyleSheet(QStringLiteral("QFrame#table{border:1px solid #38414B; border-radius:4px;}"));
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_header = new CSplitter(this);
    m_header->setFixedHeight(20);
    m_header->setHandleWidth(1);
    m_header->setStyleSheet(
        KitSkin::confValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/ListHead_Split")));
    connect(m_header, qOverload<int, int>(&QSplitter::splitterMoved), this,
            qOverload<int, int>(&CMyCtrlTable::moveSplitter));
    connect(m_header, qOverload<QList<int>&>(&CSplitter::splitterMoved), this,
            qOverload<QList<int>&>(&CMyCtrlTable::moveSplitter));

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(1, 1, 1, 1);
    m_mainLayout->setSpacing(1);
    m_mainLayout->addWidget(m_header);

    m_rowArea = new QScrollArea(this);
    m_rowContainer = new QWidget();
    m_rowContainer->setObjectName(QStringLiteral("center"));
    if (KitSkin::oemType() == 0)
        m_rowContainer->setStyleSheet(
            QStringLiteral("QWidget#center{border:0px;background:rgba(255,255,255,0);}"));
    // The scroll area takes ownership of the container, which was created without a parent.
    m_rowArea->setWidget(m_rowContainer);
    m_rowArea->setWidgetResizable(true);
    m_rowLayout = new QVBoxLayout(m_rowContainer);
    m_rowLayout->setContentsMargins(3, 3, 3, 3);
    m_rowLayout->setSpacing(3);
    m_rowLayout->setAlignment(Qt::AlignTop);
    m_mainLayout->addWidget(m_rowArea);
}

// Appends to the columns already there; rows added earlier keep their old column count.
void CMyCtrlTable::setColumns(const QStringList& titles)
{
    for (const QString& title : titles)
    {
        auto* label = new QLabel(title, m_header);
        label->setStyleSheet(QStringLiteral("QLabel{padding:3px;}"));
        m_header->addWidget(label);
        m_headerLabels.append(label);
    }
}

bool CMyCtrlTable::adjustWidths(QList<int>& sizes)
{
    if (sizes.size() < 2)
        return false;
    // Widths of 100, 80 and 60 become 97, 80 and 57. The caller's own list is changed, so a list
    // passed in twice would shrink twice.
    sizes.first() -= 3;
    sizes.last() -= 3;
    return true;
}

int CMyCtrlTable::addItem(CMyTableItem* item)
{
    if (!item)
        return -1;
    // Numbers are not reused after a removal: with rows 0, 1 and 2, removing 1 still gives the
    // next row number 3.
    const int number = m_nextRow++;
    item->setRowNumber(number);
    item->setColumns(m_headerLabels.size());
    QList<int> sizes = m_header->sizes();
    adjustWidths(sizes);
    item->setSizes(sizes);
    m_rows.insert(number, item);
    m_rowLayout->addWidget(item);
    connect(this, &CMyCtrlTable::splitterMoved, item, &CMyTableItem::setSizes);
    // The call through the member pointer is virtual, so a derived table's remove decides here
    // too.
    connect(item, &CMyTableItem::released, this, &CMyCtrlTable::remove);
    return number;
}

bool CMyCtrlTable::remove(int row, bool& removed)
{
    if (row < 0 || row > m_nextRow)
    {
        removed = false;
        return false;
    }
    if (CMyTableItem* item = m_rows.take(row))
    {
        // The row may be in the middle of handling its own close button: it goes once control
        // is back in the event loop.
        m_rowLayout->removeWidget(item);
        // Both directions are cut because the row lives on until the event loop deletes it: until
        // then it must neither receive widths nor ask for its removal again.
        disconnect(this, nullptr, item, nullptr);
        disconnect(item, nullptr, this, nullptr);
        item->hide();
        item->deleteLater();
    }
    // A row that had already gone also counts as removed.
    removed = true;
    return true;
}

void CMyCtrlTable::clear()
{
    for (CMyTableItem* item : std::as_const(m_rows))
    {
        m_rowLayout->removeWidget(item);
        disconnect(this, nullptr, item, nullptr);
        disconnect(item, nullptr, this, nullptr);
        item->hide();
        item->deleteLater();
    }
    m_rows.clear();
    // Numbering restarts at 0 while the old rows may still await deletion; as they are
    // disconnected, none of them can remove a new row that has the same number. The virtual remove
    // is not asked.
    m_nextRow = 0;
}

void CMyCtrlTable::setRowVisible(int row, bool visible)
{
    if (CMyTableItem* item = m_rows.value(row))
        item->setVisible(visible);
}

void CMyCtrlTable::setAllExpanded(bool expanded)
{
    for (CMyTableItem* item : std::as_const(m_rows))
        item->setExpanded(expanded);
}

QStringList CMyCtrlTable::mimeTypes() const
{
    return {QStringLiteral("application/x-qabstractitemmodeldatalist")};
}

void CMyCtrlTable::moveSplitter(QList<int>& sizes)
{
    if (adjustWidths(sizes))
        emit splitterMoved(sizes);
}

// The handle's position and index are not needed, as the widths are read afresh from the header.
void CMyCtrlTable::moveSplitter(int, int)
{
    QList<int> sizes = m_header->sizes();
    if (adjustWidths(sizes))
        emit splitterMoved(sizes);
}

void CMyCtrlTable::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Rows added before the table was shown took the widths the header had then, so they are sent
    // again.
    QList<int> sizes = m_header->sizes();
    if (adjustWidths(sizes))
        emit splitterMoved(sizes);
}
