// The XML fuzz target's seed documents.
#include "support/fuzzseeds.h"

int main(int argc, char** argv)
{
    return zemtest::WriteSeeds(argc, argv, {
        {"call.xml", "<Call Id=\"7\"><Tone>1</Tone>text &amp; more<x a=\"&quot;&#9;\"/></Call>"},
        {"utf8.xml", "<a n=\"\xC3\xA4\">\xC3\xB6\xC3\xA4 \xC3\xA9 &#x4E2D;</a>"},
        {"latin1.xml", "<a n=\"\xC4\">Stra\xDF" "e \xC3\xA4</a>"},
        {"declared.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Gr\xD6\xDF" "e \xAA\xB5=\"\xE9\">caf\xE9</Gr\xD6\xDF" "e>"},
        {"c2name.xml", "<a \xC2\xC2\xBA=\"1\"/>"},
        {"c3name.xml", "<a \xC3\xB7\xE4=\"1\"/>"},
        {"cjkname.xml", "<\xE4\xB8\xAD>x</\xE4\xB8\xAD>"},
    });
}
