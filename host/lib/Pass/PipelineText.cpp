// SPDX-License-Identifier: Apache-2.0
#include "PipelineText.h"

#include <cctype>

#include "omta/IR/NestingLimits.h"

namespace omta::detail {

namespace {

// Splits the text form of pass pipelines and their options into elements and entries, without
// knowing which passes exist. PipelineReader descends through names, braces and parentheses,
// leaving option text unsplit; splitOptionEntries later cuts that text into names and values. Both
// find the end of a value with scanValue, which skips over quotes and brackets, and
// quoteOptionValue asks it whether a value can be written without quotes.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The end of the text starting at `pos`: the first `stop` (or blank, with
// `stopAtBlank`) outside quotes and brackets. Fails on an unterminated quote
// or an unbalanced bracket.
LogicalResult scanValue(vorn::StringRef text, size_t &pos, char stop, bool stopAtBlank, std::string &error) {
  // A stack of the closing brackets still expected, innermost last, so that "[(])" fails at the
  // ']' while ')' is due.
  std::string closers;
  bool quoted = false;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (quoted) {
      if (c == '\\') ++pos;
      else if (c == '"') quoted = false;
      continue;
    }
    // Tested before the brackets, so a '}' passed as `stop` ends the value instead of counting as
    // unbalanced. In "a={x}}" the first '}' closes the inner brace and the second one stops the
    // scan, with `pos` left on it.
    if (closers.empty() && ((stopAtBlank && isBlank(c)) || c == stop)) return success();
    // A backslash keeps the next character from counting (a regular
    // expression's "\(", say).
    if (c == '\\') ++pos;
    else if (c == '"') quoted = true;
    else if (c == '{') closers.push_back('}');
    else if (c == '[') closers.push_back(']');
    else if (c == '(') closers.push_back(')');
    else if (c == '}' || c == ']' || c == ')') {
      if (closers.empty() || closers.back() != c) {
        error = std::string("unbalanced '") + c + "'";
        return failure();
      }
      closers.pop_back();
    }
  }
  if (quoted) {
    error = "unterminated quoted value";
    return failure();
  }
  if (!closers.empty()) {
    error = std::string("missing '") + closers.back() + "'";
    return failure();
  }
  return success();
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

} // namespace

LogicalResult splitOptionEntries(vorn::StringRef text, std::vector<OptionEntry> &entries, std::string &error) {
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos == text.size()) return success();
    size_t start = pos;
    while (pos < text.size() && isNameChar(text[pos])) ++pos;
    if (pos == start) {
      error = "expected an option name at '" + text.substr(start).str() + "'";
      return failure();
    }
    OptionEntry entry{text.substr(start, pos - start).str(), std::nullopt};
    // "a=1 b" gives a with the value "1" and b with none, while "a=" gives an empty value, which
    // is not the same as none.
    if (pos < text.size() && text[pos] == '=') {
      size_t valueStart = ++pos;
      // The stop character is a null, so in ordinary text only a blank outside quotes and brackets
      // ends the value.
      if (failed(scanValue(text, pos, '\0', /*stopAtBlank=*/true, error))) {
        error = "option '" + entry.name + "': " + error;
        return failure();
      }
      entry.value = text.substr(valueStart, pos - valueStart).str();
    } else if (pos < text.size() && !isBlank(text[pos])) {
      error = "expected '=' or a blank after the option name '" + entry.name + "'";
      return failure();
    }
    entries.push_back(std::move(entry));
  }
}

std::string unquoteOptionValue(vorn::StringRef text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text.str();
  std::string value;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    // A backslash is dropped and the character after it kept, unless only the closing quote
    // follows; then the backslash itself is kept.
    if (text[i] == '\\' && i + 2 < text.size()) ++i;
    value.push_back(text[i]);
  }
  return value;
}

std::string quoteOptionValue(vorn::StringRef value) {
  // Empty text needs quotes to be visible as a value, and a leading quote would be taken for
  // quoting when read back.
  bool plain = !value.empty() && value.front() != '"';
  if (plain) {
    size_t pos = 0;
    std::string error;
    // Plain when the value reads back as one whole value.
    plain = succeeded(scanValue(value, pos, '\0', /*stopAtBlank=*/true, error)) && pos == value.size();
  }
  if (plain) return value.str();
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

namespace {

class PipelineReader {
public:
  PipelineReader(vorn::StringRef text, std::string &error) : text(text), error(error) {}

  // Reads elements up to the end or, when nested, up to a ')' that is left for readElement to
  // consume. An empty list is valid, but a comma must be followed by another element.
  LogicalResult readList(std::vector<PipelineElement> &elements, bool nested) {
    skipBlanks();
    if (atEnd() || (nested && peek() == ')')) return success();
    while (true) {
      PipelineElement element;
      if (failed(readElement(element))) return failure();
      elements.push_back(std::move(element));
      skipBlanks();
      if (atEnd() || (nested && peek() == ')')) return success();
      if (peek() == ')') return fail("unbalanced ')'");
      if (peek() != ',') return fail(nested ? "expected ',' or ')'" : "expected ','");
      ++pos;
      skipBlanks();
    }
  }

private:
  LogicalResult readElement(PipelineElement &element) {
    size_t start = pos;
    while (!atEnd() && isNameChar(peek())) ++pos;
    if (pos == start) return fail("expected a pass or operation name");
    element.name = text.substr(start, pos - start).str();
    skipBlanks();
    if (!atEnd() && peek() == '{') {
      size_t optionsStart = ++pos;
      if (failed(scanValue(text, pos, '}', /*stopAtBlank=*/false, error))) return failure();
      // scanValue also succeeds when it runs out of text without meeting the '}', so the end has
      // to be checked here.
      if (atEnd()) return fail("missing '}' after the options of '" + element.name + "'");
      element.options = text.substr(optionsStart, pos - optionsStart).str();
      ++pos;
      skipBlanks();
    }
    if (!atEnd() && peek() == '(') {
      if (element.options) return fail("a nested pipeline takes no options");
      // Pipelines nest no deeper than the IR they run on can: a bound that
      // also keeps this reader's recursion off the end of the stack.
      if (depth == kMaxParserNestingDepth)
        return fail("pass pipelines nested more than " + std::to_string(kMaxParserNestingDepth) + " deep");
      element.isPipeline = true;
      ++pos;
      ++depth;
      if (failed(readList(element.nested, /*nested=*/true))) return failure();
      // Not restored when readList fails, which does no harm because a failure ends the whole
      // read.
      --depth;
      if (atEnd()) return fail("missing ')' after the pipeline of '" + element.name + "'");
      ++pos;
    }
    return success();
  }

  LogicalResult fail(const std::string &what) {
    error = what + " at offset " + std::to_string(pos);
    return failure();
  }
  void skipBlanks() {
    while (!atEnd() && isBlank(peek())) ++pos;
  }
  // Uses >= because scanValue can step past the end when the text finishes with a backslash.
  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return text[pos]; }

  vorn::StringRef text;
  std::string &error;
  size_t pos = 0;
  unsigned depth = 0; // pipelines open at `pos`
};

} // namespace

LogicalResult parsePipelineList(vorn::StringRef text, std::vector<PipelineElement> &elements, std::string &error) {
  PipelineReader reader(text, error);
  return reader.readList(elements, /*nested=*/false);
}

} // namespace omta::detail
