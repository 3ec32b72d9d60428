// Reading and writing the store's XML files: a file that does not parse is kept aside before
// anything can overwrite it, and every save replaces the file atomically.
#pragma once

#include "core/OutsideFile.h"
#include "core/TextField.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <string>

#include <tinyxml.h>

Q_DECLARE_LOGGING_CATEGORY(lcData)

namespace XmlFile
{
// Result codes shared by the store's XML files.
constexpr int kOk = 0;
constexpr int kBadArgument = -101;
constexpr int kFileError = -102;
constexpr int kNoRoot = -201;
constexpr int kMissingAttribute = -202;
constexpr int kMissingNumber = -401;
constexpr int kMissingText = -402;

// Longest path a store file keeps (its field holds 256 bytes with the terminator).
constexpr int kMaxPathBytes = 255;

// True when the path is usable: not empty and within kMaxPathBytes of UTF-8.
bool PathFits(const char* path);

// Keeps path in a store's path field when it fits; false, and the field unchanged, when not.
template <std::size_t N> bool KeepPath(char (&field)[N], const char* path)
{
    if (!PathFits(path))
        return false;
    CopyTextField(field, N, path);
    return true;
}

// Deepest element nesting a store file may have: group trees nest at most a few hundred levels,
// and the parser recurses once per level, so a deeper file could exhaust the stack.
constexpr int kMaxNesting = 512;

// True when no element of the XML text nests deeper than maxDepth. A cheap scan made before the
// recursive parser sees the text; comments, declarations and quoted values are passed over.
bool NestingWithin(const QByteArray& text, int maxDepth = kMaxNesting);

// Longest UTF-8 sequence: the parser steps over a whole character once it has seen its lead byte.
constexpr int kMaxUtf8SequenceBytes = 4;

// Parses XML text into doc (emptied first); false when it nests deeper than kMaxNesting or does not
// parse. The parser is handed a copy of the text followed by a NUL for every byte the longest UTF-8
// sequence may step past, so that text ending inside a character cannot take it beyond the buffer.
// Every reader of an XML file parses through here.
bool Parse(TiXmlDocument& doc, const QByteArray& text);

// Loads the file into doc and finds its root element: kFileError as Load gives it, kNoRoot when
// the root is not rootName.
int LoadRoot(TiXmlDocument& doc, const char* path, const char* rootName, TiXmlElement*& root);

// Largest file Load reads: a larger one would only exhaust memory in the parser.
constexpr qint64 kMaxFileBytes = OutsideFile::kStoreBytes;

// Loads the file into doc (emptied first). kFileError for a missing, empty or unreadable file, one
// that is not a regular file (never waited on) or is larger than kMaxFileBytes, or one that does not
// parse or nests deeper than kMaxNesting; all but the missing, empty or unreadable are renamed
// "<name>.broken-<time>" first.
int Load(TiXmlDocument& doc, const char* path);

// Writes doc atomically; ownerOnly restricts the file to its owner (files holding passwords).
int Save(const TiXmlDocument& doc, const char* path, bool ownerOnly = false);

// Serialised text of a document, as Save writes it.
std::string ToText(const TiXmlDocument& doc);

// Plain decimal conversion, as the files have always been read; values written unsigned wrap
// back into their signed 32-bit field.
bool ReadInt(const TiXmlElement* e, const char* name, qint32& out);
// The number, or 0 where the attribute is missing.
qint32 ReadIntOrZero(const TiXmlElement* e, const char* name);
void WriteInt(TiXmlElement* e, const char* name, qint32 value);      // "%d"
void WriteUnsigned(TiXmlElement* e, const char* name, qint32 value); // "%lu" of a 32-bit word

// Bytes of a fixed text field up to its terminator (or its end).
template <std::size_t N> std::string FieldText(const char (&field)[N])
{
    std::size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

// Adds the declaration every file starts with.
void AddDeclaration(TiXmlDocument& doc);
} // namespace XmlFile

using XmlFile::FieldText;
