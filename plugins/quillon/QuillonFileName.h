// The name under which a Quillon device keeps a recording, "ch_start_end_v1_v2_v3_v4_x_type_size" with
// dates as "year-month-day-hour-minute-second", read into the host's record.
#pragma once

#include "Kavo.h"

namespace QuillonFileName
{
// Reads at most the first 80 bytes of `name`. Fills channel, start, end, record type, size and the four
// values the plugin keeps to find the file again; the file name itself is not filled. False, with the
// record cleared, when the name does not have exactly ten fields or a date has fewer than six parts.
bool Parse(const char* name, Record_File_Info* out);
} // namespace QuillonFileName
