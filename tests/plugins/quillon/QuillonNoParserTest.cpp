// The AVI writer of a plugin installed without its stream parser library.
#include "CAVIConver.h"
#include "QuillonLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(QuillonAviWriter, RefusesToOpenWithoutTheParserLibraryBesideIt)
{
    // This test program's folder holds no stream parser library.
    QTemporaryDir dir;
    CAVIConver writer;
    EXPECT_EQ(writer.open(dir.filePath("a.avi").toUtf8().constData(), true), -2);
    STREAM_FRAME frame{};
    frame.frameKind = STREAM_FRAME_VIDEO;
    EXPECT_EQ(writer.writeFrame("x", 1, 16, 16, 25, &frame), -1);
}

Q_LOGGING_CATEGORY(lcQuillon, "vistrel.plugin.quillon")
