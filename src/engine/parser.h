// Parser: turns a template source into a Tree of nodes. Function names are
// resolved while parsing, against the caller's table first and then the
// built-ins, so a call of an unknown name fails here rather than during
// execution. A Tree is immutable once made.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/node.h"
#include "engine/value.h"

namespace vitae::engine {

// The deepest nesting of blocks (if, range, with) and parenthesised
// pipelines that a template may have.
constexpr int kMaxParseDepth = 200;

struct Tree {
  std::string name;
  std::string text;                      // the source, for error positions
  std::shared_ptr<const FuncMap> funcs;  // never null
  std::unique_ptr<ListNode> root;
  // Templates named by {{define}} and {{block}}; {{template}} runs them.
  std::map<std::string, std::unique_ptr<ListNode>, std::less<>> defined;
  // Every name that a {{template}} of the tree calls.
  std::set<std::string, std::less<>> called;
  // How many names the field paths of the tree hold in all: each name of
  // each path has a number below this (first_site and on), so that an
  // execution can keep what it learnt about each in an array.
  std::size_t sites = 0;
};

// The trees of a template's neighbour files, by the name a {{template}}
// calls them with.
using TreeSet = std::map<std::string, std::shared_ptr<const Tree>, std::less<>>;

// Parses `text` as the template `name`, resolving calls against `funcs`
// (which may be null: no functions but the built-ins). On failure the error
// reads "template: <name>:<line>:<column>: <what>", the column counting
// bytes of the line from 0.
Result<std::shared_ptr<const Tree>> parseTree(
    std::string_view name, std::string_view text,
    std::shared_ptr<const FuncMap> funcs);

}  // namespace vitae::engine
