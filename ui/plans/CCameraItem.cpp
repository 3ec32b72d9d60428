/*
 * Builds one row of the camera list, with picture, text and close button, and on a click of that
 * button announces the removal before taking the row's item out of the list and deleting it.
 */
#include "CCameraItem.h"

#include "app/CAppContext.h"
#include "widgets/CNameLabel.h"
#include "widgets/ShownToolTip.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

CCameraItem::CCameraItem(QListWidgetItem* item, QListWidget* list)
    : QWidget(nullptr), m_list(list), m_item(item)
{
    setObjectName(QStringLiteral("CCameraItem"));
    resize(158, 28);
    CAppContext* context = CAppContext::GetInstance();
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    QMargins margins = layout->contentsMargins();
    margins.setTop(0);
    margins.setBottom(0);
    layout->setContentsMargins(margins);

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumWidth(16);
    label->setPixmap(QPixmap(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("camera_gray"))));
    name = new CNameLabel(QStringLiteral("Camera"), this);
    name->setObjectName(QStringLiteral("name"));
    QFont font(QStringLiteral("Arial"), 8);
    font.setBold(true);
    font.setWeight(QFont::Bold);
    name->setFont(font);
    name->setStyleSheet(QStringLiteral("color:") + context->m_mainColorText);
    // The text takes the spare width, which keeps the close button at the right edge.
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    closeBtn = new QPushButton(this);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    closeBtn->setMaximumSize(16, 16);
    closeBtn->setFocusPolicy(Qt::NoFocus);
    closeBtn->setStyleSheet(QStringLiteral("QPushButton{border:0px;}"
                                           "QPushButton:pressed{border:1px inset %1}")
                                .arg(context->m_borderColorText));
    closeBtn->setIcon(QIcon(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("close_gray"))));
    layout->addWidget(label);
    layout->addWidget(name);
    layout->addWidget(closeBtn);
    connect(closeBtn, &QPushButton::clicked, this, &CCameraItem::on_closeBtn_clicked);
}

void CCameraItem::SetName(const QString& text)
{
    name->setText(text);
    // Read back from the label, so the text has to be set first.
    setToolTip(ShownToolTip(name->text()));
}

void CCameraItem::on_closeBtn_clicked()
{
    // Both signals go out while the item is still in the list, so a receiver can look up its row
    // or data.
    emit removeItem(m_item);
    emit removeItem(this);
    QListWidget* list = m_list;
    QListWidgetItem* item = m_item;
    // Cleared before the removal: this widget lives on until its deferred delete, and a further
    // click then finds no item to take out.
    m_item = nullptr;
    if (list && item)
    {
        // The view lets go of this widget (deleted once the handler is left) and the item goes.
        list->removeItemWidget(item);
        // takeItem hands ownership to the caller, so the item must be deleted here or it would
        // leak.
        delete list->takeItem(list->row(item));
    }
}
