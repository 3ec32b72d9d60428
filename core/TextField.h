// The one way to fill a fixed text field of a record: bounded, never splits a UTF-8
// character, always terminated, and the rest of the field zero-filled.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

// Copies as much of text as fits in size - 1 bytes without cutting a character; returns the
// number of text bytes copied. A null dst or zero size does nothing and returns 0.
size_t CopyTextField(char* dst, size_t size, const QByteArray& utf8);
size_t CopyTextField(char* dst, size_t size, const QString& text);
size_t CopyTextField(char* dst, size_t size, const char* utf8);

template <size_t N> size_t CopyTextField(char (&dst)[N], const QString& text)
{
    return CopyTextField(dst, N, text);
}

// The longest prefix of utf8 of at most maxBytes bytes that ends on a character boundary.
QByteArray CutUtf8(const QByteArray& utf8, qsizetype maxBytes);
// The text of a fixed field: up to its first zero byte or its size.
QString TextOfField(const char* field, size_t size);
