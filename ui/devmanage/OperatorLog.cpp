#include "OperatorLog.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "device/bus/AppMessage.h"
#include "ui/mainwindow/UiSeams.h"

namespace DevManageLog
{
namespace
{
// nParam2 of UI_LOG_INFO that marks an operator-log line (not an alarm notice).
constexpr int kOperatorLogLine = 10;
} // namespace

QString LineText(const QString& prefixKey, const QString& subject)
{
    return Tr(prefixKey) + subject;
}

int PostOperatorLog(const QString& text)
{
    AppMessage msg;
    msg.nCode = UI_LOG_INFO;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nParam2 = kOperatorLogLine;
    msg.nParam7 = static_cast<qint32>(UiSeams::Now().toSecsSinceEpoch());
    CopyTextField(msg.szText1, sizeof msg.szText1, text);
    return CAppContext::GetInstance()->PostMessage(msg);
}
} // namespace DevManageLog
