// Running one main-configuration section through the program: the lines of
// an exported section, and an import of a few lines over a given record.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

// The lines of one exported section, from its title line up to the next
// title or export-group comment (its closing empty line included).
inline std::vector<std::string> ExportedSection(const KALDURcfg& cfg, const std::string& title) {
    TempDir dir;
    dir.writeSetup(cfg);
    const RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:1"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : Lines(dir.read("KALDUR.INI"))) {
        if (l == ";{End of text}") break;  // the export's end line
        if (!l.empty() && (l[0] == '[' || l[0] == ';')) in = in ? l[0] == ';' && l[1] != '[' : l == title;
        if (in) out.push_back(l);
    }
    return out;
}

struct Imported {
    RunResult run;
    KALDURcfg cfg;
    bool rewritten;  // SETUP.FIX was replaced (the old one backed up)
};

// Imports a text of the given lines over a SETUP.FIX holding `loaded`.
inline Imported ImportOver(const KALDURcfg& loaded, const std::vector<std::string>& lines) {
    TempDir dir;
    dir.writeSetup(loaded);
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    dir.write("KALDUR.INI", text);
    Imported im{RunIn(dir, {"KALDUR.INI", "IMPORT"}), {}, false};
    im.cfg = dir.readSetup();
    im.rewritten = dir.exists("SETUP.BIX");
    return im;
}
