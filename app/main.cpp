#include <iostream>

#include "platform/fs.h"
#include "app/tovanik.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/fs_win.h"

// The command line as the system holds it, in wide characters, taken to
// UTF-8: main's own argv is in the ANSI code page and loses every character
// that code page lacks.
int main() {
    OpenClosedStandardStreams();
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
#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
    // Before anything opens a file, which would otherwise take the number
    // of a closed standard stream.
    OpenClosedStandardStreams();
#if defined(__GLIBC__)
    // Buffers of a megabyte or more (the pieces of a large section, the
    // index of a database) are mapped for themselves and given back to the
    // system when freed. Left to itself, the C library raises that bound to
    // the largest buffer freed so far, after which every parsing thread's
    // heap keeps the room of its largest pieces for the rest of the run.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    RealFs fs(".");
    return TovanikMain(argc, argv, fs, std::cout, std::cerr);
}
#endif
