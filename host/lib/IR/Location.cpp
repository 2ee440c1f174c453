// SPDX-License-Identifier: Apache-2.0
// Locations of their three kinds, and the line tables of parsed buffers.
#include "omta/IR/Location.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace omta {

LocationBuffer::LocationBuffer(StringAttr name, vorn::StringRef text, unsigned lineOffset)
    : name(name), lineOffset(lineOffset) {
  // One pass over the text, before anyone asks: the text may be gone by then.
  auto collect = [&](auto &starts) {
    starts.push_back(0);
    const char *begin = text.data(), *end = begin + text.size();
    for (const char *p = begin; p < end;) {
      const void *newline = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (!newline) break;
      p = static_cast<const char *>(newline) + 1;
      starts.push_back(static_cast<typename std::decay_t<decltype(starts)>::value_type>(p - begin));
    }
  };
  if (text.size() <= std::numeric_limits<uint32_t>::max()) collect(narrow);
  else collect(wide);
}

template <typename Starts> size_t LocationBuffer::findLineIn(const Starts &starts, uint64_t offset, size_t hint) const {
  // Counting forward a few lines from the hint covers positions asked for in
  // text order; anything else is a binary search.
  constexpr size_t kForwardSteps = 8;
  size_t from = 0;
  if (hint < starts.size() && starts[hint] <= offset) {
    size_t line = hint;
    for (size_t step = 0; step < kForwardSteps; ++step, ++line)
      if (line + 1 == starts.size() || starts[line + 1] > offset) return line;
    from = line;
  }
  auto next = std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(from), starts.end(), offset);
  return static_cast<size_t>(next - starts.begin()) - 1;
}

size_t LocationBuffer::findLine(uint64_t offset, size_t hint) const {
  return wide.empty() ? findLineIn(narrow, offset, hint) : findLineIn(wide, offset, hint);
}

FilePosition LocationBuffer::getPosition(uint64_t offset, size_t line) const {
  // A column past what a location holds (a line over 4 GiB) stops at the largest.
  uint64_t column = std::min<uint64_t>(offset - lineStart(line) + 1, std::numeric_limits<unsigned>::max());
  return {name, static_cast<unsigned>(line + 1 + lineOffset), static_cast<unsigned>(column)};
}

OMTAContext *Location::getContext() const {
  switch (tagged & kKindMask) {
  case kBuffer: return static_cast<const LocationBuffer *>(getPointer())->getName().getContext();
  case kFile: return Attribute::getFromOpaquePointer(getPointer()).getContext();
  default: return getAttribute().getContext();
  }
}

std::optional<FilePosition> Location::getFilePosition(LocationCursor &cursor) const {
  switch (tagged & kKindMask) {
  case kBuffer: {
    const auto *buffer = static_cast<const LocationBuffer *>(getPointer());
    size_t line = buffer->findLine(payload, cursor.buffer == buffer ? cursor.line : 0);
    cursor = {buffer, line};
    return buffer->getPosition(payload, line);
  }
  case kFile:
    return FilePosition{vorn::cast<StringAttr>(Attribute::getFromOpaquePointer(getPointer())),
                        static_cast<unsigned>(payload >> 32), static_cast<unsigned>(payload)};
  default:
    if (auto file = vorn::dyn_cast<FileLineColLoc>(getAttribute()))
      return FilePosition{file.getFilename(), file.getLine(), file.getColumn()};
    return std::nullopt;
  }
}

std::optional<FilePosition> Location::getFilePosition() const {
  LocationCursor cursor;
  return getFilePosition(cursor);
}

LocationAttr Location::materialize() const {
  FilePosition position = *getFilePosition();
  return FileLineColLoc::get(position.filename, position.line, position.column);
}

bool Location::samePlace(Location other) const {
  std::optional<FilePosition> mine = getFilePosition();
  return mine && mine == other.getFilePosition();
}

} // namespace omta
