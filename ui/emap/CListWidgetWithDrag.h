// The editor's picture list and its entries: each entry shows one picture of the map library and
// keeps its IMG element; dragging an entry onto the map view makes a link to that picture's map.
#pragma once

#include <QListWidget>
#include <QListWidgetItem>
#include <QPoint>

class TiXmlElement;

class CMyListWidgetItem : public QListWidgetItem
{
public:
    CMyListWidgetItem(const QIcon& icon, const QString& text, TiXmlElement* element)
        : QListWidgetItem(icon, text, nullptr, QListWidgetItem::UserType + 1), m_element(element)
    {
    }
    TiXmlElement* element() const { return m_element; }

private:
    TiXmlElement* m_element = nullptr; // owned by the document
};

class CListWidgetWithDrag : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int kDragIconSize = 25;

    explicit CListWidgetWithDrag(QWidget* parent = nullptr);

    // The entry whose address a drag carried, while the list still holds it; null otherwise.
    CMyListWidgetItem* findEntry(const void* pointer) const;
    // The drag data of the current entry (null without one); the caller owns it.
    QMimeData* dragData() const;
    void StartDrag();

signals:
    void itemRclicked(CMyListWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressPoint;
};
