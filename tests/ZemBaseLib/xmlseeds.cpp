// Writes the XML fuzz target's seed documents into the folder given as the only argument.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::filesystem::create_directories(argv[1]);
    const std::vector<std::string> seeds{
        "<Call Id=\"7\"><Tone>1</Tone>text &amp; more<x a=\"&quot;&#9;\"/></Call>",
        "<a n=\"\xC3\xA4\">\xC3\xB6\xC3\xA4 \xC3\xA9 &#x4E2D;</a>",
        "<a n=\"\xC4\">Stra\xDF" "e \xC3\xA4</a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Gr\xD6\xDF" "e \xAA\xB5=\"\xE9\">caf\xE9</Gr\xD6\xDF" "e>",
        "<a \xC2\xC2\xBA=\"1\"/>",
        "<a \xC3\xB7\xE4=\"1\"/>",
        "<\xE4\xB8\xAD>x</\xE4\xB8\xAD>",
    };
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(i) + ".xml", std::ios::binary);
        out << seeds[i];
        if (!out)
            return 1;
    }
    return 0;
}
