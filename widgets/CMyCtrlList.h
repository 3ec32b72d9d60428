#pragma once
// A scrollable column of list rows of which at most one is current (tour plans, download queue).
// The list owns its rows.

#include <QList>
#include <QScrollArea>

class CMyListItem;
class QButtonGroup;
class QVBoxLayout;

class CMyCtrlList : public QScrollArea
{
    Q_OBJECT
public:
    explicit CMyCtrlList(QWidget* parent = nullptr);
    ~CMyCtrlList() override;

    int addItem(CMyListItem* item);
    CMyListItem* addItemWithTitle(const QString& title);
    virtual void removeItem(int index);
    // Takes the row out without destroying it; returns the position that follows it.
    int takeItem(int index);
    CMyListItem* takeAt(int index);
    void clear();

    void setCurrentIndex(int index);
    void setCurrentItem(QWidget* item, bool notify);
    CMyListItem* currentItem() const;
    int currentIndex() const;
    CMyListItem* itemAt(int index) const;
    int indexOf(CMyListItem* item) const;
    int count() const { return m_items.size(); }

signals:
    void itemClicked(int index);
    void itemClicked(CMyListItem* item);
    void currentItemChanged(int index);
    void currentItemChanged(CMyListItem* item);
    void itemRemoved(int index);
    void currentItemRemoved(int index);

public slots:
    void removeItem(CMyListItem* item);
    void buttonClicked(int id);

protected:
    QVBoxLayout* m_layout = nullptr;
    QList<CMyListItem*> m_items;

private:
    void detach(CMyListItem* item);

    QButtonGroup* m_group = nullptr;
    int m_currentIndex = -1;
};
