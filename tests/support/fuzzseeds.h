// A fuzz target's seeds program: writes each seed as a file into the folder given as its only
// argument.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zemtest {

// The seeds as (file name, bytes); the program's exit code.
inline int WriteSeeds(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& seeds)
{
    if (argc != 2)
        return 2;
    std::filesystem::create_directories(argv[1]);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out << bytes;
        if (!out)
            return 1;
    }
    return 0;
}

}  // namespace zemtest
