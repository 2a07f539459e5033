// "Log options": which kinds of activity Kaldur logs, one bit of the mask
// LogOptions per key. The keys are listed in the order they are written;
// "Debug" is the top bit, and bits 14 to 30 have no key and keep their
// stored values.
#include <cstdint>

#include "text/keytable.h"
#include "context/run.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kLogOptionsTitle[] = "Log options";

namespace {

constexpr KeyDef LogBit(const char* key, int bit, std::uint8_t flags = 0) {
    KeyDef d = Bit(key, FIELD(KALDURcfg, LogOptions), std::uint32_t{1} << bit);
    d.flags = flags;
    return d;
}

const KeyDef Log_optionsKeys[] = {
    LogBit("Inbound activity", 0),
    LogBit("Outbound activity", 1),
    LogBit("Maintenance activity", 2),
    LogBit("Security violations", 3),
    LogBit("AreaMgr activity", 4),
    LogBit("Notify activity", 5),
    LogBit("Move rcvd files", 6),
    LogBit("Move bad TIC files", 7),
    LogBit("FileFind rejected", 8),
    LogBit("FileFind created", 9),
    // Read on import, never written.
    LogBit("Dummy option", 10, kNoExport),
    LogBit("New file reports", 12),
    LogBit("External Hatch", 11),
    LogBit("Path statements", 13),
    LogBit("Debug", 31),
};
const KeyTable kLogOptions(Log_optionsKeys);

}  // namespace

void LogOptionsOut(Run& run) { WriteTableSection(run, kLogOptionsTitle, kLogOptions, &run.stAF_CFG); }

void LogOptionsIn(Run& run) {
    ReadTableSection(run, kLogOptions, &run.stAF_CFG);
}
