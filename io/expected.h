// The one result type of the project's libraries: a value, or the error record that kept a
// function from making it. It is tl::expected (Debian's libexpected-dev) marked [[nodiscard]],
// so that a result nobody looks at is a compiler warning. Each folder has its own error record
// (io::IoError, the reader's ImageError, ...) and spells its results Expected<T, ThatError>.
#pragma once

#include <tl/expected.hpp>

#include <utility>

namespace cfconv {

template <typename T, typename E>
class [[nodiscard]] Expected : public tl::expected<T, E> {
 public:
  using tl::expected<T, E>::expected;
  Expected(const tl::expected<T, E>& other) : tl::expected<T, E>(other) {}
  Expected(tl::expected<T, E>&& other) : tl::expected<T, E>(std::move(other)) {}
};

// The error side of an Expected: return Unexpected(error) from a function that failed.
template <typename E>
auto Unexpected(E&& error) {
  return tl::make_unexpected(std::forward<E>(error));
}

}  // namespace cfconv
