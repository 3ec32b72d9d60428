/*
 * Runs a corner notice from a single timer that the constructor starts: each tick advances a step
 * counter, which first places the box and later decides when it closes. Entering and leaving with
 * the mouse only set a flag that the tick reads. SetMessage styles the text by whether it names an
 * existing path, and a left click on it repeats that test before a folder is opened.
 */
#include "ui/mainwindow/CTipMessageWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/mainwindow/UiSeams.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcToast, "vistrel.mainwindow.toast")

CTipMessageWidget::CTipMessageWidget(QWidget* parent) : CTitleDialog(parent)
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("CPtzFunctionSetWidgetback"));
    form->setMinimumSize(300, 160);
    form->resize(300, 160);
    form->setWindowTitle(tr("CTipMessageWidget"));
    form->setStyleSheet(
        QStringLiteral("QWidget#CTipMessageWidget{border:1px;border-top:1px solid %1%2}")
            .arg(CAppContext::GetInstance()->m_borderColorText,
                 CAppContext::GetInstance()->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                       QStringLiteral("/MultiView/POP_BKGround"))));
    m_textEdit = new QTextEdit(form);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setGeometry(0, 30, 300, 80);
    m_textEdit->setFixedSize(300, 80);
    m_textEdit->setReadOnly(true);
    m_textEdit->setStyleSheet(QStringLiteral("border:0px;\nbackground:rgba(221, 218, 217, 0)"));
    m_textEdit->setAlignment(Qt::AlignJustify);
    // The viewport, not the text edit itself, receives the mouse events over the text, so the
    // filter has to sit there.
    m_textEdit->viewport()->installEventFilter(this);
    m_contentLayout->addWidget(form);
    setTitle(Tr(QStringLiteral("System.Prompt")));

    // slot_showTipMessage creates the box with new and keeps no pointer, so the box must delete
    // itself when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    m_step = 1;
    m_bHovered = false;
    connect(&m_timer, &QTimer::timeout, this, &CTipMessageWidget::slot_TimerOut);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
    {
        m_desktopRect = screen->availableGeometry();
    }
    if (!m_timer.isActive())
    {
        m_timer.start(kStepMs);
    }
}

CTipMessageWidget::~CTipMessageWidget()
{
    m_timer.stop();
}

void CTipMessageWidget::SetMessage(const QString& text)
{
    // A file's path leads to its folder on a click and looks like a link, in the skin's link
    // colour; any other notice reads as text in the skin's text colour.
    const bool opens = NamesFile(text);
    QFont font = m_textEdit->font();
    font.setUnderline(opens);
    m_textEdit->setFont(font);
    // The colour goes in before the text because it belongs to the current format, which text
    // inserted afterwards takes on.
    m_textEdit->setTextColor(palette().color(opens ? QPalette::Link : QPalette::WindowText));
    m_textEdit->setText(text);
}

bool CTipMessageWidget::NamesFile(const QString& text)
{
    const QString path = text.trimmed();
    const QFileInfo info(path);
    return !path.isEmpty() && info.isAbsolute() && info.exists();
}

void CTipMessageWidget::slot_Closewindow()
{
    hide();
    done(0);
    emit sig_TipMessageClose();
}

void CTipMessageWidget::slot_TimerOut()
{
    if (m_step <= kSlideSteps)
    {
        // QRect::right() and bottom() lie one pixel inside the edge, hence the + 1. With a height
        // of 200 each step lifts the box 10 pixels: step 1 shows 10, step 20 all 200.
        move(m_desktopRect.right() + 1 - width(),
             m_desktopRect.bottom() + 1 - (height() / kSlideSteps) * m_step);
    }
    ++m_step;
    // The count starts at 1, so the 60th tick makes it 61 and closes the box. It keeps rising
    // while the mouse is over the box, so a long hover ends in a close on the first tick after the
    // mouse leaves.
    if (m_step > kLastStep && !m_bHovered)
    {
        hide();
        m_timer.stop();
        emit sig_TipMessageClose();
        accept();
    }
}

void CTipMessageWidget::slot_OpenUrl()
{
    // Only a path that names an existing local file leads anywhere: a notice text is never
    // handed to the desktop as something to open.
    const QString text = m_textEdit->toPlainText().trimmed();
    if (!NamesFile(text))
    {
        return;
    }
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    // "/home/op/a.jpg" has its last slash at 8 and gives "/home/op"; with the only slash at 0 the
    // whole text is passed on.
    const QString folder = slash > 0 ? text.left(slash) : text;
    qCInfo(lcToast) << "opening the folder of the notice";
    UiSeams::OpenUrl(QUrl::fromLocalFile(folder));
    done(0);
}

bool CTipMessageWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textEdit->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        slot_OpenUrl();
    }
    // The click is not swallowed, so the text edit still handles it.
    return CTitleDialog::eventFilter(watched, event);
}

void CTipMessageWidget::enterEvent(QEnterEvent* event)
{
    m_bHovered = true;
    qCDebug(lcToast) << "Mouse in";
    CTitleDialog::enterEvent(event);
}

void CTipMessageWidget::leaveEvent(QEvent* event)
{
    qCDebug(lcToast) << "--Mouse out";
    m_bHovered = false;
    CTitleDialog::leaveEvent(event);
}

void CTipMessageWidget::resizeEvent(QResizeEvent* event)
{
    m_ownRect = geometry();
    CTitleDialog::resizeEvent(event);
}
