// The address fuzz target's seeds.
#include "support/fuzzseeds.h"

int main(int argc, char** argv)
{
    return zemtest::WriteSeeds(argc, argv, {
        {"plain", "http://example.com/rec/a.wav"},
        {"full", "HTTPS://user:pw@127.0.0.1:4433/a?x=%20y#f"},
        {"ipv6", "http://[::1]:81/x"},
        {"encodedpercent", "http://127.0.0.%2531:80/x"},
        {"control", "http://%7F/"},
        {"dots", "http://a%40b/./c/../d?"},
    });
}
