#include "ui/playback/COpratingCell.h"

#include "core/CInitLanguage.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QToolButton>

namespace
{
QToolButton* LinkButton(QWidget* parent, const QString& key)
{
    auto* b = new QToolButton(parent);
    QFont font = parent->font();
    font.setBold(true);
    font.setUnderline(true);
    b->setFont(font);
    b->setCursor(Qt::OpenHandCursor);
    // A link in the skin's link colour, on the row's own background.
    b->setStyleSheet(QStringLiteral("QToolButton{border:0px;background:transparent;color:palette(link);}"));
    b->setText(Tr(key));
    return b;
}
} // namespace

COpratingCell::COpratingCell(int row, bool withDownload, QWidget* parent) : QWidget(parent), m_row(row)
{
    auto* layout = new QHBoxLayout(this);
    // No margin above and below: a table row is barely higher than a link, which would be cut.
    layout->setContentsMargins(6, 0, 6, 0);
    m_play = LinkButton(this, QStringLiteral("Playback.Play"));
    layout->addWidget(m_play);
    if (withDownload)
    {
        m_download = LinkButton(this, QStringLiteral("Playback.Download"));
        layout->addWidget(m_download);
        connect(m_download, &QToolButton::clicked, this, &COpratingCell::onDowload);
    }
    else
    {
        layout->setAlignment(Qt::AlignLeft);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }
    connect(m_play, &QToolButton::clicked, this, &COpratingCell::onPlay);
}

void COpratingCell::onPlay()
{
    emit play(m_row);
}

void COpratingCell::onDowload()
{
    emit download(m_row);
}
