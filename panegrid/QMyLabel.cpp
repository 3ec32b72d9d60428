#include "QMyLabel.h"

#include "TesselLog.h"

#include <QFileInfo>
#include <QPainter>

namespace
{
// Shared by every surface of the process; GUI thread only.
QImage* g_pBackground = nullptr;
bool g_bBackgroundTried = false;
} // namespace

QMyLabel::QMyLabel(QWidget* parent) : QLabel(parent)
{
}

void QMyLabel::SetMessage(const QString& text)
{
    if (text == m_strMessage)
        return;
    m_strMessage = text;
    update();
}

void QMyLabel::LoadBackground(const QString& path)
{
    if (QFileInfo::exists(path))
    {
        QImage image(path);
        if (!image.isNull())
        {
            delete g_pBackground;
            g_pBackground = new QImage(image);
        }
    }
    g_bBackgroundTried = true;
}

bool QMyLabel::BackgroundTried()
{
    return g_bBackgroundTried;
}

void QMyLabel::slot_BufferChange(ulong address, int width, int height)
{
    if (address == 0 || width <= 0 || height <= 0)
    {
        m_image = QImage();
    }
    else
    {
        // Rows are packed at width × 3 bytes; without the explicit stride QImage would assume
        // 4-byte aligned rows and skew every frame whose width is not a multiple of 4.
        m_image = QImage(reinterpret_cast<const uchar*>(address), width, height, qsizetype(width) * 3,
                         QImage::Format_RGB888);
    }
    update();
}

void QMyLabel::slot_SetImage(const QImage& image)
{
    m_image = image;
    update();
}

void QMyLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_strMessage.isEmpty())
    {
        painter.setPen(Qt::red);
        QFont font = painter.font();
        font.setPixelSize(qMax(1, height() / 8));
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_strMessage);
    }
    // Scaled while drawing (no smoothing), so a frame costs no intermediate copy.
    const QRect target(QPoint(2, 2), size());
    if (!m_image.isNull())
        painter.drawImage(target, m_image);
    else if (m_strMessage.isEmpty() && g_pBackground)
        painter.drawImage(target, *g_pBackground);
}

bool QMyLabel::event(QEvent* e)
{
    if (e->type() == FileEndEvent)
    {
        qCDebug(lcTessel) << "file end";
        emit sig_sendClose();
    }
    return QLabel::event(e);
}
