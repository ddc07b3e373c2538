#pragma once
// Work handed to a worker thread while the main loop goes on. A build without threads (the
// browser build) does the work at once and hands back a future that is already ready, so callers
// that poll with wait_for(0) see it ready on their next look.

#include <exception>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace tarvok::engine {

template <class F>
auto onWorker(F&& work) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
#ifdef __EMSCRIPTEN__
  using Result = std::invoke_result_t<std::decay_t<F>>;
  std::promise<Result> promise;
  try {
    if constexpr (std::is_void_v<Result>) {
      std::invoke(std::forward<F>(work));
      promise.set_value();
    } else {
      promise.set_value(std::invoke(std::forward<F>(work)));
    }
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  return promise.get_future();
#else
  return std::async(std::launch::async, std::forward<F>(work));
#endif
}

}  // namespace tarvok::engine
