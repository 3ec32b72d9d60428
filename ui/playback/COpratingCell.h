// The link cell of a result row: "Play", and "Download" where the row may be downloaded.
#pragma once

#include <QWidget>

class QToolButton;

class COpratingCell : public QWidget
{
    Q_OBJECT
public:
    COpratingCell(int row, bool withDownload, QWidget* parent = nullptr);

    int Row() const { return m_row; }
    QToolButton* PlayButton() const { return m_play; }
    QToolButton* DownloadButton() const { return m_download; } // null without downloading

signals:
    void play(int row);
    void download(int row);

public slots:
    void onPlay();
    void onDowload();

private:
    int m_row;
    QToolButton* m_play = nullptr;
    QToolButton* m_download = nullptr;
};
