/*
 * Turns queued alarm notices and operator lines into the texts of one scrolling line. The insert
 * slots look up a record by its id and push it into a small ring; the rolling widget asks for more
 * through sig_nextItem, and slot_nextItem answers with the ring's next text. The ring keeps the
 * finished text and the id, and reads the record again at each showing to see whether it still
 * counts. Items are marked invalid, not removed, and their places are used again once the ring is
 * full.
 */
#include "ui/alarms/CAlarmNoticeBar.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "ui/alarms/AlarmCommon.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CRollingSubtitles.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

// ---- NoticeRing

NoticeRing::NoticeRing()
{
    // One invalid item keeps the list from ever being empty, so the modulo by its size and the
    // access at m_current hold from the start.
    m_items.append(std::make_shared<NoticeRingItem>());
}

// Places the new item at m_current, where Next looks first. Below five items it is inserted there
// and the others move back one place; at five an existing item is overwritten. The text argument
// counts only for type 10; for other types the line is built from the entry.
void NoticeRing::Push(const AlarmNoticeEntry& entry, const QString& text)
{
    // The line names a device as stored, or is an operator's line: one line, whatever it holds.
    const QString line = ShownText::Line(entry.nAlarmType != 10 ? CAlarmNoticeBar::NoticeText(entry) : text);
    std::shared_ptr<NoticeRingItem> item;
    if (m_items.size() >= kMaxItems)
    {
        // If the item at m_current is already invalid, it is overwritten in place. Otherwise the
        // index steps back by one; adding the size first keeps it from going negative: from 0 it
        // becomes (0 + 5 - 1) % 5 = 4.
        if (m_items.at(m_current)->valid)
        {
            // The item shown last makes room; the new one is shown next.
            m_current = (m_current + int(m_items.size()) - 1) % int(m_items.size());
        }
        item = m_items.at(m_current);
    }
    else
    {
        item = std::make_shared<NoticeRingItem>();
        m_items.insert(m_current, item);
    }
    CopyTextField(item->text, sizeof item->text, line);
    item->noticeId = entry.nId;
    item->valid = 1;
}

// Searches one full round from m_current and then moves past the item it found, so valid items
// take turns. With none valid, m_current stays where it is.
QString NoticeRing::Next(qint64 now)
{
    const int count = int(m_items.size());
    int found = -1;
    for (int step = 0; step < count; ++step)
    {
        const int index = (m_current + step) % count;
        if (m_items.at(index)->valid)
        {
            found = index;
            break;
        }
    }
    if (found < 0)
    {
        return QString();
    }
    NoticeRingItem& item = *m_items.at(found);
    AlarmNoticeEntry entry;
    // The record is fetched again because it may have left the queue or been read since the push.
    // The age is tested only when it was found: 120 seconds still counts as fresh, 121 does not.
    if (!CAppContext::GetInstance()->FindAlarmNotice(item.noticeId, entry) || entry.nRead != 0)
    {
        item.valid = 0;
    }
    else if (now - entry.nTime > kShowSeconds)
    {
        item.valid = 0;
    }
    // An item that has just expired is still shown this once.
    m_current = (found + 1) % count;
    return TextOfField(item.text, sizeof item.text);
}

// ---- CAlarmNoticeBar

CAlarmNoticeBar::CAlarmNoticeBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("m_alarmNoticeBar"));
    m_icon = new QLabel(this);
    m_icon->setPixmap(QPixmap(
        CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"), QStringLiteral("alarmNotify"))));
    m_title = new QLabel(Tr(QStringLiteral("Sys.NoticeInfo:")), this);
    m_rolling = new CRollingSubtitles(this);
    m_rolling->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_rolling, 1);
    // A press on a child goes to that child first, so the bar watches the title and the line
    // through a filter. The icon is not watched.
    m_title->installEventFilter(this);
    m_rolling->installEventFilter(this);
    connect(m_rolling, &CRollingSubtitles::sig_nextItem, this, &CAlarmNoticeBar::slot_nextItem);
}

CAlarmNoticeBar::~CAlarmNoticeBar() = default;

void CAlarmNoticeBar::StartScroll()
{
    m_rolling->start();
}

QString CAlarmNoticeBar::NoticeTypeText(int type)
{
    // The range is checked before the key is asked for, so a type outside 0 to 6 gives an empty
    // string.
    const char* key = type >= 0 && type <= 6 ? AlarmCommon::AlarmTypeKey(type) : nullptr;
    return key ? QStringLiteral("[%1]").arg(Tr(QString::fromLatin1(key))) : QString();
}

QString CAlarmNoticeBar::NoticeText(const AlarmNoticeEntry& entry)
{
    const QString time = QDateTime::fromSecsSinceEpoch(entry.nTime).toString(QStringLiteral("hh:mm:ss"));
    QString name;
    if (!AlarmCommon::DeviceLabel(entry.nDevId, name))
    {
        return QStringLiteral(" ") + time + QStringLiteral(" ");
    }
    const int type = entry.nAlarmType;
    QString typePart;
    QString channelPart;
    // Types 0 to 3 name a channel, 4 to 6 only the type, 7 a lost connection; a higher type leaves
    // the type part empty. The input is stored from zero: nInput 2 is shown as 3.
    if (type <= 3)
    {
        typePart = QStringLiteral("[%1]").arg(Tr(QString::fromLatin1(AlarmCommon::AlarmTypeKey(type))));
        const QString channelKey =
            type == 0 ? QStringLiteral("Alarm.Alarm Channel") : QStringLiteral("Alarm.ChannelNo");
        channelPart = QStringLiteral("_%1%2").arg(Tr(channelKey)).arg(entry.nInput + 1);
    }
    else if (type <= 6)
    {
        typePart = NoticeTypeText(type);
    }
    else if (type == 7)
    {
        typePart = QStringLiteral("[%1]").arg(Tr(QStringLiteral("Alarm.Disconnect")));
    }
    return typePart + QStringLiteral(" ") + time + QStringLiteral(" ") + name + channelPart;
}

void CAlarmNoticeBar::slot_InsertOneAlarmToTalbe(long id)
{
    AlarmNoticeEntry entry;
    if (CAppContext::GetInstance()->FindAlarmNotice(int(id), entry))
    {
        m_ring.Push(entry, QString());
    }
}

void CAlarmNoticeBar::slot_InsertOneOperatetoTalbe(long id, QString text)
{
    AlarmNoticeEntry entry;
    if (CAppContext::GetInstance()->FindAlarmNotice(int(id), entry))
    {
        m_ring.Push(entry, text);
    }
}

void CAlarmNoticeBar::slot_nextItem()
{
    // The clock is read in seconds since the epoch, the unit of the entry's time. An empty result
    // blanks the line.
    m_rolling->setText(m_ring.Next(UiSeams::Now().toSecsSinceEpoch()));
}

bool CAlarmNoticeBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && (watched == m_title || watched == m_rolling) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        emit sig_mousePress();
    }
    // The press is passed on, not swallowed, so the watched widgets still get it.
    return QWidget::eventFilter(watched, event);
}
