#pragma once
// One cell of a table row: a frame that paints one line of text. Its text is often a stored name
// (a device of a plan): the cell paints it as ShownText::Line shows it, and keeps it as given.

#include <QFrame>

class CMyHeaderLabel : public QFrame
{
    Q_OBJECT
public:
    explicit CMyHeaderLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // Setting the text requests no repaint; the row repaints as a whole.
    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as the cell paints it.
    QString shownText() const { return m_shownText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    // m_text as painted: made when the text is set, not at each paint of the row.
    QString m_shownText;
};
