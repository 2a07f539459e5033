// The bundled sample Kaldur directory, made by mksample, and its full export.
#pragma once

#include <sstream>
#include <string>

#include "platform/fs.h"
#include "app/tovanik.h"
#include "tests/support/test_env.h"

struct Sample {
    TempDir made;
    std::string text;  // FULL.INI, the export with every group; empty when making failed
    Sample() {
        if (!MakeSample(made.file("kaldur"))) return;
        RealFs real(made.file("kaldur"));
        const char* args[] = {"tovanik", "FULL.INI", "EXPORT:-1"};
        std::ostringstream o, e;
        if (TovanikMain(3, args, real, o, e) == 0) text = made.read("kaldur/FULL.INI");
    }
    std::string dir() const { return made.file("kaldur"); }
};
