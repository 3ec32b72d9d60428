/*
 * Destroys the logic model before deleting the context that holds it.
 */
#include "app/CAppContext.h"

void CAppContext::ReleaseInstance()
{
    CAppContext* context = TakeInstance();
    if (context)
    {
        context->DestroyLogicModel();
        delete context;
    }
}
