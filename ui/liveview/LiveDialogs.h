// The live view's own name boxes, so that tests can answer them: the video-group name box and the
// group name box. Questions and warnings go through UiSeams like every page's.
#pragma once

#include <QString>

#include <functional>

namespace LiveDialogs
{
// True and the entered name when the box was accepted.
bool AskVideoGroupName(QString& name);
// The new name of a group; true when accepted (the name may be empty).
bool AskGroupName(QString& name);

// Test seams: when set, they answer instead of a modal box.
using NameHook = std::function<bool(QString& name)>;
void SetNameHook(NameHook hook);
} // namespace LiveDialogs
