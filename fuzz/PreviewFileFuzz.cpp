// preview.xml: the panes and the plan reopened at start-up. What a load read, saved and loaded again,
// must come back whole: the exit writes the file from what the start reopened and what it kept.
#include "FuzzSupport.h"

#include "ui/mainwindow/PreviewFile.h"

#include <cstdio>
#include <cstdlib>

namespace
{
bool SamePanes(const PreviewState& a, const PreviewState& b)
{
    if (a.ScreenNumber != b.ScreenNumber || a.bProj != b.bProj || a.ProjName != b.ProjName ||
        a.Panes.size() != b.Panes.size() || !(a.Kept == b.Kept))
        return false;
    for (qsizetype i = 0; i < a.Panes.size(); ++i)
    {
        const PreviewPane& x = a.Panes[i];
        const PreviewPane& y = b.Panes[i];
        if (x.WndNo != y.WndNo || x.RealPlayType != y.RealPlayType || x.DevID != y.DevID ||
            x.ChannelNo != y.ChannelNo || x.PlayStatus != y.PlayStatus || x.NerverFocus != y.NerverFocus)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = Fuzz::WriteInput(Fuzz::Scratch(), QStringLiteral("preview.xml"), data, size);
    PreviewState state;
    if (!PreviewFile::Load(path, state) || !PreviewFile::Save(path, state))
        return 0;
    PreviewState again;
    if (!PreviewFile::Load(path, again) || !SamePanes(state, again))
    {
        std::fprintf(stderr, "preview.xml lost what its first load read through a save and a load\n");
        std::abort();
    }
    return 0;
}
