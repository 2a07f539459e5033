#include <iostream>

#include "driver/fs.h"
#include "driver/tovanik.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "driver/fs_win.h"

// The command line as the system holds it, in wide characters, taken to
// UTF-8: main's own argv is in the ANSI code page and loses every character
// that code page lacks.
int main() {
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; wide && i < argc; ++i) args.push_back(winfs::ByteName(wide[i]));
    if (wide) LocalFree(wide);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    RealFs fs(".");
    return TovanikMain(static_cast<int>(args.size()), argv.data(), fs, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
    RealFs fs(".");
    return TovanikMain(argc, argv, fs, std::cout, std::cerr);
}
#endif
