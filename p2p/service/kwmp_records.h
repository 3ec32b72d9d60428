/* The device's own records that the login answer carries: libzelkio copies them whole and reads none of
   their fields. Plain C, so that the flat C interface can hand them out. */
#ifndef ZELK_KWMP_RECORDS_H
#define ZELK_KWMP_RECORDS_H

/* TLV 70: device information. */
typedef struct _TLV_V_DeviceInfo
{
    unsigned char bytes[72];
} _TLV_V_DeviceInfo;

/* TLV 203: stream data format (bytes 4 to 39 are replaced by playback answers). */
typedef struct _TLV_V_StreamDataFormat
{
    unsigned char bytes[40];
} _TLV_V_StreamDataFormat;

#ifdef __cplusplus
static_assert(sizeof(_TLV_V_DeviceInfo) == 72, "TLV 70 value");
static_assert(sizeof(_TLV_V_StreamDataFormat) == 40, "TLV 203 value");
#else
_Static_assert(sizeof(_TLV_V_DeviceInfo) == 72, "TLV 70 value");
_Static_assert(sizeof(_TLV_V_StreamDataFormat) == 40, "TLV 203 value");
#endif

#endif
