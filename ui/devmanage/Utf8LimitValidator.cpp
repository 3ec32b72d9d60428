/*
 * Holds a line edit to two bounds at once, one in characters and one in UTF-8 bytes. Limit ties
 * the validator to its edit, validate trims or refuses a proposed text, and Took takes back extra
 * room once the text is short enough. ShowStored widens the room before it sets a longer text.
 */
#include "Utf8LimitValidator.h"

#include "core/TextField.h"

#include <QLineEdit>

Utf8LimitValidator::Utf8LimitValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{
}

Utf8LimitValidator* Utf8LimitValidator::Limit(QLineEdit* edit, int maxChars, int maxBytes)
{
    auto* limit = new Utf8LimitValidator(maxBytes, edit);
    limit->m_maxChars = maxChars;
    limit->m_room = maxChars;
    edit->setMaxLength(maxChars);
    edit->setValidator(limit);
    connect(edit, &QLineEdit::textChanged, limit, [limit](const QString& text) { limit->Took(text.size()); });
    // The edit tells a selection before a change that replaces it is validated.
    connect(edit, &QLineEdit::selectionChanged, limit,
            [limit, edit] {
                limit->m_allSelected =
                    edit->hasSelectedText() && edit->selectionLength() == edit->text().size();
            });
    return limit;
}

void Utf8LimitValidator::Took(qsizetype length)
{
    // With a limit of 32 and a stored text of 40, cutting it to 35 keeps a room of 40; at 32 the
    // room is 32 again.
    if (length <= m_maxChars)
    {
        m_room = m_maxChars;
    }
}

void Utf8LimitValidator::ShowStored(QLineEdit* edit, const QString& text)
{
    auto* limit = qobject_cast<Utf8LimitValidator*>(const_cast<QValidator*>(edit->validator()));
    if (!limit || limit->m_maxChars <= 0)
    {
        edit->setText(text);
        return;
    }
    const QString shown =
        limit->m_maxBytes > 0 ? QString::fromUtf8(CutUtf8(text.toUtf8(), limit->m_maxBytes)) : text;
    limit->m_room = qMax(qsizetype(limit->m_maxChars), shown.size());
    // Left true, the flag would make validate measure the stored text against m_maxChars instead
    // of the wider room.
    limit->m_allSelected = false;
    edit->setMaxLength(int(limit->m_room));
    edit->setText(shown);
}

QValidator::State Utf8LimitValidator::validate(QString& input, int& pos) const
{
    if (m_maxChars > 0)
    {
        // Example: with room 32, a text of 35 and the cursor at 20, the excess is 3 and positions
        // 17 to 19 are removed.
        qsizetype excess = input.size() - (m_allSelected ? m_maxChars : m_room);
        if (excess > 0)
        {
            // What was typed or pasted at the cursor is cut to the room left, never inside a
            // character.
            if (excess > pos)
            {
                return Invalid;
            }
            qsizetype from = pos - excess;
            if (from > 0 && input.at(from).isLowSurrogate())
            {
                --from;
                ++excess;
            }
            input.remove(from, excess);
            pos = int(from);
        }
    }
    return m_maxBytes <= 0 || Fits(input, m_maxBytes) ? Acceptable : Invalid;
}
