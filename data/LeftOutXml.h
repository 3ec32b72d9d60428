// Elements of a store file left out of use for a number outside what it may be: the reader keeps
// each as the text it was read from and the writer puts it back where it stood, so that a save
// changes nothing of it. LeftOutEntries tells the operator.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TiXmlElement;

namespace LeftOutXml
{
// The attribute as a number of any width (a 32-bit field would wrap what is past it); false when
// it is missing. Leading blanks, a sign and digits up to the first other character, as the files
// have always been read.
bool ReadWide(const TiXmlElement* e, const char* name, long long& out);

// True when the attribute is missing or its number lies within low..high.
bool Within(const TiXmlElement* e, const char* name, long long low, long long high);

// The element with all it holds, as text.
QByteArray Keep(const TiXmlElement* e);

// Appends a copy of every kept element to parent, in the order kept.
void PutBack(TiXmlElement* parent, const QList<QByteArray>& kept);

// Keeps the element, notes it for the operator with the reason, and returns the kept text.
QByteArray LeaveOut(const char* path, const TiXmlElement* e, const QString& reason);

// The reason of an attribute outside low..high, for LeaveOut.
QString OutsideReason(const char* attribute, long long value, long long low, long long high);
} // namespace LeftOutXml
