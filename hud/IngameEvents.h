#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zov::game {

class LevelData;

using IngameEventFileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

}  // namespace zov::game
