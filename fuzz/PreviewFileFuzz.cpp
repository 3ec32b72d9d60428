// preview.xml: the panes and the plan reopened at start-up.
#include "FuzzSupport.h"

#include "ui/mainwindow/PreviewFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = Fuzz::WriteInput(Fuzz::Scratch(), QStringLiteral("preview.xml"), data, size);
    PreviewState state;
    if (PreviewFile::Load(path, state))
        PreviewFile::Save(path, state);
    return 0;
}
