// One row of the download queue: the camera, the time span, a stop/resume button, a remove button
// and the progress of its download.
#pragma once

#include "widgets/CMyListItem.h"
#include "widgets/CNameLabel.h"

class QLabel;
class QProgressBar;
class QToolButton;

class CDownloadListItem : public CMyListItem
{
    Q_OBJECT
public:
    static constexpr int kTaskIdRole = 33;
    static constexpr int kStateRole = 34;

    explicit CDownloadListItem(QWidget* parent = nullptr);

    // Role 34 (state) also decides whether the stop button may be used: loading and stopped only.
    void setData(int role, const QVariant& value) override;
    void SetCameraText(const QString& text);
    void SetStartText(const QString& text);
    void SetEndText(const QString& text);
    // The folder the download is written to; the row's open button shows it in the file manager.
    void SetFolder(const QString& folder);
    QString Folder() const { return m_folder; }
    // "100%" also fills the bar.
    void SetStatusText(const QString& text);
    void SetProgress(int perMille);

    QLabel* m_lbIcon = nullptr;
    CNameLabel* m_lbCamera = nullptr;
    QToolButton* m_btnStop = nullptr;
    QToolButton* m_btnDelete = nullptr;
    QLabel* m_lbSartTime = nullptr;
    QLabel* m_lbTo = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QLabel* m_lbComplete = nullptr;
    QLabel* m_lbPercentage = nullptr;
    QLabel* m_lbFolder = nullptr;
    QToolButton* m_btnOpenFolder = nullptr;
    QProgressBar* m_ProgressBar = nullptr;

signals:
    void pause(bool paused, CDownloadListItem* item);
    void start(bool started, CDownloadListItem* item);
    void remove(CDownloadListItem* item);

public slots:
    void on_m_btnStop_clicked(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetStopIcon(bool stopped);
    void ShowFolder();

    QString m_folder;
};
