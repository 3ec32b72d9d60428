/*
 * Lists "mydata" ahead of the base class's formats; the pointer itself stays a plain member.
 */
#include "MyMimeData.h"

MyMimeData::MyMimeData() : m_formats{QStringLiteral("mydata")}
{
}

bool MyMimeData::hasFormat(const QString& mimeType) const
{
    return m_formats.contains(mimeType) || QMimeData::hasFormat(mimeType);
}

QStringList MyMimeData::formats() const
{
    return m_formats + QMimeData::formats();
}
