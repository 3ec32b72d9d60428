// The map file of a user (<user folder>/maps/map.info) as the viewer and the editor hold it: an
// in-memory TinyXML document with the picture library (IMGINFO), the maps (MAPINFO) and the id
// counter (GlobalID). Text crosses the TinyXML boundary as UTF-8 only, in the helpers below.
#pragma once

#include "data/XmlFile.h"

#include <QLoggingCategory>
#include <QString>

#include <tinyxml.h>

class QImage;

Q_DECLARE_LOGGING_CATEGORY(lcEMap)

namespace MapDocument
{
// The counter a new document starts with; the first picture gets the next id.
constexpr int kFirstGlobalId = 10000;
// A hot-spot key packs id * 1024 + channelType * 512 + channel into 32 signed bits.
constexpr int kKeyIdLimit = 2097152;
constexpr int kKeyChannelLimit = 512;
// Bounds of map.info, checked before it is parsed: a picture or a map is one element, and so is
// each hot spot on a map, of at most 10 attributes and about 150 bytes. 16 MiB and a million nodes
// hold 100,000 hot spots, one for every channel of 6,000 sixteen-channel recorders.
constexpr XmlFile::Bounds kFileBounds{qint64(16) << 20, 1'000'000};

// <user folder>/maps and <user folder>/maps/map.info of the current user.
QString MapsFolder();
QString MapFilePath();
// The path of a map picture named in map.info: a file of the maps folder. A name that is empty,
// absolute or climbs out with ".." is refused (empty result, so the picture shows as missing) and
// logged the first time it is seen: map.info is a file any local user may have edited.
QString PicturePath(const QString& name);
// The map picture of that name, read from the maps folder only (PictureFile::ReadWithin): a name
// PicturePath refuses, a link that leads elsewhere or a file that is no picture gives a null image.
// Every page that shows a map picture reads it here.
QImage ReadPicture(const QString& name);

// Loads the file into doc. When it is missing or does not parse, doc receives the skeleton
// EMAPDATA { GlobalID id=10000, IMGINFO, MAPINFO } and false is returned; nothing is written, and
// a file that did not parse has been kept aside by the loader.
bool Load(TiXmlDocument& doc, const QString& path);
// Writes doc atomically to path; false when the file could not be written.
bool Save(const TiXmlDocument& doc, const QString& path);
// Appends the skeleton of a new document.
void AddSkeleton(TiXmlDocument& doc);

// First child element of the root with that name (null when there is none).
TiXmlElement* Section(TiXmlDocument& doc, const char* name);

// Attribute helpers at the TinyXML boundary.
QString Text(const TiXmlElement* e, const char* name);
bool HasAttribute(const TiXmlElement* e, const char* name);
int Int(const TiXmlElement* e, const char* name, int fallback = 0);
void SetText(TiXmlElement* e, const char* name, const QString& value);
void SetInt(TiXmlElement* e, const char* name, int value);
bool IsNamed(const TiXmlElement* e, const char* name);

// The channel number a hot spot shows: "channel" counted from 1, 0 when absent; any int of the
// file, the largest counted from 1 included.
qint64 ShownChannel(const TiXmlElement* e);

// The hot-spot key of an element: id * 1024 + channelType * 512 + channel, absent values 0.
int Key(int id, int channelType, int channel);
int KeyOf(const TiXmlElement* e);
// False (with a log line) for an element whose id or channel would not fit into a key.
bool KeyFits(const TiXmlElement* e);
// Why a hot spot (IDEV or IIMG) of a map is left off it: an id or channel that does not fit a key,
// or a channel its device does not have. Empty when it is placed; a position may be any int.
QString SpotFault(const TiXmlElement* e);
// The device or map id of a key.
inline int IdOfKey(int key)
{
    return key >> 10;
}
} // namespace MapDocument
