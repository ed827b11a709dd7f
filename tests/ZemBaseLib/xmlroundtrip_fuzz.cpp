// libFuzzer target: any bytes as an XML document. What parses (with the Latin-1 retry) must
// write a document that parses back to the same tree, that is, writes the same bytes again.
#include "ZemBaseLib/xmlelement.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlElement parsed;
    if (!parsed.Parse(std::string(reinterpret_cast<const char*>(data), size), true))
        return 0;
    std::string written;
    parsed.Serialize(written);
    XmlElement again;
    if (!again.Parse(written, true)) {
        std::fprintf(stderr, "the written tree does not parse: %s\n%s\n", again.GetLastError().c_str(),
                     written.c_str());
        std::abort();
    }
    std::string rewritten;
    again.Serialize(rewritten);
    if (rewritten != written) {
        std::fprintf(stderr, "the tree changed on its way through the text:\n%s\n---\n%s\n", written.c_str(),
                     rewritten.c_str());
        std::abort();
    }
    return 0;
}
