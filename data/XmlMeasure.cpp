// The count made before the parser sees a text: it walks the bytes as the parser walks them, so that
// nothing the parser would build goes uncounted.
//
// The parser is no strict XML reader. Text and attribute values are read a character at a time, and
// a character is what its first byte says it is: a lead byte of a longer UTF-8 sequence steps over
// the bytes after it whatever they are (markup, quotes or a NUL), and "&#" runs to the next ';' when
// only digits stand before it. The end tag of an element is matched by its name alone; end tags
// outside every element, "<!" markup and anything else it does not know are nodes of their own up to
// the next '>'. A declaration reads its version, encoding and standalone values as quoted values
// whatever they hold. Each of these is walked here the same way, step for step, so that the
// nodes, attributes and nesting counted can never fall short of what the parser builds; where the
// parser gives up, the parse has failed and the count stops.
#include "XmlFile.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace XmlFile
{
namespace
{
// The parser's character classes, asked of the same C library functions when a scan starts, so that
// the count and the parser agree under any locale.
enum : unsigned char
{
    kWhiteSpace = 1,
    kNameStart = 2, // a letter, '_' or any byte from 127 up
    kName = 4,      // what may follow in a name: also digits, '-', '.' and ':'
};

struct Classes
{
    Classes()
    {
        for (int c = 0; c < 256; ++c)
        {
            if (std::isspace(c) || c == '\n' || c == '\r')
                of[c] |= kWhiteSpace;
            if (c >= 127 || std::isalpha(c) || c == '_')
                of[c] |= kNameStart;
            if (c >= 127 || std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':')
                of[c] |= kName;
        }
    }
    unsigned char of[256] = {};
};

int ToLower(unsigned char c)
{
    return c < 128 ? std::tolower(c) : c;
}

// Bytes the parser steps over for a character starting with c. A lead byte of a longer UTF-8
// sequence steps over what follows it, whatever that is.
int CharacterBytes(unsigned char c)
{
    if (c < 0xC2)
        return 1;
    if (c < 0xE0)
        return 2;
    if (c < 0xF0)
        return 3;
    return c < 0xF5 ? 4 : 1;
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(unsigned char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Positions are offsets into the text; kStop stands where the parser's pointer would be null, that
// is where it gives up.
constexpr qsizetype kStop = -1;

class Scan
{
public:
    Scan(const QByteArray& text, int stopDepth, qint64 stopNodes)
        : m_text(reinterpret_cast<const unsigned char*>(text.constData())), m_length(TextLength(text)),
          m_stopDepth(stopDepth), m_stopNodes(stopNodes)
    {
    }

    Shape Run();

private:
    struct Open
    {
        qsizetype name;
        qsizetype nameBytes;
    };

    // The byte at p; 0 at and past the end of the text, as in the NULs the parser is handed after it.
    unsigned char At(qsizetype p) const { return p >= 0 && p < m_length ? m_text[p] : 0; }
    bool More(qsizetype p) const { return p >= 0 && p < m_length; }
    bool Is(qsizetype p, unsigned char what) const { return More(p) && (m_classes.of[m_text[p]] & what); }

    qsizetype Find(qsizetype from, const char* what) const;
    bool Equal(qsizetype p, const char* tag, bool ignoreCase = false) const;
    qsizetype SkipWhiteSpace(qsizetype p) const;
    qsizetype ReadName(qsizetype p) const;
    qsizetype Entity(qsizetype p) const;
    qsizetype ReadText(qsizetype p, bool trim, unsigned char end) const;
    qsizetype Attribute(qsizetype p) const;
    qsizetype Declaration(qsizetype p) const;
    qsizetype Markup(qsizetype p);
    qsizetype StartTag(qsizetype p);
    qsizetype EndTag(qsizetype p);

    const unsigned char* const m_text;
    const qsizetype m_length; // bytes up to the first NUL
    const int m_stopDepth;
    const qint64 m_stopNodes;
    const bool m_condensed = TiXmlBase::IsWhiteSpaceCondensed();
    const Classes m_classes;
    std::vector<Open> m_open;
    Shape m_shape;
};

// Where `what` next starts at or after from; the end of the text when it does not. (memchr on its
// first byte, as memmem under the address sanitizer checks all the rest of the text at each call.)
qsizetype Scan::Find(qsizetype from, const char* what) const
{
    const size_t whatBytes = std::strlen(what);
    while (from < m_length)
    {
        const void* first = std::memchr(m_text + from, what[0], size_t(m_length - from));
        if (!first)
            break;
        const qsizetype at = static_cast<const unsigned char*>(first) - m_text;
        if (at + qsizetype(whatBytes) > m_length)
            break;
        if (std::memcmp(m_text + at, what, whatBytes) == 0)
            return at;
        from = at + 1;
    }
    return m_length;
}

bool Scan::Equal(qsizetype p, const char* tag, bool ignoreCase) const
{
    for (;; ++p, ++tag)
    {
        const unsigned char t = static_cast<unsigned char>(*tag);
        if (t == 0)
            return true;
        const unsigned char c = At(p);
        if (c == 0 || (ignoreCase ? ToLower(c) != ToLower(t) : c != t))
            return false;
    }
}

// Byte-order marks count as white space; at the end of the text there is nothing to skip to.
qsizetype Scan::SkipWhiteSpace(qsizetype p) const
{
    if (!More(p))
        return kStop;
    while (p < m_length)
    {
        const unsigned char c = m_text[p];
        if (c == 0xEF && ((At(p + 1) == 0xBB && At(p + 2) == 0xBF) ||
                          (At(p + 1) == 0xBF && (At(p + 2) == 0xBE || At(p + 2) == 0xBF))))
            p += 3;
        else if (m_classes.of[c] & kWhiteSpace)
            ++p;
        else
            break;
    }
    return p;
}

qsizetype Scan::ReadName(qsizetype p) const
{
    if (!Is(p, kNameStart))
        return kStop;
    while (Is(p, kName))
        ++p;
    return p;
}

// p is at '&'. A character reference runs to the next ';' and holds only digits after its '#', or
// only hexadecimal digits after the last 'x' before the ';'; anything else there ends the parse.
qsizetype Scan::Entity(qsizetype p) const
{
    if (At(p + 1) == '#' && At(p + 2) != 0)
    {
        const bool hex = At(p + 2) == 'x';
        if (hex && At(p + 3) == 0)
            return kStop;
        const qsizetype semicolon = Find(p + (hex ? 3 : 2), ";");
        if (semicolon >= m_length)
            return kStop;
        const unsigned char stop = hex ? 'x' : '#';
        for (qsizetype q = semicolon - 1; At(q) != stop; --q)
        {
            if (!(hex ? IsHexDigit(At(q)) : IsDigit(At(q))))
                return kStop;
        }
        return semicolon + 1;
    }
    for (const char* named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    {
        if (Equal(p, named))
            return p + qsizetype(std::strlen(named));
    }
    return p + 1;
}

// Text up to the end character, which is passed over; kStop when the text ends first or right after
// it. A character is read as its first byte says (trim is the parser's reading of an element's text,
// which passes over white space a byte at a time, as it passes over any other single byte).
qsizetype Scan::ReadText(qsizetype p, bool trim, unsigned char end) const
{
    if (trim && m_condensed)
        p = SkipWhiteSpace(p);
    while (More(p))
    {
        const unsigned char c = m_text[p];
        if (c == end)
            break;
        if (trim && m_condensed && (m_classes.of[c] & kWhiteSpace))
            ++p;
        else if (c == '&')
            p = Entity(p);
        else
            p += CharacterBytes(c);
    }
    if (More(p))
        ++p;
    return More(p) ? p : kStop;
}

// A name, '=' and a value, quoted or running up to white space, '/' or '>'.
qsizetype Scan::Attribute(qsizetype p) const
{
    p = SkipWhiteSpace(p);
    if (p == kStop)
        return kStop;
    p = ReadName(p);
    if (!More(p))
        return kStop;
    p = SkipWhiteSpace(p);
    if (!More(p) || m_text[p] != '=')
        return kStop;
    p = SkipWhiteSpace(p + 1);
    if (!More(p))
        return kStop;
    const unsigned char quote = m_text[p];
    if (quote == '\'' || quote == '"')
        return ReadText(p + 1, false, quote);
    for (; More(p) && !Is(p, kWhiteSpace) && m_text[p] != '/' && m_text[p] != '>'; ++p)
    {
        if (m_text[p] == '\'' || m_text[p] == '"')
            return kStop;
    }
    return p;
}

// p is at "<?xml", in any case.
qsizetype Scan::Declaration(qsizetype p) const
{
    p += 5;
    while (More(p))
    {
        if (m_text[p] == '>')
            return p + 1;
        p = SkipWhiteSpace(p);
        if (!More(p))
            break;
        if (Equal(p, "version", true) || Equal(p, "encoding", true) || Equal(p, "standalone", true))
        {
            p = Attribute(p);
        }
        else
        {
            while (More(p) && m_text[p] != '>' && !Is(p, kWhiteSpace))
                ++p;
        }
    }
    return kStop;
}

// p is at '<' of markup that is not an end tag inside an element: one node, and for an element
// with content its entry on the open list.
qsizetype Scan::Markup(qsizetype p)
{
    ++m_shape.nodes;
    const unsigned char next = At(p + 1);
    if (next == '?' && Equal(p, "<?xml", true))
        return Declaration(p);
    if (next == '!' && Equal(p, "<!--"))
    {
        const qsizetype end = Find(p + 4, "-->");
        return end < m_length ? end + 3 : end;
    }
    if (next == '!' && Equal(p, "<![CDATA["))
    {
        const qsizetype end = Find(p + 9, "]]>");
        return end + 3 < m_length ? end + 3 : kStop;
    }
    if (next != '!' && Is(p + 1, kNameStart))
        return StartTag(p);
    const qsizetype end = Find(p + 1, ">");
    return end < m_length ? end + 1 : end;
}

qsizetype Scan::StartTag(qsizetype p)
{
    p = SkipWhiteSpace(p + 1);
    const qsizetype name = p;
    p = ReadName(p);
    if (!More(p))
        return kStop;
    const Open open{name, p - name};
    int attributes = 0;
    for (;;)
    {
        p = SkipWhiteSpace(p);
        if (!More(p))
        {
            p = kStop;
            break;
        }
        if (m_text[p] == '/')
        {
            p = At(p + 1) == '>' ? p + 2 : kStop;
            break;
        }
        if (m_text[p] == '>')
        {
            m_open.push_back(open);
            m_shape.depth = qMax(m_shape.depth, int(m_open.size()));
            ++p;
            break;
        }
        ++attributes;
        ++m_shape.nodes;
        p = Attribute(p);
        if (!More(p))
        {
            p = kStop;
            break;
        }
    }
    m_shape.attributes = qMax(m_shape.attributes, attributes);
    return p;
}

// p is at "</" inside the innermost open element: its name, white space and '>' close it.
qsizetype Scan::EndTag(qsizetype p)
{
    const Open open = m_open.back();
    m_open.pop_back();
    p += 2;
    if (p + open.nameBytes > m_length ||
        std::memcmp(m_text + p, m_text + open.name, size_t(open.nameBytes)) != 0)
        return kStop;
    p = SkipWhiteSpace(p + open.nameBytes);
    return More(p) && m_text[p] == '>' ? p + 1 : kStop;
}

Shape Scan::Run()
{
    qsizetype p = SkipWhiteSpace(0);
    qsizetype beforeWhiteSpace = 0; // where an element's text starts when white space is kept
    while (More(p))
    {
        if (m_text[p] != '<')
        {
            if (m_open.empty())
                break; // the parser stops at text outside every element
            ++m_shape.nodes;
            p = ReadText(m_condensed ? p : beforeWhiteSpace, true, '<');
            p = More(p) ? p - 1 : kStop;
        }
        else if (!m_open.empty() && At(p + 1) == '/')
        {
            p = EndTag(p);
        }
        else
        {
            p = Markup(p);
        }
        if (int(m_open.size()) > m_stopDepth || m_shape.nodes > m_stopNodes)
            break;
        beforeWhiteSpace = p;
        p = SkipWhiteSpace(p);
    }
    return m_shape;
}
} // namespace

qsizetype TextLength(const QByteArray& text)
{
    const void* nul = std::memchr(text.constData(), 0, size_t(text.size()));
    return nul ? static_cast<const char*>(nul) - text.constData() : text.size();
}

Shape Measure(const QByteArray& text, int stopDepth, qint64 stopNodes)
{
    return Scan(text, stopDepth, stopNodes).Run();
}

bool NestingWithin(const QByteArray& text, int maxDepth)
{
    return Measure(text, maxDepth).depth <= maxDepth;
}
} // namespace XmlFile
