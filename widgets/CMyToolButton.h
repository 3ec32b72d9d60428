#pragma once
// A checkable, full-width list button that paints its own text and shows an attached widget while
// it is checked. A press only reports itself; the owner decides the check state. Its text is often a
// stored name (a plan, a task, an alarm source): it paints it as ShownText::Line shows it.

#include <QRgb>
#include <QToolButton>

class CMyToolButton : public QToolButton
{
    Q_OBJECT
public:
    // The second argument is the attached widget, not a parent: the owner's layout adopts the button.
    explicit CMyToolButton(const QString& text = QString(), QWidget* widget = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as the button paints it.
    QString shownText() const { return m_shownText; }
    QWidget* widget() const { return m_widget; }
    bool isHovered() const { return m_hovered; }
    // The colour the text is painted in at this moment.
    QColor textColor() const;

signals:
    void pressed(QWidget* button);

public slots:
    void setChecked(bool checked);
    void setWidget(QWidget* widget);
    void setStyleSheetParam(int border, QRgb borderColor, QRgb textColor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Where the text is painted.
    virtual QRect textRect() const;

private:
    QString m_text;
    // m_text as painted: made when the text is set, not at each paint (hover, check, resize).
    QString m_shownText;
    QWidget* m_widget = nullptr; // not owned
    QRgb m_normalColor;
    QRgb m_selectedColor;
    bool m_hovered = false;
};
