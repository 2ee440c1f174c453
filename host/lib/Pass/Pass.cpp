// SPDX-License-Identifier: Apache-2.0
#include "omta/Pass/Pass.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "PipelineText.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Pass/SideEffects.h"

namespace omta {

// Implements the base of a pass: its options, its statistics, the tables it consults and the text
// form of its options. Options and statistics are members of the derived pass that add their own
// address to the owner's lists as they are constructed, and the other methods work through those
// lists. Option text is split into entries, then each entry is matched by name and parsed by its
// option; printOptions writes the same form back inside braces. Copying a pass rebuilds the lists
// so that they point into the copy.
PassOptionBase::PassOptionBase(Pass &owner, vorn::StringRef name, vorn::StringRef description)
    : name(name.str()), description(description.str()) {
  owner.options.push_back(this);
}

PassStatistic::PassStatistic(Pass &owner, vorn::StringRef name, vorn::StringRef description)
    : name(name.str()), description(description.str()) {
  // Statistics stay in construction order. PassExecutor::addStatistics relies on that order when
  // it pairs a copy's counters with the original's by index.
  owner.statistics.push_back(this);
}

namespace {
// Where `member` of `from` is in `to`, an object of the same class.
template <typename T> T *rebase(T *member, const Pass &from, Pass &to) {
  // Works on addresses alone: a member 64 bytes into `from` is taken to be 64 bytes into `to`,
  // whatever its type.
  std::ptrdiff_t offset = reinterpret_cast<const char *>(member) - reinterpret_cast<const char *>(&from);
  return reinterpret_cast<T *>(reinterpret_cast<char *>(&to) + offset);
}
} // namespace

Pass::Pass(const Pass &other)
    : opName(other.opName), context(other.context), sideEffects(other.sideEffects), extensions(other.extensions),
      initializedIn(other.initializedIn) {
  // The options and statistics are members of the derived class, copied with
  // it at the same place relative to the pass.
  options.reserve(other.options.size());
  // The base constructor runs before the derived members exist, so rebase may only compute where
  // each option will be; reading through these pointers has to wait until the whole copy is
  // constructed.
  for (PassOptionBase *option : other.options) options.push_back(rebase(option, other, *this));
  statistics.reserve(other.statistics.size());
  for (PassStatistic *statistic : other.statistics) statistics.push_back(rebase(statistic, other, *this));
}

LogicalResult Pass::initialize(OMTAContext *) { return success(); }

const SideEffectTable &Pass::getSideEffects() const {
  // Stands in while no table has been set, which PassExecutor::initialize does, so callers get a
  // valid empty table and need no null check.
  static const SideEffectTable kNone;
  return sideEffects ? *sideEffects : kNone;
}

const PassExtensions &Pass::getExtensions() const {
  static const PassExtensions kNone;
  return extensions ? *extensions : kNone;
}

PassOptionBase *Pass::findOption(vorn::StringRef name) const {
  for (PassOptionBase *option : options)
    if (option->getName() == name) return option;
  return nullptr;
}

// The whole text is split before any option is touched, so malformed text changes nothing. Entries
// are then applied in order, and one that fails leaves the earlier ones already set.
LogicalResult Pass::parseOptions(vorn::StringRef text, std::string &error) {
  std::vector<detail::OptionEntry> entries;
  if (failed(detail::splitOptionEntries(text, entries, error))) {
    error = "bad options of pass '" + getArgument().str() + "': " + error;
    return failure();
  }
  for (const detail::OptionEntry &entry : entries) {
    PassOptionBase *option = findOption(entry.name);
    if (!option) {
      error = "pass '" + getArgument().str() + "' has no option '" + entry.name + "'";
      if (!options.empty()) {
        error += " (its options:";
        for (PassOptionBase *known : options) error += " " + known->getName().str();
        error += ")";
      }
      return failure();
    }
    // An entry without '=' has no value, while "name=" has an empty one and takes the ordinary
    // path below. An option whose parser rejects the word "true" is reported as needing a value.
    if (!entry.value) {
      // A bare name sets a boolean option.
      if (std::optional<std::string> bad = option->parse("true")) {
        error = "option '" + entry.name + "' of pass '" + getArgument().str() + "' needs a value";
        return failure();
      }
      continue;
    }
    if (std::optional<std::string> bad = option->parse(*entry.value)) {
      error = "invalid value '" + *entry.value + "' for option '" + entry.name + "' of pass '" + getArgument().str() +
              "': " + *bad;
      return failure();
    }
  }
  return success();
}

std::string Pass::printOptions() const {
  std::string text;
  for (const PassOptionBase *option : options) {
    // Options without a value are left out, so the text is empty, with no braces, when none has
    // one. Two set options give "{a=1 b=2}".
    if (!option->hasValue()) continue;
    text += text.empty() ? "{" : " ";
    text += option->getName().str() + "=" + option->print();
  }
  if (!text.empty()) text += "}";
  return text;
}

void Pass::copyOptionValuesFrom(const Pass &other) {
  // Each option copies through its own value type: the two passes' options
  // line up only when the passes are of one class.
  if (typeid(*this) != typeid(other))
    report_fatal_error("Pass::copyOptionValuesFrom: the pass '" + getArgument().str() +
                       "' cannot take the options of '" + other.getArgument().str() + "', a pass of another class");
  // Pairing by index is sound because passes of one class construct their options in the same
  // order.
  for (size_t i = 0; i < options.size(); ++i) options[i]->copyValueFrom(*other.options[i]);
}

void Pass::reportNoContext() const {
  report_fatal_error("Pass::getContext: the pass '" + getArgument().str() + "' is not initialized");
}

//===----------------------------------------------------------------------===//
// Option values
//===----------------------------------------------------------------------===//

namespace {
// Accepts only decimal digits with an optional minus sign for signed types, as std::from_chars
// does: no leading blanks and no plus sign, and "-1" is not an integer for an unsigned option.
template <typename T> std::optional<std::string> parseInteger(vorn::StringRef text, T &value) {
  const char *end = text.data() + text.size();
  auto [next, status] = std::from_chars(text.data(), end, value);
  // For a 32-bit int, "3000000000" ends here, and the message names the bounds -2147483648 and
  // 2147483647.
  if (status == std::errc::result_out_of_range)
    return "expected an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
           std::to_string(std::numeric_limits<T>::max());
  // from_chars stops quietly at the first character it cannot use: "12x" parses as 12 with `next`
  // at the 'x', so the end has to be compared as well.
  if (status != std::errc() || next != end || text.empty()) return std::string("expected an integer");
  return std::nullopt;
}
} // namespace

namespace detail {

std::optional<std::string> parseOptionValue(vorn::StringRef text, bool &value) {
  if (text == "true" || text == "1") value = true;
  else if (text == "false" || text == "0") value = false;
  else return std::string("expected 'true' or 'false'");
  return std::nullopt;
}
std::optional<std::string> parseOptionValue(vorn::StringRef text, int &value) { return parseInteger(text, value); }
std::optional<std::string> parseOptionValue(vorn::StringRef text, unsigned &value) { return parseInteger(text, value); }
std::optional<std::string> parseOptionValue(vorn::StringRef text, int64_t &value) { return parseInteger(text, value); }
std::optional<std::string> parseOptionValue(vorn::StringRef text, uint64_t &value) { return parseInteger(text, value); }
std::optional<std::string> parseOptionValue(vorn::StringRef text, std::string &value) {
  value = unquoteOptionValue(text);
  return std::nullopt;
}
std::optional<std::string> parseOptionValue(vorn::StringRef text, std::vector<std::string> &value) {
  // The list replaces what the option held before; nothing is appended to an earlier or default
  // value.
  value.clear();
  std::string all = unquoteOptionValue(text);
  // Empty text gives an empty list. Otherwise each comma separates two elements, which may be
  // empty: "a,,b" gives "a", "" and "b", and "a," gives "a" and "".
  for (size_t start = 0; !all.empty();) {
    size_t comma = all.find(',', start);
    value.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return std::nullopt;
}

std::string printOptionValue(bool value) { return value ? "true" : "false"; }
std::string printOptionValue(int64_t value) { return std::to_string(value); }
std::string printOptionValue(uint64_t value) { return std::to_string(value); }
std::string printOptionValue(const std::string &value) { return quoteOptionValue(value); }
// The elements are joined first and quoted as one value, matching the parser, which unquotes
// before it splits: "a b" and "c" print as "a b,c" within one pair of quotes.
std::string printOptionValue(const std::vector<std::string> &value) {
  std::string all;
  for (size_t i = 0; i < value.size(); ++i) all += (i ? "," : "") + value[i];
  return quoteOptionValue(all);
}

} // namespace detail
} // namespace omta
