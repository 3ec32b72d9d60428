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
#include <vector>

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
    // A byte of a longer UTF-8 character is followed by markup ('<', '>', '&' or a quote) or a
    // control character, which the parser then reads as part of that character: what it reads is
    // not what the file holds there, or not what a save of it would write.
    bool markupInCharacter = false;
    // A value of a declaration holds a reference or a double quote inside single ones, which the
    // library writes back unescaped: the file it writes reads back as another.
    bool rewrittenDeclaration = false;
    // The text ends inside an element: the parser reads all of it before it gives up (a comment or a
    // quoted value without its end can take all the rest of a file of millions of elements).
    bool endsInsideAnElement = false;
    // A byte-order mark past the text's first byte, where the parser passes over it as white space:
    // in a tag or before a text it is a character of a name or of the text, which the parser drops.
    bool markPastTheStart = false;
};

// Bytes of the text the parser reads: up to its first NUL.
qsizetype TextLength(const QByteArray& text);

// A scan made before the parser sees the text. It reads the text as the parser does, byte for byte
// (markup, quoted values, character references and the steps over multi-byte characters), once each
// '&' the parser would drop is written as a reference to itself, as Parse hands the text over
// (EscapeLoneAmpersands), so that none of its figures falls short of what the parser builds of it. The scan
// stops once elements nest deeper than stopDepth or it has counted more than stopNodes nodes; that figure is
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

// True when the text is within the bounds, nests no deeper than kMaxNesting, has no element of
// more than kMaxAttributes attributes, no character that takes in markup, no byte-order mark past its
// start, no declaration value a save would write back as another and does not end inside an element;
// a refusal is logged.
bool Within(const QByteArray& text, const Bounds& bounds);

// Where the parser meets a '&' in a text or a quoted value that begins none of XML's own references
// (the five named ones, and a character reference of digits alone that names a character): a bare
// '&', a reference to an entity ("&a;", declared by the file or not), or a character reference that is
// none ("&#0;", "&##10;"). The parser drops such a '&' and reads the rest as text ("Namea;X" where
// the file holds "Name&a;X"), reads a character the file does not hold, or gives up on the file. The
// positions are ascending; a text Within refuses (nested too deep) is walked no further than it nests.
std::vector<qsizetype> LoneAmpersands(const QByteArray& text);
// The text with "amp;" after each '&' at the positions LoneAmpersands found, so that the parser reads
// every one of them as the '&' the file holds: the client expands no entity, and a name shows and is
// saved as the file holds it ("Name&a;X", saved escaped as "Name&amp;a;X").
QByteArray EscapeLoneAmpersands(const QByteArray& text, const std::vector<qsizetype>& ampersands);

// Longest UTF-8 sequence: the parser steps over a whole character once it has seen its lead byte.
constexpr int kMaxUtf8SequenceBytes = 4;

// Blanks, in place, every document type declaration (its internal subset, quoted identifiers and
// the comments, instructions and declarations in it included) and every processing instruction other
// than the XML declaration, wherever the parser would meet it as markup; line ends stay. The parser
// reads either only up to its first '>', so that the rest of such markup would end the parse in
// silence or read as nodes the file does not hold; blanked, nothing of it is read and no entity it
// declares is ever expanded. False when one of them has no end (the text is then left as it was).
// The walk stops where the text nests deeper than kMaxNesting, which Within refuses: what follows
// that point is left as it is.
bool BlankDeclarations(QByteArray& text);

// Parses XML text into doc (emptied first); false when it is not Within the bounds, does not parse
// or is not read whole: the parser stops in silence at text outside every element, and whatever
// follows there, or follows the first NUL but more NULs, would read as absent. Declarations and
// instructions are blanked first (BlankDeclarations), and the bounds are those of the blanked text
// the parser is handed. A '&' that begins no reference of XML's own is read as the '&' it is
// (EscapeLoneAmpersands). Every reader of an XML file parses through here.
bool Parse(TiXmlDocument& doc, const QByteArray& text, const Bounds& bounds);

// The parser's run itself, with no bound checked: doc (emptied first) keeps whatever was built,
// even of a text that does not parse. The parser is handed the text up to its first NUL, as the
// scan reads it, followed by a NUL for every byte the longest UTF-8 sequence may step past, so that
// text ending inside a character cannot take it beyond the buffer. True when the parser read all of
// a text that ends in white space without an error (past anything else at the very end it hands
// back nothing, as where a node gives up in silence). Only Parse and the checks that hold the scan
// against the parser call it.
bool ParseWithoutBounds(TiXmlDocument& doc, const QByteArray& text);

// Loads the file into doc and finds its root element, the only element at the top of the document
// (beside it only the declaration and comments): kFileError as Load gives it, or for a document
// that holds anything else at its top, and kNoRoot when its element is not rootName. A file loaded
// but refused for what its top holds is kept aside, as Load keeps one that does not parse: what
// its reader would not see, a save of what it read would lose.
int LoadRoot(TiXmlDocument& doc, const char* path, const char* rootName, TiXmlElement*& root,
             const Bounds& bounds);

// For a reader that stopped inside a file it had loaded (an element without an attribute it needs):
// what follows was never read, so the file is kept aside before a save of what was read can replace
// it. Returns rc; nothing happens for kOk.
int KeepAsideUnlessRead(const char* path, int rc);

// Largest file of any kind the store reads.
constexpr qint64 kMaxFileBytes = kDeviceTree.maxBytes;
static_assert(kMaxFileBytes <= OutsideFile::kStoreBytes);

// Loads the file into doc (emptied first). kFileError for a missing, empty or unreadable file, one
// that is not a regular file (never waited on), is past the bounds of its kind or does not Parse
// whole; all but the missing, empty or unreadable are renamed "<name>.broken-<time>" first. A file
// that is there and cannot be read is noted in UnreadFiles: every save of it in this run is refused
// and kept (UnwrittenFiles), so that the store's empty reading of it never replaces it.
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
