/*
 * Gives tests a scratch directory and two ways to run the program on it: in-process through
 * TovanikMain with string streams, or as the built binary through a shell. Both return the exit
 * code and both outputs in a RunResult, and the files left behind are read back through TempDir.
 * LC_ALL belongs to the whole process, so LocaleScope objects must end in the reverse order of
 * their making for the right value to come back.
 */
#include "tests/support/test_env.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "driver/fs.h"
#include "driver/tovanik.h"

namespace fs = std::filesystem;

namespace {
// The program writes its messages in UTF-8 under a UTF-8 locale. Tests run
// under the "C" locale, whatever the machine's, so that the messages they
// expect carry the text's own bytes; a test of the UTF-8 form sets LC_ALL
// itself (LocaleScope).
const bool kCLocale = setenv("LC_ALL", "C", 1) == 0;
}  // namespace

LocaleScope::LocaleScope(const char* lcAll) {
    // The value is copied because the setenv below may invalidate the pointer from getenv. had_
    // tells an empty variable from an unset one, which the destructor must unset.
    if (const char* v = std::getenv("LC_ALL")) saved_ = v, had_ = true;
    setenv("LC_ALL", lcAll, 1);
}

LocaleScope::~LocaleScope() {
    if (had_)
        setenv("LC_ALL", saved_.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() /
                ("tovanik-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // False for a directory that already exists, so a name in use leads to another try with
        // new numbers.
        if (fs::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error_code, a failed removal does not throw out of the destructor.
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const { write(name, bytes.data(), bytes.size()); }

void TempDir::write(const std::string& name, const void* p, std::size_t n) const {
    fs::path target = path_ / name;
    fs::create_directories(target.parent_path());
    std::ofstream f(target, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    if (!f) return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

void TempDir::mkdir(const std::string& name) const { fs::create_directories(path_ / name); }

std::vector<std::pair<std::string, std::string>> TempDir::snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (auto& e : fs::recursive_directory_iterator(path_))
        if (e.is_regular_file()) files.emplace_back(fs::relative(e.path(), path_).string(), read(fs::relative(e.path(), path_).string()));
    // Directory iteration has no fixed order; sorted, two snapshots compare with ==. Empty
    // directories do not show up.
    std::sort(files.begin(), files.end());
    return files;
}

KALDURcfg TempDir::readSetup() const {
    KALDURcfg cfg{};
    std::string b = read("SETUP.FIX");
    // A short file fills only the front and leaves the rest zero, a missing one leaves all of it
    // zero, and bytes beyond the struct are ignored.
    std::memcpy(&cfg, b.data(), b.size() < sizeof cfg ? b.size() : sizeof cfg);
    return cfg;
}

RunResult RunIn(const TempDir& dir, std::initializer_list<std::string> args) {
    return RunIn(dir, std::vector<std::string>(args));
}

RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<const char*> argv{"tovanik"};
    for (auto& a : args) argv.push_back(a.c_str());
    RealFs realFs(dir.path().string());
    std::ostringstream out, err;
    RunResult r;
    r.code = TovanikMain(static_cast<int>(argv.size()), argv.data(), realFs, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

RunResult RunBinary(const TempDir& dir, const std::vector<std::string>& args, const std::string& input) {
    std::string cmd = "cd '" + dir.path().string() + "' && ";
    if (!input.empty()) cmd += "cat '" + input + "' | ";
    cmd += "'" TOVANIK_BINARY "'";
    for (auto& a : args) cmd += " '" + a + "'";
    // The popen pipe carries standard output only, so standard error goes through a file in the
    // directory, removed below so that later snapshots do not list it.
    std::string errFile = (dir.path() / ".stderr").string();
    cmd += " 2>'" + errFile + "'";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    // A pipeline's status is that of its last command, so this is the program's code even when cat
    // feeds it.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = dir.read(".stderr");
    std::error_code ec;
    fs::remove(errFile, ec);
    return r;
}

bool MakeSample(const std::string& path) {
    std::string cmd = std::string("'") + MKSAMPLE_BINARY + "' '" + SAMPLE_SOURCE_DIR + "' '" + path + "' >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

std::string Crlf(std::initializer_list<std::string> lines) {
    std::string s;
    for (auto& l : lines) s += l + "\r\n";
    return s;
}

// "a\r\n\nb" gives "a", "" and "b". A final line break adds no empty line, and empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::size_t e = end;
        if (e > start && text[e - 1] == '\r') --e;
        out.push_back(text.substr(start, e - start));
        start = end + 1;
    }
    return out;
}

// True for empty text; an empty line between others counts as no warning.
bool OnlyWarnings(const std::string& err) {
    for (const std::string& l : Lines(err))
        if (l.find(" warning: ") == std::string::npos) return false;
    return true;
}
