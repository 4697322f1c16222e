#include "gamedata/KeyValueList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zov::game {
namespace {

bool IsBlank(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsBlankOrNul(unsigned char c) { return c == 0 || IsBlank(c); }

}  // namespace

bool KeyValueList::Parse(const void* text, std::size_t size) {
  entries_.clear();
  const auto* p = static_cast<const unsigned char*>(text);
  const std::size_t n = text ? size : 0;

  // Counting pass: every line that starts with something other than '#' may hold a pair.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < n;) {
    if (IsBlankOrNul(p[i])) {
      ++i;
      continue;
    }
    if (p[i] != '#') ++lines;
    while (i < n && p[i] != '\n') ++i;
  }
  if (lines > 0) entries_.resize(lines + 1);

  // Pairs pass. Tokens end at whitespace or NUL, exactly where the game wrote its
  // terminators; the tokens are copied out instead.
  std::size_t index = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < n && IsBlankOrNul(p[i])) ++i;
    if (i >= n) break;
    if (p[i] == '#') {
      while (i < n && p[i] != '\n') ++i;
      continue;
    }
    const std::size_t nameStart = i;
    while (i < n && !IsBlankOrNul(p[i])) ++i;
    const std::size_t nameEnd = i;
    while (i < n && (p[i] == '\t' || p[i] == '\r' || p[i] == ' ' || p[i] == 0)) ++i;
    if (i >= n) break;

    std::size_t valueStart = i;
    std::size_t valueEnd = i;
    if (p[i] == '\n') {
      // The line ends right after the name: empty value.
    } else if (p[i] == '"') {
      valueStart = ++i;
      while (i < n && p[i] != '"') ++i;
      if (i >= n) break;
      valueEnd = i++;
    } else {
      while (i < n && !IsBlankOrNul(p[i])) ++i;
      if (i >= n) break;
      valueEnd = i++;
    }

    if (index < entries_.size()) {
      KeyValueEntry& entry = entries_[index];
      // Tokens stop at an embedded NUL just as the game's C strings did.
      entry.name.assign(reinterpret_cast<const char*>(p + nameStart), nameEnd - nameStart);
      entry.value.assign(reinterpret_cast<const char*>(p + valueStart), valueEnd - valueStart);
      entry.value.resize(std::strlen(entry.value.c_str()));
      entry.present = true;
    }
    ++index;
  }
  parsed_ = true;
  return true;
}

const KeyValueEntry* KeyValueList::Find(const char* name) const {
  for (const KeyValueEntry& entry : entries_) {
    if (entry.present && entry.name == name) return &entry;
  }
  return nullptr;
}

double KeyValueList::GetFloat(const char* name) const {
  const KeyValueEntry* entry = Find(name);
  return entry ? std::strtod(entry->value.c_str(), nullptr) : 0.0;
}

std::int32_t KeyValueList::GetInt(const char* name) const {
  const KeyValueEntry* entry = Find(name);
  if (entry == nullptr) return 0;
  // A number beyond 32 bits saturates instead of wrapping: a damaged file must not turn a
  // large count negative.
  const long long value = std::strtoll(entry->value.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

const char* KeyValueList::NameAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  const KeyValueEntry& entry = entries_[static_cast<std::size_t>(index)];
  return entry.present ? entry.name.c_str() : nullptr;
}

const char* KeyValueList::ValueAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  const KeyValueEntry& entry = entries_[static_cast<std::size_t>(index)];
  return entry.present ? entry.value.c_str() : nullptr;
}

}  // namespace zov::game
