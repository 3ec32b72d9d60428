// Opening the INI settings files of the store: a file QSettings cannot read is kept aside
// before it could be overwritten; files holding passwords stay readable by their owner only.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace IniFile
{
std::unique_ptr<QSettings> Open(const QString& path);
// Writes pending changes out (QSettings replaces the file atomically) and sets the permissions.
bool Finish(QSettings& ini, bool ownerOnly);
} // namespace IniFile
