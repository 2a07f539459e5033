// Test support: a scratch Kaldur directory, record builders, and ways to run
// the program on it (in-process, or the built binary).
#pragma once

struct ReadingSeam;

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"

// A fresh temporary directory, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    void write(const std::string& name, const std::string& bytes) const;
    void write(const std::string& name, const void* p, std::size_t n) const;
    std::string read(const std::string& name) const;  // empty when missing
    bool exists(const std::string& name) const;
    void mkdir(const std::string& name) const;
    // Copies everything in the directory `from` into this one, over files of
    // the same names.
    void copyFrom(const std::filesystem::path& from) const;
    // Every regular file of the directory with its bytes.
    std::vector<std::pair<std::string, std::string>> snapshot() const;

    // A SETUP.FIX holding cfg.
    void writeSetup(const KALDURcfg& cfg) const { write("SETUP.FIX", &cfg, sizeof cfg); }
    KALDURcfg readSetup() const;

private:
    std::filesystem::path path_;
};

// Sets LC_ALL for the life of the object (tests run under "C" otherwise).
class LocaleScope {
public:
    explicit LocaleScope(const char* lcAll);
    ~LocaleScope();

private:
    std::string saved_;
    bool had_ = false;
};

struct RunResult {
    int code = -1;
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs the program in-process on the directory: args are the command-line
// arguments after the program name ("KALDUR.INI", "IMPORT").
RunResult RunIn(const TempDir& dir, std::initializer_list<std::string> args);
// `seam`, when given, chooses how the text is read and learns how it was.
RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args, ReadingSeam* seam = nullptr);
// Runs the built binary with the directory as its current directory; its
// standard output is a pipe. With `input`, the file of that name in the
// directory reaches its standard input through a pipe.
RunResult RunBinary(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "");
// Makes the bundled sample Kaldur directory in `path` with mksample.
bool MakeSample(const std::string& path);
// The test process's id, as a run names the holder of its lock.
int CurrentProcessId();
// Makes `link` a symbolic link to `target` (taken from the link's directory
// where relative); false, with the reason in `why`, where the system or the
// user may not make one (Windows lets only some users).
bool MakeSymlink(const std::string& target, const std::string& link, std::string& why);
// Runs a built program (its build path) with the arguments in the directory
// cwd, capturing what it prints; with `input`, that file's bytes reach its
// standard input through a pipe.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input = "");
// Where a built program is found by the tests: its build path, or on Windows
// the same name beside the test program.
std::string ProgramPath(const std::string& built);

#if defined(_WIN32)
// The access control list of a file in the system's string form ("D:P(A;;FA;;;S-1-5-...)"),
// empty when it cannot be read; and setting one from that form.
std::string AccessList(const std::string& path);
bool SetAccessList(const std::string& path, const std::string& sddl);
// The security identifier of the user running the tests, in string form.
std::string CurrentUserSid();
// True when the file's list grants access to the current user and the
// system alone (Windows keeps the list as given; Wine keeps what Unix
// permission bits can say of it).
bool OnlyTheUserMayOpen(const std::string& path);
#endif

// Text helpers: lines joined with CR LF, and splitting an exported text.
std::string Crlf(std::initializer_list<std::string> lines);
std::vector<std::string> Lines(const std::string& text);  // split at CR LF / LF
// An exported text without its "Exported" lines: a text to import over
// other files than those it was exported from, as a text made elsewhere.
std::string WithoutExportedLines(const std::string& text);
// Whether every line of a run's standard error is a warning: nothing was
// rejected (a value stored other than written is warned about).
bool OnlyWarnings(const std::string& err);

// A length-prefixed string set from text.
template <std::size_t N>
void SetP(PString<N>& f, const std::string& s) {
    std::memset(&f, 0, sizeof f);
    f.len = static_cast<std::uint8_t>(s.size() < N ? s.size() : N);
    std::memcpy(f.s, s.data(), f.len);
}
inline NetAddress Addr(std::uint16_t z, std::uint16_t n, std::uint16_t f, std::uint16_t p = 0) {
    return NetAddress{z, n, f, p};
}

// The messages of an import without its warnings of two records with one
// identity, for tests of databases that hold such records on purpose.
inline std::string WithoutSameKeyWarnings(const std::string& err) {
    std::string out;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(at, end - at);
        if (line.find("again, as Kaldur compares them: both are stored") == std::string::npos) out += line;
        at = end;
    }
    return out;
}
