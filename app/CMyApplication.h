// Vistrel's own application object (a class of its own, with its own meta-object), a
// single-instance application with the GUI enabled.
#pragma once

#include "app/CSingleApplication.h"

class CMyApplication : public CSingleApplication
{
    Q_OBJECT

public:
    CMyApplication(int& argc, char** argv);
    ~CMyApplication() override;
};
