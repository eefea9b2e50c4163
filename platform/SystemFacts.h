// What the machine is: operating system, processor, memory and fixed file systems, each read on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vantrel::Platform {

/// The operating system's name and its kernel's version numbers.
struct OsDescription {
    std::string name;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

/// The processor's model name and the number of logical processors.
struct CpuDescription {
    std::string name;
    std::uint32_t logicalProcessors = 0;
};

/// A mounted fixed file system: where it is mounted and its free bytes (those reserved for the
/// administrator included).
struct FixedDrive {
    std::string root;
    std::uint64_t freeBytes = 0;
};

/// Where the facts are read from; the defaults are the running system's files.
struct SystemFactSources {
    std::string osRelease = "/etc/os-release";
    std::string cpuInfo = "/proc/cpuinfo";
    std::string mounts = "/proc/self/mounts";
    /// Block devices by name ("sda"), with their "removable" flags.
    std::string blockDevices = "/sys/class/block";
};

/// The distribution's PRETTY_NAME (else NAME, else "Linux") with the kernel's major, minor and patch numbers
/// (from `kernelRelease`, "6.1.0-18-amd64"); nothing when the kernel release has no numbers.
std::optional<OsDescription> ReadOsDescription(const SystemFactSources& sources,
                                               const std::string& kernelRelease);
/// The running kernel's release text (uname).
std::string KernelRelease();

/// The first "model name" of the cpu list and the number of processors in it; nothing without a model name.
std::optional<CpuDescription> ReadCpuDescription(const SystemFactSources& sources);

/// Installed memory as the kernel counts it; nothing when it cannot be read.
std::optional<std::uint64_t> InstalledMemoryBytes();

/// The mounted file systems on local block devices that are not removable, in mount order, each device
/// once (its first mount point that is a folder); file systems whose free space cannot be read are left out.
std::vector<FixedDrive> ListFixedDrives(const SystemFactSources& sources);

} // namespace Vantrel::Platform
