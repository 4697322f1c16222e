/*
 * Turns key-value text into sound events addressed by index. SetSource parses the text;
 * ResolveEvent finds the entries of a name, reads the command in each value, has the lookup turn
 * the file name into a handle and stores the result through AddEvent. The index it returns is what
 * At takes, and it stays valid because events are only ever appended here.
 */
#include "audio/sound/SoundEventTable.h"

#include <cstdlib>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"

namespace zov::game {
namespace {

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Splits at any run of blanks, commas, tabs and newlines.
std::vector<std::string> Tokens(std::string_view text) {
  static constexpr std::string_view kSeparators = " ,\t\n";
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    i = text.find_first_not_of(kSeparators, i);
    if (i == std::string_view::npos) break;
    std::size_t end = text.find_first_of(kSeparators, i);
    if (end == std::string_view::npos) end = text.size();
    tokens.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return tokens;
}

// A number token as "%f" reads it; a token that is no number leaves the value alone.
void ReadNumber(const std::string& token, float& value) {
  char* end = nullptr;
  const float v = std::strtof(token.c_str(), &end);
  // When nothing was read, strtof leaves end at the start: "abc" keeps the default, while "0.5x"
  // still gives 0.5.
  if (end != token.c_str()) value = v;
}

}  // namespace

void SoundEventTable::SetSource(ni::NiVKTFileObject* file) {
  source_ = file;
  // A null file leaves the keys parsed earlier in place, so events still resolve from them.
  if (file == nullptr) return;
  auto keys = std::make_unique<KeyValueList>();
  keys->Parse(file->file.data(), file->file.size());
  keys_ = std::move(keys);
}

std::uint32_t SoundEventTable::LookupSound(const SoundLookup& lookup, const std::string& file) {
  return lookup ? lookup(file, 0) : 0;
}

std::int32_t SoundEventTable::ResolveEvent(const std::string& name, const SoundLookup& lookup) {
  if (!keys_) return -1;
  std::int32_t result = -1;
  // Runs through all entries, since a name may occur several times; each match adds a handle to
  // the same event.
  for (const KeyValueEntry& entry : keys_->Entries()) {
    if (!entry.present || !EqualsIgnoreCase(entry.name, name)) continue;
    const std::string_view value = entry.value;
    // "PlaySound " alone takes 10 characters, so anything under 11 has no argument. Such a value
    // ends the whole call, not just this entry.
    if (value.size() < 11) return -1;
    float first = 1.0f;
    float second = 0.5f;
    float third = 0.0f;
    // The blank in the prefix keeps "PlaySound3D" out of this branch. "PlaySound door.wav, 0.8"
    // gives the file door.wav and the numbers 0.8, 0.5 and 0, the last two being defaults.
    if (StartsWithIgnoreCase(value, "PlaySound ")) {
      const std::vector<std::string> tokens = Tokens(value.substr(10));
      const std::string file = tokens.empty() ? std::string() : tokens[0].substr(0, kMaxFileName);
      if (tokens.size() > 1) ReadNumber(tokens[1], first);
      if (tokens.size() > 2) ReadNumber(tokens[2], second);
      if (tokens.size() > 3) ReadNumber(tokens[3], third);
      result = AddEvent(name, LookupSound(lookup, file), false, first, second, third);
    } else if (StartsWithIgnoreCase(value, "PlaySound3D ")) {
      const std::vector<std::string> tokens = Tokens(value.substr(12));
      const std::string file = tokens.empty() ? std::string() : tokens[0].substr(0, kMaxFileName);
      if (tokens.size() > 1) ReadNumber(tokens[1], first);
      if (tokens.size() > 2) ReadNumber(tokens[2], second);
      // The third number stays 0 here, whatever follows the second.
      result = AddEvent(name, LookupSound(lookup, file), true, first, second, third);
    } else if (StartsWithIgnoreCase(value, "PlayFootstepSound")) {
      // A footstep names no file, so its handle is 0 and the flag marks it.
      result = AddEvent(name, 0, true, 1.0f, 0.5f, 0.0f);
      events_[static_cast<std::size_t>(result)]->footstep = 1;
    }
  }
  return result;
}

std::int32_t SoundEventTable::AddEvent(const std::string& name, std::uint32_t handle, bool is3D, float first,
                                       float second, float third) {
  for (std::size_t i = 0; i < events_.size(); ++i) {
    Event& event = *events_[i];
    if (!EqualsIgnoreCase(event.name, name)) continue;
    // Handles add up, but the other values are overwritten, so the last entry of a name decides
    // them.
    event.handles.push_back(handle);
    event.is3D = is3D;
    event.first = first;
    event.second = second;
    event.third = third;
    return static_cast<std::int32_t>(i);
  }
  auto event = std::make_unique<Event>();
  event->name = name;
  event->handles.push_back(handle);
  event->is3D = is3D;
  event->first = first;
  event->second = second;
  event->third = third;
  events_.push_back(std::move(event));
  return static_cast<std::int32_t>(events_.size() - 1);
}

const SoundEventTable::Event* SoundEventTable::At(std::int32_t index) const {
  // Turns the -1 of an unresolved event into null; the sign is tested before the cast, which would
  // make it huge.
  if (index < 0 || static_cast<std::size_t>(index) >= events_.size()) return nullptr;
  return events_[static_cast<std::size_t>(index)].get();
}

}  // namespace zov::game
