#pragma once

// KxTreeTransformer makes a deep, converted copy of a tree of one kind of node into a tree
// of another (or the same) kind. It knows nothing about either kind: the three operations
// are given when it is made.
//
// - reformatter(node, context): the converted copy of one source node (context is null
//   when the transformer has no context object); a nil copy drops the node.
// - childrenExtractor(node): the node's children, in order (empty for none).
// - newParentMover(childCopy, parentCopy): attaches a converted child to its converted
//   parent. parentCopy is nil when the parent's reformatter gave nil; the mover must then do
//   nothing harmful (the child is dropped afterwards).
//
// deepTransformedCopyOf(node): the reformatter runs in pre-order (a node before its
// children, siblings in order); the mover runs in post-order (a child is attached only
// after its own children are), children of one parent in their source order. The children
// of a node whose copy is nil are still converted (and offered to the mover with a nil
// parent); a child whose copy is nil is skipped, its siblings are not. The source tree is
// never changed.
//
// "Nil" is what KxIsNil says (framework/KxNil.h): an empty pointer, a nil platform::Value,
// an empty std::optional.
//
// No state is kept between or during walks besides the operations and the context, so one
// transformer serves any number of trees, one after another or nested. Use from one
// thread at a time.

#include "framework/KxNil.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

template <typename Source, typename Target, typename Context = platform::Value>
class KxTreeTransformer {
public:
    using Reformatter = std::function<Target(const Source &node, const Context *context)>;
    using ChildrenExtractor = std::function<std::vector<Source>(const Source &node)>;
    using NewParentMover = std::function<void(Target &child, Target &parent)>;

    KxTreeTransformer(Reformatter reformatter, ChildrenExtractor childrenInExtractor, NewParentMover newParentMover,
                      std::optional<Context> contextObject = std::nullopt)
        : reformatter_(std::move(reformatter)), childrenInExtractor_(std::move(childrenInExtractor)),
          newParentMover_(std::move(newParentMover)), contextObject_(std::move(contextObject))
    {
    }

    const std::optional<Context> &contextObject() const { return contextObject_; }
    void setContextObject(std::optional<Context> context) { contextObject_ = std::move(context); }

    // The converted copy of node with converted copies of all its descendants attached;
    // nil when node is nil or its reformatter gave nil.
    Target deepTransformedCopyOf(const Source &node) const
    {
        if (KxIsNil(node))
            return Target{};
        Target copy = reformatter_(node, contextObject_ ? &*contextObject_ : nullptr);
        for (const Source &child : childrenInExtractor_(node)) {
            Target childCopy = deepTransformedCopyOf(child);
            if (KxIsNil(childCopy))
                continue;
            newParentMover_(childCopy, copy);
        }
        return copy;
    }

private:
    Reformatter reformatter_;
    ChildrenExtractor childrenInExtractor_;
    NewParentMover newParentMover_;
    std::optional<Context> contextObject_;
};
