// Keeps a line edit's text within the bytes of the record field it fills: record fields hold
// UTF-8 with a terminating zero, so a limit in characters alone lets a text overflow its field.
#pragma once

#include <QValidator>

class Utf8LimitValidator : public QValidator
{
    Q_OBJECT

public:
    Utf8LimitValidator(int maxBytes, QObject* parent);

    State validate(QString& input, int& pos) const override;
    int MaxBytes() const { return m_maxBytes; }
    static bool Fits(const QString& text, int maxBytes) { return text.toUtf8().size() <= maxBytes; }

private:
    int m_maxBytes;
};
