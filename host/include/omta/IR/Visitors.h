// SPDX-License-Identifier: Apache-2.0
// Walks over IR: the order (an operation before or after what it holds), the
// answer a callback gives to steer the walk, and the dispatch of a typed
// callback (one that takes an operation class) to the operations of that
// class.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "vorn/Casting.h"
#include "vorn/FunctionRef.h"

namespace omta {

class Block;
class Operation;
class Region;

enum class WalkOrder : uint8_t {
  // An operation, then what its regions hold.
  PreOrder,
  // What an operation's regions hold, then the operation.
  PostOrder,
};

// What a callback tells the walk: go on, stop the whole walk, or (before
// the operation's regions are walked, so in pre-order) skip what the
// operation holds.
class WalkResult {
public:
  static WalkResult advance() { return WalkResult(Kind::Advance); }
  static WalkResult interrupt() { return WalkResult(Kind::Interrupt); }
  static WalkResult skip() { return WalkResult(Kind::Skip); }

  bool wasInterrupted() const { return kind == Kind::Interrupt; }
  bool wasSkipped() const { return kind == Kind::Skip; }
  friend bool operator==(WalkResult a, WalkResult b) { return a.kind == b.kind; }

private:
  enum class Kind : uint8_t { Advance, Interrupt, Skip };
  explicit WalkResult(Kind kind) : kind(kind) {}
  Kind kind;
};

namespace detail {

// The walks themselves. The next operation of a block is read before the
// current one is visited, so a callback may erase the operation it is given
// (in pre-order only when it also answers skip(), since what the operation
// held is gone with it) but no other operation the walk has yet to visit.
WalkResult walkOperations(Operation *op, vorn::function_ref<WalkResult(Operation *)> fn, WalkOrder order);
WalkResult walkOperations(Region &region, vorn::function_ref<WalkResult(Operation *)> fn, WalkOrder order);
WalkResult walkOperations(Block &block, vorn::function_ref<WalkResult(Operation *)> fn, WalkOrder order);

// The parameter type of a callback of one parameter.
template <typename Fn> struct CallbackArgument : CallbackArgument<decltype(&std::remove_cvref_t<Fn>::operator())> {};
template <typename R, typename A> struct CallbackArgument<R (*)(A)> { using type = A; };
template <typename R, typename C, typename A> struct CallbackArgument<R (C::*)(A)> { using type = A; };
template <typename R, typename C, typename A> struct CallbackArgument<R (C::*)(A) const> { using type = A; };

// Walks `root` with `fn`, which takes an Operation * or a view of one class
// (called on the operations of that class only) and returns nothing or a
// WalkResult; the walk returns what the callback does.
template <WalkOrder Order, typename Root, typename Fn> auto walk(Root &root, Fn &&fn) {
  using Arg = typename CallbackArgument<Fn>::type;
  using Result = std::invoke_result_t<Fn, Arg>;
  auto call = [&](Operation *op) -> WalkResult {
    if constexpr (std::is_convertible_v<Operation *, Arg> && std::is_pointer_v<Arg>) {
      if constexpr (std::is_void_v<Result>) {
        fn(op);
        return WalkResult::advance();
      } else {
        return fn(op);
      }
    } else {
      auto typed = vorn::dyn_cast<std::remove_cvref_t<Arg>>(op);
      if (!typed) return WalkResult::advance();
      if constexpr (std::is_void_v<Result>) {
        fn(typed);
        return WalkResult::advance();
      } else {
        return fn(typed);
      }
    }
  };
  WalkResult result = walkOperations(root, call, Order);
  if constexpr (!std::is_void_v<Result>) return result;
}

} // namespace detail
} // namespace omta
