#pragma once
// A table of framed rows: a header line of column titles above a scrollable column of rows whose
// cells follow the header's column widths. The monitoring-plan page derives its plan table from it.

#include <QFrame>
#include <QList>
#include <QMap>

class CMyTableItem;
class CSplitter;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class CMyCtrlTable : public QFrame
{
    Q_OBJECT
public:
    explicit CMyCtrlTable(QWidget* parent = nullptr);

    void setColumns(const QStringList& titles);
    int addItem(CMyTableItem* item);
    void clear();
    void setRowVisible(int row, bool visible);
    void setRowChecked(int row, bool visible) { setRowVisible(row, visible); }
    void setAllExpanded(bool expanded);
    void setAllChecked(bool expanded) { setAllExpanded(expanded); }
    const QMap<int, CMyTableItem*>& rowMap() const { return m_rows; }
    QStringList mimeTypes() const;

    CSplitter* headerSplitter() const { return m_header; }
    int nextRowNumber() const { return m_nextRow; }

signals:
    void splitterMoved(QList<int>& sizes);

public slots:
    void moveSplitter(QList<int>& sizes);
    void moveSplitter(int pos, int index);
    // Virtual so that a table that guards its rows (a locked plan window) decides.
    virtual bool remove(int row, bool& removed);

protected:
    void showEvent(QShowEvent* event) override;

    QWidget* m_owner = nullptr;

private:
    // Rows sit inside the row layout's 3-pixel margin: the outer columns give that up.
    static bool adjustWidths(QList<int>& sizes);

    CSplitter* m_header = nullptr;
    QList<QLabel*> m_headerLabels;
    QScrollArea* m_rowArea = nullptr;
    QWidget* m_rowContainer = nullptr;
    QMap<int, CMyTableItem*> m_rows;
    QVBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    int m_nextRow = 0;
};
