/*
 * Shows four picture settings as sliders with numbers and keeps them in step with the video. A
 * slider the user moves reaches its slot, which sends all four values to the live video service,
 * as there is no call for a single one. Values from outside come in through slot_SetColorPose,
 * which fills sliders and numbers. RefreshActiveWnd decides for a pane whether to request its
 * values or show the defaults.
 */
#include "ui/liveview/CColorControlWidget.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "ui/liveview/CToolsWidget.h"
#include "ui/liveview/ILiveVideoService.h"
#include "widgets/CMySlider.h"

#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>

CColorControlWidget::CColorControlWidget(QWidget* parent) : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setHorizontalSpacing(2);
    // Takes the member pointers by reference and fills them in. The default number is written by
    // hand because the label is connected only after the slider has its value.
    auto makeRow = [this](const QString& key, QLabel*& name, CMySlider*& slider, QLabel*& number)
    {
        name = new QLabel(Tr(key), this);
        slider = new CMySlider(this);
        slider->setRange(kMinValue, kMaxValue);
        slider->setValue(kDefaultValue);
        number = new QLabel(this);
        number->setNum(kDefaultValue);
        connect(slider, &CMySlider::valueChanged, number, qOverload<int>(&QLabel::setNum));
    };
    makeRow(QStringLiteral("Brightness:"), m_lbBrightness, m_sliderBrightness, m_numBrightness);
    makeRow(QStringLiteral("hue:"), m_lbHue, m_sliderHue, m_numHue);
    makeRow(QStringLiteral("contrast:"), m_lbContrast, m_sliderContrast, m_numContrast);
    makeRow(QStringLiteral("saturation:"), m_lbSaturation, m_sliderSaturation, m_numSaturation);
    // Connected once all four rows exist, because each slot also reads the other three sliders.
    connect(m_sliderBrightness, &CMySlider::valueChanged, this, &CColorControlWidget::slot_ColorChanged);
    connect(m_sliderHue, &CMySlider::valueChanged, this, &CColorControlWidget::slot_HueChanged);
    connect(m_sliderContrast, &CMySlider::valueChanged, this, &CColorControlWidget::slot_ContrastChanged);
    connect(m_sliderSaturation, &CMySlider::valueChanged, this, &CColorControlWidget::slot_SaturationChanged);

    const int oem = CAppContext::GetInstance()->OemType();
    if (oem == CAppContext::OEM_BRENHAL)
    {
        // Name above, slider and number below.
        m_layout->setVerticalSpacing(2);
        m_layout->setAlignment(Qt::AlignCenter);
        int row = 0;
        // Each setting takes two grid rows: the brightness name is in row 0 with its slider and
        // number in row 1, the contrast name in row 2, and so on. Contrast comes before hue here,
        // unlike in the other layout.
        for (auto [name, slider, number] : {std::tuple{m_lbBrightness, m_sliderBrightness, m_numBrightness},
                                            std::tuple{m_lbContrast, m_sliderContrast, m_numContrast},
                                            std::tuple{m_lbHue, m_sliderHue, m_numHue},
                                            std::tuple{m_lbSaturation, m_sliderSaturation, m_numSaturation}})
        {
            m_layout->addWidget(name, row++, 0);
            m_layout->addWidget(slider, row, 0);
            m_layout->addWidget(number, row++, 1);
        }
    }
    else
    {
        int row = 0;
        for (auto [name, slider, number] : {std::tuple{m_lbBrightness, m_sliderBrightness, m_numBrightness},
                                            std::tuple{m_lbHue, m_sliderHue, m_numHue},
                                            std::tuple{m_lbContrast, m_sliderContrast, m_numContrast},
                                            std::tuple{m_lbSaturation, m_sliderSaturation, m_numSaturation}})
        {
            m_layout->addWidget(name, row, 0);
            m_layout->addWidget(slider, row, 1);
            m_layout->addWidget(number, row++, 2);
        }
    }
    if (oem == CAppContext::OEM_TOLVANE)
    {
        setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    }
    // Only a tools widget passed as the constructor's parent is connected; with another parent,
    // slot_SetColorPose has to be called directly.
    if (auto* tools = qobject_cast<CToolsWidget*>(parent))
    {
        connect(tools, &CToolsWidget::sig_setColor, this, &CColorControlWidget::slot_SetColorPose);
    }
}

int CColorControlWidget::brightness() const
{
    return m_sliderBrightness->value();
}

int CColorControlWidget::contrast() const
{
    return m_sliderContrast->value();
}

int CColorControlWidget::saturation() const
{
    return m_sliderSaturation->value();
}

int CColorControlWidget::hue() const
{
    return m_sliderHue->value();
}

// The order is brightness, contrast, saturation, hue, which differs from both on-screen orders.
// All four are ints, so a swapped pair would still compile. The service pointer is used untested
// and must exist before a slider moves.
void CColorControlWidget::Send(int brightness, int contrast, int saturation, int hue)
{
    ILiveVideoService::Get()->SetVideoColor(brightness, contrast, saturation, hue);
}

void CColorControlWidget::slot_ColorChanged(int value)
{
    Send(value, contrast(), saturation(), hue());
}

void CColorControlWidget::slot_ContrastChanged(int value)
{
    Send(brightness(), value, saturation(), hue());
}

void CColorControlWidget::slot_SaturationChanged(int value)
{
    Send(brightness(), contrast(), value, hue());
}

// The changed value comes from the signal, the rest from the sliders: hue moved to v with the
// others at default sends (kDefaultValue, kDefaultValue, kDefaultValue, v).
void CColorControlWidget::slot_HueChanged(int value)
{
    Send(brightness(), contrast(), saturation(), value);
}

void CColorControlWidget::slot_SetColorPose(int brightness, int contrast, int saturation, int hue)
{
    // Set by code: the sliders stay silent, so nothing is sent back.
    m_sliderBrightness->setValue(brightness);
    m_sliderContrast->setValue(contrast);
    m_sliderSaturation->setValue(saturation);
    m_sliderHue->setValue(hue);
    // Silent sliders do not update their labels either, so the numbers are set here, read back
    // from the sliders to show what those really hold.
    m_numBrightness->setNum(m_sliderBrightness->value());
    m_numContrast->setNum(m_sliderContrast->value());
    m_numSaturation->setNum(m_sliderSaturation->value());
    m_numHue->setNum(m_sliderHue->value());
}

void CColorControlWidget::RefreshActiveWnd(int pane)
{
    CAppContext* context = CAppContext::GetInstance();
    // A copy of what the request needs: nothing is posted under the pane lock.
    CPlayWndInfo copy(pane);
    {
        QMutexLocker lock(&context->PaneMutex());
        // The pointer is used only while the mutex is held. For a pane that is not found the
        // sliders keep their present values.
        const CPlayWndInfo* info = context->LivePane(pane);
        if (!info)
        {
            return;
        }
        copy.nPlayStatus = info->nPlayStatus;
        copy.nPlayType = info->nPlayType;
        copy.nDevID = info->nDevID;
        copy.nChannel = info->nChannel;
    }
    // Here the sliders are left alone, since the values are only being requested. In any other
    // play status they go back to the defaults, and no colour is sent.
    if (copy.nPlayStatus == 1)
    {
        ILiveVideoService::Get()->GetVideoColor(copy);
        return;
    }
    slot_SetColorPose(kDefaultValue, kDefaultValue, kDefaultValue, kDefaultValue);
}
