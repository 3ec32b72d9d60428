#pragma once
// One framed row of the kit's table: a line of cells whose widths follow the table header, or,
// in its detail view, a title line with a content widget below it. A small close button at its
// right end asks the table to remove it. Its texts are often stored names (a plan's devices): the
// row shows them as ShownText::Line does.

#include "CNameLabel.h"

#include <QFrame>
#include <QList>

class CMyHeaderLabel;
class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;

class CMyTableItem : public QFrame
{
    Q_OBJECT
public:
    explicit CMyTableItem(QWidget* parent = nullptr);
    CMyTableItem(QWidget* content, QWidget* parent);

    // Called once by the constructor without content widget; a derived row that wants other
    // default details fills them after construction.
    virtual void initDetails();

    void setColumns(int count);
    void setTexts(const QStringList& texts);
    void setHeaderLabels(const QStringList& values);
    QStringList headerLabels() const;
    void setExpanded(bool expanded);
    bool isExpanded() const;
    void setCloseVisible(bool visible);
    void setChecked(bool visible) { setCloseVisible(visible); }

    int rowNumber() const { return m_rowNumber; }
    void setRowNumber(int number) { m_rowNumber = number; }
    QList<int> cellSizes() const;
    int columnCount() const { return m_cells.size(); }
    CMyHeaderLabel* cell(int column) const { return m_cells.value(column); }
    CNameLabel* detailTitle() const { return m_detailTitle; }
    QToolButton* closeButton() const { return m_btnClose; }
    QWidget* content() const { return m_content; }

signals:
    void released(int row, bool& handled);

public slots:
    void setSizes(QList<int>& sizes);
    void deleteSelf();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();

    QSplitter* m_cellSplitter = nullptr;
    QList<CMyHeaderLabel*> m_cells;
    QWidget* m_detailArea = nullptr;
    CNameLabel* m_detailTitle = nullptr;
    QLabel* m_captions[3] = {nullptr, nullptr, nullptr};
    CNameLabel* m_values[3] = {nullptr, nullptr, nullptr};
    QWidget* m_content = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QToolButton* m_btnClose = nullptr;
    int m_rowNumber = -1;
};
