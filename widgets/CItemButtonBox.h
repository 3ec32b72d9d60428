#pragma once
// A column of item buttons of which one is current: the tool box without pages.

#include <QFrame>
#include <QList>

class CItemButton;
class QVBoxLayout;

class CItemButtonBox : public QFrame
{
    Q_OBJECT
public:
    explicit CItemButtonBox(QWidget* parent = nullptr);

    CItemButton* addItem(const QString& text);
    CItemButton* addItem(CItemButton* button);
    int currentIndex() const;
    int count() const { return m_items.size(); }
    CItemButton* itemAt(int index) const { return m_items.value(index); }

signals:
    void currentItemChanging(int index);
    void currentItemChanged(int index);

public slots:
    void setCurrentItem(QWidget* item);

private:
    QVBoxLayout* m_layout = nullptr;
    QList<CItemButton*> m_items;
    CItemButton* m_current = nullptr;
};
