/*
 * Gives a test a scratch directory to fill and read back, and runs the program on it in one of two
 * ways: by calling TovanikMain over a RealFs rooted there, or by starting a built binary through
 * RunProgram. Both ways end in a RunResult, whose code keeps its initial -1 when no program could
 * be started. LC_ALL is set to "C" during static initialization, and programs started later
 * inherit it along with the rest of the environment. Starting programs, links and access lists
 * have a Windows form and, where needed, a POSIX one; the text helpers at the end are shared.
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

#include "platform/fs.h"
#include "app/tovanik.h"

#if defined(_WIN32)
#include <windows.h>

#include <sddl.h>

#include <thread>

#include "platform/fs_win.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
// Sets or, with nullptr, removes a variable of the environment.
void SetEnv(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");  // an empty value removes it
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The program writes its messages in UTF-8 under a UTF-8 locale. Tests run
// under the "C" locale, whatever the machine's, so that the messages they
// expect carry the text's own bytes; a test of the UTF-8 form sets LC_ALL
// itself (LocaleScope).
const bool kCLocale = (SetEnv("LC_ALL", "C"), true);

// A name of the program (bytes) as a path, read as the program reads it.
fs::path Name(const std::string& name) {
#if defined(_WIN32)
    return fs::path(winfs::WideName(name));
#else
    return fs::path(name);
#endif
}

}  // namespace

// The old value is copied before SetEnv runs, because the pointer from getenv may no longer hold
// once the variable changes. had_ keeps an unset variable apart from one set to an empty text.
LocaleScope::LocaleScope(const char* lcAll) {
    if (const char* v = std::getenv("LC_ALL")) saved_ = v, had_ = true;
    SetEnv("LC_ALL", lcAll);
}

// A variable that was unset before is removed again, not left empty. Scopes that nest restore in
// reverse order, each to what it found.
LocaleScope::~LocaleScope() { SetEnv("LC_ALL", had_ ? saved_.c_str() : nullptr); }

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (;;) {
        // The counter parts directories made in this process, the random number those of test
        // processes running at the same time.
        path_ = fs::temp_directory_path() /
                ("tovanik-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // create_directory returns false for a name that exists already, so a directory left by
        // another run is never taken over; the next round tries a new name.
        if (fs::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    // The error code form keeps remove_all from throwing out of a destructor; a file that cannot
    // be removed is left behind without failing the test.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const { write(name, bytes.data(), bytes.size()); }

// Makes missing parent directories first, so "a/b.txt" works in an empty directory, and replaces a
// file that exists. Binary mode keeps LF from becoming CR LF on Windows.
void TempDir::write(const std::string& name, const void* p, std::size_t n) const {
    fs::path target = path_ / Name(name);
    fs::create_directories(target.parent_path());
    std::ofstream f(target, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path_ / Name(name), std::ios::binary);
    if (!f) return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const { return fs::exists(path_ / Name(name)); }

void TempDir::mkdir(const std::string& name) const { fs::create_directories(path_ / Name(name)); }

void TempDir::copyFrom(const fs::path& from) const {
    // Entry by entry: a recursive copy into an existing directory fails on Windows.
    for (auto& e : fs::recursive_directory_iterator(from)) {
        // The iterator gives a directory before its contents, so the target directory exists by
        // the time its files are copied.
        fs::path to = path_ / fs::relative(e.path(), from);
        if (e.is_directory())
            fs::create_directories(to);
        else
            fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
    }
}

std::vector<std::pair<std::string, std::string>> TempDir::snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    // Names parted by "/" on every host, as the in-memory file system
    // names them, so that the two snapshots compare.
    for (auto& e : fs::recursive_directory_iterator(path_))
        if (e.is_regular_file()) {
            const std::string name = fs::relative(e.path(), path_).generic_string();
            files.emplace_back(name, read(name));
        }
    // Directory order is unspecified; sorted by name, two snapshots can be compared with ==.
    std::sort(files.begin(), files.end());
    return files;
}

KALDURcfg TempDir::readSetup() const {
    // Zeroed first: a missing SETUP.FIX reads as all zeros, and a short one fills only the front
    // of the record. Bytes past the record's size are ignored.
    KALDURcfg cfg{};
    std::string b = read("SETUP.FIX");
    std::memcpy(&cfg, b.data(), b.size() < sizeof cfg ? b.size() : sizeof cfg);
    return cfg;
}

RunResult RunIn(const TempDir& dir, std::initializer_list<std::string> args) {
    return RunIn(dir, std::vector<std::string>(args));
}

RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args, ReadingSeam* seam) {
    // The pointers lead into the strings of args, which outlive the call. The program name comes
    // first, so the test's own arguments start at index 1, as in main.
    std::vector<const char*> argv{"tovanik"};
    for (auto& a : args) argv.push_back(a.c_str());
    RealFs realFs(dir.path().string());
    std::ostringstream out, err;
    RunResult r;
    r.code = TovanikMain(static_cast<int>(argv.size()), argv.data(), realFs, out, err, seam);
    r.out = out.str();
    r.err = err.str();
    return r;
}

RunResult RunBinary(const TempDir& dir, const std::vector<std::string>& args, const std::string& input) {
    return RunProgram(TOVANIK_BINARY, args, dir.path().string(), input);
}

bool MakeSample(const std::string& path) {
    // Run beside the directory it makes, where its captured output goes.
    std::string beside = fs::path(path).parent_path().string();
    return RunProgram(MKSAMPLE_BINARY, {SAMPLE_SOURCE_DIR, path}, beside.empty() ? "." : beside).code == 0;
}

bool MakeSymlink(const std::string& target, const std::string& link, std::string& why) {
#if defined(_WIN32)
    // The library's create_symlink is not there on MinGW: the system's own call.
    std::wstring to = winfs::WideName(target);
    // Windows keeps the link's target as given and does not follow one written with forward
    // slashes.
    for (wchar_t& c : to)
        if (c == L'/') c = L'\\';
    const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, in developer mode
    const std::wstring at = winfs::WideName(link);
    // A Windows that does not know the flag refuses the whole call, so a second try goes without
    // it; that one needs the user's privilege to make links.
    if (!CreateSymbolicLinkW(at.c_str(), to.c_str(), unprivileged) && !CreateSymbolicLinkW(at.c_str(), to.c_str(), 0)) {
        why = winfs::ErrorText(GetLastError());
        return false;
    }
    // Wine says yes and makes nothing.
    const DWORD a = GetFileAttributesW(at.c_str());
    // The attributes are those of the link itself, not of its target, so a link to a missing file
    // counts as made.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    why = "the system reports a link made, but there is none";
    return false;
#else
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    // Set on success too; the result, not an empty text, tells whether the link was made.
    why = ec.message();
    return !ec;
#endif
}

int CurrentProcessId() {
#if defined(_WIN32)
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}

#if defined(_WIN32)

namespace {

// One argument as the C runtime of the started program splits it again.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring q = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: one backslash and a quote become three
        // backslashes and the quote, while the backslash in a\b stays single.
        q.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        q += c;
    }
    q.append(2 * slashes, L'\\');
    return q + L"\"";
}

// The program's messages with Windows' CR LF line ends made LF.
std::string Unix(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

}  // namespace

std::string ProgramPath(const std::string& built) {
    // The programs sit beside the test program; a build path of the cross
    // build's host means nothing to Windows.
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    fs::path dir = fs::path(std::wstring(self, n)).parent_path();
    return winfs::ByteName((dir / fs::path(built).filename()).wstring());
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input) {
    RunResult r;
    std::wstring exe = winfs::WideName(ProgramPath(program));
    std::wstring cmd = Quoted(exe);
    for (auto& a : args) cmd += L" " + Quoted(winfs::WideName(a));
    std::wstring dirW = winfs::WideName(cwd);
    // Standard output and error are pipes, and so is standard input when
    // given, as from a shell; the ends this process keeps are not inherited.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    auto pipe = [&](HANDLE& mine, HANDLE& theirs, bool toThem) {
        HANDLE read = nullptr, write = nullptr;
        CreatePipe(&read, &write, &inherit, 0);
        mine = toThem ? write : read;
        theirs = toThem ? read : write;
        // If the program inherited this process's writing end of its own input, it would never see
        // that input end.
        SetHandleInformation(mine, HANDLE_FLAG_INHERIT, 0);
    };
    HANDLE outMine, outTheirs, errMine, errTheirs, inMine = nullptr, inTheirs = INVALID_HANDLE_VALUE;
    pipe(outMine, outTheirs, false);
    pipe(errMine, errTheirs, false);
    std::string feed;
    if (!input.empty()) {
        std::ifstream f(fs::path(dirW) / Name(input), std::ios::binary);
        std::ostringstream bytes;
        bytes << f.rdbuf();
        feed = bytes.str();
        pipe(inMine, inTheirs, true);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inTheirs;
    si.hStdOutput = outTheirs;
    si.hStdError = errTheirs;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence cmd.data() and not a constant text.
    // Handle inheritance must be on for the three standard handles to reach the program.
    const bool started =
        CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dirW.c_str(), &si, &pi);
    // Must come before the reading: a pipe reports its end only when no writing handle is left
    // open, and these copies would keep drain waiting for good.
    for (HANDLE h : {outTheirs, errTheirs, inTheirs})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    auto drain = [](HANDLE h, std::string& to) {
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) to.append(buf, got);
        CloseHandle(h);
    };
    // Both outputs are read at the same time. Read one after the other, a program that fills the
    // error pipe would block, and its standard output would never end.
    std::thread errReader(drain, errMine, std::ref(r.err));
    std::thread writer;
    if (inMine) {
        writer = std::thread([&] {
            DWORD done = 0;
            // Stops when a write fails, as when the program ends without reading all its input.
            // Closing the handle afterwards is what gives the program its end of input.
            for (std::size_t at = 0; started && at < feed.size(); at += done)
                if (!WriteFile(inMine, feed.data() + at, static_cast<DWORD>(feed.size() - at), &done, nullptr)) break;
            CloseHandle(inMine);
        });
    }
    drain(outMine, r.out);
    errReader.join();
    if (writer.joinable()) writer.join();
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) r.code = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Standard output stays as written: a text written there keeps its CR LF.
    r.err = Unix(r.err);
    return r;
}

std::string AccessList(const std::string& path) {
    std::wstring p = winfs::WideName(path);
    DWORD n = 0;
    // This first call only asks for the size needed, left in n; the second one fetches the
    // descriptor.
    GetFileSecurityW(p.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &n);
    std::vector<unsigned char> sd(n);
    if (n == 0 || !GetFileSecurityW(p.c_str(), DACL_SECURITY_INFORMATION, sd.data(), n, &n)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return {};
    std::string s = winfs::ByteName(text);
    LocalFree(text);
    return s;
}

bool SetAccessList(const std::string& path, const std::string& sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(winfs::WideName(sddl).c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
        return false;
    bool ok = SetFileSecurityW(winfs::WideName(path).c_str(), DACL_SECURITY_INFORMATION, sd);
    LocalFree(sd);
    return ok;
}

std::string CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD n = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<unsigned char> user(n);
    bool ok = n > 0 && GetTokenInformation(token, TokenUser, user.data(), n, &n);
    CloseHandle(token);
    wchar_t* text = nullptr;
    // The Sid points into the buffer `user`, which must live until the conversion is done.
    if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) return {};
    std::string s = winfs::ByteName(text);
    LocalFree(text);
    return s;
}

// Walks the entries between brackets: from (A;;FA;;;SY) it takes A;;FA;;;SY, and the part after
// the last semicolon, SY, is the trustee. An allowing entry for anyone but the user and SY gives
// false at once. A list that cannot be read, or that never names the user, gives false too.
bool OnlyTheUserMayOpen(const std::string& path) {
    std::string acl = AccessList(path), user = CurrentUserSid();
    if (acl.rfind("D:", 0) != 0 || user.empty()) return false;
    bool any = false;
    for (std::size_t at = acl.find('('); at != std::string::npos; at = acl.find('(', at + 1)) {
        std::string ace = acl.substr(at + 1, acl.find(')', at) - at - 1);
        std::string trustee = ace.substr(ace.rfind(';') + 1);
        if (ace.rfind("A;", 0) == 0 && trustee != user && trustee != "SY") return false;
        any = any || trustee == user;
    }
    return any;
}

#else

std::string ProgramPath(const std::string& built) { return built; }

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input) {
    // Builds one shell line, such as: cd 'd' && cat 'in' | 'prog' 'arg' 2>'d/.stderr'. The cd
    // comes first, so `input` is looked up in cwd.
    std::string cmd = "cd '" + cwd + "' && ";
    if (!input.empty()) cmd += "cat '" + input + "' | ";
    cmd += "'" + program + "'";
    for (auto& a : args) cmd += " '" + a + "'";
    // popen gives a single pipe, used for standard output; errors go to a file, so neither stream
    // can block the other. It is removed at the end, so a later snapshot of the directory does not
    // hold it.
    std::string errFile = (fs::path(cwd) / ".stderr").string();
    cmd += " 2>'" + errFile + "'";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    // pclose returns a wait status, not the exit code. The shell passes on the code of the last
    // command in the pipeline, which is the program and not cat.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(errFile, std::ios::binary);
    std::ostringstream e;
    e << f.rdbuf();
    r.err = e.str();
    f.close();
    std::error_code ec;
    fs::remove(errFile, ec);
    return r;
}

#endif

std::string Crlf(std::initializer_list<std::string> lines) {
    std::string s;
    for (auto& l : lines) s += l + "\r\n";
    return s;
}

// "A\r\n\r\nB" gives "A", "" and "B": blank lines are kept, but a line end at the very end of the
// text opens no further line. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::size_t e = end;
        // The check against start keeps an empty line from looking at the byte before it, which
        // for the first line would be outside the text.
        if (e > start && text[e - 1] == '\r') --e;
        out.push_back(text.substr(start, e - start));
        start = end + 1;
    }
    return out;
}

// True for empty output as well, since there is no line to object to.
bool OnlyWarnings(const std::string& err) {
    for (const std::string& l : Lines(err))
        if (l.find(" warning: ") == std::string::npos) return false;
    return true;
}

std::string WithoutExportedLines(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        // 9 is the length of "Exported " with its blank. Only the start of a line is compared, and
        // lines kept go over with their own line ends, so the rest stays the same byte for byte.
        if (text.compare(at, 9, "Exported ") != 0) out.append(text, at, end - at);
        at = end;
    }
    return out;
}
