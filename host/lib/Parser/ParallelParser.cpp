// SPDX-License-Identifier: Apache-2.0
// Reading the top-level operations of a buffer on the context's threads: a
// scan of the bytes guesses where each operation starts, a worker parses
// each one on its own, and the result is kept only when it is certainly what
// the one-thread parse makes.
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "OperationParser.h"
#include "vorn/ThreadPool.h"

namespace omta {

namespace {
// The bytes the scan stops at; everything else is skipped in bulk.
constexpr std::array<bool, 256> kScanStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {'\n', '"', '/', '(', ')', '[', ']', '{', '}'}) stops[c] = true;
  return stops;
}();
} // namespace

std::optional<std::vector<size_t>> findTopLevelOperations(vorn::StringRef text) {
  const char *const begin = text.begin(), *const end = text.end(), *p = begin;
  std::vector<size_t> starts;
  std::vector<char> closers;
  bool atLineStart = true;
  while (p < end) {
    if (atLineStart && !closers.empty()) atLineStart = false;
    if (atLineStart) {
      // The first token of a line outside every bracket: a new operation
      // when it can begin one, else the rest of the previous one.
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
      if (p == end) break;
      char c = *p;
      if (c == '\n') {
        ++p;
        continue;
      }
      atLineStart = false;
      if (Lexer::isIdentifierStart(c) || c == '"') starts.push_back(static_cast<size_t>(p - begin));
      // Results bound at the top level, alias definitions between the
      // operations and block labels take the one-thread parse.
      else if (c == '%' || c == '#' || c == '!' || c == '^') return std::nullopt;
    }
    while (p < end && !kScanStops[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) break;
    switch (char c = *p) {
    case '\n': atLineStart = true; break;
    case '"':
      // A string ends on its line, as the lexer wants; anything else is an
      // error for the one-thread parse to report.
      for (++p;; ++p) {
        if (p == end || *p == '\n' || *p == '\r') return std::nullopt;
        if (*p == '"') break;
        if (*p == '\\' && (++p == end || *p == '\n' || *p == '\r')) return std::nullopt;
      }
      break;
    case '/':
      if (p + 1 < end && p[1] == '/') {
        const void *newline = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!newline) {
          p = end;
          continue;
        }
        p = static_cast<const char *>(newline);
        atLineStart = true;
      }
      break;
    case '(':
    case '[':
    case '{': closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}'); break;
    default: // a closer
      if (closers.empty() || closers.back() != c) return std::nullopt;
      closers.pop_back();
      break;
    }
    ++p;
  }
  if (!closers.empty()) return std::nullopt;
  return starts;
}

namespace detail {

bool OperationParser::parseIsolatedOperation(Block &block, const char *next) {
  pushScope();
  topLevelModule = isModuleName(getToken());
  bool isolated = succeeded(parseOperation(block));
  topLevelModule = false;
  // A name left unresolved belongs to the operations around this one; a
  // result bound here is for them to use.
  const Scope &top = scopes.back();
  isolated = isolated && top.values.empty() && top.forwardRefs.empty() && !state.needsSequential &&
             getToken().getLoc().ptr == next && getToken().isNot(Token::error);
  (void)popScope(false);
  return isolated;
}

bool OperationParser::parseTopLevelInParallel(Block &block) {
  // Completion and the source index follow the text in order; a worker
  // needs the manager's line table to locate what it reads.
  if (state.parent || state.codeComplete || state.index || !state.mgr) return false;
  OMTAContext *context = getContext();
  vorn::ThreadPool &pool = context->getThreadPool();
  if (pool.getConcurrency() < 2) return false;
  const char *const start = getToken().getLoc().ptr, *const end = state.lex.getBuffer().end();
  std::optional<std::vector<size_t>> offsets =
      findTopLevelOperations(vorn::StringRef(start, static_cast<size_t>(end - start)));
  if (!offsets || offsets->size() < 2 || offsets->front() != 0) return false;
  // Builds the manager's line table on this thread, when the workers need
  // it to locate what they read; they only read it.
  if (!state.locationBuffer) (void)state.mgr->getLineAndColumn(state.bufferId, SMLoc{start});

  struct Chunk {
    std::vector<Diagnostic> diagnostics;
    std::unique_ptr<ParserState> state;
    Block operations; // destroyed before the state, which holds the placeholders of their forward references
    bool parsed = false;
  };
  const size_t count = offsets->size();
  std::vector<Chunk> chunks(count);
  std::atomic<bool> failed{false};
  pool.parallelFor(count, [&](size_t i) {
    // Once one has failed, the rest is read again on one thread anyway.
    if (failed.load(std::memory_order_relaxed)) return;
    Chunk &chunk = chunks[i];
    DiagnosticEngine::Capture capture(context->getDiagEngine(), chunk.diagnostics);
    chunk.state = std::make_unique<ParserState>(state, start + (*offsets)[i], chunk.diagnostics);
    OperationParser parser(*chunk.state);
    parser.start();
    const char *next = i + 1 < count ? start + (*offsets)[i + 1] : end;
    chunk.parsed = parser.parseIsolatedOperation(chunk.operations, next) && chunk.diagnostics.empty();
    if (!chunk.parsed) failed.store(true, std::memory_order_relaxed);
  });
  if (failed.load()) return false;
  for (Chunk &chunk : chunks) {
    while (Operation *op = chunk.operations.front()) {
      chunk.operations.remove(op);
      block.push_back(op);
    }
  }
  resetToken(end);
  return true;
}

} // namespace detail
} // namespace omta
