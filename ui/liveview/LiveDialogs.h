// The modal boxes of the live view in one place, so that tests can answer them: a question or
// warning (TipsDlg) and the video-group name box.
#pragma once

#include <QString>

#include <functional>

namespace LiveDialogs
{
// 1 for OK, 0 otherwise. Texts are keys, looked up here.
int Ask(const QString& textKey, const QString& titleKey, bool hideCancel);
// True and the entered name when the box was accepted.
bool AskVideoGroupName(QString& name);
// The new name of a group; true when accepted (the name may be empty).
bool AskGroupName(QString& name);

// Test seams: when set, they answer instead of a modal box.
using AskHook = std::function<int(const QString& textKey, const QString& titleKey, bool hideCancel)>;
using NameHook = std::function<bool(QString& name)>;
void SetAskHook(AskHook hook);
void SetNameHook(NameHook hook);
} // namespace LiveDialogs
