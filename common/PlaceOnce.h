#pragma once
// The build of a tree from parent-to-children lists, shared by the trees of ids and of texts.
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Adds the children of the node from the lists, in list order, and with recursion their subtrees
// too. Each key is placed once, where the depth-first walk first meets it: a repeated row or a key
// under two parents would otherwise copy its subtree once per path, doubling the tree with each
// repeat, and a key already on the path closes a cycle. Iterative, so depth costs no stack.
template <class Node, class Key, class KeyOf>
void PlaceOnce(Node* node, const std::unordered_map<Key, std::vector<Key>>& children, bool recursive, KeyOf keyOf)
{
    std::unordered_set<Key> placed;
    for (const Node* n = node; n; n = n->GetParent()) placed.insert(keyOf(*n));
    struct Frame
    {
        Node* node;
        const std::vector<Key>* keys;
        size_t next;
    };
    static const std::vector<Key> none;
    auto childKeys = [&](const Key& key) {
        auto found = children.find(key);
        return found == children.end() ? &none : &found->second;
    };
    std::vector<Frame> path{{node, childKeys(keyOf(*node)), 0}};
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.keys->size()) {
            path.pop_back();
            continue;
        }
        const Key& key = (*frame.keys)[frame.next++];
        if (!placed.insert(key).second) continue;
        Node* child = frame.node->AddChild(key);
        if (recursive) path.push_back({child, childKeys(key), 0});
    }
}
