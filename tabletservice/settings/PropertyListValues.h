#pragma once
// Typed reads and writes of settings dictionaries. Settings come from files a
// user can edit and from clients of the service, so every reader takes a
// value of another kind as absent: the caller's current value or default
// stands, key by key, and nothing here fails loudly.
//
// Numbers are stored as signed 32-bit integers. A whole number outside that
// range, or a real, is still a number: it is cut to 32 bits the way the
// stored form always was (reals truncate toward zero, then wrap), so a file
// written by another tool reads the same here as everywhere else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/PropertyValue.h"

using PlistDictionary = sx::PropertyValue::Dictionary;
using PlistArray = sx::PropertyValue::Array;

// The number under `key` as signed 32 bits, else `fallback`.
int32_t GetIntValue(const PlistDictionary& dict, const std::string& key, int32_t fallback);
// Whether `key` holds a number, and which.
std::optional<int32_t> IntValue(const PlistDictionary& dict, const std::string& key);
void SetIntValue(PlistDictionary& dict, const std::string& key, int32_t value);

std::optional<std::string> CopyStringValue(const PlistDictionary& dict, const std::string& key);
std::optional<sx::Bytes> CopyDataValue(const PlistDictionary& dict, const std::string& key);
std::optional<PlistArray> CopyArrayValue(const PlistDictionary& dict, const std::string& key);

// Copies min(destination size, data size) bytes when `value` is data; gives
// the number of bytes copied (0 for anything else).
size_t CopyDataBytes(const sx::PropertyValue* value, std::span<uint8_t> destination);
