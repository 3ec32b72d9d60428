// The one-line notice bar of the main window: an icon, the title "Sys.NoticeInfo:" and a scrolling
// line that shows the latest alarm notices and operator lines in turn, each for about two minutes
// after its time. A left click on the title or the line opens the alarm information dialog.
// User-interface thread only.
#pragma once

#include "app/AppQueueRecords.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class CRollingSubtitles;
class QLabel;

struct NoticeRingItem
{
    char text[256] = {}; // UTF-8, at most 255 bytes, never a split character
    qint32 noticeId = 0;
    quint8 valid = 0; // 1 while it may be shown
};

// The last five notices, shown in turn. Starts with one empty, invalid item.
class NoticeRing
{
public:
    static constexpr int kMaxItems = 5;
    static constexpr qint64 kShowSeconds = 120;

    NoticeRing();
    // Stores the text (an alarm notice's text is built by the caller) as the next item to show.
    void Push(const AlarmNoticeEntry& entry, const QString& text);
    // The next valid item's text, empty when none is valid; expires items as it passes them.
    QString Next(qint64 now);

    int Count() const { return int(m_items.size()); }
    int CurrentIndex() const { return m_current; }
    const NoticeRingItem& Item(int index) const { return *m_items.at(index); }

private:
    QList<std::shared_ptr<NoticeRingItem>> m_items;
    int m_current = 0;
};

class CAlarmNoticeBar : public QWidget
{
    Q_OBJECT

public:
    explicit CAlarmNoticeBar(QWidget* parent = nullptr);
    ~CAlarmNoticeBar() override;

    Q_INVOKABLE void StartScroll();
    // The line of an alarm notice; a space, the time and a space when the device is gone.
    static QString NoticeText(const AlarmNoticeEntry& entry);
    static QString NoticeTypeText(int type);

    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* iconLabel() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    CRollingSubtitles* rolling() const { return m_rolling; }
    const NoticeRing& ring() const { return m_ring; }

signals:
    void sig_mousePress();

public slots:
    void slot_InsertOneAlarmToTalbe(long id);
    void slot_InsertOneOperatetoTalbe(long id, QString text);
    void slot_nextItem();

private:
    QLabel* m_title = nullptr;
    QLabel* m_icon = nullptr;
    CRollingSubtitles* m_rolling = nullptr;
    NoticeRing m_ring;
};
