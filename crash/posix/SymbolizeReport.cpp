// Linux only: the crash reporter on fatal signals, /proc and libdw; the Windows build has crash/win32/.
// Runs in a process of its own, started by the fatal-signal handler: ordinary code is fine here.
#include "crash/ReportFile.h"
#include "crash/Symbolizer.h"

#include <elfutils/libdwfl.h>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Vantrel::Crash {

namespace {

// The program counters in backtrace order, the crashing frame first, and the maps lines verbatim,
// each ended by a newline.
struct RawReport {
    std::vector<std::uintptr_t> pcs;
    std::string maps;
};

bool ReadRawReport(const char* path, RawReport& report) {
    std::ifstream file(path);
    std::string line;
    // The first line must equal the title without its trailing newline; any other file is refused
    // before a section is read.
    if (!std::getline(file, line) || line + "\n" != ReportTitle)
        return false;
    std::string section;
    while (std::getline(file, line)) {
        if (line == "backtrace:" || line == "maps:" || line == "symbolized:") {
            section = line;
        } else if (section == "backtrace:" && line.starts_with("#")) {
            // The +1 skips the space, so strtoull in base 16 reads the "0x" prefix too: "#2
            // 0x7f3a10" gives 0x7f3a10.
            const std::size_t address = line.find(" 0x");
            if (address != std::string::npos)
                report.pcs.push_back(std::strtoull(line.c_str() + address + 1, nullptr, 16));
        } else if (section == "maps:") {
            report.maps += line + "\n";
        } else if (section == "symbolized:") {
            // A symbolized section means an earlier run already appended its frames; refusing
            // keeps a second run from appending them again.
            return false; // done already
        }
    }
    // A report without a single parsable frame is refused too.
    return !report.pcs.empty();
}

std::string Demangled(const char* symbol) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                     &std::free);
    // Names that are not mangled C++, such as C functions, fail to demangle and come back
    // unchanged.
    return status == 0 && name ? name.get() : symbol;
}

std::string DescribeAddress(Dwfl* dwfl, Dwarf_Addr address) {
    Dwfl_Module* module = dwfl_addrmodule(dwfl, address);
    if (!module)
        return "??";
    const char* symbol = dwfl_module_addrname(module, address);
    std::string text = symbol ? Demangled(symbol) : "??";
    int lineNumber = 0;
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address))
        if (const char* source = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr))
            text += " at " + std::string(source) + ":" + std::to_string(lineNumber);
    if (const char* moduleName =
            dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        text += " in " + std::string(moduleName);
    return text;
}

// The modules where the crashed process had them, from the maps lines of the report.
std::unique_ptr<Dwfl, decltype(&dwfl_end)> LoadModules(std::string& maps) {
    static const Dwfl_Callbacks callbacks{dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                          nullptr};
    std::unique_ptr<Dwfl, decltype(&dwfl_end)> dwfl(dwfl_begin(&callbacks), &dwfl_end);
    // fmemopen needs a writable buffer, hence the non-const string.
    FILE* lines = fmemopen(maps.data(), maps.size(), "r");
    if (!dwfl || !lines)
        return {nullptr, &dwfl_end};
    dwfl_report_begin(dwfl.get());
    const int failed = dwfl_linux_proc_maps_report(dwfl.get(), lines);
    std::fclose(lines);
    dwfl_report_end(dwfl.get(), nullptr, nullptr);
    return failed == 0 ? std::move(dwfl) : std::unique_ptr<Dwfl, decltype(&dwfl_end)>(nullptr, &dwfl_end);
}

} // namespace

bool SymbolizeReport(const char* reportPath) {
    RawReport report;
    if (!ReadRawReport(reportPath, report))
        return false;
    auto dwfl = LoadModules(report.maps);
    std::ostringstream symbolized;
    symbolized << "symbolized:\n";
    for (std::size_t i = 0; i < report.pcs.size(); ++i) {
        // Every frame but the first holds a return address: the call is the instruction before it.
        const Dwarf_Addr address = i == 0 ? report.pcs[i] : report.pcs[i] - 1;
        symbolized << "#" << i << " " << (dwfl ? DescribeAddress(dwfl.get(), address) : "??") << "\n";
    }
    // Appended, so the raw report stays as the handler wrote it.
    std::ofstream(reportPath, std::ios::app) << symbolized.str();
    return true;
}

} // namespace Vantrel::Crash
