// Keeps a line edit's text within the bytes of the record field it fills: record fields hold
// UTF-8 with a terminating zero, so a limit in characters alone lets a text overflow its field.
// Made with Limit, it also keeps what the operator types within the characters the form allows,
// while a stored text past them (a LAN search or data.xml gives texts up to the field's bytes) is
// shown and kept whole. Such a text may be corrected in place up to its own length; once it is
// within the limit, or replaced as a whole, the limit holds again. What is typed past the room left
// is cut as a plain length limit cuts it.
#pragma once

#include <QValidator>

class QLineEdit;

class Utf8LimitValidator : public QValidator
{
    Q_OBJECT

public:
    // maxBytes 0: no bound in bytes.
    Utf8LimitValidator(int maxBytes, QObject* parent);

    // Limits the edit to maxChars characters (its maxLength) of operator input and to maxBytes
    // bytes of UTF-8 (0: none).
    static Utf8LimitValidator* Limit(QLineEdit* edit, int maxChars, int maxBytes);
    // Shows a stored text whole in an edit Limit made, within its bytes only.
    static void ShowStored(QLineEdit* edit, const QString& text);

    State validate(QString& input, int& pos) const override;
    int MaxBytes() const { return m_maxBytes; }
    // A field that fills another record field by what it holds (a MAC or a cloud ID).
    void SetMaxBytes(int maxBytes) { m_maxBytes = maxBytes; }
    static bool Fits(const QString& text, int maxBytes) { return text.toUtf8().size() <= maxBytes; }

private:
    // The edit's text changed to one of `length` characters (a change is validated before then).
    void Took(qsizetype length);

    int m_maxBytes;
    int m_maxChars = 0;         // 0: no bound in characters
    qsizetype m_room = 0;       // characters a change may leave: the limit, or a longer stored text's
    bool m_allSelected = false; // the next change replaces the whole text
};
