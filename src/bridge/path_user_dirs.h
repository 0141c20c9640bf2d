#pragma once
// Reads the desktop's user folders (Music, Documents, ...) from the text of
// user-dirs.dirs, whose lines look like XDG_MUSIC_DIR="$HOME/Music".

#include <optional>
#include <string>
#include <string_view>

namespace lomis {

// The folder the file names for `key` (e.g. "XDG_MUSIC_DIR"), with $HOME replaced by
// `home`; nullopt when no valid line names it. The last valid line wins.
std::optional<std::string> user_dir_from_file(std::string_view file_text, std::string_view key, std::string_view home);

}  // namespace lomis
