// SPDX-License-Identifier: Apache-2.0
// function_ref: a non-owning reference to a callable, for callbacks that do not
// outlive the call (no allocation, unlike std::function).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vorn {

template <typename Fn> class function_ref;

template <typename Ret, typename... Params> class function_ref<Ret(Params...)> {
public:
  function_ref() = default;
  function_ref(std::nullptr_t) {}
  template <typename Callable,
            typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Callable>, function_ref>>>
  function_ref(Callable &&callable)
      : callback(&thunk<std::remove_reference_t<Callable>>), callable(reinterpret_cast<intptr_t>(&callable)) {}

  Ret operator()(Params... params) const { return callback(callable, std::forward<Params>(params)...); }
  explicit operator bool() const { return callback != nullptr; }

private:
  template <typename Callable> static Ret thunk(intptr_t callable, Params... params) {
    return (*reinterpret_cast<Callable *>(callable))(std::forward<Params>(params)...);
  }
  Ret (*callback)(intptr_t, Params...) = nullptr;
  intptr_t callable = 0;
};

} // namespace vorn
