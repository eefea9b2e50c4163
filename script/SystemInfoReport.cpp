/*
 * Builds the machine report pages ask for. CollectSystemFacts reads the OS, CPU, memory, first GPU
 * adapter and fixed drives. FormatSystemInfoReport turns whichever facts were found into compact
 * JSON. SystemInfoReportCache reruns its collector only once its last result has reached the age
 * limit.
 */
#include "script/SystemInfoReport.h"

#include "render/gpu/Gpu.h"

#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace Vantrel {

std::string GibText(std::uint64_t bytes) {
    // ldexp by -30 divides by 2^30. For example, 1,700,000,000 bytes is about 1.583 GiB; times ten
    // that is 15.83, which rounds to 16 and prints as "1.60GB".
    const double tenths = std::round(std::ldexp(static_cast<double>(bytes), -30) * 10);
    char text[64];
    std::snprintf(text, sizeof text, "%.2fGB", tenths / 10);
    return text;
}

std::string FormatSystemInfoReport(const SystemFacts& facts) {
    Json::Value report(Json::objectValue);
    if (facts.os)
        report["OS"] = facts.os->name + " (" + std::to_string(facts.os->major) + "." +
                       std::to_string(facts.os->minor) + ", Build " + std::to_string(facts.os->build) + ")";
    if (facts.cpu)
        report["CPU"] = facts.cpu->name + " * " + std::to_string(facts.cpu->logicalProcessors);
    if (facts.memoryBytes)
        report["Memory"] = GibText(*facts.memoryBytes);
    if (facts.adapter) {
        char text[32];
        // The ids are printed as lowercase hex without a prefix: vendor 0x1234 and device 0x5678
        // give "1234,5678".
        std::snprintf(text, sizeof text, "%x,%x", facts.adapter->first, facts.adapter->second);
        report["VGA"] = text;
    }
    // The first append makes HDD an array, with one entry per drive: its root, a space, then its
    // free space.
    for (const Platform::FixedDrive& drive : facts.drives)
        report["HDD"].append(drive.root + " " + GibText(drive.freeBytes));
    // When no fact was found the result is JSON null, not an empty object.
    if (report.empty())
        return "null";
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, report);
}

SystemFacts CollectSystemFacts(const Platform::SystemFactSources& sources) {
    SystemFacts facts;
    facts.os = Platform::ReadOsDescription(sources, Platform::KernelRelease());
    facts.cpu = Platform::ReadCpuDescription(sources);
    facts.memoryBytes = Platform::InstalledMemoryBytes();
    // Adapter 0 of the list the surfaces choose from.
    std::shared_ptr<Gpu::Factory> factory;
    std::shared_ptr<Gpu::Adapter> adapter;
    Gpu::AdapterDesc description;
    // The chain stops at the first failing step, so the adapter is simply absent and the rest of
    // the report still comes out.
    if (Gpu::Succeeded(Gpu::CreateFactory(factory)) && Gpu::Succeeded(factory->EnumAdapters(0, adapter)) &&
        Gpu::Succeeded(adapter->GetDesc(description)))
        facts.adapter = std::make_pair(description.vendorId, description.deviceId);
    facts.drives = Platform::ListFixedDrives(sources);
    return facts;
}

std::string GetSystemInfoReport() {
    return FormatSystemInfoReport(CollectSystemFacts());
}

SystemInfoReportCache::SystemInfoReportCache(std::function<std::string()> collector, Clock::duration age)
    : collect(std::move(collector)), maxAge(age) {}

const std::string& SystemInfoReportCache::Report(Clock::time_point now) {
    // The first call always collects. After that, a report is reused until maxAge has passed: with
    // 5 s, one collected at t=0 is served until just before t=5 s, and a call at t=5 s collects
    // again.
    if (!collectedAt || now - *collectedAt >= maxAge) {
        report = collect();
        collectedAt = now;
    }
    return report;
}

} // namespace Vantrel
