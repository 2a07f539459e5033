// The bundled sample Kaldur directory, made by mksample, and its full export.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/fs.h"
#include "app/tovanik.h"
#include "tests/support/test_env.h"

// Removes the bases an export kept in the directory (TOVBASE.*), as if
// they were never made or were pruned.
inline void RemoveBases(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("TOVBASE.", 0) == 0) std::filesystem::remove(entry.path());
}

struct Sample {
    TempDir made;
    std::string text;  // FULL.INI, the export with every group; empty when making failed
    Sample() {
        if (!MakeSample(made.file("kaldur"))) return;
        RealFs real(made.file("kaldur"));
        const char* args[] = {"tovanik", "FULL.INI", "EXPORT:-1"};
        std::ostringstream o, e;
        if (TovanikMain(3, args, real, o, e) == 0) text = made.read("kaldur/FULL.INI");
        // The directory stays the sample's Kaldur files alone: a test that
        // wants the export's base makes its own export.
        RemoveBases(dir());
    }
    std::string dir() const { return made.file("kaldur"); }
};
