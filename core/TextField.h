// The one way to fill a fixed text field of a record: bounded, never splits a UTF-8
// character, always terminated, and the rest of the field zero-filled.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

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

// A name in a fixed field of a record: the field holds what fits (CopyTextField), and a view marks a
// name that did not fit. CopyNameField fills the field and returns 0 when the whole name fits;
// otherwise the bytes of the field a view shows before an ellipsis (U+2026): those that end on a
// whole letter, with every mark the name gives it (a cut among a letter's marks would show another
// letter), or all that fit when not even the first letter does. Such a count is never 0.
quint16 CopyNameField(char* dst, size_t size, const char* utf8);
quint16 CopyNameField(char* dst, size_t size, const QByteArray& utf8);
quint16 CopyNameField(char* dst, size_t size, const QString& text);
template <size_t N> quint16 CopyNameField(char (&dst)[N], const QString& text)
{
    static_assert(N <= 0xFFFF);
    return CopyNameField(dst, N, text);
}
// The name of a field as a view shows it: the field's text, or, when CopyNameField gave `cut`, the
// first `cut` bytes of it and the ellipsis. A count that cannot be CopyNameField's for the field's
// text (more than it holds, or a text that no cut would leave so short) shows the text whole.
QString ShownNameOfField(const char* field, size_t size, quint16 cut);

// The longest prefix of utf8 of at most maxBytes bytes that ends on a character boundary.
QByteArray CutUtf8(const QByteArray& utf8, qsizetype maxBytes);
// The text of a fixed field: up to its first zero byte or its size.
QString TextOfField(const char* field, size_t size);
