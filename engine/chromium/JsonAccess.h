// Reading protocol messages without trusting their shape: every accessor gives a default for a missing member
// or a member of another type, where jsoncpp's own accessors would throw.
#pragma once

#include <json/json.h>

#include <string>

namespace Vantrel::Engine::Chromium {

/// The member `key` of an object; a null value when `object` is not an object or has no such member.
const Json::Value& Member(const Json::Value& object, const char* key);

/// The text of member `key`; empty when it is missing or not a string.
std::string StringMember(const Json::Value& object, const char* key);

/// The integer of member `key`; `fallback` when it is missing or not a number that fits an int.
int IntMember(const Json::Value& object, const char* key, int fallback = 0);

/// The number of member `key`; `fallback` when it is missing or not a number.
double NumberMember(const Json::Value& object, const char* key, double fallback = 0.0);

/// The boolean of member `key`; `fallback` when it is missing or not a boolean.
bool BoolMember(const Json::Value& object, const char* key, bool fallback = false);

} // namespace Vantrel::Engine::Chromium
