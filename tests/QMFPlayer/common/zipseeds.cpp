// The zip extractor fuzz target's seed archives.
#include "support/fuzzseeds.h"
#include "ziptestfile.h"

int main(int argc, char** argv)
{
    using ziptest::Entry;
    // Each archive tests one thing: nested folders, Unix modes for an executable (0100755) and a
    // symbolic link (0120777), names that climb out, are absolute or hold a NUL, and a folder
    // marked by the DOS attribute 0x10 with a backslash path below it.
    const std::vector<std::pair<std::string, std::vector<Entry>>> archives{
        {"tree.zip", {{"pages/", ""}, {"pages/img/", ""}, {"pages/img/a.gif", "GIF89a"}, {"start.html", "<html/>"}}},
        {"unix.zip", {{"tool", "#!/bin/sh\n", 0100755}, {"link", "../x", 0120777}}},
        {"hostile.zip", {{"../x", "1"}, {"/abs", "2"}, {std::string("a\0b", 3), "3"}}},
        {"folderbit.zip", {{"data", "", 0, 0x10}, {"data\\f.txt", "text"}}},
    };
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const auto& [name, entries] : archives)
        seeds.emplace_back(name, ziptest::MakeZip(entries));
    return zemtest::WriteSeeds(argc, argv, seeds);
}
