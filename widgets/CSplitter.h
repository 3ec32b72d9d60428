#pragma once
// A splitter with the skin's handle look that reports its pane sizes whenever it is shown or
// resized, so that column headers and rows stay aligned.

#include <QList>
#include <QSplitter>

class CSplitter : public QSplitter
{
    Q_OBJECT
public:
    explicit CSplitter(QWidget* parent = nullptr);

signals:
    void splitterMoved(QList<int>& sizes);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
