/*
 * Shows one download as a row of widgets and turns the operator's clicks into signals, while the
 * queue decides what they mean. The constructor builds the children and leaves the stop and folder
 * buttons disabled until setData brings a suitable state and SetFolder a path. Texts and progress
 * come in through the setters; pause, start and remove go out, carrying the row itself so that the
 * receiver knows which one was used. The folder text depends on the width of its label, so it is
 * cut again whenever the row is resized.
 */
#include "ui/playback/CDownloadListItem.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CNameLabel.h"

#include <QDir>

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
QToolButton* SmallButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(20, 20);
    b->setStyleSheet(QStringLiteral("QToolButton{border:0px;}QToolButton:hover{border:1px solid #cccccc;}"
                                    "QToolButton:pressed{border:1px solid #cccccc;}"));
    return b;
}
} // namespace

CDownloadListItem::CDownloadListItem(QWidget* parent) : CMyListItem(nullptr)
{
    setParent(parent);
    CAppContext* context = CAppContext::GetInstance();
    setCheckable(true);
    setChecked(false);
    setFixedHeight(70);
    setMinimumWidth(254);
    setStyleSheet(
        context->ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/download_item")));

    m_lbIcon = new QLabel(this);
    m_lbIcon->setFixedSize(20, 20);
    m_lbIcon->setPixmap(QPixmap(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("camera_gray"))));
    m_lbCamera = new CNameLabel(this);
    QFont bold(QStringLiteral("Arial"), 10);
    bold.setBold(true);
    m_lbCamera->setFont(bold);
    m_btnStop = SmallButton(this, QStringLiteral("m_btnStop"));
    // Checkable, so that clicked carries the new state: checked means stopped.
    m_btnStop->setCheckable(true);
    m_btnDelete = SmallButton(this, QStringLiteral("m_btnDelete"));
    m_btnDelete->setIcon(QIcon(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("close_gray"))));
    SetStopIcon(false);

    QFont small;
    small.setPointSize(9);
    m_lbSartTime = new QLabel(this);
    m_lbTo = new QLabel(QStringLiteral(" -  "), this);
    m_lbTo->setMaximumWidth(15);
    m_lbEndTime = new QLabel(this);
    for (QLabel* l : {m_lbSartTime, m_lbTo, m_lbEndTime})
    {
        l->setFont(small);
    }
    m_lbComplete = new QLabel(Tr(QStringLiteral("Playback.Has Completed:")), this);
    m_lbPercentage = new QLabel(this);
    m_ProgressBar = new QProgressBar(this);
    // The bar counts in per mille, the unit SetProgress takes, so a tenth of a percent still moves
    // it.
    m_ProgressBar->setRange(0, 1000);
    m_ProgressBar->setValue(0);
    m_ProgressBar->setTextVisible(false);
    m_ProgressBar->setMaximumHeight(4);
    m_ProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar::chunk{background-color:rgb(0,190,0);width:5px;}"));

    m_lbFolder = new QLabel(this);
    m_lbFolder->setObjectName(QStringLiteral("m_lbFolder"));
    m_lbFolder->setFont(small);
    m_lbFolder->setMinimumWidth(40);
    // The label's own text must not ask for width: ShowFolder cuts the text to the width the
    // layout gives, and a size hint that followed the text would feed back into that width.
    m_lbFolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_btnOpenFolder = new QToolButton(this);
    m_btnOpenFolder->setObjectName(QStringLiteral("m_btnOpenFolder"));
    m_btnOpenFolder->setText(Tr(QStringLiteral("Playback.Open folder")));
    m_btnOpenFolder->setEnabled(false);
    // The download creates the folder when it starts; opening it earlier creates it as well.
    connect(m_btnOpenFolder, &QToolButton::clicked, this,
            [this] { QDir().mkpath(m_folder) && UiSeams::OpenLocalFile(m_folder); });

    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(0);
    rows->setContentsMargins(6, 2, 6, 2);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(m_lbIcon);
    top->addWidget(m_lbCamera, 1);
    top->addWidget(m_btnStop);
    top->addWidget(m_btnDelete);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(m_lbSartTime);
    middle->addWidget(m_lbTo);
    middle->addWidget(m_lbEndTime);
    middle->addSpacing(12);
    middle->addWidget(m_lbFolder, 1);
    middle->addWidget(m_btnOpenFolder);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    bottom->addWidget(m_lbComplete);
    bottom->addWidget(m_lbPercentage, 1);
    rows->addLayout(top);
    rows->addLayout(middle);
    rows->addLayout(bottom);
    rows->addWidget(m_ProgressBar);

    connect(m_btnStop, &QToolButton::clicked, this, &CDownloadListItem::on_m_btnStop_clicked);
    // The remove button has no clicked connection; eventFilter catches its press instead.
    m_btnDelete->installEventFilter(this);
    // Stays disabled until setData brings state 1 or 2.
    m_btnStop->setEnabled(false);
}

void CDownloadListItem::SetStopIcon(bool stopped)
{
    CAppContext* context = CAppContext::GetInstance();
    m_btnStop->setIcon(QIcon(context->IconPath(QStringLiteral("MainWnd"),
                                               stopped ? QStringLiteral("block") : QStringLiteral("stop"))));
}

// The stop button follows the state at the moment it is stored, so a caller changes both with one
// call. States other than 1 and 2 disable it, and other roles leave it alone; every role still
// goes to the base class.
void CDownloadListItem::setData(int role, const QVariant& value)
{
    if (role == kStateRole)
    {
        const int state = value.toInt();
        m_btnStop->setEnabled(state == 1 || state == 2);
    }
    CMyListItem::setData(role, value);
}

void CDownloadListItem::SetCameraText(const QString& text)
{
    m_lbCamera->setText(text);
}

void CDownloadListItem::SetStartText(const QString& text)
{
    m_lbSartTime->setText(text);
}

void CDownloadListItem::SetEndText(const QString& text)
{
    m_lbEndTime->setText(text);
}

void CDownloadListItem::SetFolder(const QString& folder)
{
    // The native form is the one kept, so Folder() returns backslashes on Windows even if the
    // caller passed slashes.
    m_folder = QDir::toNativeSeparators(folder);
    m_lbFolder->setToolTip(m_folder);
    m_btnOpenFolder->setEnabled(!m_folder.isEmpty());
    ShowFolder();
}

// A long folder keeps its end, the part that tells folders apart, and marks the cut.
void CDownloadListItem::ShowFolder()
{
    const QString label = Tr(QStringLiteral("Playback.Saved in")) + QLatin1Char(' ');
    // The path gets what the translated label leaves: with 200 pixels of width and a label of 60
    // the path is cut to 140. A label wider than the widget would give a negative room, which is
    // raised to 0.
    const int room = m_lbFolder->width() - m_lbFolder->fontMetrics().horizontalAdvance(label);
    m_lbFolder->setText(label +
                        m_lbFolder->fontMetrics().elidedText(m_folder, Qt::ElideMiddle, qMax(room, 0)));
}

void CDownloadListItem::SetStatusText(const QString& text)
{
    m_lbPercentage->setText(text);
    // Other texts leave the bar where the last progress put it, so a row that stops or fails can
    // show its state without losing how far it came.
    if (text == QLatin1String("100%"))
    {
        m_ProgressBar->setValue(m_ProgressBar->maximum());
    }
}

void CDownloadListItem::SetProgress(int perMille)
{
    // One decimal at most and no trailing zeros: 456 gives "45.6%", 500 gives "50%" and 1000 gives
    // "100%".
    m_lbPercentage->setText(QStringLiteral("%1%").arg(perMille / 10.0, 0, 'g', 6));
    m_ProgressBar->setValue(perMille);
}

// The button has already toggled when this runs. A click on a running row gives checked = true,
// hence the "block" icon, pause(true) and then start(false); the next click gives the reverse.
// Calling setChecked from code emits no clicked, so neither the icon nor the signals follow it.
void CDownloadListItem::on_m_btnStop_clicked(bool checked)
{
    SetStopIcon(checked);
    emit pause(checked, this);
    emit start(!checked, this);
}

bool CDownloadListItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_btnDelete && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        // Removal is asked for on the press, not on the release. The event is consumed, so the
        // button never goes down, and no member is touched after the signal.
        emit remove(this);
        return true;
    }
    return CMyListItem::eventFilter(watched, event);
}

// A row is drawn and clicked as a plain tool button: no close glyph of the list rows.
void CDownloadListItem::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
}

void CDownloadListItem::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
}

void CDownloadListItem::mouseReleaseEvent(QMouseEvent* event)
{
    QToolButton::mouseReleaseEvent(event);
}

void CDownloadListItem::mouseMoveEvent(QMouseEvent* event)
{
    QToolButton::mouseMoveEvent(event);
}

void CDownloadListItem::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    // The label's width may have changed with the row, so the path is cut anew from m_folder, not
    // from the text already shortened.
    ShowFolder();
}
