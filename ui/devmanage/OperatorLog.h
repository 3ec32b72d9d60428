// The operator-log line that the device pages write for every device they add, change or delete,
// and the user page for every user it adds, edits or deletes: a UI_LOG_INFO notification put straight
// into the user-interface queue, from which the main window files it in the operator log. Lines
// carry an address, a cloud ID or a user name, never a password.
#pragma once

#include <QString>

namespace DevManageLog
{
// The looked-up prefix key followed by the subject (address, serial or cloud ID).
QString LineText(const QString& prefixKey, const QString& subject);
// Posts the line with the current time; the text is cut to the record's field on a character
// boundary. Returns the queue id.
int PostOperatorLog(const QString& text);
} // namespace DevManageLog
