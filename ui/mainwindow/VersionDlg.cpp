#include "ui/mainwindow/VersionDlg.h"

#include "core/CInitLanguage.h"
#include "ui/mainwindow/MainWindowStyle.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// The text of the box is one "name\tversion" line per file. A label expands tabs to stops of a
// few letters, so a name longer than one stop ("Configure") pushed its version a stop further
// than the others; here one tab stop lies past the longest name and every version starts there.
class VersionLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        QTextOption option(alignment());
        option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        option.setTabStopDistance(VersionDlg::VersionColumn(text(), fontMetrics()));
        painter.drawText(QRectF(contentsRect()), text(), option);
    }
};
} // namespace

int VersionDlg::VersionColumn(const QString& text, const QFontMetrics& metrics)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
    {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0)
        {
            widest = std::max(widest, metrics.horizontalAdvance(line.left(tab)));
        }
    }
    return widest + 2 * metrics.horizontalAdvance(QLatin1Char('x'));
}

VersionDlg::VersionDlg(QWidget* parent) : CTitleDialog(parent)
{
    setMinimumSize(425, 180 + 23);
    setMaximumSize(525, 180 + 23);
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("widget"));
    form->setFixedSize(425, 180);
    m_versionInfo = new VersionLabel(form);
    m_versionInfo->setObjectName(QStringLiteral("m_versionInfo"));
    m_versionInfo->setGeometry(40, 10, 341, 101);
    m_versionInfo->setWordWrap(true);
    m_OKBtn = new QToolButton(form);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_OKBtn->setGeometry(320, 120, 81, 31);
    m_OKBtn->setText(Tr(QStringLiteral("OK")));
    m_contentLayout->addWidget(form);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    m_OKBtn->setStyleSheet(CommonButtonStyle());
    connect(m_OKBtn, &QToolButton::clicked, this, &VersionDlg::onOkClicked);
}

int VersionDlg::ShowVersion(const QString& text)
{
    m_versionInfo->setText(text);
    setTitle(Tr(QStringLiteral("Vistrel Version Information")));
    return exec() == QDialog::Accepted ? 1 : 0;
}

void VersionDlg::onOkClicked()
{
    accept();
}
