#include "CListManageBase.h"

#include "CMyListItem.h"
#include "CPushButton.h"
#include "KitSkin.h"

#include <QLayout>
#include <QResizeEvent>

CListManageBase::CListManageBase(QWidget* parent) : CMyCtrlList(parent)
{
    m_rowLimit = 0;
    m_buttonX = 0;
    setObjectName(QStringLiteral("listmanage"));
    setStyleSheet(QStringLiteral("QWidget#listmanage{border:-5px solid #cccccc;%1}")
                      .arg(KitSkin::confValue(QStringLiteral("OEMStyle.conf"),
                                              QStringLiteral("/MultiView/MAIN_BKGround"))));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_btnNew = new CPushButton(this);
    m_btnNew->setFocusPolicy(Qt::NoFocus);
    int w = 0;
    int h = 0;
    m_btnNew->setStyleSheet(KitSkin::buttonStyle(QStringLiteral("Bus_addTourItem"), w, h, false, false,
                                                 QStringLiteral("PicSetting.Conf")));
    if (w > 0 && h > 0)
        m_btnNew->setFixedSize(w, h);
    m_buttonWidth = w;

    connect(m_btnNew, &QAbstractButton::clicked, this, &CListManageBase::newItem);
    connect(this, &CMyCtrlList::itemRemoved, this, &CListManageBase::listItemRemoved);
}

CMyListItem* CListManageBase::createItem(const QString& title)
{
    CMyListItem* item = addItemWithTitle(title);
    m_btnNew->move(m_btnNew->x(), qMin(m_btnNew->y() + RowPitch, height() - 30));
    return item;
}

void CListManageBase::newItem()
{
    emit itemCreated();
    CMyListItem* item = createItem(KitSkin::text(QStringLiteral("List.new Item")));
    setCurrentItem(item, true);
}

void CListManageBase::listItemRemoved(int)
{
    if (count() < m_rowLimit)
        m_btnNew->move(m_buttonX, count() * RowPitch);
}

void CListManageBase::clear()
{
    CMyCtrlList::clear();
    m_btnNew->move(m_buttonX, 0);
}

void CListManageBase::setButtonText(const QString& text)
{
    m_btnNew->setText(text);
}

void CListManageBase::resizeEvent(QResizeEvent* event)
{
    CMyCtrlList::resizeEvent(event);
    m_rowLimit = maximumViewportSize().height() / 26 - 1;
    if (m_buttonX == 0)
        m_buttonX = (width() - m_buttonWidth) / 2;
    int y = 0;
    if (count() >= m_rowLimit)
        y = height() - 30;
    else if (count() > 0)
    {
        // Rows are placed by the inner layout, which may not have run yet.
        if (widget()->layout())
            widget()->layout()->activate();
        y = qMax(0, itemAt(count() - 1)->y() + RowPitch);
    }
    m_btnNew->move(m_buttonX, y);
}
