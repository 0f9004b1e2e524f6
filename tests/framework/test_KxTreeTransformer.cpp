#include <gtest/gtest.h>

#include "framework/KxTreeTransformer.h"

#include <QStringList>

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

// A node of an item-like tree: the parent owns its children, the parent link is weak.
struct Node {
    QString title;
    QString url;  // empty for a folder
    std::vector<std::shared_ptr<Node>> children;
    std::weak_ptr<Node> parent;
};
using NodePtr = std::shared_ptr<Node>;

Value leaf(const char *title, const char *url)
{
    return Value(Dict{{"Title", title}, {"URLString", url}});
}

Value folder(const char *title, Array children)
{
    return Value(Dict{{"Title", title}, {"Children", Value(std::move(children))}});
}

// Property-list dictionaries to nodes.
KxTreeTransformer<Value, NodePtr> plistToNodes(QStringList *log = nullptr)
{
    return KxTreeTransformer<Value, NodePtr>(
        [log](const Value &dict, const Value *) {
            if (log)
                *log << QStringLiteral("make ") + dict["Title"].toString();
            auto node = std::make_shared<Node>();
            node->title = dict["Title"].toString();
            node->url = dict["URLString"].toString();
            return node;
        },
        [](const Value &dict) { return dict["Children"].array(); },
        [log](NodePtr &child, NodePtr &parent) {
            if (log)
                *log << QStringLiteral("attach ") + child->title + QStringLiteral(" to ")
                        + (parent ? parent->title : QStringLiteral("nil"));
            if (!parent)
                return;
            child->parent = parent;
            parent->children.push_back(child);
        });
}

// Nodes back to property-list dictionaries.
KxTreeTransformer<NodePtr, Value> nodesToPlist()
{
    return KxTreeTransformer<NodePtr, Value>(
        [](const NodePtr &node, const Value *) {
            Dict d{{"Title", node->title}};
            if (node->url.isEmpty())
                d.insert(QStringLiteral("Children"), Array{});
            else
                d.insert(QStringLiteral("URLString"), node->url);
            return Value(std::move(d));
        },
        [](const NodePtr &node) { return node->children; },
        [](Value &child, Value &parent) {
            if (parent.isNil())
                return;
            Array children = parent["Children"].array();
            children.push_back(child);
            parent.mutableDict().insert(QStringLiteral("Children"), std::move(children));
        });
}

const Value kTree = folder("Bar", {leaf("One", "http://one.example/"),
                                   folder("Sub", {leaf("Two", "http://two.example/"), folder("Empty", {})}),
                                   leaf("Three", "http://three.example/")});

}  // namespace

TEST(KxTreeTransformer, ConvertsBothWaysAndBack)
{
    const NodePtr root = plistToNodes().deepTransformedCopyOf(kTree);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 3u);
    EXPECT_EQ(root->children[1]->title, QStringLiteral("Sub"));
    EXPECT_EQ(root->children[1]->children[0]->url, QStringLiteral("http://two.example/"));
    EXPECT_EQ(root->children[1]->children[0]->parent.lock(), root->children[1]);
    EXPECT_TRUE(root->children[1]->children[1]->children.empty());

    // Back to dictionaries: the same tree, shape and order.
    EXPECT_EQ(nodesToPlist().deepTransformedCopyOf(root), kTree);

    // Node to node with an identity-style reformatter: the same shape, new nodes.
    KxTreeTransformer<NodePtr, NodePtr> copier(
        [](const NodePtr &n, const Value *) {
            auto c = std::make_shared<Node>();
            c->title = n->title;
            c->url = n->url;
            return c;
        },
        [](const NodePtr &n) { return n->children; },
        [](NodePtr &child, NodePtr &parent) {
            if (parent)
                parent->children.push_back(child);
        });
    const NodePtr copy = copier.deepTransformedCopyOf(root);
    EXPECT_NE(copy, root);
    EXPECT_EQ(nodesToPlist().deepTransformedCopyOf(copy), kTree);

    // A leaf gives just the reformatter's result; a nil node gives nil.
    const NodePtr single = plistToNodes().deepTransformedCopyOf(leaf("Solo", "http://solo.example/"));
    EXPECT_EQ(single->title, QStringLiteral("Solo"));
    EXPECT_TRUE(single->children.empty());
    EXPECT_FALSE(plistToNodes().deepTransformedCopyOf(Value()));
}

TEST(KxTreeTransformer, CallOrder)
{
    QStringList log;
    plistToNodes(&log).deepTransformedCopyOf(kTree);
    const QStringList expected = {
        "make Bar",  "make One",  "attach One to Bar", "make Sub",   "make Two",         "attach Two to Sub",
        "make Empty", "attach Empty to Sub", "attach Sub to Bar", "make Three", "attach Three to Bar",
    };
    EXPECT_EQ(log, expected);
}

TEST(KxTreeTransformer, NilCopiesDropSubtrees)
{
    QStringList log;
    // Drop every folder named Sub: its children are still converted, offered to the mover
    // with a nil parent, and dropped; its siblings are converted normally.
    KxTreeTransformer<Value, NodePtr> dropper(
        [&log](const Value &dict, const Value *) -> NodePtr {
            log << QStringLiteral("make ") + dict["Title"].toString();
            if (dict["Title"].toString() == QLatin1String("Sub"))
                return nullptr;
            auto node = std::make_shared<Node>();
            node->title = dict["Title"].toString();
            return node;
        },
        [](const Value &dict) { return dict["Children"].array(); },
        [&log](NodePtr &child, NodePtr &parent) {
            log << QStringLiteral("attach ") + child->title + QStringLiteral(" to ")
                    + (parent ? parent->title : QStringLiteral("nil"));
            if (parent)
                parent->children.push_back(child);
        });
    const NodePtr root = dropper.deepTransformedCopyOf(kTree);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0]->title, QStringLiteral("One"));
    EXPECT_EQ(root->children[1]->title, QStringLiteral("Three"));
    EXPECT_TRUE(log.contains(QStringLiteral("attach Two to nil")));
    EXPECT_FALSE(log.contains(QStringLiteral("attach Sub to Bar")));

    // The root's own copy nil: the result is nil.
    log.clear();
    EXPECT_FALSE(dropper.deepTransformedCopyOf(folder("Sub", {leaf("x", "y")})));
    EXPECT_EQ(log, QStringList({"make Sub", "make x", "attach x to nil"}));
}

TEST(KxTreeTransformer, ContextReachesEveryNode)
{
    int calls = 0;
    int withContext = 0;
    KxTreeTransformer<Value, Value> t(
        [&](const Value &node, const Value *context) {
            ++calls;
            if (context && context->toString() == QLatin1String("SafariStore"))
                ++withContext;
            Dict d{{"T", node["Title"]}};
            return Value(std::move(d));
        },
        [](const Value &node) { return node["Children"].array(); },
        [](Value &, Value &) {}, Value("SafariStore"));
    EXPECT_EQ(t.contextObject()->toString(), QStringLiteral("SafariStore"));
    t.deepTransformedCopyOf(kTree);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(withContext, 6);

    t.setContextObject(std::nullopt);
    withContext = 0;
    t.deepTransformedCopyOf(kTree);
    EXPECT_EQ(withContext, 0);
}
