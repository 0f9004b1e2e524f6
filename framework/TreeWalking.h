#pragma once

// Pre-order, depth-first walks over any tree whose nodes give their children.

#include <utility>

// Calls visit(node), then walks children(node) in order and repeats on each.
template <typename Node, typename Children, typename Visit>
void KxOnEachNodeRecursively(const Node &node, Children children, Visit visit)
{
    visit(node);
    for (const auto &child : children(node))
        KxOnEachNodeRecursively(child, children, visit);
}
