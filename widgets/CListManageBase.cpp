#include "CListManageBase.h"

#include "CMyListItem.h"
#include "CPushButton.h"
#include "KitSkin.h"

#include <QResizeEvent>

CListManageBase::CListManageBase(QWidget* parent) : CMyCtrlList(parent)
{
    m_rowLimit = 0;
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
    PlaceNewButton();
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
    PlaceNewButton();
}

void CListManageBase::clear()
{
    CMyCtrlList::clear();
    PlaceNewButton();
}

void CListManageBase::setButtonText(const QString& text)
{
    m_btnNew->setText(text);
}

void CListManageBase::resizeEvent(QResizeEvent* event)
{
    CMyCtrlList::resizeEvent(event);
    m_rowLimit = maximumViewportSize().height() / 26 - 1;
    PlaceNewButton();
}

void CListManageBase::PlaceNewButton()
{
    // Centred under the last row, or at the bottom once the rows fill the list. Taken from the
    // rows' count, not their places: rows added while the list is hidden or still short are
    // placed by the inner layout only later, and the list may widen after (its panel yields
    // room to a page and takes it back).
    const int y = count() >= m_rowLimit ? height() - 30 : count() * RowPitch;
    m_btnNew->move((width() - m_buttonWidth) / 2, qMax(0, y));
}
