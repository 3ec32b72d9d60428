/*
 * Joins two buttons and a slider into one control and turns drags, page steps and button clicks
 * into a single valueChanged() signal. The constructor builds the form first, since the skinning
 * and the connections need its widgets. Drags and page steps come from the slider's own signals,
 * while the buttons go through step(), which computes, sets and reports the value itself.
 */
#include "CMySlider.h"

#include "KitSkin.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QSlider>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcKitSlider, "vistrel.widgets.slider")

CMySlider::CMySlider(QWidget* parent) : QWidget(parent), ui(std::make_unique<Form>())
{
    setupForm();

    const QString file = QStringLiteral("PicSetting.Conf");
    int w = 0;
    int h = 0;
    ui->m_btnPlus->setStyleSheet(
        KitSkin::buttonStyle(QStringLiteral("MYSLIDER_operation_ADD"), w, h, false, false, file));
    if (w > 0 && h > 0)
        ui->m_btnPlus->setFixedSize(w, h);
    // Cleared again so that the plus button's size cannot pass to the minus button; zero means no
    // size from the skin, and the button keeps its 16 by 16.
    w = h = 0;
    ui->m_btnSub->setStyleSheet(
        KitSkin::buttonStyle(QStringLiteral("MYSLIDER_operation_DEL"), w, h, false, false, file));
    if (w > 0 && h > 0)
        ui->m_btnSub->setFixedSize(w, h);

    connect(ui->m_hSlider, &QSlider::sliderMoved, this, &CMySlider::valueChanged);
    connect(ui->m_hSlider, &QSlider::actionTriggered, this, &CMySlider::slot_actionTriggered);
}

CMySlider::~CMySlider() = default;

void CMySlider::setupForm()
{
    setObjectName(QStringLiteral("CMySlider"));
    resize(400, 21);
    setWindowTitle(QStringLiteral("Form"));
    ui->horizontalLayout = new QHBoxLayout(this);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(2);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui->horizontalLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    ui->m_btnSub = new QToolButton(this);
    ui->m_btnSub->setObjectName(QStringLiteral("m_btnSub"));
    ui->m_btnSub->setMinimumSize(16, 16);
    ui->m_btnSub->setMaximumSize(16, 16);
    ui->m_btnSub->setFocusPolicy(Qt::NoFocus);
    ui->horizontalLayout->addWidget(ui->m_btnSub);

    ui->m_hSlider = new QSlider(this);
    ui->m_hSlider->setObjectName(QStringLiteral("m_hSlider"));
    ui->m_hSlider->setOrientation(Qt::Horizontal);
    ui->m_hSlider->setFocusPolicy(Qt::NoFocus);
    // While the handle is dragged, value() keeps the old number until release, though
    // valueChanged() already reports the moving position.
    ui->m_hSlider->setTracking(false);
    ui->horizontalLayout->addWidget(ui->m_hSlider);

    ui->m_btnPlus = new QToolButton(this);
    ui->m_btnPlus->setObjectName(QStringLiteral("m_btnPlus"));
    ui->m_btnPlus->setMinimumSize(16, 16);
    ui->m_btnPlus->setMaximumSize(16, 16);
    ui->m_btnPlus->setFocusPolicy(Qt::NoFocus);
    ui->horizontalLayout->addWidget(ui->m_btnPlus);

    // Connects the on_<object name>_clicked slots, so it must run after the buttons exist and bear
    // exactly these names.
    QMetaObject::connectSlotsByName(this);
}

int CMySlider::value() const
{
    return ui->m_hSlider->value();
}

void CMySlider::setRange(int min, int max)
{
    ui->m_hSlider->setRange(min, max);
}

void CMySlider::setButtonsVisible(bool visible)
{
    ui->m_btnSub->setVisible(visible);
    ui->m_btnPlus->setVisible(visible);
}

void CMySlider::setValue(int value)
{
    // The slider's own valueChanged signal is not connected, so the new value is not reported
    // back.
    ui->m_hSlider->setValue(value);
}

// Qt raises this signal once the position has moved but before the value follows, hence
// sliderPosition() and not value(). Drags are left out here because sliderMoved already reports
// them.
void CMySlider::slot_actionTriggered(int action)
{
    const bool pageStep =
        action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
    qCDebug(lcKitSlider, "-----------%d--%d", action, pageStep ? ui->m_hSlider->sliderPosition() : 64);
    if (pageStep)
        emit valueChanged(ui->m_hSlider->sliderPosition());
}

// A step never leaves the range: at a limit the value stays and is reported unchanged, so the
// owner never sends a value the control cannot show.
void CMySlider::step(int delta)
{
    // With a range of 0 to 10, a step of 1 from 4 gives 5, and from 10 gives 11, cut back to 10.
    const int v = qBound(ui->m_hSlider->minimum(), ui->m_hSlider->value() + delta, ui->m_hSlider->maximum());
    ui->m_hSlider->setValue(v);
    emit valueChanged(v);
}

void CMySlider::on_m_btnPlus_clicked()
{
    step(1);
}

void CMySlider::on_m_btnSub_clicked()
{
    step(-1);
}
