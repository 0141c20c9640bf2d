#pragma once
// What the base directories are made from: a few environment variables, the desktop's
// user-folder file and where the program runs from. Tests build one by hand; the program
// reads its own once, when the path group is made.

#include <map>
#include <optional>
#include <string>

namespace lomis {

struct PathEnvironment {
  // HOME, TMPDIR and the XDG_* variables that are set.
  std::map<std::string, std::string> variables;
  // The text of the user-folder file ($XDG_CONFIG_HOME/user-dirs.dirs), when it exists.
  std::optional<std::string> user_dirs_file;
  // Absolute path of the running executable; empty when unknown.
  std::string executable_path;

  // The value of a variable when it is an absolute path; nullopt when it is unset, empty
  // or relative (the XDG rules say to ignore relative values; a relative HOME would make
  // every folder depend on the current directory).
  std::optional<std::string> absolute_variable(const std::string& name) const;
  // An XDG base folder: the variable when it holds an absolute path, else
  // $HOME/`under_home`; nullopt without either.
  std::optional<std::string> xdg_base(const std::string& name, const std::string& under_home) const;

  static PathEnvironment of_process();
};

}  // namespace lomis
