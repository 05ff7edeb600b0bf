#pragma once
// Read and write access to a value its host owns. Embedded views take one
// instead of keeping state: they read the value when they draw and write a
// whole new value, which the host turns into its model operation.
#include <functional>

namespace tarn {

template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

}  // namespace tarn
