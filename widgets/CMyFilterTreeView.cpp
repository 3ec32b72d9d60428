/*
 * Shows a tree through its own filter proxy, with a search line placed inside the header. Typed
 * text goes through searchActived to patternChanged, which sets the proxy's filter, and then the
 * top rows are opened. Indexes of this view belong to the proxy, not to the model given to
 * setModel. A drop runs from dropEvent through dropNodes to trustedNodes, which compares the
 * dragged node addresses with those the source model holds, and each node that is found goes out
 * in sig_NodeDrag. FitColumnToContents is optional and keeps the column as wide as its contents.
 */
#include "CMyFilterTreeView.h"

#include "CMyFilterProxyModel.h"
#include "KitSkin.h"
#include "NodeIndex.h"
#include "QMyTreeWidget.h"
#include "ShownNameDelegate.h"

#include <QAbstractProxyModel>
#include <QDataStream>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

static const char* const kItemModelFormat = "application/x-qabstractitemmodeldatalist";

// The model at the bottom of a chain of proxies: the one that owns the node records.
static QAbstractItemModel* baseModel(QAbstractItemModel* model)
{
    // A null model, or a proxy without a source, ends the walk with null, which trustedNodes
    // treats as having no source.
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return model;
}

// The node record the model holds under that value, or null.
static void* heldNode(const QAbstractItemModel* model, const QModelIndex& parent, quintptr node)
{
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row)
    {
        const QModelIndex index = model->index(row, 0, parent);
        // The value is only compared as a number and not followed, since it may no longer be the
        // address of a node. The search goes depth first through column 0 and can visit the whole
        // tree for one node.
        if (static_cast<quintptr>(index.data(CMyFilterProxyModel::NodeRole).toULongLong()) == node)
            return reinterpret_cast<void*>(
                static_cast<quintptr>(index.data(CMyFilterProxyModel::NodeRole).toULongLong()));
        if (void* found = heldNode(model, index, node))
            return found;
    }
    return nullptr;
}

// The index of the model's nodes, when the model or the tree widget that owns it keeps one.
static const INodeIndex* nodeIndexOf(const QAbstractItemModel* model)
{
    if (const auto* index = dynamic_cast<const INodeIndex*>(model))
        return index;
    // The tree must really be showing this model: being the model's parent is not enough for its
    // index to describe the model. Null sends trustedNodes to the slower heldNode search.
    const auto* tree = qobject_cast<const QMyTreeWidget*>(model->parent());
    return tree && tree->model() == model ? tree->NodeIndex() : nullptr;
}

CMyFilterTreeView::CMyFilterTreeView(QWidget* parent) : QTreeView(parent)
{
    m_searchEdit = new QLineEdit(this);
    m_searchButton = new QToolButton(this);
    m_proxy = new CMyFilterProxyModel(this);
    ShownNameDelegate::ShowNamesOnOneLine(this);

    auto* layout = new QHBoxLayout(header());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_searchEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_searchEdit);
    layout->addWidget(m_searchButton);

    // Calls the base version on purpose: this class's own setModel would make the proxy its own
    // source.
    QTreeView::setModel(m_proxy);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_searchButton->setFocusPolicy(Qt::NoFocus);
    m_searchButton->setStyleSheet(
        QStringLiteral("QToolButton{border:1px solid #38414B; border-left:0px;background-image:url(%1);"
                       "background-repeat:no-repeat;background-position:center;} "
                       "QToolButton:pressed{border-style:inset;}")
            .arg(KitSkin::iconPath(QStringLiteral("MainWnd"), QStringLiteral("search"))));
    m_searchEdit->setStyleSheet(QStringLiteral(
        "QLineEdit{border:1px solid #38414B;border-right:0px;border-top-right-radius:0px;"
        "border-bottom-right-radius:0px;background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(18, 22, 26, 255), stop:0.339795 rgba(22, 27, 32, 255), stop:1 rgba(18, 22, 26, "
        "255));}"));
    connect(m_searchEdit, &QLineEdit::textChanged, this, &CMyFilterTreeView::searchActived);
}

// Replaces only the proxy's source, so the view keeps the proxy and the connections made to it
// remain valid.
void CMyFilterTreeView::setModel(QAbstractItemModel* model)
{
    m_proxy->setSourceModel(model);
}

void CMyFilterTreeView::FitColumnToContents()
{
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setStretchLastSection(false);
    // The timer doubles as the mark that the connections below exist, so a second call does not
    // make them twice.
    if (m_fitTimer)
    {
        return;
    }
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    // With a zero interval the measuring waits for the event loop, so a burst of changes, such as
    // a thousand inserted rows, restarts one timer and costs one measurement.
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this,
            [this]
            {
                const int width = sizeHintForColumn(0);
                // Nothing is resized when there is no width to take or when it is unchanged.
                if (width > 0 && width != header()->sectionSize(0))
                {
                    header()->resizeSection(0, width);
                    updateGeometries(); // the scroll bar's range now, not at the view's next timer
                }
            });
    const auto fit = [this] { m_fitTimer->start(); };
    // Rows below a closed row are not shown, and an icon keeps its size.
    const auto shown = [this](const QModelIndex& parent) { return !parent.isValid() || isExpanded(parent); };
    connect(m_proxy, &QAbstractItemModel::dataChanged, m_fitTimer,
            [this, shown](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles)
            {
                static const QList<int> kSized{Qt::DisplayRole, Qt::FontRole, Qt::SizeHintRole};
                // An empty role list means that anything may have changed. A change of the icon
                // alone names only its own role and does not start the timer.
                const bool sized =
                    roles.isEmpty() ||
                    std::any_of(roles.cbegin(), roles.cend(), [](int role) { return kSized.contains(role); });
                if (sized && shown(topLeft.parent()))
                {
                    m_fitTimer->start();
                }
            });
    const auto rowsChanged = [this, shown](const QModelIndex& parent, int, int)
    {
        // Rows added below a closed parent are measured later, when the expanded signal starts the
        // timer.
        if (shown(parent))
        {
            m_fitTimer->start();
        }
    };
    connect(m_proxy, &QAbstractItemModel::rowsInserted, m_fitTimer, rowsChanged);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, m_fitTimer, rowsChanged);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, m_fitTimer, fit);
    connect(m_proxy, &QAbstractItemModel::modelReset, m_fitTimer, fit);
    connect(this, &QTreeView::expanded, m_fitTimer, fit);
    connect(this, &QTreeView::collapsed, m_fitTimer, fit);
    fit();
}

void CMyFilterTreeView::patternChanged(const QString& text)
{
    QString pattern = text;
    pattern.replace(QLatin1Char('.'), QStringLiteral("\\."));
    m_proxy->setFilterRegularExpression(
        QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
    // A closed row keeps the expand mark the view read for it, and the filter tells it of the rows
    // it adds or takes out only: the marks of rows whose children are still to be made are read
    // again.
    scheduleDelayedItemsLayout();
}

void CMyFilterTreeView::searchActived(const QString& text)
{
    patternChanged(text);
    // Runs after the filter is set, so it walks only the top rows that stayed. Deeper rows are not
    // opened, and clearing the text opens the top rows as well and closes none.
    for (int row = 0; row < m_proxy->rowCount(); ++row)
    {
        const QModelIndex index = m_proxy->index(row, 0);
        if (!isExpanded(index))
            expand(index);
    }
}

void CMyFilterTreeView::mousePressEvent(QMouseEvent* event)
{
    // buttons() holds every button that is down, so a press while another button is held matches
    // neither branch.
    if (event->buttons() == Qt::RightButton)
    {
        // The base class makes the pressed row current, so it has to run before currentIndex() is
        // reported.
        QTreeView::mousePressEvent(event);
        if (currentIndex().isValid())
            emit rightClicked(currentIndex());
    }
    else if (event->buttons() == Qt::LeftButton)
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        // Sent before the base class handles the press: slots still see the previous current row
        // and selection.
        if (index.isValid())
            emit leftClicked(index, event);
    }
    QTreeView::mousePressEvent(event);
}

void CMyFilterTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
}

void CMyFilterTreeView::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
}

void CMyFilterTreeView::dropEvent(QDropEvent* event)
{
    // The base dropEvent is not called, so Qt inserts no rows itself; what a drop does is left to
    // the slots of sig_NodeDrag. A refused drop is not accepted.
    if (!dropNodes(event->mimeData(), event->source(), event->position().toPoint()))
        return;
    // Reported as a copy, because a source view that is told of a move may remove the dragged rows
    // from its model.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool CMyFilterTreeView::trustedNodes(const QMimeData* data, QObject* source, QList<void*>& nodes,
                                     QAbstractItemModel** sourceModelOut)
{
    nodes.clear();
    if (!data || !data->hasFormat(QLatin1String(kItemModelFormat)))
        return false;
    // The records carry raw node addresses: only a view of this program may hand them over, and
    // only nodes that its model still holds are passed on.
    auto* sourceView = qobject_cast<QAbstractItemView*>(source);
    // For a drag from another program the source is null, so it ends here with false.
    QAbstractItemModel* sourceModel = sourceView ? baseModel(sourceView->model()) : nullptr;
    if (!sourceModel)
        return false;
    if (sourceModelOut)
        *sourceModelOut = sourceModel;

    const INodeIndex* index = nodeIndexOf(sourceModel);
    QByteArray encoded = data->data(QLatin1String(kItemModelFormat));
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    while (!stream.atEnd())
    {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        // A damaged record ends the reading, but nodes found before it are kept.
        if (stream.status() != QDataStream::Ok)
            break;
        const quintptr value =
            static_cast<quintptr>(roles.value(CMyFilterProxyModel::NodeRole).toULongLong());
        // A record without a node address also ends the reading, and the records after it are not
        // looked at.
        if (value == 0)
            break;
        if (index)
        {
            if (index->HoldsNode(reinterpret_cast<const void*>(value)))
                nodes.append(reinterpret_cast<void*>(value));
        }
        else if (void* node = heldNode(sourceModel, QModelIndex(), value))
        {
            nodes.append(node);
        }
    }
    // True means that the data had the right format and source; the list can still be empty if no
    // node was found in the model.
    return true;
}

bool CMyFilterTreeView::dropNodes(const QMimeData* data, QObject* source, const QPoint& pos)
{
    QList<void*> nodes;
    if (!trustedNodes(data, source, nodes))
        return false;
    const QModelIndex targetIndex = indexAt(pos);
    // The target is null for a drop on empty space or on a row without a node, and slots have to
    // expect that.
    void* target = targetIndex.isValid() ? reinterpret_cast<void*>(static_cast<quintptr>(
                                               targetIndex.data(CMyFilterProxyModel::NodeRole).toULongLong()))
                                         : nullptr;
    // Nodes and target were looked up before the first signal, so a slot must not destroy the
    // target or a node still to come.
    for (void* node : std::as_const(nodes))
        emit sig_NodeDrag(node, target);
    return true;
}
