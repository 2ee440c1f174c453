// SPDX-License-Identifier: Apache-2.0
// The bytecode reader and writer as dialects and operations see them:
// references to attributes and types, and integers.
#pragma once

#include <cstdint>

#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/Diagnostics.h"
#include "vorn/TypeName.h"

namespace omta {

class DialectBytecodeReader {
public:
  virtual ~DialectBytecodeReader();
  virtual OMTAContext *getContext() const = 0;
  // An error at the position being read ("malformed bytecode ..." context is
  // added by the reader).
  virtual InFlightDiagnostic emitError(const vorn::Twine &message = {}) = 0;

  // A reference to an attribute; required references must be present.
  virtual LogicalResult readAttribute(Attribute &result) = 0;
  // A reference that may encode absence: an absent one yields null.
  virtual LogicalResult readOptionalAttribute(Attribute &result) = 0;
  virtual LogicalResult readType(Type &result) = 0;
  virtual LogicalResult readVarInt(uint64_t &result) = 0;

  // Typed reads: fail with "expected <class>, but got: <attr>" on another kind.
  template <typename T> LogicalResult readAttribute(T &result) {
    Attribute attr;
    if (failed(readAttribute(attr))) return failure();
    return castTo(attr, result);
  }
  template <typename T> LogicalResult readOptionalAttribute(T &result) {
    Attribute attr;
    if (failed(readOptionalAttribute(attr))) return failure();
    if (!attr) {
      result = T();
      return success();
    }
    return castTo(attr, result);
  }

private:
  template <typename T> LogicalResult castTo(Attribute attr, T &result) {
    if (auto typed = vorn::dyn_cast<T>(attr)) {
      result = typed;
      return success();
    }
    return emitError() << "expected " << vorn::getTypeName<T>() << ", but got: " << attr;
  }
};

class DialectBytecodeWriter {
public:
  virtual ~DialectBytecodeWriter();
  virtual void writeAttribute(Attribute attr) = 0;
  // Writes a reference that can encode absence (a null attribute).
  virtual void writeOptionalAttribute(Attribute attr) = 0;
  virtual void writeType(Type type) = 0;
  virtual void writeVarInt(uint64_t value) = 0;
};

} // namespace omta
