#include "CTranslationBase.h"

CTranslationBase::CTranslationBase(QObject* source, QWidget* parent) : QFrame(parent)
{
    if (source)
        connect(source, SIGNAL(translation(LanguageType)), this, SLOT(translation(LanguageType)));
}
