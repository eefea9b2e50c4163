// The process-wide registry that makes serialized records from their code.
#pragma once

#include "wire/BrowserCmdCode.h"
#include "wire/SerializeCmdData.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace Vantrel::Pelto {

/// Two tables of creation functions keyed by code: CmdDataTable::Command (codes 7, 8, 9, 10, 26, 27, 35)
/// and CmdDataTable::Event (codes 18, 24, 30). Safe to use from any thread.
class CmdDataFactory {
public:
    using Creator = std::shared_ptr<SerializeCmdData> (*)();

    static CmdDataFactory& Instance();

    /// Stores `creator` for `code` in `table`; false when the code is out of range or already has one
    /// (the first registration stays).
    bool Register(CmdDataTable table, BrowserCmdCode code, Creator creator);

    /// A new record with default fields, or an empty pointer when `table` has nothing for `code`.
    std::shared_ptr<SerializeCmdData> Create(CmdDataTable table, BrowserCmdCode code) const;

    /// Create() for the table and code of record type R, typed; empty when not registered.
    template <typename R> std::shared_ptr<R> Create() const {
        return std::dynamic_pointer_cast<R>(Create(R::table, R::code));
    }

private:
    static constexpr std::size_t CodeCount = 36;
    static constexpr std::size_t TableCount = 2;

    // Index of (table, code) in `creators`; empty for pairs the tables cannot hold.
    static std::optional<std::size_t> SlotOf(CmdDataTable table, BrowserCmdCode code);

    mutable std::mutex mutex;
    std::array<Creator, TableCount * CodeCount> creators{};
};

/// Registers every serialized record with CmdDataFactory::Instance(). Idempotent and thread-safe.
void RegisterCmdDataFactories();

} // namespace Vantrel::Pelto
