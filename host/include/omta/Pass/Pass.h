// SPDX-License-Identifier: Apache-2.0
// Pass: one transformation or analysis run on an operation, with typed
// options and statistics. OperationPass<OpT> anchors a pass on one kind of
// operation; PassWrapper supplies what every concrete pass class repeats.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "omta/IR/OpDefinition.h"
#include "vorn/StringRef.h"

namespace omta {

class OMTAContext;
class Pass;
class PassExtensions;
class SideEffectTable;

namespace detail {
class PassExecutor;
} // namespace detail

// Reading and writing an option value as pipeline text, one overload per
// value type: bool, the integer types, std::string, and a comma-separated
// list of strings. A parse returns what is wrong with the text, or nothing.
namespace detail {
std::optional<std::string> parseOptionValue(vorn::StringRef text, bool &value);
std::optional<std::string> parseOptionValue(vorn::StringRef text, int &value);
std::optional<std::string> parseOptionValue(vorn::StringRef text, unsigned &value);
std::optional<std::string> parseOptionValue(vorn::StringRef text, int64_t &value);
std::optional<std::string> parseOptionValue(vorn::StringRef text, uint64_t &value);
std::optional<std::string> parseOptionValue(vorn::StringRef text, std::string &value);
std::optional<std::string> parseOptionValue(vorn::StringRef text, std::vector<std::string> &value);
std::string printOptionValue(bool value);
std::string printOptionValue(int64_t value);
std::string printOptionValue(uint64_t value);
inline std::string printOptionValue(int value) { return printOptionValue(int64_t(value)); }
inline std::string printOptionValue(unsigned value) { return printOptionValue(uint64_t(value)); }
std::string printOptionValue(const std::string &value);
std::string printOptionValue(const std::vector<std::string> &value);
constexpr vorn::StringRef optionTypeName(const bool *) { return "bool"; }
constexpr vorn::StringRef optionTypeName(const int *) { return "int"; }
constexpr vorn::StringRef optionTypeName(const unsigned *) { return "unsigned"; }
constexpr vorn::StringRef optionTypeName(const int64_t *) { return "int64"; }
constexpr vorn::StringRef optionTypeName(const uint64_t *) { return "uint64"; }
constexpr vorn::StringRef optionTypeName(const std::string *) { return "string"; }
constexpr vorn::StringRef optionTypeName(const std::vector<std::string> *) { return "list of strings"; }
} // namespace detail

// A named option of a pass. Concrete options register themselves with their
// pass on construction, so a pass declares each option once, as a member.
class PassOptionBase {
public:
  PassOptionBase(Pass &owner, vorn::StringRef name, vorn::StringRef description);
  virtual ~PassOptionBase() = default;
  // A copy belongs to the copy of its pass, which registers it (see Pass's
  // copy constructor).
  PassOptionBase(const PassOptionBase &) = default;
  PassOptionBase &operator=(const PassOptionBase &) = delete;

  vorn::StringRef getName() const { return name; }
  vorn::StringRef getDescription() const { return description; }
  // Whether a value was given (rather than the default kept).
  bool hasValue() const { return given; }

  // Reads `text` as the option's value; on failure returns what is wrong
  // with it ("expected an integer") and leaves the option as it was.
  virtual std::optional<std::string> parse(vorn::StringRef text) = 0;
  // The value as pipeline text, quoted when it holds blanks or delimiters.
  virtual std::string print() const = 0;
  // The value type as written in listings ("unsigned", "string").
  virtual vorn::StringRef getTypeName() const = 0;
  // The default value as pipeline text.
  virtual std::string printDefault() const = 0;
  virtual void copyValueFrom(const PassOptionBase &other) = 0;

protected:
  bool given = false;

private:
  std::string name;
  std::string description;
};

template <typename T> class PassOption final : public PassOptionBase {
public:
  PassOption(Pass &owner, vorn::StringRef name, vorn::StringRef description, T initial = T())
      : PassOptionBase(owner, name, description), value(initial), initialValue(std::move(initial)) {}
  PassOption(const PassOption &) = default;

  const T &getValue() const { return value; }
  operator const T &() const { return value; }
  PassOption &operator=(T newValue) {
    value = std::move(newValue);
    given = true;
    return *this;
  }

  std::optional<std::string> parse(vorn::StringRef text) override {
    T parsed{};
    if (std::optional<std::string> error = detail::parseOptionValue(text, parsed)) return error;
    *this = std::move(parsed);
    return std::nullopt;
  }
  std::string print() const override { return detail::printOptionValue(value); }
  vorn::StringRef getTypeName() const override { return detail::optionTypeName(static_cast<const T *>(nullptr)); }
  std::string printDefault() const override { return detail::printOptionValue(initialValue); }
  void copyValueFrom(const PassOptionBase &other) override {
    const auto &same = static_cast<const PassOption &>(other);
    value = same.value;
    given = same.given;
  }

private:
  T value;
  T initialValue;
};

// A counter a pass keeps, reported by --pass-statistics. Atomic, so that a
// pass run on several functions at once can count from each.
class PassStatistic {
public:
  PassStatistic(Pass &owner, vorn::StringRef name, vorn::StringRef description);
  // The copy of a pass counts from zero; the pass manager adds what the
  // copies counted to the original.
  PassStatistic(const PassStatistic &other) : name(other.name), description(other.description) {}
  PassStatistic &operator=(const PassStatistic &) = delete;

  vorn::StringRef getName() const { return name; }
  vorn::StringRef getDescription() const { return description; }
  uint64_t getValue() const { return value.load(std::memory_order_relaxed); }
  PassStatistic &operator+=(uint64_t n) {
    value.fetch_add(n, std::memory_order_relaxed);
    return *this;
  }
  PassStatistic &operator++() { return *this += 1; }

private:
  std::string name;
  std::string description;
  std::atomic<uint64_t> value{0};
};

class Pass {
public:
  virtual ~Pass() = default;
  Pass &operator=(const Pass &) = delete;

  // The name the pass is registered and written in pipelines under ("cse").
  virtual vorn::StringRef getArgument() const = 0;
  // One line of help.
  virtual vorn::StringRef getDescription() const = 0;
  // The operation the pass runs on ("builtin.module"), or nothing for any.
  const std::optional<std::string> &getOpName() const { return opName; }

  // A copy of the pass, options, initialized state and all (statistics
  // start from zero): how a pass is run on several operations at once, one
  // instance per thread. Clones are not initialized again.
  virtual std::unique_ptr<Pass> clonePass() const = 0;

  // Called once per pass instance in each context the pass runs in, before
  // any pass of the pipeline runs there: the place to check option values
  // that need the context (reporting through its diagnostics) and to build
  // what every run shares, such as a pattern set.
  virtual LogicalResult initialize(OMTAContext *context);

  // The work of the pass on getOperation().
  virtual void runOnOperation() = 0;

  // Options and statistics, in declaration order.
  const std::vector<PassOptionBase *> &getOptions() const { return options; }
  const std::vector<PassStatistic *> &getStatistics() const { return statistics; }
  PassOptionBase *findOption(vorn::StringRef name) const;
  // Reads "name=value name2=value" into the options; on failure `error` says
  // which option and why, and the options keep what had been read before.
  LogicalResult parseOptions(vorn::StringRef text, std::string &error);
  // The options that were given, as "{name=value ...}"; nothing when none was.
  std::string printOptions() const;
  // Copies the option values of `other`, which must be of this pass's class
  // (a fatal error otherwise).
  void copyOptionValuesFrom(const Pass &other);

protected:
  explicit Pass(std::optional<std::string> opName = std::nullopt) : opName(std::move(opName)) {}
  // Copies the options' values and what initialize built; the copy's
  // options and statistics are its own members.
  Pass(const Pass &other);

  Operation *getOperation() const { return currentOp; }
  // The context the pass is initialized or run in: valid in initialize()
  // and runOnOperation(); asking before the pass is initialized is a fatal
  // error.
  OMTAContext &getContext() const {
    if (!context) reportNoContext();
    return *context;
  }
  // Marks the run as failed; the pipeline stops after this pass.
  void signalPassFailure() { failedRun = true; }

  // What the pass manager running the pass provides, from initialize on:
  // the side effects of every operation its registry's libraries declare
  // (the host's own without a registry), and those libraries' contributions.
  // Outside a pass manager the table is empty (every operation unknown).
  const SideEffectTable &getSideEffects() const;
  const PassExtensions &getExtensions() const;

private:
  friend class PassOptionBase;
  friend class PassStatistic;
  friend class detail::PassExecutor;

  std::optional<std::string> opName;
  std::vector<PassOptionBase *> options;
  std::vector<PassStatistic *> statistics;
  [[noreturn]] void reportNoContext() const;
  OMTAContext *context = nullptr;
  // Owned by the pass manager.
  const SideEffectTable *sideEffects = nullptr;
  const PassExtensions *extensions = nullptr;
  // The context the pass was last initialized in; a copy shares it.
  const OMTAContext *initializedIn = nullptr;
  Operation *currentOp = nullptr;
  bool failedRun = false;
};

// A pass that runs on operations of the class OpT only.
template <typename OpT> class OperationPass : public Pass {
protected:
  OperationPass() : Pass(OpT::getOperationName().str()) {}
  OpT getOperation() const { return vorn::cast<OpT>(Pass::getOperation()); }
};

// A pass that runs on any operation.
template <> class OperationPass<void> : public Pass {
protected:
  OperationPass() = default;
};

// The clone every pass class needs, written once: a copy. A pass that holds
// what cannot be copied does not compile; it derives from OperationPass and
// writes its own clonePass.
template <typename Derived, typename Base> class PassWrapper : public Base {
public:
  std::unique_ptr<Pass> clonePass() const override {
    static_assert(std::is_copy_constructible_v<Derived>,
                  "a pass is cloned by copying it: every member of the pass class must be copyable");
    return std::make_unique<Derived>(static_cast<const Derived &>(*this));
  }
};

} // namespace omta
