/*
 * Tests for the CmdDataFactory singleton, which maps a (CmdDataTable, BrowserCmdCode) pair to a
 * function that builds a serialized record. Every test first calls RegisterCmdDataFactories, so
 * the tests must pass in any order and with repeated registration. Create returns an empty pointer
 * for a pair with no entry. Register refuses a pair that already has one, so the first factory for
 * a pair is the one that stays.
 */
#include "wire/CmdDataFactory.h"
#include "wire/SerializedRecords.h"

#include <gtest/gtest.h>

#include <thread>
#include <typeinfo>

namespace Vantrel::Pelto {
namespace {

// One expected mapping: the table, the code and the dynamic type that Create must build.
struct Registered {
    CmdDataTable table;
    BrowserCmdCode code;
    const std::type_info& type;
};

TEST(CmdDataFactoryTest, EachRegisteredCodeMakesItsRecord) {
    RegisterCmdDataFactories();
    const Registered registered[] = {
        {CmdDataTable::Command, BrowserCmdCode::ImeCommitText, typeid(ImeCommitTextCmdData)},
        {CmdDataTable::Command, BrowserCmdCode::ImeSetComposition, typeid(ImeSetCompositionCmdData)},
        {CmdDataTable::Command, BrowserCmdCode::ImeCancelComposition, typeid(ImeCancelCompositionCmdData)},
        {CmdDataTable::Command, BrowserCmdCode::WinMsg, typeid(WinMsgCmdData)},
        {CmdDataTable::Command, BrowserCmdCode::SetCookie, typeid(SetCookieCmdData)},
        {CmdDataTable::Command, BrowserCmdCode::DeleteCookies, typeid(DeleteCookiesCmdData)},
        {CmdDataTable::Command, BrowserCmdCode::ImeFinishComposition, typeid(ImeFinishCompositionCmdData)},
        {CmdDataTable::Event, BrowserCmdCode::OnImeCompositionRangeChanged,
         typeid(ImeCompositionRangeChangedCallbackData)},
        {CmdDataTable::Event, BrowserCmdCode::OnLoadError, typeid(OnLoadErrorEventData)},
        {CmdDataTable::Event, BrowserCmdCode::OnJSDialog, typeid(OnJSDialogEventData)},
    };
    for (const Registered& entry : registered) {
        // The pair is created twice to check that each call builds a new object and does not hand
        // back a shared one.
        const auto first = CmdDataFactory::Instance().Create(entry.table, entry.code);
        const auto second = CmdDataFactory::Instance().Create(entry.table, entry.code);
        ASSERT_TRUE(first && second) << static_cast<int>(entry.code);
        const SerializeCmdData& record = *first;
        // typeid on a reference to a polymorphic record gives its dynamic type, not
        // SerializeCmdData.
        EXPECT_EQ(typeid(record), entry.type);
        EXPECT_NE(first, second);
    }
}

TEST(CmdDataFactoryTest, UnregisteredPairsGiveNothing) {
    RegisterCmdDataFactories();
    auto& factory = CmdDataFactory::Instance();
    EXPECT_FALSE(factory.Create(CmdDataTable::Command, BrowserCmdCode::CreateBrowser));
    // Each code is registered under one table only, so an event code fails under Command and a
    // command code fails under Event.
    EXPECT_FALSE(factory.Create(CmdDataTable::Command, BrowserCmdCode::OnLoadError)); // an event code
    EXPECT_FALSE(factory.Create(CmdDataTable::Event, BrowserCmdCode::WinMsg));        // a command code
    // Values outside either enum must give an empty result.
    EXPECT_FALSE(factory.Create(CmdDataTable::Command, static_cast<BrowserCmdCode>(-1)));
    EXPECT_FALSE(factory.Create(CmdDataTable::Command, static_cast<BrowserCmdCode>(36)));
    EXPECT_FALSE(factory.Create(static_cast<CmdDataTable>(2), BrowserCmdCode::WinMsg));
}

TEST(CmdDataFactoryTest, TypedCreateMatchesTheRecordsTableAndCode) {
    RegisterCmdDataFactories();
    // The typed Create takes the table and the code from the record type itself.
    EXPECT_TRUE(CmdDataFactory::Instance().Create<WinMsgCmdData>());
    EXPECT_TRUE(CmdDataFactory::Instance().Create<OnJSDialogEventData>());
}

// Four threads race to register. A later Register of a pair that is already taken must return
// false.
TEST(CmdDataFactoryTest, RegistrationHappensOnceAndTheFirstStays) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] { RegisterCmdDataFactories(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // This factory builds a different record type, so the Create<WinMsgCmdData> check below
    // depends on the original WinMsg entry staying in place.
    auto other = []() -> std::shared_ptr<SerializeCmdData> { return std::make_shared<SetCookieCmdData>(); };
    EXPECT_FALSE(CmdDataFactory::Instance().Register(CmdDataTable::Command, BrowserCmdCode::WinMsg, other));
    EXPECT_TRUE(CmdDataFactory::Instance().Create<WinMsgCmdData>());
}

} // namespace
} // namespace Vantrel::Pelto
