// Reading and writing the store's XML files: a file that does not parse is kept aside before
// anything can overwrite it, and every save replaces the file atomically.
#pragma once

#include "core/OutsideFile.h"
#include "core/TextField.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <limits>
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
constexpr int kNumberPastField = -403; // a number that does not fit the 32-bit field it is read into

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

// Most attributes one element may carry: the parser compares each attribute with every one before
// it, so an element's cost grows with the square of their number. The widest element any file of
// the program holds, a device, has 14.
constexpr int kMaxAttributes = 64;

// What the parser would build of an XML text, counted without building it.
struct Shape
{
    // Deepest nesting of elements that have content (each is a level of the parser's recursion).
    int depth = 0;
    qint64 nodes = 0;   // elements, attributes, texts, comments, declarations and other markup together
    int attributes = 0; // most attributes on one element
};

// Bytes of the text the parser reads: up to its first NUL.
qsizetype TextLength(const QByteArray& text);

// A scan made before the parser sees the text. It reads the text as the parser does, byte for byte
// (markup, quoted values, character references and the steps over multi-byte characters), so that
// none of its figures falls short of what the parser builds of the same text. The scan stops once
// elements nest deeper than stopDepth or it has counted more than stopNodes nodes; that figure is
// then past its stop and the others are the part counted so far.
Shape Measure(const QByteArray& text, int stopDepth = kMaxNesting,
              qint64 stopNodes = std::numeric_limits<qint64>::max());

// True when no element of the XML text nests deeper than maxDepth.
bool NestingWithin(const QByteArray& text, int maxDepth = kMaxNesting);

// What one kind of file may hold. The parser spends about 220 bytes and a microsecond or two on
// every node whatever its size in the file, so a file well within its bytes can still hold
// millions of four-byte elements: both are bounded, each kind by what it really holds.
struct Bounds
{
    qint64 maxBytes = 0;
    qint64 maxNodes = 0; // as Shape counts them
};

// Bounds of the store's files; those of the pages' own files stand beside their readers.
// The device tree (data.xml): 100,000 devices, the most the store is measured with, are about
// 22 MiB; long names and passwords can nearly triple that. A device is one element of 14
// attributes and a video-group channel one of 3, so 100,000 devices with a channel each in a video
// group are 1.9 million nodes. Two million parse within about 450 MB and a few seconds.
constexpr Bounds kDeviceTree{qint64(64) << 20, 2'000'000};
// Lists that name devices or channels of the tree: a user card's device list (userinfo.xml), the
// monitoring plans, the storage plans and the alarm linkage. An entry is one element of at most
// 8 attributes and 60 to 200 bytes, so 16 MiB and a million nodes hold an entry for every device of
// the largest tree, or 100,000 plan channels, with room to spare.
constexpr Bounds kChannelList{qint64(16) << 20, 1'000'000};
constexpr Bounds kUserCard = kChannelList;
constexpr Bounds kMonitorPlans = kChannelList;
constexpr Bounds kStoragePlans = kChannelList;
constexpr Bounds kAlarmLinks = kChannelList;
// The user list (userlist.xml): a user is one element of 2 attributes and at most 300 bytes, with a
// folder and log tables of its own; 10,000 users are past any site, 30,000 nodes and 3 MiB.
constexpr Bounds kUserList{qint64(4) << 20, 100'000};
// The drive list: a path per drive of the computer, a few dozen.
constexpr Bounds kDriveList{qint64(1) << 20, 16'384};

// True when the text is within the bounds, nests no deeper than kMaxNesting and has no element of
// more than kMaxAttributes attributes; a refusal is logged.
bool Within(const QByteArray& text, const Bounds& bounds);

// Longest UTF-8 sequence: the parser steps over a whole character once it has seen its lead byte.
constexpr int kMaxUtf8SequenceBytes = 4;

// Parses XML text into doc (emptied first); false when it is not Within the bounds or does not
// parse. Every reader of an XML file parses through here.
bool Parse(TiXmlDocument& doc, const QByteArray& text, const Bounds& bounds);

// The parser's run itself, with no bound checked: doc (emptied first) keeps whatever was built,
// even of a text that does not parse. The parser is handed the text up to its first NUL, as the
// scan reads it, followed by a NUL for every byte the longest UTF-8 sequence may step past, so that
// text ending inside a character cannot take it beyond the buffer. Only Parse and the checks that
// hold the scan against the parser call it.
void ParseWithoutBounds(TiXmlDocument& doc, const QByteArray& text);

// Loads the file into doc and finds its root element: kFileError as Load gives it, kNoRoot when
// the root is not rootName.
int LoadRoot(TiXmlDocument& doc, const char* path, const char* rootName, TiXmlElement*& root,
             const Bounds& bounds);

// Largest file of any kind the store reads.
constexpr qint64 kMaxFileBytes = kDeviceTree.maxBytes;
static_assert(kMaxFileBytes <= OutsideFile::kStoreBytes);

// Loads the file into doc (emptied first). kFileError for a missing, empty or unreadable file, one
// that is not a regular file (never waited on), is past the bounds of its kind or does not parse;
// all but the missing, empty or unreadable are renamed "<name>.broken-<time>" first.
int Load(TiXmlDocument& doc, const char* path, const Bounds& bounds);

// Writes doc atomically; ownerOnly restricts the file to its owner (files holding passwords). A save
// the disk refuses is kept, told and written again (UnwrittenFiles).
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
