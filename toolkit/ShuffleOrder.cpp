#include "toolkit/ShuffleOrder.h"

#include <random>
#include <vector>

namespace velmar {
namespace {

// Node s + 1 stands for place s; node 0 means "below the front". A node is
// its own root while its place is free; a filled place points one to the left.
class FreePlaceFinder {
public:
    explicit FreePlaceFinder(std::size_t n) : parent_(n + 1)
    {
        for (std::size_t i = 0; i <= n; ++i)
            parent_[i] = static_cast<std::int32_t>(i);
    }

    // The nearest free place at or below b, wrapping to the back.
    std::int32_t FreeAtOrBelow(std::int32_t b)
    {
        std::int32_t root = Find(b + 1);
        if (root == 0)
            root = Find(static_cast<std::int32_t>(parent_.size()) - 1);
        return root - 1;
    }

    void Fill(std::int32_t place) { parent_[place + 1] = place; }

private:
    std::int32_t Find(std::int32_t node)
    {
        std::int32_t root = node;
        while (parent_[root] != root)
            root = parent_[root];
        while (parent_[node] != root) {
            const std::int32_t next = parent_[node];
            parent_[node] = root;
            node = next;
        }
        return root;
    }

    std::vector<std::int32_t> parent_;
};

}  // namespace

void BuildShuffleOrder(std::span<std::int32_t> order, std::int32_t keep, std::uint32_t seed)
{
    const auto n = static_cast<std::int32_t>(order.size());
    if (n == 0)
        return;
    std::fill(order.begin(), order.end(), -1);
    std::mt19937 generator(seed);
    FreePlaceFinder free(order.size());
    if (keep >= 0) {
        order[0] = keep;
        free.Fill(0);
    }
    std::int32_t b = 0;
    const auto un = static_cast<std::uint32_t>(n);
    for (std::int32_t i = 0; i < n; ++i) {
        if (i == keep)
            continue;
        b += static_cast<std::int32_t>(generator() % un);
        if (b >= n)
            b -= n;
        b = free.FreeAtOrBelow(b);
        order[b] = i;
        free.Fill(b);
    }
}

}  // namespace velmar
