#pragma once

namespace tarn {

// One callable made of several lambdas, for std::visit over a variant.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace tarn
