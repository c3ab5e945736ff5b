#pragma once
// The refusal of a translation file: "NAME:LINE: TEXT\n".

#include <cstdint>
#include <string>
#include <string_view>

#include "dataport/failure.h"

namespace dataport::exchange {

inline Failure lineError(const std::string& name, std::int64_t line, std::string_view text) {
  return Failure(name + ":" + std::to_string(line) + ": " + std::string(text) + "\n");
}

}  // namespace dataport::exchange
