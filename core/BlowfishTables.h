// Initial P-array and S-boxes of the Blowfish cipher (internal to BlowfishCipher).
#pragma once

#include <QtGlobal>

extern const quint32 kBlowfishInitP[18];
extern const quint32 kBlowfishInitS[4][256];
