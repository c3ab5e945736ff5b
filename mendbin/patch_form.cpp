/*
 * Holds the table of patch forms and finds a row either by OUT's extension or by a patch file's
 * first bytes. Both lookups return the first row that matches, in table order.
 */
#include "mendbin/patch_form.h"

#include <algorithm>
#include <cctype>

#include "mendbin/bps/bps_form.h"
#include "mendbin/bps/bps_format.h"
#include "mendbin/ips/ips_patch.h"
#include "mendbin/messages.h"

namespace mendbin {
namespace {

constexpr PatchForm kForms[] = {
    {"IPS", ".ips", kIpsMagic, makeIps, applyIps},
    {"BPS", ".bps", kBpsMagic, makeBps, applyBps},
};

bool endsWithNoCase(const std::string& text, std::string_view end) {
  if (text.size() < end.size()) return false;
  // Compares the last end.size() characters of text with end, folding both to lower case.
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

std::span<const PatchForm> patchForms() { return kForms; }

const PatchForm* formForOutput(const std::string& outPath) {
  for (const PatchForm& form : kForms) {
    if (endsWithNoCase(outPath, form.extension)) return &form;
  }
  return nullptr;
}

std::string openTarget(const ApplyInput& in, SystemFile& target) {
  // The file is opened for writing unless the run only checks.
  if (int error = target.open(in.targetName.c_str(), !in.settings.checkOnly); error != 0) {
    return fileError("can't open file", in.targetName, error);
  }
  // Only a run that writes demands a regular file; a check accepts any file that opens.
  if (!in.settings.checkOnly && !target.isRegular()) {
    return "ERROR: can't replace file : " + in.targetName + " : not a regular file\n";
  }
  return {};
}

const PatchForm* formOfPatch(std::string_view head) {
  for (const PatchForm& form : kForms) {
    // A head shorter than the magic gives a shorter substring, so it cannot match that magic.
    if (head.substr(0, form.magic.size()) == form.magic) return &form;
  }
  return nullptr;
}

}  // namespace mendbin
