#pragma once

#include <optional>
#include <string>

namespace removal {

// Walks what is left of `root`, clears the read-only bit of every file in it (in parallel),
// then removes the whole tree in one go. Returns the text of the error that stopped it: the
// walk's first error, or the system error of the last removal.
std::optional<std::string> final_sweep(const std::string& root);

}  // namespace removal
