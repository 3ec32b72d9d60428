#include "ui/mainwindow/PasswordCheck.h"

#include "core/PasswordCipher.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/XMLUserInfo.h"

bool MatchesCurrentUserPassword(const QString& typed)
{
    // The password of the user that logged in: never one another user could type (no fallback
    // to any other record).
    const XMLUserInfo* user = CDataCenter::GetInstance()->CurrentUserInfo();
    if (!user || CDataCenter::GetInstance()->CurrentUserName().isEmpty())
    {
        return false;
    }
    QString stored;
    if (!DecryptPassword(TextOfField(user->m_password, sizeof user->m_password), stored))
    {
        return false;
    }
    return stored == typed;
}
