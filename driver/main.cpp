#include <iostream>

#include "driver/fs.h"
#include "driver/tovanik.h"

int main(int argc, char** argv) {
    RealFs fs(".");
    return TovanikMain(argc, argv, fs, std::cout, std::cerr);
}
