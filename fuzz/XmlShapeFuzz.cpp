// The scan that bounds every stored XML file before the parser sees it, held against the parser: for
// each text the scan lets through, what the parser builds of it (its nodes, the most attributes on
// one element and the nesting of elements with content) must not exceed what the scan counted. A
// scan that reads some text differently from the parser would let a file through that builds
// millions of nodes or recurses past the stack. The parser is handed each text as the store's Parse
// hands it over, every '&' that begins none of XML's own references written as a reference to itself
// (that step changes no count of the scan's and leaves no such '&' behind); each text is held so as
// it stands and as the store's readers hand it over, with a blank after it and its declarations and
// instructions blanked.
#include "FuzzSupport.h"

#include "XmlFile.h"

#include <tinyxml.h>

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

namespace
{
// As much as any bound of the store lets through: the texts here are far smaller than any kind's
// node bound, so only the nesting and the attributes on one element refuse them.
constexpr XmlFile::Bounds kAnyKind{qint64(1) << 30, qint64(1) << 30};

// What the parser built, walked without recursion: the count is what is being checked, so it must
// not lean on the nesting being small.
XmlFile::Shape Built(const TiXmlDocument& doc)
{
    XmlFile::Shape built;
    std::vector<std::pair<const TiXmlNode*, int>> pending; // a node and how many elements hold it
    for (const TiXmlNode* child = doc.FirstChild(); child; child = child->NextSibling())
        pending.emplace_back(child, 0);
    while (!pending.empty())
    {
        const auto [node, holders] = pending.back();
        pending.pop_back();
        ++built.nodes;
        int level = holders;
        if (const TiXmlElement* element = node->ToElement())
        {
            int attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                ++attributes;
            built.nodes += attributes;
            built.attributes = qMax(built.attributes, attributes);
            level = holders + 1;
            if (element->FirstChild())
                built.depth = qMax(built.depth, level);
        }
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
            pending.emplace_back(child, level);
    }
    return built;
}

[[noreturn]] void Fail(const char* figure, qint64 built, qint64 counted)
{
    std::fprintf(stderr, "the parser built %lld %s, the scan counted %lld\n", static_cast<long long>(built),
                 figure, static_cast<long long>(counted));
    std::abort();
}

[[noreturn]] void FailBlanking(const char* what, qint64 at)
{
    std::fprintf(stderr, "blanking %s at byte %lld\n", what, static_cast<long long>(at));
    std::abort();
}

// The scan's figures of a text against what the parser builds of it.
void Compare(const QByteArray& text)
{
    if (!XmlFile::Within(text, kAnyKind))
        return;
    const XmlFile::Shape counted = XmlFile::Measure(text);
    TiXmlDocument doc;
    XmlFile::ParseWithoutBounds(doc, XmlFile::EscapeLoneAmpersands(text, XmlFile::LoneAmpersands(text)));
    const XmlFile::Shape built = Built(doc);
    if (built.nodes > counted.nodes)
        Fail("nodes", built.nodes, counted.nodes);
    if (built.attributes > counted.attributes)
        Fail("attributes on one element", built.attributes, counted.attributes);
    if (built.depth > counted.depth)
        Fail("levels of nesting", built.depth, counted.depth);
}

[[noreturn]] void FailEscaping(const char* what)
{
    std::fprintf(stderr, "escaping the ampersands %s\n", what);
    std::abort();
}

// The lone ampersands of a text as the store's readers hand it over, escaped: the scan counts the same
// of the escaped text and finds no lone '&' left in it.
void CompareEscaped(const QByteArray& handed)
{
    if (!XmlFile::Within(handed, kAnyKind))
        return;
    const std::vector<qsizetype> ampersands = XmlFile::LoneAmpersands(handed);
    if (ampersands.empty())
        return;
    for (qsizetype at : ampersands)
    {
        if (at < 0 || at >= handed.size() || handed[at] != '&')
            FailEscaping("found a place that holds no '&'");
    }
    const QByteArray escaped = XmlFile::EscapeLoneAmpersands(handed, ampersands);
    if (escaped.size() != handed.size() + 4 * qsizetype(ampersands.size()))
        FailEscaping("changed the text by more than the references");
    if (!XmlFile::LoneAmpersands(escaped).empty())
        FailEscaping("left a lone '&'");
    const XmlFile::Shape before = XmlFile::Measure(handed);
    const XmlFile::Shape after = XmlFile::Measure(escaped);
    if (before.nodes != after.nodes || before.attributes != after.attributes || before.depth != after.depth)
        FailEscaping("changed what the scan counts");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Compare(text);
    // What the store's readers hand the parser and the scan: the text up to its first NUL and a
    // blank, its declarations and instructions blanked. Blanking only ever turns bytes into spaces,
    // never a line end.
    const QByteArray read = text.first(XmlFile::TextLength(text)) + ' ';
    QByteArray handed = read;
    if (!XmlFile::BlankDeclarations(handed))
    {
        if (handed != read)
            FailBlanking("changed a text it refused", 0);
        return 0;
    }
    if (handed.size() != read.size())
        FailBlanking("changed the length", handed.size());
    for (qsizetype i = 0; i < read.size(); ++i)
    {
        if (handed[i] != read[i] && (handed[i] != ' ' || read[i] == '\n' || read[i] == '\r'))
            FailBlanking("made a byte other than a space of a byte other than a line end", i);
    }
    Compare(handed);
    CompareEscaped(handed);
    return 0;
}
