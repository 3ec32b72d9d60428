#pragma once
// One row of the kit's button lists: a checkable list button with a small close glyph at its right
// end and a value per role for the page that owns the list.

#include "CMyToolButton.h"

#include <QMap>
#include <QRect>
#include <QVariant>

class CMyListItem : public CMyToolButton
{
    Q_OBJECT
public:
    // The widget is the attached widget shown while the row is checked, not a parent.
    explicit CMyListItem(QWidget* widget = nullptr);
    // A row with a title and the skin of list rows.
    explicit CMyListItem(const QString& title, QWidget* widget = nullptr);

    virtual void setData(int role, const QVariant& value);
    QVariant data(int role) const { return m_roleData.value(role); }

    // A value free for the list's owner; 0 at creation.
    qint64 userValue() const { return m_userValue; }
    void setUserValue(qint64 value) { m_userValue = value; }

    QRect closeRect() const { return m_closeRect; }
    bool isHoveringClose() const { return m_hoverClose; }

signals:
    void close(CMyListItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The text ends before the close glyph.
    QRect textRect() const override;

private:
    void init();

    QRect m_closeRect;
    bool m_hoverClose = false;
    bool m_pressedOnClose = false;
    qint64 m_userValue = 0;
    QMap<int, QVariant> m_roleData;
};
