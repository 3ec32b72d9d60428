// The text of the message box: a word-wrapped label that lays its text out once for its width and
// paints only the lines in view. A long text (every entry left out of a file, thousands of lines)
// scrolls in the box, and a plain label lays the whole of it out again for every paint: a third of
// a second for each step of the scroll bar at 1,000 lines.
#pragma once

#include <QLabel>
#include <QList>
#include <QTextLayout>

#include <memory>
#include <vector>

class TipsText : public QLabel
{
public:
    explicit TipsText(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text laid out at one width, one layout per line of the text, as the label wraps it.
    struct Laid
    {
        int width = -1;
        QString text;
        QFont font;
        std::vector<std::unique_ptr<QTextLayout>> paragraphs;
        QList<qreal> bottoms; // of each paragraph, from the top of the first
        int height = 0;
    };
    const Laid& LaidAt(int width) const;

    mutable Laid m_laid;
};
