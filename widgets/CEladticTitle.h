#pragma once
// The title of a collapsible section: a label that toggles between a collapsed and an expanded look
// when clicked. Mode 0 swaps a skin picture; any other mode draws an arrow beside the text.

#include <QLabel>

class CEladticTitle : public QLabel
{
    Q_OBJECT
public:
    // The parent is not used: the owner's layout adopts the title.
    explicit CEladticTitle(QWidget* parent = nullptr);
    CEladticTitle(const QString& text, int mode);

    void setText(const QString& text);
    QString text() const { return m_titleText.text(); }
    void setClickable(bool clickable) { m_clickable = clickable; }
    bool isClickable() const { return m_clickable; }
    bool isChecked() const { return m_checked; }
    int mode() const { return m_mode; }
    QLabel* titleLabel() { return &m_titleText; }
    static constexpr int kArrowRoom = 18; // pixels right of the text for the arrow

signals:
    void clicked();
    void checked(bool on);

public slots:
    void setChecked(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_checked = false;
    int m_mode = 1;
    bool m_clickable = true;
    QLabel m_titleText;
};
