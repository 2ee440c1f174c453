// SPDX-License-Identifier: Apache-2.0
// Reading the top-level operations of a buffer on the context's threads: a
// scan of the bytes guesses where each operation starts, workers parse runs
// of them, checking each operation on its own, and the result is kept only
// when it is certainly what the one-thread parse makes.
#include <algorithm>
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

// What a slice of lines does to the brackets around it: the closers of
// brackets opened before it, in order, and the lowest depth a line of it
// starts at, counted from the depth it starts at.
struct SliceEffect {
  std::vector<char> outside;
  ptrdiff_t lowestLine = 0;
};
} // namespace

// One pass over the whole lines [p, end) of the text at `begin`. `closers`
// holds the closers owed where the pass starts (innermost last) and where it
// ends. With `effect`, the pass does not know the brackets around it and
// finds what it does to them. Without, it does, and it appends the line
// starts at depth `base` to `starts`; with `base` 1, the bottom closer is
// the brace of the region the operations are in, and the pass stops at it,
// setting `regionEnd`. False when the text is not plainly a list of
// operations.
static bool scanLines(const char *begin, const char *p, const char *end, std::vector<char> &closers,
                      SliceEffect *effect, std::vector<size_t> *starts, size_t base, const char **regionEnd) {
  std::vector<char> *const outside = effect ? &effect->outside : nullptr;
  auto lineStarts = [&] {
    if (effect)
      effect->lowestLine = std::min(effect->lowestLine,
                                    static_cast<ptrdiff_t>(closers.size()) - static_cast<ptrdiff_t>(outside->size()));
    return !effect;
  };
  bool atLineStart = !outside;
  while (p < end) {
    if (atLineStart && closers.size() != base) atLineStart = false;
    if (atLineStart) {
      // The first token of a line outside every inner bracket: a new operation
      // when it can begin one, else the rest of the previous one.
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
      if (p == end) break;
      char c = *p;
      if (c == '\n') {
        ++p;
        continue;
      }
      atLineStart = false;
      if (Lexer::isIdentifierStart(c) || c == '"') starts->push_back(static_cast<size_t>(p - begin));
      // Results bound at the top level, alias definitions between the
      // operations and block labels take the one-thread parse.
      else if (c == '%' || c == '#' || c == '!' || c == '^') return false;
    }
    while (p < end && !kScanStops[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) break;
    switch (char c = *p) {
    case '\n': atLineStart = lineStarts(); break;
    case '"':
      // A string ends on its line, as the lexer wants; anything else is an
      // error for the one-thread parse to report.
      for (++p;; ++p) {
        if (p == end || *p == '\n' || *p == '\r') return false;
        if (*p == '"') break;
        if (*p == '\\' && (++p == end || *p == '\n' || *p == '\r')) return false;
      }
      break;
    case '/':
      if (p + 1 < end && p[1] == '/') {
        const void *newline = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!newline) return true;
        p = static_cast<const char *>(newline);
        atLineStart = lineStarts();
      }
      break;
    case '(':
    case '[':
    case '{': closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}'); break;
    default: // a closer
      if (closers.empty()) {
        if (!outside) return false;
        outside->push_back(c);
      } else if (closers.back() != c) {
        return false;
      } else if (!outside && closers.size() == base) {
        *regionEnd = p;
        return true;
      } else {
        closers.pop_back();
      }
      break;
    }
    ++p;
  }
  return true;
}

std::optional<std::vector<size_t>> findTopLevelOperations(vorn::StringRef text, vorn::ThreadPool *pool,
                                                          size_t sliceBytes, size_t *regionEnd) {
  const char *const begin = text.begin(), *const end = text.end();
  const size_t base = regionEnd ? 1 : 0;
  const char *endOfRegion = nullptr;
  std::vector<size_t> starts;
  std::vector<char> closers(base, '}');
  // Done when the text ends outside every bracket, or where the region does.
  auto result = [&]() -> std::optional<std::vector<size_t>> {
    if (regionEnd ? !endOfRegion : !closers.empty()) return std::nullopt;
    if (regionEnd) *regionEnd = static_cast<size_t>(endOfRegion - begin);
    return std::move(starts);
  };
  const size_t threads = pool ? pool->getConcurrency() : 1;
  sliceBytes = std::max<size_t>(sliceBytes, 1);
  if (threads < 2 || text.size() / sliceBytes < 2) {
    if (!scanLines(begin, begin, end, closers, nullptr, &starts, base, &endOfRegion)) return std::nullopt;
    return result();
  }

  // Slices of whole lines: strings and comments end with their line, so a
  // slice starts outside both. A first pass finds what each does to the
  // brackets, which gives the brackets open where each starts; a second
  // finds the line starts outside every inner bracket.
  const size_t wanted = std::min(text.size() / sliceBytes, threads * 4);
  std::vector<const char *> bounds{begin};
  for (size_t k = 1; k < wanted; ++k) {
    const char *target = begin + text.size() / wanted * k;
    if (target < bounds.back()) continue;
    const void *newline = std::memchr(target, '\n', static_cast<size_t>(end - target));
    if (!newline) break;
    if (const char *next = static_cast<const char *>(newline) + 1; next < end) bounds.push_back(next);
  }
  bounds.push_back(end);
  size_t count = bounds.size() - 1;
  struct Slice {
    std::vector<char> closers, atStart;
    SliceEffect effect;
    std::vector<size_t> starts;
    bool ok = false;
  };
  std::vector<Slice> slices(count);
  pool->parallelFor(count, [&](size_t k) {
    slices[k].ok =
        scanLines(begin, bounds[k], bounds[k + 1], slices[k].closers, &slices[k].effect, nullptr, base, nullptr);
  });
  for (size_t k = 0; k < count; ++k) {
    Slice &slice = slices[k];
    // Deeper than the parser reads is an error for it to report.
    if (!slice.ok || closers.size() > 4 * size_t(kMaxParserNestingDepth)) return std::nullopt;
    slice.atStart = closers;
    for (char c : slice.effect.outside) {
      if (closers.empty() || closers.back() != c) return std::nullopt;
      closers.pop_back();
      if (closers.empty() && regionEnd) break; // the region ends in this slice
    }
    if (closers.empty() && regionEnd) {
      count = k + 1;
      break;
    }
    closers.insert(closers.end(), slice.closers.begin(), slice.closers.end());
  }
  if (!regionEnd && !closers.empty()) return std::nullopt;
  std::vector<const char *> ends(count, nullptr);
  pool->parallelFor(count, [&](size_t k) {
    // Only a slice with a line outside every inner bracket has starts (the
    // slice of one long function has none), and the last one of a region
    // has its end.
    Slice &slice = slices[k];
    bool last = regionEnd && k + 1 == count;
    if (!last && static_cast<ptrdiff_t>(slice.atStart.size()) + slice.effect.lowestLine != ptrdiff_t(base)) return;
    slice.ok = scanLines(begin, bounds[k], bounds[k + 1], slice.atStart, nullptr, &slice.starts, base, &ends[k]);
  });
  for (size_t k = 0; k < count; ++k) {
    if (!slices[k].ok) return std::nullopt;
    starts.insert(starts.end(), slices[k].starts.begin(), slices[k].starts.end());
  }
  endOfRegion = ends.back();
  return result();
}

namespace detail {

bool OperationParser::parseIsolatedOperation(Block &block, const char *next, bool inRegion) {
  pushScope();
  topLevelModule = !inRegion && isModuleName(getToken());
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

bool OperationParser::parseOperationsInParallel(Block &block, bool inRegion) {
  // Completion and the source index follow the text in order; a worker
  // needs the manager's line table to locate what it reads.
  if (state.parent || state.codeComplete || state.index || !state.mgr) return false;
  OMTAContext *context = getContext();
  vorn::ThreadPool &pool = context->getThreadPool();
  if (pool.getConcurrency() < 2) return false;
  const char *const start = getToken().getLoc().ptr;
  const char *end = state.lex.getBuffer().end();
  size_t regionEnd = 0;
  std::optional<std::vector<size_t>> offsets =
      findTopLevelOperations(vorn::StringRef(start, static_cast<size_t>(end - start)), &pool, size_t(1) << 20,
                             inRegion ? &regionEnd : nullptr);
  if (!offsets || offsets->size() < 2 || offsets->front() != 0) return false;
  if (inRegion) end = start + regionEnd;
  // Builds the manager's line table on this thread, when the workers need
  // it to locate what they read; they only read it.
  if (!state.locationBuffer) (void)state.mgr->getLineAndColumn(state.bufferId, SMLoc{start});

  // Runs of consecutive operations of about equal size, a few per thread, so
  // that many small operations do not each pay for a state of their own.
  const size_t numOperations = offsets->size(), total = static_cast<size_t>(end - start);
  const size_t runBytes = std::max<size_t>(total / (size_t(pool.getConcurrency()) * 8), 1);
  std::vector<size_t> runStarts{0}; // indices into `offsets`
  for (size_t i = 1; i < numOperations; ++i)
    if ((*offsets)[i] - (*offsets)[runStarts.back()] >= runBytes) runStarts.push_back(i);
  runStarts.push_back(numOperations);
  if (runStarts.size() < 3) return false; // one run: nothing to share out

  struct Chunk {
    std::vector<Diagnostic> diagnostics;
    std::unique_ptr<ParserState> state;
    Block operations; // destroyed before the state, which holds the placeholders of their forward references
    bool parsed = false;
  };
  const size_t count = runStarts.size() - 1;
  std::vector<Chunk> chunks(count);
  std::atomic<bool> failed{false};
  pool.parallelFor(count, [&](size_t run) {
    // Once one has failed, the rest is read again on one thread anyway.
    if (failed.load(std::memory_order_relaxed)) return;
    Chunk &chunk = chunks[run];
    DiagnosticEngine::Capture capture(context->getDiagEngine(), chunk.diagnostics);
    chunk.state = std::make_unique<ParserState>(state, start + (*offsets)[runStarts[run]], chunk.diagnostics);
    OperationParser parser(*chunk.state);
    parser.start();
    chunk.parsed = true;
    for (size_t i = runStarts[run]; chunk.parsed && i < runStarts[run + 1]; ++i) {
      const char *next = i + 1 < numOperations ? start + (*offsets)[i + 1] : end;
      chunk.parsed = parser.parseIsolatedOperation(chunk.operations, next, inRegion) && chunk.diagnostics.empty();
    }
    if (!chunk.parsed) failed.store(true, std::memory_order_relaxed);
  });
  if (failed.load()) return false;
  for (Chunk &chunk : chunks) {
    while (Operation *op = chunk.operations.front()) {
      chunk.operations.remove(op);
      block.push_back(op);
    }
  }
  // On as if this thread had read them: at the end of the buffer, or at the
  // region's closing brace.
  state.prevTokenEnd = chunks.back().state->prevTokenEnd;
  resetToken(end);
  return true;
}

} // namespace detail
} // namespace omta
