#pragma once
// A button list with a floating "add" button under its last row that creates new rows (alarm
// sources, monitoring tasks).

#include "CMyCtrlList.h"

class CPushButton;

class CListManageBase : public CMyCtrlList
{
    Q_OBJECT
public:
    explicit CListManageBase(QWidget* parent = nullptr);

    virtual CMyListItem* createItem(const QString& title);
    void clear();
    void setButtonText(const QString& text);
    CPushButton* newItemButton() const { return m_btnNew; }
    // Rows that fit in the viewport, from the last resize.
    int rowLimit() const { return m_rowLimit; }

signals:
    void itemCreated();

public slots:
    virtual void newItem();
    void listItemRemoved(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int RowPitch = 27; // row height plus spacing, in pixels

    void PlaceNewButton();

    CPushButton* m_btnNew = nullptr;
    int m_rowLimit = 0;
    int m_buttonWidth = 0;
};
