// SPDX-License-Identifier: Apache-2.0
// Success-or-failure results. ParseResult converts to true on failure so that
// parsers read as `if (parser.parseX()) return failure();`.
#pragma once

#include <optional>
#include <utility>

namespace vorn {

class [[nodiscard]] LogicalResult {
public:
  static LogicalResult success(bool isSuccess = true) { return LogicalResult(isSuccess); }
  static LogicalResult failure(bool isFailure = true) { return LogicalResult(!isFailure); }
  bool succeeded() const { return isSuccess; }
  bool failed() const { return !isSuccess; }

protected:
  explicit LogicalResult(bool isSuccess) : isSuccess(isSuccess) {}

private:
  bool isSuccess;
};

inline LogicalResult success(bool isSuccess = true) { return LogicalResult::success(isSuccess); }
inline LogicalResult failure(bool isFailure = true) { return LogicalResult::failure(isFailure); }
inline bool succeeded(LogicalResult r) { return r.succeeded(); }
inline bool failed(LogicalResult r) { return r.failed(); }

class [[nodiscard]] ParseResult : public LogicalResult {
public:
  ParseResult(LogicalResult result = success()) : LogicalResult(result) {}
  explicit operator bool() const { return failed(); }
};

// A value or a failure (the failure has been reported already).
template <typename T> class [[nodiscard]] FailureOr {
public:
  FailureOr(LogicalResult result) { (void)result; }
  FailureOr(T value) : value(std::move(value)) {}
  bool succeeded() const { return value.has_value(); }
  bool failed() const { return !value.has_value(); }
  operator LogicalResult() const { return success(value.has_value()); }
  T &operator*() { return *value; }
  const T &operator*() const { return *value; }
  T *operator->() { return &*value; }

private:
  std::optional<T> value;
};

// A parse that may find nothing to read: no value (not present), or a
// ParseResult telling whether what was present parsed.
using OptionalParseResult = std::optional<ParseResult>;

} // namespace vorn
