/*
 * Adds no behaviour of its own; the base constructor takes the lock.
 */
#include "app/CMyApplication.h"

CMyApplication::CMyApplication(int& argc, char** argv) : CSingleApplication(argc, argv)
{
}

CMyApplication::~CMyApplication() = default;
