// The AVI reader: headers, the index, and every chunk the index names.
#include "FuzzSupport.h"

#include "AviFile.h"

using namespace avifile;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = Fuzz::WriteInput(Fuzz::Scratch(), QStringLiteral("record.avi"), data, size);
    AviReader reader;
    if (!reader.Open(path.toStdString()))
        return 0;
    std::vector<uint8_t> bytes;
    for (const AviChunk& chunk : reader.Chunks())
        reader.ReadChunk(chunk, bytes);
    return 0;
}
