#pragma once
// The text of an element as split writes it, and the text of an edited
// element as it stands, in memory: import compares the two to tell an
// edited element from one that came back as split wrote it.

#include <cstdint>
#include <string>
#include <vector>

namespace dataport {

class Job;

/// `size` bytes of `name` at `off`. Throws "<name>:cannot read file:
/// REASON\n", or "Error: coping data\n" when the file holds fewer bytes;
/// when writes of the run failed (a scratch file read back short), their
/// lines instead (Job::incompleteOutputs).
std::vector<std::uint8_t> readBytes(Job& job, const std::string& name, std::int64_t off,
                                    std::int64_t size);

/// What split writes for `size` bytes of `name` at `off`: the bytes, or with
/// a table their conversion in split's direction. Trimming and block fill
/// are left out. Throws as readBytes.
///
/// Not Job::elementText, which runs the whole copy (trimming, blockadd and
/// block fill too) through a scratch file: a translation file's source
/// text was made by that copy and is compared with its output; an edited
/// DFile text is compared with the element's own bytes, in memory.
std::vector<std::uint8_t> exportedText(Job& job, const std::string& name, std::int64_t off,
                                       std::int64_t size);

}  // namespace dataport
