#pragma once
// The device tree of the live view and the channel trees of the map and plan pages: a tree view
// with a search box in its header that filters devices by name, signals for left and right
// clicks, and a signal for nodes dropped onto it.

#include <QTreeView>

class CMyFilterProxyModel;
class QLineEdit;
class QTimer;
class QToolButton;

class CMyFilterTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CMyFilterTreeView(QWidget* parent = nullptr);

    // The model goes behind the filter; the view keeps showing the filter.
    void setModel(QAbstractItemModel* model) override;
    void SetExpandOnDoubleClick(bool on) { setExpandsOnDoubleClick(on); }
    // The column takes the width of the rows it shows, and no more, as a header section sized to
    // its contents does, measured at most once per pass of the event loop and only when shown rows
    // change. (A section that Qt sizes to its contents measures its own label too and repaints the
    // header, search box included, at every change of any row: a site whose devices come and go
    // would pay it all day.)
    void FitColumnToContents();

    // Reads dropped item-model records and reports each live node with the node under pos.
    // Only views of this program are trusted as sources; returns whether the drop is taken.
    bool dropNodes(const QMimeData* data, QObject* source, const QPoint& pos);
    // The one check of dropped device-tree records, shared by every drop target: only a view of
    // this program is trusted as the source, and each record is looked up by value among the
    // nodes its model still holds. Gives those nodes in drop order (a record without a node ends
    // the list) and the source's own model; false when the drag is not to be taken at all.
    static bool trustedNodes(const QMimeData* data, QObject* source, QList<void*>& nodes,
                             QAbstractItemModel** sourceModel = nullptr);

    CMyFilterProxyModel* proxy() const { return m_proxy; }
    QLineEdit* searchEdit() const { return m_searchEdit; }

signals:
    void leftClicked(const QModelIndex& index, QMouseEvent* event);
    void rightClicked(const QModelIndex& index);
    void sig_NodeDrag(void* source, void* target);

public slots:
    void patternChanged(const QString& text);
    void searchActived(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QLineEdit* m_searchEdit = nullptr;
    QToolButton* m_searchButton = nullptr;
    CMyFilterProxyModel* m_proxy = nullptr;
    QTimer* m_fitTimer = nullptr;
};
