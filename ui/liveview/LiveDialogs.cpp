/*
 * Asks the operator for a group name in a modal box, or lets the installed hook answer for either
 * box.
 */
#include "ui/liveview/LiveDialogs.h"

#include "core/CInitLanguage.h"
#include "ui/mainwindow/CVideoGroupAddDialog.h"

#include <QInputDialog>
#include <QLineEdit>

namespace
{
LiveDialogs::NameHook g_nameHook;
} // namespace

namespace LiveDialogs
{
bool AskVideoGroupName(QString& name)
{
    if (g_nameHook)
    {
        return g_nameHook(name);
    }
    CVideoGroupAddDialog box;
    if (box.exec() != 1)
    {
        return false;
    }
    // Written only on acceptance; a cancelled box leaves the caller's name as it was.
    name = box.m_strGroupName;
    return true;
}

bool AskGroupName(QString& name)
{
    if (g_nameHook)
    {
        return g_nameHook(name);
    }
    bool ok = false;
    // A cancelled box returns a null string, so here the caller's name is overwritten even then.
    name = QInputDialog::getText(nullptr, Tr(QStringLiteral("Dev.Edit Group")),
                                 Tr(QStringLiteral("Dev.Group name")), QLineEdit::Normal, QString(), &ok);
    return ok;
}

void SetNameHook(NameHook hook)
{
    g_nameHook = std::move(hook);
}
} // namespace LiveDialogs
