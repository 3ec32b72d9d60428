// Points Tessel's skin reader at the test skin (a 30-pixel live bar above the panes) before any
// widget is created, and drops the reader afterwards so each test program starts fresh.
#pragma once

#include "CSkinReader.h"

#include <QLoggingCategory>
#include <QString>

namespace TesselTestSkin
{
constexpr int kBarHeight = 30;

inline QString FixtureResources()
{
    return QStringLiteral(VISTREL_TEST_FIXTURES "/panegrid/Resources");
}

inline void Use()
{
    // One debug line per pane and bar on destruction would drown the test log.
    QLoggingCategory::setFilterRules(QStringLiteral("vistrel.tessel.debug=false"));
    // The reader resolves "../Resources" against this folder; it need not exist itself.
    CSkinReader::SetApplicationDir(QStringLiteral(VISTREL_TEST_FIXTURES "/panegrid/bin"));
    CSkinReader::ReleaseInstance();
}
} // namespace TesselTestSkin
