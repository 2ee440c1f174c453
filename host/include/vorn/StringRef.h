// SPDX-License-Identifier: Apache-2.0
// A non-owning view of a string, with the few helpers the IR code uses.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vorn {

// Wraps a std::string_view, so copying or narrowing one moves only a pointer and a length and
// never the characters. The text must outlive the view, and str() makes an owning copy. Nothing
// guarantees a terminating NUL after the last character, so data() needs size() beside it.
// Comparison and hashing both go by content, which lets views of different buffers serve as equal
// keys.
class StringRef {
public:
  static constexpr size_t npos = std::string_view::npos;

  constexpr StringRef() = default;
  constexpr StringRef(const char *data, size_t size) : view(data, size) {}
  // A null pointer gives an empty view. Otherwise the length runs to the first NUL, so text with
  // embedded NULs needs the constructor that takes a size.
  constexpr StringRef(const char *cstr) : view(cstr ? std::string_view(cstr) : std::string_view()) {}
  StringRef(const std::string &str) : view(str) {}
  constexpr StringRef(std::string_view sv) : view(sv) {}

  constexpr const char *data() const { return view.data(); }
  constexpr size_t size() const { return view.size(); }
  constexpr bool empty() const { return view.empty(); }
  constexpr char operator[](size_t i) const { return view[i]; }
  constexpr char front() const { return view.front(); }
  constexpr char back() const { return view.back(); }
  constexpr const char *begin() const { return view.data(); }
  constexpr const char *end() const { return view.data() + view.size(); }

  std::string str() const { return std::string(view); }
  explicit operator std::string() const { return str(); }
  constexpr operator std::string_view() const { return view; }

  constexpr bool starts_with(StringRef prefix) const { return view.starts_with(prefix.view); }
  constexpr bool ends_with(StringRef suffix) const { return view.ends_with(suffix.view); }
  constexpr size_t find(char c, size_t from = 0) const { return view.find(c, from); }
  constexpr size_t find(StringRef s, size_t from = 0) const { return view.find(s.view, from); }
  constexpr size_t rfind(char c) const { return view.rfind(c); }
  constexpr size_t rfind(StringRef s) const { return view.rfind(s.view); }
  constexpr StringRef substr(size_t start, size_t n = npos) const {
    // std::string_view::substr throws when start is past the end; this returns an empty view
    // instead. A start equal to the size is valid and also gives an empty view.
    if (start > view.size()) return StringRef();
    return view.substr(start, n);
  }
  constexpr StringRef drop_front(size_t n = 1) const { return substr(n); }
  // Clamped so that the unsigned subtraction cannot wrap: dropping 5 characters of "abc" leaves an
  // empty view, dropping 1 leaves "ab".
  constexpr StringRef drop_back(size_t n = 1) const { return view.substr(0, n > view.size() ? 0 : view.size() - n); }
  constexpr StringRef take_front(size_t n) const { return view.substr(0, n); }
  // Advances this view only on a match: "i32" with prefix "i" becomes "32" and returns true, while
  // a failed match leaves it unchanged, so prefixes can be tried in turn.
  constexpr bool consume_front(StringRef prefix) {
    if (!starts_with(prefix)) return false;
    view.remove_prefix(prefix.size());
    return true;
  }
  constexpr int compare(StringRef other) const { return view.compare(other.view); }

  friend constexpr bool operator==(StringRef a, StringRef b) { return a.view == b.view; }
  friend constexpr auto operator<=>(StringRef a, StringRef b) { return a.view <=> b.view; }

private:
  std::string_view view;
};

} // namespace vorn

// Hashes the characters, in agreement with operator==, as the standard unordered containers
// require of their keys.
template <> struct std::hash<vorn::StringRef> {
  size_t operator()(vorn::StringRef s) const noexcept { return std::hash<std::string_view>()(std::string_view(s)); }
};
