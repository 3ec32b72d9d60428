/*
 * One form of sixteen fields serves both pages of names: m_cfg holds the whole block, the fields
 * are only a view of it, and m_firstPage says which half they show. WaitExit sends the read and,
 * unless the answer is already there, stays in a local event loop until onGetChannelName or the
 * timer ends it. A successful answer goes through SetChannelNames to ShowPage; edited texts return
 * to m_cfg through StorePage when the operator changes page or presses OK. A page must be stored
 * before another is shown, because ShowPage overwrites the fields.
 */
#include "CChannelNameWidget.h"

#include "core/TextField.h"
#include "device/CConfigureHandle.h"
#include "ui/mainwindow/UiSeams.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

CChannelNameWidget::CChannelNameWidget(QWidget* parent) : CTitleDialog(parent)
{
    setObjectName(QStringLiteral("CChannelNameWidget"));
    std::memset(&m_cfg, 0, sizeof m_cfg);

    auto* form = new QWidget(this);
    // A field past the device's channels takes no name: it must not look like one that does.
    form->setStyleSheet(QStringLiteral("QLineEdit:disabled{background-color:transparent;"
                                       "border:1px dashed palette(mid);}"));
    auto* grid = new QGridLayout(form);
    for (int i = 0; i < kPairs; ++i)
    {
        auto* label = new QLabel(QString::number(i + 1), form);
        label->setObjectName(QStringLiteral("label_%1").arg(i));
        auto* edit = new QLineEdit(form);
        edit->setObjectName(QStringLiteral("edit_%1").arg(i));
        edit->setMaxLength(kNameChars);
        // Two pairs share a row: i = 5 gives row 2 and column 2 for the label, with its field in
        // column 3.
        const int row = i / 2;
        const int column = (i % 2) * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
        m_labels[size_t(i)] = label;
        m_edits[size_t(i)] = edit;
    }

    m_btnPre = new QToolButton(this);
    m_btnPre->setObjectName(QStringLiteral("m_btnPre"));
    m_btnPre->setText(QStringLiteral("<"));
    m_btnNext = new QToolButton(this);
    m_btnNext->setObjectName(QStringLiteral("m_btnNext"));
    m_btnNext->setText(QStringLiteral(">"));
    auto* paging = new QHBoxLayout;
    paging->addStretch();
    paging->addWidget(m_btnPre);
    paging->addWidget(m_btnNext);
    paging->addStretch();

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnOK);
    buttons->addStretch();
    buttons->addWidget(m_btnCancel);

    m_contentLayout->addWidget(form);
    m_contentLayout->addLayout(paging);
    m_contentLayout->addLayout(buttons);

    connect(m_btnOK, &QPushButton::clicked, this, &CChannelNameWidget::slot_onOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &CChannelNameWidget::slot_onCancelClick);
    connect(m_btnPre, &QToolButton::clicked, this, &CChannelNameWidget::slot_onPrevious);
    connect(m_btnNext, &QToolButton::clicked, this, &CChannelNameWidget::slot_onNextPage);

    m_btnPre->hide();
    m_btnNext->hide();
    // m_count is still 0 here, so the sixteen fields start empty and disabled until a read
    // succeeds.
    ShowPage(0);
}

CChannelNameWidget::~CChannelNameWidget() = default;

int CChannelNameWidget::WaitExit(int deviceId, int channelCount)
{
    // A second call can arrive while the loop below is running; refusing it keeps the device and
    // count of the running wait unchanged.
    if (m_waiting)
    {
        return -1;
    }
    // The clamp keeps entry indexes within the two pages: 40 becomes 32 and a negative count
    // becomes 0.
    m_count = std::clamp(channelCount, 0, kMaxChannels);
    m_deviceId = deviceId;
    m_readOk = false;
    // The state is reset before the request goes out, because the answer may be delivered inside
    // GetChannelName. m_answered is then already true and the loop is skipped; its quit signal
    // would have come too early to end it.
    m_answered = false;
    m_answer = -1;
    m_waiting = true;
    CConfigureHandle::GetInstance()->GetChannelName(deviceId);

    if (!m_answered)
    {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &CChannelNameWidget::sig_exit, &loop, &QEventLoop::quit);
        limit.start(m_waitLimitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_waiting = false;
    if (!m_answered)
    {
        ClearNames();
        UiSeams::Warn(QStringLiteral("Config.tip.Get param error!"));
        return -1;
    }
    return m_answer;
}

void CChannelNameWidget::onGetChannelName(RZ_CHANNELNAME_CFG cfg, int result)
{
    if (!m_waiting || m_answered)
    {
        return;
    }
    m_answered = true;
    m_answer = result;
    // Quitting only marks the loop to end, so the fields are filled or cleared below before
    // WaitExit continues.
    emit sig_exit();
    if (result == 0)
    {
        SetChannelNames(cfg, m_count);
    }
    else
    {
        // Nothing of another device may be written to this one.
        ClearNames();
    }
}

void CChannelNameWidget::SetChannelNames(const RZ_CHANNELNAME_CFG& cfg, int count)
{
    m_count = std::clamp(count, 0, kMaxChannels);
    m_cfg = cfg;
    m_readOk = true;
    m_firstPage = true;
    ShowPage(0);
    const bool paging = m_count > kPairs;
    m_btnPre->setVisible(paging);
    m_btnNext->setVisible(paging);
    m_btnPre->setEnabled(false);
    m_btnNext->setEnabled(true);
}

void CChannelNameWidget::ClearNames()
{
    std::memset(&m_cfg, 0, sizeof m_cfg);
    m_readOk = false;
    m_firstPage = true;
    ShowPage(0);
    // m_count keeps its value, so ShowPage leaves the fields below it editable; this loop disables
    // them all.
    for (QLineEdit* edit : m_edits)
    {
        edit->clear();
        edit->setEnabled(false);
    }
    m_btnPre->hide();
    m_btnNext->hide();
}

void CChannelNameWidget::StorePage(int base)
{
    // With base 16 and m_count 20, only entries 16 to 19 are written; the names past the count
    // stay as they were read.
    for (int i = 0; i < kPairs && base + i < m_count; ++i)
    {
        char* name = m_cfg.entries[base + i].name;
        // The whole old name goes: a shorter one leaves no trace of it.
        std::memset(name, 0, sizeof m_cfg.entries[base + i].name);
        CopyTextField(name, sizeof m_cfg.entries[base + i].name, m_edits[size_t(i)]->text());
    }
}

void CChannelNameWidget::ShowPage(int base)
{
    for (int i = 0; i < kPairs; ++i)
    {
        const int entry = base + i;
        m_labels[size_t(i)]->setText(QString::number(entry + 1));
        m_labels[size_t(i)]->setEnabled(entry < m_count);
        QLineEdit* edit = m_edits[size_t(i)];
        if (entry < m_count)
        {
            // Names come from the device: read within their field, invalid bytes replaced.
            edit->setText(TextOfField(m_cfg.entries[entry].name, sizeof m_cfg.entries[entry].name));
            edit->setEnabled(true);
        }
        else
        {
            edit->clear();
            edit->setEnabled(false);
        }
    }
}

void CChannelNameWidget::slot_onNextPage()
{
    m_btnPre->setEnabled(true);
    m_btnNext->setEnabled(false);
    // The fields hold entries 0 to 15 only while m_firstPage is true. Storing them at base 0 from
    // the second page would put names 17 to 32 over names 1 to 16.
    if (m_firstPage)
    {
        StorePage(0);
    }
    m_firstPage = false;
    ShowPage(kPairs);
}

void CChannelNameWidget::slot_onPrevious()
{
    m_btnPre->setEnabled(false);
    m_btnNext->setEnabled(true);
    if (!m_firstPage)
    {
        StorePage(kPairs);
    }
    m_firstPage = true;
    ShowPage(0);
}

void CChannelNameWidget::slot_onOkClick()
{
    if (m_readOk)
    {
        // Only the page in view can hold edits that are not yet in m_cfg; the other one was stored
        // when it was left.
        StorePage(m_firstPage ? 0 : kPairs);
        CConfigureHandle::GetInstance()->SetChannelName(m_deviceId, m_cfg);
    }
    accept();
}

void CChannelNameWidget::slot_onCancelClick()
{
    reject();
}
