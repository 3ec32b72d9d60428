#pragma once
// An accordion of titled pages of which only the current one is open (the left-hand menus of the
// device, business and user pages and of the playback window).

#include <QFrame>
#include <QList>

class CToolBoxItem;
class QVBoxLayout;

class CMyToolBox : public QFrame
{
    Q_OBJECT
public:
    explicit CMyToolBox(QWidget* parent = nullptr);

    void addItem(const QString& title, QWidget* page, int type = 0);
    int currentIndex() const;
    QWidget* currentPage();
    int CurrentPageIndex() const { return currentIndex(); }
    QWidget* CurrentPage() { return currentPage(); }
    int count() const { return m_items.size(); }
    CToolBoxItem* itemAt(int index) const { return m_items.value(index); }

signals:
    void currentItemChanging(QWidget* page);
    void currentItemChanging(int index);
    void currentItemChanged(QWidget* page);
    void currentItemChanged(int index);

public slots:
    void setCurrentItem(QWidget* item);
    void setCurrentItem(int index);

private:
    QVBoxLayout* m_layout = nullptr;
    QList<CToolBoxItem*> m_items;
    QList<QWidget*> m_pages;
    CToolBoxItem* m_currentItem = nullptr;
    QWidget* m_currentPage = nullptr;
};
