#pragma once
// The form of the text file of a run ("-fmt"): the DFile, or one of the
// files that translation tools read.

#include <string_view>

namespace dataport::exchange {

enum class TextForm { kDFile, kPo, kCsv };

/// "po" or "csv"; false for any other word.
inline bool parseTextForm(std::string_view word, TextForm& form) {
  if (word == "po") form = TextForm::kPo;
  else if (word == "csv") form = TextForm::kCsv;
  else return false;
  return true;
}

}  // namespace dataport::exchange
