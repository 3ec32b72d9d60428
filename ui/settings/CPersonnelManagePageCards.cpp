// The user page's column of user cards: a card for every user of the list, in blocks that make
// their cards when they come into view, and cards that get their widgets and read the user's files
// then.
#include "CPersonnelManagePage.h"

#include "CUserInfoWidget.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/CUserListXml.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int kCardsBuiltAtLoad = 16; // more than a screen of folded cards
// The column holds its cards in blocks of this many: a card that gets its widgets or opens lays
// out its block and the column's blocks, not every card of thousands.
constexpr int kCardsPerBlock = 32;
} // namespace

QList<CUserInfoWidget*> CPersonnelManagePage::UserCards()
{
    QList<CUserInfoWidget*> cards;
    for (int b = 0; b < m_cardLayout->count(); ++b)
    {
        QWidget* block = m_cardLayout->itemAt(b)->widget();
        MakeCards(block);
        for (int i = 0; i < block->layout()->count(); ++i)
            if (auto* card = qobject_cast<CUserInfoWidget*>(block->layout()->itemAt(i)->widget()))
                cards << card;
    }
    return cards;
}

int CPersonnelManagePage::UserCount() const
{
    int count = 0;
    for (int b = 0; b < m_cardLayout->count(); ++b)
    {
        QWidget* block = m_cardLayout->itemAt(b)->widget();
        const auto users = m_blockUsers.constFind(block);
        count += users != m_blockUsers.cend() ? int(users->size()) : block->layout()->count();
    }
    return count;
}

QVBoxLayout* CPersonnelManagePage::NewBlock(int index, const QList<ListedUser>& users)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    // Cards as far apart in a block as the column sets its blocks.
    const int spacing = m_cardLayout->spacing();
    layout->setSpacing(spacing);
    if (!users.isEmpty())
    {
        // As high as its cards will be before they have their widgets.
        const auto count = int(users.size());
        layout->addSpacerItem(new QSpacerItem(0,
                                              count * CUserInfoWidget::FoldedHeight() + (count - 1) * spacing,
                                              QSizePolicy::Minimum, QSizePolicy::Fixed));
        m_blockUsers.insert(block, users);
    }
    m_cardLayout->insertWidget(index, block);
    return layout;
}

void CPersonnelManagePage::MakeCards(QWidget* block)
{
    const auto it = m_blockUsers.find(block);
    if (it == m_blockUsers.end())
        return;
    const QList<ListedUser> users = std::move(*it);
    m_blockUsers.erase(it);
    QLayout* layout = block->layout();
    delete layout->takeAt(0);
    for (const ListedUser& user : users)
    {
        auto* card = new CUserInfoWidget(false, nullptr, true);
        card->SetLoadedFrom(user.name, user.id);
        card->ReadFilesLater();
        card->SetActivationListener(this);
        layout->addWidget(card);
        // A block on screen shows its new cards now, not after the next event: until then the
        // layout would leave them out.
        if (block->isVisible())
            card->show();
    }
    // The cards in their places at once, to be looked for in view.
    layout->activate();
}

void CPersonnelManagePage::LoadUsers()
{
    CDataCenter* data = CDataCenter::GetInstance();
    const QDir root(data->UserRoot());
    if (!root.exists())
    {
        UiSeams::Warn(QStringLiteral("Tip.Can't find the user!"));
        return;
    }
    if (!data->IsAdmin())
        return;
    CUserListXml* list = data->UserBlock();
    if (!list)
        return;
    bool erased = false;
    QList<ListedUser> users; // in the list's order
    UserListEntry entry;
    int rc = list->GetFirstUser(entry);
    while (rc == 0)
    {
        const QString name = TextOfField(entry.UserName, sizeof entry.UserName);
        const QString folder = CUserInfoWidget::UserFolderOf(name);
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        {
            // Only a user whose folder is gone leaves the list.
            erased = true;
            rc = list->GetNextUser(entry, true);
            continue;
        }
        if (!folder.isEmpty())
        {
            // Widgets for thousands of cards took seconds and hundreds of megabytes, and reading
            // every user's files as long: a block makes its cards when it comes into view, a card
            // gets its widgets, and reads the user's files, when it comes into view.
            users << ListedUser{name, entry.UserID};
        }
        rc = list->GetNextUser(entry, false);
    }
    if (erased && data->SaveUserList() != 0)
        qCWarning(lcUserPage) << "user list not saved";
    // The newest user on top, as each card is added above those before it.
    std::reverse(users.begin(), users.end());
    for (qsizetype first = 0; first < users.size(); first += kCardsPerBlock)
        NewBlock(m_cardLayout->count(), users.mid(first, kCardsPerBlock));
    // The top of the column, which the page shows first, is ready before it is shown.
    if (m_cardLayout->count() > 0)
    {
        QWidget* top = m_cardLayout->itemAt(0)->widget();
        MakeCards(top);
        for (int i = 0; i < qMin(kCardsBuiltAtLoad, top->layout()->count()); ++i)
            if (auto* card = qobject_cast<CUserInfoWidget*>(top->layout()->itemAt(i)->widget()))
                card->EnsureForm();
    }
}

bool CPersonnelManagePage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((watched == m_cardColumn && (type == QEvent::Move || type == QEvent::Resize)) ||
        (m_scrollArea && watched == m_scrollArea->viewport() && type == QEvent::Resize))
        BuildCardsInView();
    return QWidget::eventFilter(watched, event);
}

void CPersonnelManagePage::BuildCardsInView()
{
    // Until the column is shown its cards have not been placed.
    if (!m_cardColumn->isVisible())
        return;
    // The column's layout has placed the cards before this runs (layouts see a resize first).
    const QSize view = m_scrollArea->viewport()->size();
    const QRect wanted(QPoint(0, -m_cardColumn->y() - view.height()),
                       QSize(m_cardColumn->width(), 3 * view.height()));
    for (int b = 0; b < m_cardLayout->count(); ++b)
    {
        QWidget* block = m_cardLayout->itemAt(b)->widget();
        if (!block->geometry().intersects(wanted))
            continue;
        MakeCards(block);
        const QRect inBlock = wanted.translated(-block->pos());
        const QLayout* layout = block->layout();
        for (int i = 0; i < layout->count(); ++i)
        {
            auto* card = qobject_cast<CUserInfoWidget*>(layout->itemAt(i)->widget());
            if (card && !card->HasForm() && card->geometry().intersects(inBlock))
                card->EnsureForm();
        }
    }
}

void CPersonnelManagePage::AddUserCard(CUserInfoWidget* card)
{
    card->SetActivationListener(this);
    QWidget* first = m_cardLayout->count() > 0 ? m_cardLayout->itemAt(0)->widget() : nullptr;
    if (first)
        MakeCards(first);
    auto* block = first ? static_cast<QVBoxLayout*>(first->layout()) : NewBlock(0);
    block->insertWidget(0, card);
}

void CPersonnelManagePage::RemoveUserCard(CUserInfoWidget* card)
{
    QWidget* block = card->parentWidget();
    delete card;
    // An empty block would still hold its place in the column.
    if (block && block->layout()->count() == 0)
        delete block;
}

void CPersonnelManagePage::slot_activeWidger(CUserInfoWidget* card)
{
    if (card == m_selectedCard)
    {
        m_selectedCard = nullptr;
        return;
    }
    if (m_selectedCard)
        m_selectedCard->setExpanded(false);
    m_selectedCard = card;
}
