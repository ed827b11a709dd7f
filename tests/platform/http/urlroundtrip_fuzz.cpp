// libFuzzer target: any bytes as an address. What parses must write an address that parses
// back to the same parts, so that a request goes to the host that was read.
#include "http/url.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<zem::Url> url = zem::ParseUrl(text);
    if (!url)
        return 0;
    const std::string written = zem::ToString(*url);
    const std::optional<zem::Url> again = zem::ParseUrl(written);
    if (again != url) {
        std::fprintf(stderr, "%s read as host '%s' path '%s', written as %s, read back as host '%s' path '%s'\n",
                     text.c_str(), url->host.c_str(), url->path.c_str(), written.c_str(),
                     again ? again->host.c_str() : "(none)", again ? again->path.c_str() : "(none)");
        std::abort();
    }
    return 0;
}
