// Hand edits of a stored XML file, legal and not, for the tests of every kind of file the client
// reads and writes: each file must be read whole, so that a save of it keeps every element it held,
// or be kept aside as it was, and told, before a save can replace it. The edits are made on a file as
// the client writes it; what a save of the edited file must still hold is every element of that file.
#pragma once

#include "core/KeptAsideFiles.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/XmlOutline.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>

namespace XmlFileEdits
{
// What kind of document a file is.
struct FileShape
{
    const char* holder; // an element of the file with content, which the edits put markup into
    // The reader keeps the document as it was read and writes it back whole (the device tree and
    // the map file, whose top holds several elements); otherwise it reads the one root, the holder.
    bool keepsDocument;
};

enum class Outcome
{
    Whole,        // read whole: every element is written back by a save
    KeptAside,    // kept aside as it was, and told
    DoesNotApply, // the edit makes no other file of this shape
};

struct Edit
{
    const char* name;
    QByteArray (*make)(const QByteArray& file, const FileShape& shape);
    Outcome singleRoot;   // of a file of one root element
    Outcome keptDocument; // of a file whose document is kept whole
};

// Where the holder's start tag ends: markup put there is inside it.
inline qsizetype InsideHolder(const QByteArray& file, const FileShape& shape)
{
    const qsizetype start = file.indexOf(QByteArray("<") + shape.holder);
    const qsizetype end = start < 0 ? -1 : file.indexOf('>', start);
    return end < 0 ? file.size() : end + 1;
}

// Where the file's first element starts, after its declaration.
inline qsizetype FirstElement(const QByteArray& file)
{
    const qsizetype declaration = file.startsWith("<?xml") ? file.indexOf("?>") + 2 : 0;
    return qMax<qsizetype>(0, declaration);
}

inline QByteArray InsertAt(QByteArray file, qsizetype at, const QByteArray& text)
{
    return file.insert(at, text);
}

inline QByteArray DocumentTypeWithInternalSubset(const QByteArray& file, const FileShape&)
{
    // Every '>' and ']' before the last is inside a quoted value, a comment, an instruction or a
    // declaration of the subset; its entity is never expanded.
    return InsertAt(file, FirstElement(file),
                    "\n<!DOCTYPE x SYSTEM \"x>.dtd\" [\n<!ENTITY a \"b\">\n<!ENTITY c 'd]>e'>\n"
                    "<!-- ]> -->\n<?subset ]>?>\n<!ATTLIST Device DevName CDATA \"&a;]>\">\n]>\n");
}

inline QByteArray BillionLaughs(const QByteArray& file, const FileShape&)
{
    QByteArray subset = "\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level)
    {
        const QByteArray below = level == 1 ? "&lol;" : "&lol" + QByteArray::number(level - 1) + ";";
        subset += "<!ENTITY lol" + QByteArray::number(level) + " \"" + below.repeated(10) + "\">\n";
    }
    return InsertAt(file, FirstElement(file), subset + "]>\n");
}

inline QByteArray CommentsAndInstructions(const QByteArray& file, const FileShape& shape)
{
    // An instruction whose '>' comes before its end, and a comment that holds markup.
    const QByteArray markup = "\n<!-- a note <Extra a=\"1\" /> > -->\n<?note a > b <Extra a=\"2\" /> ?>\n";
    const QByteArray inside = InsertAt(file, InsideHolder(file, shape), markup);
    return InsertAt(inside, FirstElement(inside), markup);
}

inline QByteArray TruncatedTail(const QByteArray& file, const FileShape&)
{
    return file.left(file.size() * 2 / 3);
}

inline QByteArray TextAfterTheElements(const QByteArray& file, const FileShape&)
{
    return file + "\nleft over\n<Extra a=\"1\" />\n";
}

inline QByteArray SecondRoot(const QByteArray& file, const FileShape&)
{
    return file + "<Extra a=\"1\" />\n";
}

inline QByteArray RootOfAnotherName(const QByteArray& file, const FileShape& shape)
{
    return QByteArray(file)
        .replace(QByteArray("<") + shape.holder, "<Other")
        .replace(QByteArray("</") + shape.holder + ">", "</Other>");
}

// The first byte of a two-byte character just before the holder's first element: the parser steps
// over the element's '<' as part of the character and reads the element as text.
inline QByteArray LeadByteBeforeAnElement(const QByteArray& file, const FileShape& shape)
{
    const qsizetype element = file.indexOf('<', InsideHolder(file, shape));
    return element < 0 ? file : InsertAt(file, element, "\xDF");
}

// A value without quotes, of bytes that are no character, in an element of its own: the parser reads
// the value, but the quoted value a save writes of it takes its closing quote into a character.
inline QByteArray UnquotedValueOfNoCharacter(const QByteArray& file, const FileShape& shape)
{
    return InsertAt(file, InsideHolder(file, shape), "\n<Extra Note=\xFF\xFF\xFF\xEE/>\n");
}

inline QByteArray BytesAfterANul(const QByteArray& file, const FileShape&)
{
    return file + QByteArray(1, '\0') + "<Extra a=\"1\" />\n";
}

inline const QList<Edit>& Edits()
{
    static const QList<Edit> edits = {
        {"document type with an internal subset", &DocumentTypeWithInternalSubset, Outcome::Whole,
         Outcome::Whole},
        {"billion laughs", &BillionLaughs, Outcome::Whole, Outcome::Whole},
        {"comments and instructions before and inside", &CommentsAndInstructions, Outcome::Whole,
         Outcome::Whole},
        {"truncated tail", &TruncatedTail, Outcome::KeptAside, Outcome::KeptAside},
        {"text after the elements", &TextAfterTheElements, Outcome::KeptAside, Outcome::KeptAside},
        {"second root", &SecondRoot, Outcome::KeptAside, Outcome::Whole},
        {"root of another name", &RootOfAnotherName, Outcome::KeptAside, Outcome::DoesNotApply},
        {"bytes after a NUL", &BytesAfterANul, Outcome::KeptAside, Outcome::KeptAside},
        {"lead byte before an element", &LeadByteBeforeAnElement, Outcome::KeptAside, Outcome::KeptAside},
        {"unquoted value of no character", &UnquotedValueOfNoCharacter, Outcome::KeptAside,
         Outcome::KeptAside},
    };
    return edits;
}

// How a table of GoogleTest names a case of an edit.
inline void PrintTo(const Edit& edit, std::ostream* out)
{
    *out << edit.name;
}

inline Outcome OutcomeOf(const Edit& edit, const FileShape& shape)
{
    return shape.keepsDocument ? edit.keptDocument : edit.singleRoot;
}

// The entries of `expected` that `saved` does not hold, as many times as it lacks them, both read by
// Qt's XML reader rather than by the parser the client reads and writes them with; a save that does
// not read as XML is named by what the reader finds wrong with it.
inline QStringList Missing(const QByteArray& expected, const QByteArray& saved)
{
    return XmlOutline::Lost(expected, saved, XmlOutline::Top::SeveralElements);
}

// The names the file at path was kept aside as, in its folder.
inline QStringList KeptAside(const QString& path)
{
    const QFileInfo file(path);
    return file.dir().entryList({file.fileName() + QStringLiteral(".broken-*")}, QDir::Files);
}

// What is wrong once the file at path, written as `edited` from `original`, was loaded and saved;
// empty when nothing is. Read whole, the file holds every element of the original and nothing was
// kept aside or told; kept aside, the copy is the edited file byte for byte and told once. Takes
// what was told.
inline QString Verdict(const QString& path, const QByteArray& original, const QByteArray& edited,
                       Outcome outcome)
{
    int told = 0;
    for (const KeptAsideFiles::Entry& entry : KeptAsideFiles::TakeUntold())
        told += entry.path == path ? 1 : 0;
    const QStringList kept = KeptAside(path);
    if (outcome == Outcome::Whole)
    {
        if (!kept.isEmpty() || told != 0)
            return QStringLiteral("kept aside (%1 told) though it reads whole").arg(told);
        const QStringList missing = Missing(original, FixtureTree::ReadFile(path));
        return missing.isEmpty() ? QString() : QStringLiteral("lost: ") + missing.join(QStringLiteral("; "));
    }
    if (kept.size() != 1)
        return QStringLiteral("kept aside %1 times; the file now holds: ").arg(kept.size()) +
               QString::fromUtf8(FixtureTree::ReadFile(path).left(300));
    if (FixtureTree::ReadFile(QFileInfo(path).dir().filePath(kept.first())) != edited)
        return QStringLiteral("the copy kept aside is not the file as it was");
    return told == 1 ? QString() : QStringLiteral("told %1 times").arg(told);
}
} // namespace XmlFileEdits
