#pragma once
// A label that shows text from outside the program: a stored name, or a line of the program's words
// around one. It shows it as every view shows such text: on one line, its control characters and
// invisible marks in the log's own form (ShownText::Line), and as plain text, never read as markup
// (a name "<b></b>FR&#x202E;exe" read as markup would show the mark its escape stands for). Both
// halves belong to the label, so that no page can give it such a text and forget one of them. The
// label depends on Qt, core/ShownText and the header-only ShownToolTip alone: the pane-grid library
// shows its titles with it too.

#include <QLabel>

class CNameLabel : public QLabel
{
public:
    explicit CNameLabel(QWidget* parent = nullptr);
    explicit CNameLabel(const QString& text, QWidget* parent = nullptr);

    // Shows the text as ShownText::Line shows it; text() is what the label shows. Hides QLabel's,
    // which shows a text as it is.
    void setText(const QString& text);

    // A one-line label that the layout gives less room than its text (a title bar) draws the text
    // cut with an ellipsis, and whole in its tool tip, in place of clipping it without a sign. The
    // label owns its tool tip then.
    void setElided(bool elided);
    bool isElidedNow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowWholeInToolTip();

    bool m_elided = false;
};
