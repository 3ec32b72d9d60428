#include "ui/liveview/LiveDialogs.h"

#include "core/CInitLanguage.h"
#include "ui/mainwindow/CVideoGroupAddDialog.h"
#include "ui/mainwindow/TipsDlg.h"

#include <QInputDialog>
#include <QLineEdit>

namespace
{
LiveDialogs::AskHook g_askHook;
LiveDialogs::NameHook g_nameHook;
} // namespace

namespace LiveDialogs
{
int Ask(const QString& textKey, const QString& titleKey, bool hideCancel)
{
    if (g_askHook)
    {
        return g_askHook(textKey, titleKey, hideCancel);
    }
    TipsDlg box;
    return box.ShowMessage(textKey.isEmpty() ? QString() : Tr(textKey), Tr(titleKey), hideCancel, 0);
}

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
    name = QInputDialog::getText(nullptr, Tr(QStringLiteral("Dev.Edit Group")),
                                 Tr(QStringLiteral("Dev.Group name")), QLineEdit::Normal, QString(), &ok);
    return ok;
}

void SetAskHook(AskHook hook)
{
    g_askHook = std::move(hook);
}

void SetNameHook(NameHook hook)
{
    g_nameHook = std::move(hook);
}
} // namespace LiveDialogs
