// Shared by the tests of the address, site, AKA matching, domain, origin,
// pathname and filename sections: run an export or an import on a scratch
// Kaldur directory and pick sections out of a text.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace identity {

// Exports the main configuration group and returns the text.
inline std::string ExportMain(const TempDir& dir) {
    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:1"});
    EXPECT_EQ(r.code, 0) << r.err;
    return dir.read("KALDUR.INI");
}

inline RunResult Import(const TempDir& dir, const std::string& text) {
    dir.write("KALDUR.INI", text);
    return RunIn(dir, {"KALDUR.INI", "IMPORT"});
}

// The lines of one section of a text: its title and every line up to the
// next title or comment line (";[group]", or a sub-heading such as
// ";{Archivers (DOS)}"), the empty line that ends it included.
inline std::vector<std::string> Section(const std::string& text, const std::string& title) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : Lines(text)) {
        if (!l.empty() && (l[0] == '[' || l[0] == ';')) in = (l == "[" + title + "]");
        if (in) out.push_back(l);
    }
    return out;
}

// The text reduced to the named sections, so that a test sees only what
// these sections do to SETUP.FIX.
inline std::string Only(const std::string& text, const std::set<std::string>& titles) {
    std::vector<std::string> keep;
    bool in = false;
    for (const std::string& l : Lines(text)) {
        if (!l.empty() && l[0] == '[') in = titles.count(l.substr(1, l.size() - 2)) != 0;
        else if (l.rfind(";[", 0) == 0) in = false;
        if (in) keep.push_back(l);
    }
    std::string s;
    for (const std::string& l : keep) s += l + "\r\n";
    return s;
}

// The standard error lines that name the section (warnings and errors).
inline int CountLines(const std::string& err, const std::string& needle) {
    int n = 0;
    for (const std::string& l : Lines(err))
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

}  // namespace identity
