#include "Utf8LimitValidator.h"

Utf8LimitValidator::Utf8LimitValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{
}

QValidator::State Utf8LimitValidator::validate(QString& input, int&) const
{
    return Fits(input, m_maxBytes) ? Acceptable : Invalid;
}
