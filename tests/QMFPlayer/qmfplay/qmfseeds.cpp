// The conversion fuzz target's seed recording files.
#include "qmftestfile.h"
#include "support/fuzzseeds.h"

int main(int argc, char** argv)
{
    // Names that climb out or are absolute, an enciphered recording, and a tag 1250 with neither
    // id nor body.
    const std::string hostile =
        "<e><call id=\"H\"><tbcalltag tagtype=\"300\" idcalltag=\"1\"><tbcalltag300 fnameorig=\"../../x\"/>"
        "</tbcalltag><tbcalltag tagtype=\"1030\" idcalltag=\"2\"><zemlogv3_calltag1030 flencrypt=\"1\" sid=\"k\"/>"
        "</tbcalltag><tbcalltag tagtype=\"1250\"/><chunklist><c idcalltag=\"1\" chunkname=\"../a\"/>"
        "<c idcalltag=\"2\" chunkname=\"/b\"/></chunklist></call></e>";
    // brokenxml.qmf holds a 0xFC byte, which is not valid UTF-8, and an unclosed tag. The NUL
    // chunk id is built with an explicit length of 4 so that its NULs are kept.
    const std::vector<std::pair<std::string, std::string>> seeds{
        {"small.qmf", qmftest::MakeQmf(qmftest::SmallCallXml("key"), {{"REC1", "odd"}, {"ATT1", "attachment"}})},
        {"hostile.qmf", qmftest::MakeQmf(hostile, {{"../a", "1"}, {"/b\\.", "2"}, {std::string("\0\0..", 4), "3"}})},
        {"brokenxml.qmf", qmftest::MakeQmf("<e><call id=\"x\">\xFC<", {{"ZZZZ", std::string(40, 'z')}})},
    };
    return zemtest::WriteSeeds(argc, argv, seeds);
}
