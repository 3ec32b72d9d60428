// The count made before the parser sees a text: it walks the bytes as the parser walks them, so that
// nothing the parser would build goes uncounted.
//
// The parser is no strict XML reader. Text and attribute values are read a character at a time, and
// a character is what its first byte says it is: a lead byte of a longer UTF-8 sequence steps over
// the bytes after it whatever they are (markup, quotes or a NUL), and "&#" runs to the next ';' when
// only digits stand before it. That last the parser is never handed: a '&' that begins none of XML's
// own references is handed over as a reference to itself (LoneAmpersands), and the walk reads the
// text as the parser reads it then. The end tag of an element is matched by its name alone; end tags
// outside every element, "<!" markup and anything else it does not know are nodes of their own up to
// the next '>'. A declaration reads its version, encoding and standalone values as quoted values
// whatever they hold. Each of these is walked here the same way, step for step, so that the
// nodes, attributes and nesting counted can never fall short of what the parser builds; where the
// parser gives up, the parse has failed and the count stops.
//
// The same walk finds where the parser would meet a document type declaration or a processing
// instruction as markup: it reads either only up to its first '>', so that a '>' inside an internal
// subset or an instruction ends the markup early, and the rest of the file either reads as text that
// ends the parse in silence or as nodes the file does not hold. They are found here by the rules of
// XML instead, and blanked before the parser and the count see the text.
#include "XmlFile.h"

#include <QByteArrayView>

#include <cctype>
#include <cstring>
#include <limits>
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

// A stretch of the text, from its first byte up to the one past it.
struct Span
{
    qsizetype from;
    qsizetype to;
};

class Scan
{
public:
    // With skipped, the walk steps over every document type declaration and processing instruction
    // but the XML declaration at its end by the rules of XML, and notes each in skipped.
    // With ampersands, the walk notes where the parser meets a '&' that begins no reference it knows.
    Scan(const QByteArray& text, int stopDepth, qint64 stopNodes, std::vector<Span>* skipped = nullptr,
         std::vector<qsizetype>* ampersands = nullptr)
        : m_text(reinterpret_cast<const unsigned char*>(text.constData())), m_length(TextLength(text)),
          m_stopDepth(stopDepth), m_stopNodes(stopNodes), m_skipped(skipped), m_ampersands(ampersands)
    {
    }

    Shape Run();
    // True when a declaration or instruction to skip had no end.
    bool Unended() const { return m_unended; }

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
    qsizetype SkipWhiteSpace(qsizetype p);
    qsizetype ReadName(qsizetype p) const;
    qsizetype Entity(qsizetype p);
    qsizetype ReadText(qsizetype p, bool trim, unsigned char end);
    qsizetype Character(qsizetype p, int bytes);
    qsizetype Attribute(qsizetype p);
    qsizetype Declaration(qsizetype p);
    void DeclarationValue(qsizetype from, qsizetype to);
    qsizetype Markup(qsizetype p);
    qsizetype StartTag(qsizetype p);
    qsizetype EndTag(qsizetype p);
    qsizetype QuoteEnd(qsizetype p) const;
    qsizetype MarkupDeclarationEnd(qsizetype p) const;
    qsizetype InternalSubsetEnd(qsizetype p) const;
    qsizetype DocumentTypeEnd(qsizetype p) const;
    bool IsXmlDeclaration(qsizetype p) const;
    qsizetype Skip(qsizetype from, qsizetype to);

    const unsigned char* const m_text;
    const qsizetype m_length; // bytes up to the first NUL
    const int m_stopDepth;
    const qint64 m_stopNodes;
    std::vector<Span>* const m_skipped;
    std::vector<qsizetype>* const m_ampersands;
    const bool m_condensed = TiXmlBase::IsWhiteSpaceCondensed();
    const Classes m_classes;
    std::vector<Open> m_open;
    Shape m_shape;
    bool m_unended = false;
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

// Byte-order marks count as white space; at the end of the text there is nothing to skip to. Past
// the text's first byte a mark is no white space but a character (of a name, or of a text), which
// the parser would drop.
qsizetype Scan::SkipWhiteSpace(qsizetype p)
{
    if (!More(p))
        return kStop;
    while (p < m_length)
    {
        const unsigned char c = m_text[p];
        if (c == 0xEF && ((At(p + 1) == 0xBB && At(p + 2) == 0xBF) ||
                          (At(p + 1) == 0xBF && (At(p + 2) == 0xBE || At(p + 2) == 0xBF))))
        {
            if (p > 0)
                m_shape.markPastTheStart = true;
            p += 3;
        }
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

// p is at '&'. The parser reads a character reference from "&#" up to the next ';', taking the
// digits before that ';' back to the nearest '#' (or 'x'), and gives up where another byte stands
// among them; it drops any other '&' that begins none of the five named references. What it reads
// as XML does is a reference of digits alone right after "&#" or "&#x" that names a character (not
// 0, a surrogate or past U+10FFFF): each other '&' is noted as one that stands for itself, and is
// read on as text, as the parser reads it once it is written as "&amp;".
qsizetype Scan::Entity(qsizetype p)
{
    if (At(p + 1) == '#')
    {
        const bool hex = At(p + 2) == 'x';
        const qsizetype first = p + (hex ? 3 : 2);
        constexpr quint32 kLastCharacter = 0x10FFFF;
        quint32 value = 0;
        qsizetype q = first;
        for (; hex ? IsHexDigit(At(q)) : IsDigit(At(q)); ++q)
        {
            const unsigned char c = At(q);
            const quint32 digit = IsDigit(c) ? quint32(c - '0') : quint32(ToLower(c) - 'a' + 10);
            value = qMin<quint32>(value * (hex ? 16 : 10) + digit, kLastCharacter + 1);
        }
        const bool character = value != 0 && value <= kLastCharacter && !(value >= 0xD800 && value <= 0xDFFF);
        if (q > first && At(q) == ';' && character)
            return q + 1;
    }
    else
    {
        for (const char* named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        {
            if (Equal(p, named))
                return p + qsizetype(std::strlen(named));
        }
    }
    if (m_ampersands)
        m_ampersands->push_back(p);
    return p + 1;
}

// p is at a character of `bytes` bytes: past it. Markup among the bytes it steps over is read as part
// of the character, not as what the file holds there; so is a control character, which a save writes
// back as a reference, that is as markup.
qsizetype Scan::Character(qsizetype p, int bytes)
{
    for (int i = 1; i < bytes; ++i)
    {
        const unsigned char c = At(p + i);
        if ((c != 0 && c < 0x20) || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'')
            m_shape.markupInCharacter = true;
    }
    return p + bytes;
}

// Text up to the end character, which is passed over; kStop when the text ends first or right after
// it. A character is read as its first byte says (trim is the parser's reading of an element's text,
// which passes over white space a byte at a time, as it passes over any other single byte).
qsizetype Scan::ReadText(qsizetype p, bool trim, unsigned char end)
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
            p = Character(p, CharacterBytes(c));
    }
    if (More(p))
        ++p;
    return More(p) ? p : kStop;
}

// A name, '=' and a value, quoted or running up to white space, '/' or '>'.
qsizetype Scan::Attribute(qsizetype p)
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

// The text from a declaration value's name up to its end. The library writes these values back as
// they stand, unescaped: one that holds a reference, or a double quote inside single ones, would
// read back as another value.
void Scan::DeclarationValue(qsizetype from, qsizetype to)
{
    unsigned char quote = 0; // the first quote is the one around the value
    for (qsizetype i = from; i < to; ++i)
    {
        const unsigned char c = m_text[i];
        if (c == '&' || (quote != 0 && (c == '"' || c == '\'') && c != quote))
            m_shape.rewrittenDeclaration = true;
        if (quote == 0 && (c == '"' || c == '\''))
            quote = c;
    }
}

// p is at "<?xml", in any case.
qsizetype Scan::Declaration(qsizetype p)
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
            const qsizetype start = p;
            p = Attribute(p);
            if (More(p))
                DeclarationValue(start, p);
        }
        else
        {
            while (More(p) && m_text[p] != '>' && !Is(p, kWhiteSpace))
                ++p;
        }
    }
    return kStop;
}

// p is at a quote: past the quote that closes it.
qsizetype Scan::QuoteEnd(qsizetype p) const
{
    const void* close = std::memchr(m_text + p + 1, m_text[p], size_t(m_length - p - 1));
    return close ? static_cast<const unsigned char*>(close) - m_text + 1 : kStop;
}

// p is past the "<!" of a declaration in an internal subset: past its '>', which quoted values hide.
qsizetype Scan::MarkupDeclarationEnd(qsizetype p) const
{
    while (More(p))
    {
        const unsigned char c = m_text[p];
        if (c == '>')
            return p + 1;
        p = c == '"' || c == '\'' ? QuoteEnd(p) : p + 1;
    }
    return kStop;
}

// p is past the '[' of an internal subset: past its ']'. Comments, instructions and declarations in
// it may hold ']' and '>'.
qsizetype Scan::InternalSubsetEnd(qsizetype p) const
{
    while (More(p))
    {
        if (m_text[p] == ']')
            return p + 1;
        if (Equal(p, "<!--"))
        {
            const qsizetype end = Find(p + 4, "-->");
            p = end < m_length ? end + 3 : kStop;
        }
        else if (Equal(p, "<?"))
        {
            const qsizetype end = Find(p + 2, "?>");
            p = end < m_length ? end + 2 : kStop;
        }
        else if (Equal(p, "<!"))
        {
            p = MarkupDeclarationEnd(p + 2);
        }
        else
        {
            ++p;
        }
    }
    return kStop;
}

// p is at "<!DOCTYPE": past its '>', which quoted identifiers and the internal subset hide.
qsizetype Scan::DocumentTypeEnd(qsizetype p) const
{
    p += 9;
    bool subset = false;
    while (More(p))
    {
        const unsigned char c = m_text[p];
        if (c == '>')
            return p + 1;
        if (c == '"' || c == '\'')
        {
            p = QuoteEnd(p);
        }
        else if (c == '[' && !subset)
        {
            subset = true;
            p = InternalSubsetEnd(p + 1);
        }
        else
        {
            ++p;
        }
    }
    return kStop;
}

// p is at "<?": the XML declaration, which the parser reads, rather than an instruction.
bool Scan::IsXmlDeclaration(qsizetype p) const
{
    return Equal(p, "<?xml", true) && (Is(p + 5, kWhiteSpace) || At(p + 5) == '?');
}

qsizetype Scan::Skip(qsizetype from, qsizetype to)
{
    if (to == kStop)
    {
        m_unended = true;
        return kStop;
    }
    m_skipped->push_back({from, to});
    return to;
}

// p is at '<' of markup that is not an end tag inside an element: one node, and for an element
// with content its entry on the open list.
qsizetype Scan::Markup(qsizetype p)
{
    ++m_shape.nodes;
    const unsigned char next = At(p + 1);
    if (m_skipped && next == '!' && Equal(p, "<!DOCTYPE"))
        return Skip(p, DocumentTypeEnd(p));
    if (m_skipped && next == '?' && !IsXmlDeclaration(p))
    {
        const qsizetype end = Find(p + 2, "?>");
        return Skip(p, end < m_length ? end + 2 : kStop);
    }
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
            return m_shape;
        beforeWhiteSpace = p;
        if (More(p))
            p = SkipWhiteSpace(p);
    }
    // The text ends inside an element (or inside markup in one): the parser reads to its end and
    // gives up there, whatever it built on the way.
    if (p == m_length && !m_open.empty())
        m_shape.endsInsideAnElement = true;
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

std::vector<qsizetype> LoneAmpersands(const QByteArray& text)
{
    // Files without one, nearly all, are only searched: each '&' there begins a reference the parser
    // knows, wherever it stands.
    const qsizetype length = TextLength(text);
    const QByteArrayView view(text.constData(), length);
    bool any = false;
    for (qsizetype at = view.indexOf('&'); !any && at >= 0; at = view.indexOf('&', at + 1))
    {
        const QByteArrayView rest = view.sliced(at + 1);
        // A character reference is judged by the walk: its digits and the character they name.
        any = !(rest.startsWith("amp;") || rest.startsWith("lt;") || rest.startsWith("gt;") ||
                rest.startsWith("quot;") || rest.startsWith("apos;"));
    }
    std::vector<qsizetype> ampersands;
    if (any)
        Scan(text, kMaxNesting, std::numeric_limits<qint64>::max(), nullptr, &ampersands).Run();
    return ampersands;
}

QByteArray EscapeLoneAmpersands(const QByteArray& text, const std::vector<qsizetype>& ampersands)
{
    if (ampersands.empty())
        return text;
    QByteArray escaped;
    escaped.reserve(text.size() + qsizetype(ampersands.size()) * 4);
    qsizetype from = 0;
    for (const qsizetype at : ampersands)
    {
        escaped.append(text.constData() + from, at + 1 - from);
        escaped.append("amp;");
        from = at + 1;
    }
    escaped.append(text.constData() + from, text.size() - from);
    return escaped;
}

bool BlankDeclarations(QByteArray& text)
{
    // Files without them, nearly all, are only searched: a declaration or an instruction would start
    // with one of these wherever the parser could meet it.
    const qsizetype length = TextLength(text);
    const QByteArrayView view(text.constData(), length);
    bool any = view.indexOf("<!DOCTYPE") >= 0;
    for (qsizetype at = view.indexOf("<?"); !any && at >= 0; at = view.indexOf("<?", at + 2))
    {
        // The declaration as the program writes it; any other spelling is left to the walk to judge.
        const QByteArrayView next = view.sliced(at + 2, qMin<qsizetype>(4, length - at - 2));
        any = !(next.size() == 4 && next.startsWith("xml") && std::strchr(" \t\r\n?", next[3]));
    }
    if (!any)
        return true;
    std::vector<Span> skipped;
    // No deeper than any file may nest, as the scan of the bounds after it: a text past that is
    // refused there, and a walk on would keep an entry for every element still open.
    Scan scan(text, kMaxNesting, std::numeric_limits<qint64>::max(), &skipped);
    scan.Run();
    if (scan.Unended())
        return false;
    if (skipped.empty())
        return true;
    char* bytes = text.data();
    for (const Span& span : skipped)
    {
        // Line ends stay, so that the parser's rows still count the file's lines.
        for (qsizetype i = span.from; i < span.to; ++i)
        {
            if (bytes[i] != '\n' && bytes[i] != '\r')
                bytes[i] = ' ';
        }
    }
    return true;
}
} // namespace XmlFile
