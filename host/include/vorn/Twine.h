// SPDX-License-Identifier: Apache-2.0
// Twine: a piece of text built from parts at the call site. Messages are
// assembled only when a diagnostic is reported, so the simple eager form is
// enough and keeps the lifetime rules trivial.
#pragma once

#include <cstdint>
#include <string>

#include "vorn/StringRef.h"

namespace vorn {

class Twine {
public:
  Twine() = default;
  Twine(const char *s) : text(s ? s : "") {}
  Twine(StringRef s) : text(s.str()) {}
  Twine(const std::string &s) : text(s) {}
  Twine(std::string &&s) : text(std::move(s)) {}
  explicit Twine(char c) : text(1, c) {}
  explicit Twine(int v) : text(std::to_string(v)) {}
  explicit Twine(unsigned v) : text(std::to_string(v)) {}
  explicit Twine(long v) : text(std::to_string(v)) {}
  explicit Twine(unsigned long v) : text(std::to_string(v)) {}
  explicit Twine(long long v) : text(std::to_string(v)) {}
  explicit Twine(unsigned long long v) : text(std::to_string(v)) {}

  const std::string &str() const { return text; }
  bool isTriviallyEmpty() const { return text.empty(); }

  friend Twine operator+(const Twine &a, const Twine &b) { return Twine(a.text + b.text); }
  friend Twine operator+(const Twine &a, const char *b) { return Twine(a.text + b); }
  friend Twine operator+(const char *a, const Twine &b) { return Twine(a + b.text); }
  friend Twine operator+(const Twine &a, StringRef b) { return Twine(a.text + b.str()); }
  friend Twine operator+(StringRef a, const Twine &b) { return Twine(a.str() + b.text); }

private:
  std::string text;
};

} // namespace vorn
