/*
 * Shows one row in two forms that take turns in the same frame: a splitter with the cells, or a
 * detail area under a title line. build() makes both, then the constructor adds either the default
 * captions and values or the caller's content widget. setColumns() has to come before setTexts(),
 * which fills only cells that exist. Mouse presses on cells and title reach eventFilter(), which
 * swaps the forms, and a release on the close button goes out as a signal.
 */
#include "CMyTableItem.h"

#include "CMyHeaderLabel.h"
#include "CNameLabel.h"
#include "KitSkin.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

// Cells and details lie on the dark page background: a slate gradient keeps their text readable.
static const char* const kRowGradient = "qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(42, "
                                        "49, 58, 255),stop:1 rgba(34, 40, 48, "
                                        "255))";

CMyTableItem::CMyTableItem(QWidget* parent) : QFrame(parent)
{
    build();
    // Within a constructor a virtual call reaches this class's version, even when a derived row
    // overrides it.
    initDetails();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_rowNumber = -1;
}

// Adding the content to the layout makes it a child of the detail area, so it is destroyed with
// the row. The default captions and values are not made here: until initDetails() is called,
// setHeaderLabels() does nothing and headerLabels() returns cell texts only.
CMyTableItem::CMyTableItem(QWidget* content, QWidget* parent) : QFrame(parent), m_content(content)
{
    build();
    if (m_content)
        m_detailLayout->addWidget(m_content);
}

void CMyTableItem::build()
{
    setObjectName(QStringLiteral("item"));
    setStyleSheet(QStringLiteral("QFrame#item{border:1px solid #38414B; border-radius:4px;}"));

    m_rowLayout = new QVBoxLayout(this);
    m_rowLayout->setContentsMargins(1, 1, 1, 1);
    m_rowLayout->setSpacing(0);
    m_rowLayout->setSizeConstraint(QLayout::SetMaximumSize);

    m_cellSplitter = new QSplitter(this);
    m_cellSplitter->setFixedHeight(20);
    m_cellSplitter->setHandleWidth(1);
    m_cellSplitter->setStyleSheet(QStringLiteral("QSplitter::handle{background-color:rgb(56, 65, 75);}"
                                                 "QFrame#header{background:%1;}")
                                      .arg(QLatin1String(kRowGradient)));
    m_rowLayout->addWidget(m_cellSplitter);

    m_btnClose = new QToolButton(this);
    m_btnClose->setText(QStringLiteral("X"));
    m_btnClose->setFixedSize(15, 15);
    m_btnClose->setFocusPolicy(Qt::NoFocus);
    m_btnClose->setStyleSheet(QStringLiteral("QToolButton{border:0px;}"));
    m_btnClose->installEventFilter(this);

    m_detailArea = new QWidget(this);
    m_detailArea->setObjectName(QStringLiteral("center"));
    m_detailArea->setStyleSheet(
        QStringLiteral("QWidget#center{background:%1;}").arg(QLatin1String(kRowGradient)));
    m_detailArea->hide();
    m_detailLayout = new QVBoxLayout(m_detailArea);
    m_detailLayout->setAlignment(Qt::AlignTop);
    m_detailLayout->setContentsMargins(6, 0, 6, 0);
    m_detailTitle = new CNameLabel(QStringLiteral("header"), m_detailArea);
    m_detailTitle->setMinimumHeight(20);
    m_detailTitle->installEventFilter(this);
    m_detailLayout->addWidget(m_detailTitle);
    m_rowLayout->addWidget(m_detailArea);
}

void CMyTableItem::initDetails()
{
    // The first caption marks the details as made, so a second call adds nothing.
    if (m_captions[0])
        return;
    auto* grid = new QGridLayout();
    grid->setContentsMargins(1, 1, 1, 1);
    const QString keys[3] = {QStringLiteral("Monitor.Device Model:"), QStringLiteral("Monitor.IP:"),
                             QStringLiteral("Monitor.Port:")};
    for (int i = 0; i < 3; ++i)
    {
        const QString text = KitSkin::text(keys[i]);
        m_captions[i] = new QLabel(text, m_detailArea);
        m_values[i] = new CNameLabel(text, m_detailArea);
        m_values[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        grid->addWidget(m_captions[i], i, 0);
        grid->addWidget(m_values[i], i, 1);
    }
    m_detailLayout->addLayout(grid);
}

// Replaces all cells, so their texts have to be set again. Handle i stands before cell i: with 4
// columns, handles 1 and 2 are locked and handle 3 moves.
void CMyTableItem::setColumns(int count)
{
    // A deleted cell also leaves the splitter, so the count used below covers the new cells only.
    qDeleteAll(m_cells);
    m_cells.clear();
    for (int i = 0; i < count; ++i)
    {
        auto* cell = new CMyHeaderLabel(QString(), m_cellSplitter);
        // The splitter's style sheet finds the cell by this name to give it the gradient, and
        // eventFilter() looks at it too.
        cell->setObjectName(QStringLiteral("header"));
        cell->setStyleSheet(QStringLiteral("QFrame#header{padding:3px;}"));
        cell->installEventFilter(this);
        m_cellSplitter->addWidget(cell);
        m_cells.append(cell);
    }
    // Only the handle before the last cell can be moved.
    for (int i = 1; i < m_cellSplitter->count(); ++i)
        m_cellSplitter->handle(i)->setEnabled(i == m_cellSplitter->count() - 1);
}

void CMyTableItem::setTexts(const QStringList& texts)
{
    // Surplus texts are dropped, and cells without a new text keep their old one.
    const int n = qMin(texts.size(), m_cells.size());
    for (int i = 0; i < n; ++i)
        m_cells.at(i)->setText(texts.at(i));
    // The cells request no repaint of their own, so the splitter that holds them does it for all.
    m_cellSplitter->update();
    // A single text becomes the title; from two on it is the second, so "1", "Gate" gives "Gate".
    // An empty list leaves the title alone.
    if (texts.size() == 1)
        m_detailTitle->setText(texts.at(0));
    else if (texts.size() >= 2)
        m_detailTitle->setText(texts.at(1));
}

void CMyTableItem::setHeaderLabels(const QStringList& values)
{
    // Takes exactly the first three values, and only once the detail labels exist; a shorter list
    // changes nothing.
    if (values.size() < 3 || !m_values[0])
        return;
    for (int i = 0; i < 3; ++i)
        m_values[i]->setText(values.at(i));
}

QStringList CMyTableItem::headerLabels() const
{
    // Cells come first, then the detail values: 4 columns with default details give 7 entries.
    QStringList out;
    for (const CMyHeaderLabel* cell : m_cells)
        out << cell->text();
    for (const QLabel* value : m_values)
        if (value)
            out << value->text();
    return out;
}

void CMyTableItem::setExpanded(bool expanded)
{
    m_detailArea->setVisible(expanded);
    m_cellSplitter->setVisible(!expanded);
}

bool CMyTableItem::isExpanded() const
{
    // Asks for the hidden flag because isVisible() would also be false while the row or a parent
    // is not shown.
    return !m_detailArea->isHidden();
}

void CMyTableItem::setCloseVisible(bool visible)
{
    m_btnClose->setVisible(visible);
}

QList<int> CMyTableItem::cellSizes() const
{
    return m_cellSplitter->sizes();
}

void CMyTableItem::setSizes(QList<int>& sizes)
{
    m_cellSplitter->setSizes(sizes);
}

void CMyTableItem::deleteSelf()
{
}

bool CMyTableItem::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Qt sends a double click in place of the second press, so a quick second click still swaps
    // the forms.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (press && watched == m_detailTitle)
    {
        setExpanded(false);
    }
    else if (press && watched->objectName() == tr("header"))
    {
        setExpanded(true);
    }
    else if (type == QEvent::MouseButtonRelease && watched == m_btnClose)
    {
        // The answer is read right after the emit, so the receiver needs a direct connection.
        // Returning true then keeps the release from being delivered to a button that may be gone.
        bool handled = false;
        // A receiver that sets the flag has destroyed the row: nothing of it may be touched.
        emit released(m_rowNumber, handled);
        if (handled)
            return true;
    }
    return QFrame::eventFilter(watched, event);
}

void CMyTableItem::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The button is in no layout and is placed by hand: in a row 300 wide it spans 280 to 295,
    // leaving 5 pixels at the right.
    m_btnClose->move(width() - 20, 5);
}

void CMyTableItem::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Each show makes the content visible again and moves it to the end of the layout, below
    // whatever was added since.
    if (m_content)
    {
        m_content->setVisible(true);
        m_detailLayout->removeWidget(m_content);
        m_detailLayout->addWidget(m_content);
    }
}
