/*
 * Reads, edits and writes a list of folder paths without duplicates, and walks it with one cursor
 * that FirstDrive starts and NextDrive moves.
 */
#include "XMLDrivesInfo.h"

#include "XmlFile.h"

#include <tinyxml.h>

using namespace XmlFile;

int XMLDrivesInfo::Load(const char* path)
{
    if (!path)
        return kBadArgument;
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    const int loaded = LoadRoot(doc, path, "DrivesInfo", root, kDriveList);
    if (loaded == kFileError)
        return kFileError;
    // Cleared only once the file could be read: a file error leaves the old list in place, while a
    // missing root leaves it empty.
    Clear();
    if (!root)
        return loaded;
    for (TiXmlElement* d = root->FirstChildElement("Drive"); d; d = d->NextSiblingElement("Drive"))
    {
        const char* p = d->Attribute("FilePath");
        if (!p)
            return KeepAsideUnlessRead(path, kMissingAttribute);
        AddDrive(QString::fromUtf8(p));
    }
    return kOk;
}

int XMLDrivesInfo::Save(const char* path) const
{
    if (!path)
        return kBadArgument;
    TiXmlDocument doc;
    AddDeclaration(doc);
    auto* root = new TiXmlElement("DrivesInfo");
    for (const QString& p : m_paths)
    {
        auto* d = new TiXmlElement("Drive");
        d->SetAttribute("FilePath", p.toUtf8().toStdString());
        root->LinkEndChild(d);
    }
    doc.LinkEndChild(root);
    return XmlFile::Save(doc, path);
}

bool XMLDrivesInfo::AddDrive(const QString& path)
{
    if (m_paths.contains(path))
        return false;
    m_paths.append(path);
    return true;
}

int XMLDrivesInfo::FirstDrive(QString& out)
{
    m_cursor = m_paths.isEmpty() ? -1 : 0;
    if (m_cursor < 0)
        return -1;
    out = m_paths[0];
    return 0;
}

int XMLDrivesInfo::NextDrive(QString& out)
{
    // With two paths, FirstDrive gives the first, NextDrive the second, then -1 with out
    // untouched. The cursor is then -1, so further calls fail until FirstDrive runs again.
    if (m_cursor < 0 || m_cursor + 1 >= m_paths.size())
    {
        m_cursor = -1;
        return -1;
    }
    out = m_paths[++m_cursor];
    return 0;
}
