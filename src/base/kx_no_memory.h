// KX_guard_no_memory: the one place where a failed allocation becomes a result.
//
// Nothing throws out of an operation of these libraries. Code that allocates runs inside the guard,
// which returns `on_no_memory` when an allocation in it fails:
//
//   return KX_guard_no_memory(ENOMEM, [&] { ...; return 0; });  // base, logging, options, tool
//   return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] { ...; return UPDATE_OK; });  // engine
//
// The base library, logging, the option library and the tool answer with system error numbers
// (ENOMEM, 12; EINVAL, 22, from <cerrno>); the engine and the layers below it with its codes
// (UPDATE_ERR_NO_MEMORY, 557). Operations whose result is a value pass the value that means failure
// for them: KX_string(), nullptr, false. Where running out of memory must also be reported, the
// failure is a function that reports it and returns the value (it must not throw):
//
//   return KX_guard_no_memory([&] { log_no_memory(); return UPDATE_ERR_NO_MEMORY; }, [&] { ... });
#pragma once

#include <cerrno>
#include <new>
#include <type_traits>
#include <utility>

template <typename Failure, typename Work>
std::invoke_result_t<Work&&> KX_guard_no_memory(Failure on_no_memory, Work&& work) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc&) {
        if constexpr (std::is_invocable_v<Failure&>) {
            return on_no_memory();
        } else {
            return on_no_memory;
        }
    }
}
