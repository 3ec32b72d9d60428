#pragma once
// The title button of one page of the tool box: a tab-like button from the skin section
// "ItemTitle_type<type>" that paints its own title and shows its page while checked.

#include <QRgb>
#include <QToolButton>

class CToolBoxItem : public QToolButton
{
    Q_OBJECT
public:
    CToolBoxItem(const QString& title, QWidget* page, int type);

    void setPage(QWidget* page);
    QWidget* page() const { return m_page; }
    QString title() const { return m_title; }
    int textStart() const { return m_textStart; }
    bool isHovered() const { return m_hovered; }
    QColor textColor() const;

signals:
    void pressed(QWidget* item);

public slots:
    void setChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_page = nullptr; // not owned
    int m_type = 0;
    int m_textStart = 10;
    QString m_title;
    bool m_hovered = false;
    QRgb m_normalColor = 0;
    QRgb m_activeColor = 0;
};
