#pragma once
// Command groups kept as tables of named commands, which a reader checks against the
// list of what the group serves line by line.

#include <cstddef>
#include <string_view>

#include "base/result.h"
#include "bridge/page_call.h"

namespace lomis {

// The entry of `table` named `name`, or nullptr.
template <class Entry, size_t N>
const Entry* find_command(const Entry (&table)[N], std::string_view name) {
  for (const Entry& entry : table) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// A command that answers its call itself, or fails with the text the call is rejected with.
using AnsweringCommand = Status (*)(const PageCall&);
struct AnsweringCommandEntry {
  const char* name;
  AnsweringCommand run;
};

// A group's handler for such a table: false for a command the table does not hold.
template <size_t N>
auto answering_command_handler(const AnsweringCommandEntry (&table)[N]) {
  return [&table](PageCall& call) {
    const AnsweringCommandEntry* entry = find_command(table, call.command);
    if (entry == nullptr) return false;
    if (auto done = entry->run(call); !done) call.reject(done.error());
    return true;
  };
}

// A command that answers its call itself on every path, now or later.
using SelfAnsweringCommand = void (*)(PageCall&);
struct SelfAnsweringCommandEntry {
  const char* name;
  SelfAnsweringCommand run;
};

template <size_t N>
auto self_answering_command_handler(const SelfAnsweringCommandEntry (&table)[N]) {
  return [&table](PageCall& call) {
    const SelfAnsweringCommandEntry* entry = find_command(table, call.command);
    if (entry == nullptr) return false;
    entry->run(call);
    return true;
  };
}

}  // namespace lomis
