/*
 * Keeps one function-local registry with a fixed array of creator pointers, one slot per (table,
 * code) pair, guarded by a mutex. RegisterCmdDataFactories fills it once from the serialized
 * record types, each of which supplies its own table and code. Create looks up the slot and calls
 * the creator outside the lock, so it returns nothing for a code until registration has run.
 */
#include "wire/CmdDataFactory.h"

#include "wire/SerializedRecords.h"

namespace Vantrel::Pelto {

namespace {

// One instantiation per record type lets each slot hold a plain function pointer that builds a
// default-constructed record.
template <typename R> std::shared_ptr<SerializeCmdData> Make() {
    return std::make_shared<R>();
}

template <typename R> void Add(CmdDataFactory& factory) {
    factory.Register(R::table, R::code, &Make<R>);
}

} // namespace

std::optional<std::size_t> CmdDataFactory::SlotOf(CmdDataTable table, BrowserCmdCode code) {
    const auto tableIndex = static_cast<std::size_t>(table);
    const auto codeIndex = static_cast<std::int32_t>(code);
    // Negative codes are rejected before the cast to size_t; table index 1 with code 24 gives slot
    // 1 * 36 + 24 = 60.
    if (tableIndex >= TableCount || codeIndex < 0 || static_cast<std::size_t>(codeIndex) >= CodeCount) {
        return std::nullopt;
    }
    return tableIndex * CodeCount + static_cast<std::size_t>(codeIndex);
}

CmdDataFactory& CmdDataFactory::Instance() {
    static CmdDataFactory factory;
    return factory;
}

bool CmdDataFactory::Register(CmdDataTable table, BrowserCmdCode code, Creator creator) {
    const auto slot = SlotOf(table, code);
    const std::lock_guard lock(mutex);
    // Only an empty slot is filled, so a second registration for the same pair fails and the first
    // creator stays.
    if (!slot || creator == nullptr || creators[*slot] != nullptr) {
        return false;
    }
    creators[*slot] = creator;
    return true;
}

std::shared_ptr<SerializeCmdData> CmdDataFactory::Create(CmdDataTable table, BrowserCmdCode code) const {
    const auto slot = SlotOf(table, code);
    if (!slot) {
        return nullptr;
    }
    Creator creator = nullptr;
    {
        const std::lock_guard lock(mutex);
        creator = creators[*slot];
    }
    // The creator runs after the lock is released; the mutex guards only the read of the pointer.
    return creator != nullptr ? creator() : nullptr;
}

void RegisterCmdDataFactories() {
    static std::once_flag once;
    // call_once makes repeated or concurrent calls register each record only once.
    std::call_once(once, [] {
        auto& factory = CmdDataFactory::Instance();
        Add<ImeCommitTextCmdData>(factory);
        Add<ImeSetCompositionCmdData>(factory);
        Add<ImeCancelCompositionCmdData>(factory);
        Add<WinMsgCmdData>(factory);
        Add<SetCookieCmdData>(factory);
        Add<DeleteCookiesCmdData>(factory);
        Add<ImeFinishCompositionCmdData>(factory);
        Add<ImeCompositionRangeChangedCallbackData>(factory);
        Add<OnLoadErrorEventData>(factory);
        Add<OnJSDialogEventData>(factory);
    });
}

} // namespace Vantrel::Pelto
