#pragma once

namespace velmar {

// One visitor out of several lambdas, for std::visit: a variant kind that no
// lambda takes fails to compile.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace velmar
