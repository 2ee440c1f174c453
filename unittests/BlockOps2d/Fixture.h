// SPDX-License-Identifier: Apache-2.0
// A function body with the surface operands of the 2D block operations, a
// builder at its end, and the diagnostics it reports collected as text.
#pragma once

#include "TestSupport/OpTest.h"
#include "tazu/BlockOps2d.h"

namespace omta::tazu::testing {

class Block2dTest : public OpTest {
protected:
  Block2dTest() : OpTest("block2d.omta") {
    Type i32 = builder.getI32Type();
    Block *body = addFunction(
        {VORN::VORNPointerType::get(&context, 1), i32, i32, i32, i32, i32, vectorOf(8, builder.getI16Type())});
    ptr = body->getArgument(0);
    width = body->getArgument(1);
    height = body->getArgument(2);
    pitch = body->getArgument(3);
    x = body->getArgument(4);
    y = body->getArgument(5);
    value = body->getArgument(6);
  }

  IntegerAttr i32Attr(uint32_t v) { return IntegerAttr::get(builder.getI32Type(), int64_t(v)); }
  IntegerAttr flagAttr(bool v) { return IntegerAttr::get(builder.getI1Type(), v ? 1 : 0); }

  // A load's record with every required field: 16-bit elements, a 16 x 8
  // tile, one block, neither transposed nor packed.
  BlockLoad2dOp::Properties loadRecord() {
    BlockLoad2dOp::Properties record;
    record.elem_size_in_bits = i32Attr(16);
    record.tile_width = i32Attr(16);
    record.tile_height = i32Attr(8);
    record.v_blocks = i32Attr(1);
    record.transpose = flagAttr(false);
    record.pack_register = flagAttr(false);
    return record;
  }

  // The first message of an operation's own verifier, or "".
  template <typename OpT> std::string ownVerifierMessage(OpT op) {
    messages.clear();
    if (succeeded(op.verify())) return "";
    return messages.empty() ? "<no message>" : messages.front();
  }

  Value ptr, width, height, pitch, x, y, value;
};

} // namespace omta::tazu::testing
