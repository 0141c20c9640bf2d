#pragma once
// File-system steps of an installation that do not depend on the archive:
// the per-installation working directories and removing whole trees.

#include <string>

#include "base/result.h"

namespace lomis {

// A new directory `<parent>/<prefix>` followed by six random letters or
// digits, readable only by the user.
Result<std::string> make_working_directory(const std::string& parent, const std::string& prefix);

// Removes `path` and everything under it without following symbolic links,
// also inside directories whose own permissions forbid removing their
// entries. A path that does not exist is not an error.
Status remove_tree(const std::string& path);

// Removes the entry `name` of the open directory `directory_fd` the same way.
Status remove_tree_at(int directory_fd, const std::string& name);

// The text of an errno value, for error messages.
std::string errno_text(int error_number);

}  // namespace lomis
