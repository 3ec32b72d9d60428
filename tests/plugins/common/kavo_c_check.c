/* The contract header must stay plain C: this file only has to compile. */
#include "Kavo.h"

int kavo_c_check(void)
{
    Dev_Login_Info info = {0};
    return (int)sizeof(info) + KAVO_DATA_VIDEO_FRAME;
}
