#include "TextField.h"

#include <QTextBoundaryFinder>

#include <cstring>

namespace
{
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the longest prefix of at most maxBytes bytes that ends on a character boundary.
size_t BoundaryLength(const char* s, size_t len, size_t maxBytes)
{
    if (len <= maxBytes)
        return len;
    size_t n = maxBytes;
    // Step back over the continuation bytes of the character cut at the limit, then its lead.
    while (n > 0 && IsContinuation(s[n]))
        --n;
    return n;
}
} // namespace

size_t CopyTextField(char* dst, size_t size, const char* utf8)
{
    if (!dst || size == 0)
        return 0;
    const size_t len = utf8 ? std::strlen(utf8) : 0;
    const size_t n = BoundaryLength(utf8, len, size - 1);
    if (n > 0)
        std::memcpy(dst, utf8, n);
    std::memset(dst + n, 0, size - n);
    return n;
}

size_t CopyTextField(char* dst, size_t size, const QByteArray& utf8)
{
    // Text after an embedded zero byte could never be read back from the field.
    return CopyTextField(dst, size, utf8.constData());
}

size_t CopyTextField(char* dst, size_t size, const QString& text)
{
    return CopyTextField(dst, size, text.toUtf8());
}

quint16 CopyNameField(char* dst, size_t size, const char* utf8)
{
    const size_t kept = CopyTextField(dst, size, utf8);
    // kept > 0 past here: a field of one byte or none keeps nothing and is never read as cut.
    if (!utf8 || utf8[kept] == '\0' || kept == 0 || size > 0xFFFF)
        return 0;
    const QByteArray fitted(utf8, qsizetype(kept));
    const QString text = QString::fromUtf8(fitted);
    // Bytes that are no UTF-8 have no letters to keep whole.
    if (text.toUtf8() != fitted)
        return quint16(kept);
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, QString::fromUtf8(utf8));
    letters.setPosition(text.size());
    const qsizetype end = letters.isAtBoundary() ? text.size() : letters.toPreviousBoundary();
    return end > 0 ? quint16(QStringView(text).left(end).toUtf8().size()) : quint16(kept);
}

quint16 CopyNameField(char* dst, size_t size, const QByteArray& utf8)
{
    // Text after an embedded zero byte could never be read back from the field.
    return CopyNameField(dst, size, utf8.constData());
}

quint16 CopyNameField(char* dst, size_t size, const QString& text)
{
    return CopyNameField(dst, size, text.toUtf8().constData());
}

QString ShownNameOfField(const char* field, size_t size, quint16 cut)
{
    const QString text = TextOfField(field, size);
    if (cut == 0 || !field)
        return text;
    const size_t length = qstrnlen(field, size);
    // A cut leaves the field within one character (four bytes) of full.
    if (cut > length || length + 4 < size)
        return text;
    return QString::fromUtf8(field, cut) + QChar(0x2026);
}

QByteArray CutUtf8(const QByteArray& utf8, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return QByteArray();
    const size_t n =
        BoundaryLength(utf8.constData(), static_cast<size_t>(utf8.size()), static_cast<size_t>(maxBytes));
    return utf8.left(static_cast<qsizetype>(n));
}

QString TextOfField(const char* field, size_t size)
{
    if (!field)
        return QString();
    const void* zero = std::memchr(field, 0, size);
    const size_t len = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
    return QString::fromUtf8(field, static_cast<qsizetype>(len));
}
