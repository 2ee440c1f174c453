// SPDX-License-Identifier: Apache-2.0
// A function body with values of the types the conversions and the fence
// see, a builder at its end, and the diagnostics reported collected as text.
#pragma once

#include "TestSupport/OpTest.h"
#include "tazu/ConversionOps.h"
#include "tazu/FenceOp.h"

namespace omta::tazu::testing {

class ConversionTest : public OpTest {
protected:
  ConversionTest() : OpTest("convert.omta") {
    Block *body =
        addFunction({vectorOf(8, builder.getF16Type()), builder.getBF16Type(), vectorOf(8, builder.getI8Type()),
                     builder.getIntegerType(4), builder.getI16Type(), builder.getIndexType()});
    halfVector = body->getArgument(0);
    bfloat = body->getArgument(1);
    byteVector = body->getArgument(2);
    nibble = body->getArgument(3);
    word = body->getArgument(4);
    index = body->getArgument(5);
  }

  TruncfSrcElemTypeAttr truncSrc(TruncfSrcElemTypes e) { return TruncfSrcElemTypeAttr::get(&context, e); }
  TruncfDstElemTypeAttr truncDst(TruncfDstElemTypes e) { return TruncfDstElemTypeAttr::get(&context, e); }
  ExtfSrcElemTypeAttr extSrc(ExtfSrcElemTypes e) { return ExtfSrcElemTypeAttr::get(&context, e); }
  ExtfDstElemTypeAttr extDst(ExtfDstElemTypes e) { return ExtfDstElemTypeAttr::get(&context, e); }
  MemScopeAttr scope(MemScope s) { return MemScopeAttr::get(&context, s); }
  AddrSpaceAttr space(AddrSpace s) { return AddrSpaceAttr::get(&context, s); }

  Value halfVector, bfloat, byteVector, nibble, word, index;
};

} // namespace omta::tazu::testing
