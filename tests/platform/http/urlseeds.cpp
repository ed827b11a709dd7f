// Writes the address fuzz target's seeds into the folder given as the only argument.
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
        "http://example.com/rec/a.wav", "HTTPS://user:pw@127.0.0.1:4433/a?x=%20y#f", "http://[::1]:81/x",
        "http://127.0.0.%2531:80/x", "http://%7F/", "http://a%40b/./c/../d?",
    };
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary);
        out << seeds[i];
        if (!out)
            return 1;
    }
    return 0;
}
