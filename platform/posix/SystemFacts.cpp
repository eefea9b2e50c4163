/*
 * Gathers facts about the running Linux system: the kernel release from uname, an OS description
 * built from that release and an os-release file, the CPU name and logical processor count,
 * installed memory from sysinfo, and the free space of mounted fixed drives. Every file path comes
 * from SystemFactSources, so the readers can be pointed at other copies of these files. Each fact
 * file is read whole, within FactFileLimit, and parsed line by line. ReadOsDescription takes the
 * release text as an argument rather than calling KernelRelease itself.
 */
#include "platform/SystemFacts.h"

#include "platform/posix/Files.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace Vantrel::Platform {

namespace {

// Size bound passed to every ReadWholeFile of a fact file here (4 MiB).
constexpr std::size_t FactFileLimit = 4 * 1024 * 1024;

// Only blanks and tabs are cut, so "model name\t" gives "model name"; an all-blank text gives an
// empty string.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// os-release values may be quoted; the quotes are not part of the value.
std::string Unquote(const std::string& value) {
    // "\"Fedora Linux\"" gives Fedora Linux; a lone quote or mismatched quotes such as 'x" are
    // returned unchanged.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// /proc/self/mounts writes blanks, tabs, newlines and backslashes of paths as octal escapes.
std::string UnescapeMountField(const std::string& field) {
    std::string text;
    for (std::size_t index = 0; index < field.size(); ++index) {
        // The three digits must all exist, so "/mnt/my\040disk" becomes "/mnt/my disk", while a
        // backslash too close to the end is copied as it is.
        const bool octal = index + 3 < field.size() &&
                           field.substr(index + 1, 3).find_first_not_of("01234567") == std::string::npos;
        if (field[index] == '\\' && octal) {
            text += static_cast<char>(std::stoi(field.substr(index + 1, 3), nullptr, 8));
            index += 3;
        } else {
            text += field[index];
        }
    }
    return text;
}

// "/dev/sda1" is a partition of "sda"; the removable flag belongs to the whole disk, which sysfs lists
// too, so the partition's own entry is tried first and then the disk's.
bool IsRemovable(const SystemFactSources& sources, const std::string& device) {
    const std::string name = Posix::FileNameOf(device);
    std::string disk = name;
    // "sda1" gives "sda". "nvme0n1p2" loses its digits to "nvme0n1p" and then its 'p' below to
    // "nvme0n1". For a whole disk such as "sda" both candidates are the same name.
    while (!disk.empty() && std::isdigit(static_cast<unsigned char>(disk.back())))
        disk.pop_back();
    if (disk.size() > 1 && disk.back() == 'p' && disk.starts_with("nvme"))
        disk.pop_back();
    for (const std::string& candidate : {name, disk}) {
        const std::optional<std::string> flag =
            Posix::ReadWholeFile(sources.blockDevices + "/" + candidate + "/removable", 16);
        // The first flag file that can be read decides, even when it holds "0"; with neither
        // readable the device counts as fixed.
        if (flag)
            return flag->starts_with("1");
    }
    return false;
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::string KernelRelease() {
    utsname name{};
    // On failure the empty release makes ReadOsDescription find no number and return nullopt.
    return ::uname(&name) == 0 ? name.release : "";
}

std::optional<OsDescription> ReadOsDescription(const SystemFactSources& sources,
                                               const std::string& kernelRelease) {
    OsDescription os;
    std::uint32_t* numbers[] = {&os.major, &os.minor, &os.build};
    std::size_t found = 0;
    // "6.5.0-14-generic" gives major 6, minor 5 and build 0, and parsing stops at the '-'. A
    // number above UINT32_MAX stops parsing and keeps the numbers found before it. The inner loop
    // stops once the value exceeds that limit, so the 64-bit sum cannot overflow.
    for (std::size_t index = 0; index < kernelRelease.size() && found < 3;) {
        if (!std::isdigit(static_cast<unsigned char>(kernelRelease[index])))
            break;
        std::size_t end = index;
        std::uint64_t value = 0;
        while (end < kernelRelease.size() && std::isdigit(static_cast<unsigned char>(kernelRelease[end])) &&
               value <= UINT32_MAX)
            value = value * 10 + static_cast<std::uint64_t>(kernelRelease[end++] - '0');
        if (value > UINT32_MAX)
            break;
        *numbers[found++] = static_cast<std::uint32_t>(value);
        if (end >= kernelRelease.size() || kernelRelease[end] != '.')
            break;
        index = end + 1;
    }
    // A release without a leading digit yields nothing, and os-release is then never read.
    if (found == 0)
        return std::nullopt;
    std::string prettyName;
    std::string plainName;
    if (const std::optional<std::string> release = Posix::ReadWholeFile(sources.osRelease, FactFileLimit)) {
        std::istringstream lines(*release);
        // A later line replaces an earlier one with the same key. PRETTY_NAME is preferred to
        // NAME, and "Linux" is used when neither is found or the file is unreadable.
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("PRETTY_NAME="))
                prettyName = Unquote(line.substr(12));
            else if (line.starts_with("NAME="))
                plainName = Unquote(line.substr(5));
        }
    }
    os.name = !prettyName.empty() ? prettyName : !plainName.empty() ? plainName : "Linux";
    return os;
}

std::optional<CpuDescription> ReadCpuDescription(const SystemFactSources& sources) {
    const std::optional<std::string> info = Posix::ReadWholeFile(sources.cpuInfo, FactFileLimit);
    if (!info)
        return std::nullopt;
    CpuDescription cpu;
    bool named = false;
    std::istringstream lines(*info);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, colon));
        // Each "processor" line adds one logical processor, and only the first "model name" is
        // kept. Without any model name the count is discarded and nullopt is returned.
        if (key == "processor") {
            ++cpu.logicalProcessors;
        } else if (key == "model name" && !named) {
            // The value starts after ": "; what follows is kept as the kernel wrote it.
            cpu.name = line.substr(std::min(line.size(), colon + 2));
            named = true;
        }
    }
    if (!named)
        return std::nullopt;
    return cpu;
}

std::optional<std::uint64_t> InstalledMemoryBytes() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return std::nullopt;
    // totalram is counted in units of mem_unit bytes; the product is formed in 64 bits.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

std::vector<FixedDrive> ListFixedDrives(const SystemFactSources& sources) {
    std::vector<FixedDrive> drives;
    const std::optional<std::string> mounts = Posix::ReadWholeFile(sources.mounts, FactFileLimit);
    if (!mounts)
        return drives;
    std::set<std::string> devicesSeen;
    std::istringstream lines(*mounts);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        // These tests see the still-escaped text, which is enough for the plain "/dev/" and
        // "/dev/loop" prefixes.
        if (!(fields >> device >> mountPoint) || !device.starts_with("/dev/") ||
            device.starts_with("/dev/loop"))
            continue;
        device = UnescapeMountField(device);
        mountPoint = UnescapeMountField(mountPoint);
        // A device mounted at several points is listed once, at its first usable mount point in
        // file order.
        if (devicesSeen.count(device) || !IsFolder(mountPoint) || IsRemovable(sources, device))
            continue;
        struct statvfs space {};
        if (::statvfs(mountPoint.c_str(), &space) != 0)
            continue;
        // The device is marked seen only after statvfs succeeds, so a later mount of the same
        // device can still be used when an earlier one fails.
        devicesSeen.insert(device);
        // Free bytes are f_bfree blocks of f_frsize bytes each, which includes blocks reserved for
        // the superuser.
        drives.push_back({mountPoint, static_cast<std::uint64_t>(space.f_bfree) * space.f_frsize});
    }
    return drives;
}

} // namespace Vantrel::Platform
