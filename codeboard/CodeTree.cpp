/*
 * Stores peers and codes in two flat lists and links them only by nick, so lookups are linear
 * searches.
 */
#include "codeboard/CodeTree.h"

#include <algorithm>

bool CodeTree::HasPeer(const QString& nick) const {
    return std::find(peers_.begin(), peers_.end(), nick) != peers_.end();
}

void CodeTree::AddPeer(const QString& nick) {
    if (!HasPeer(nick))
        peers_.push_back(nick);
}

CodeTree::Code* CodeTree::Find(const QString& peer, const QString& id) {
    return const_cast<Code*>(std::as_const(*this).Find(peer, id));
}

const CodeTree::Code* CodeTree::Find(const QString& peer, const QString& id) const {
    if (id.isEmpty())
        return nullptr;
    const auto it = std::find_if(codes_.begin(), codes_.end(),
                                 [&](const Code& c) { return c.peer == peer && c.id == id; });
    return it == codes_.end() ? nullptr : &*it;
}

// The returned reference, like a pointer from Find, holds only until the next Add, which may move
// the vector's elements.
CodeTree::Code& CodeTree::Add(Code code) {
    codes_.push_back(std::move(code));
    return codes_.back();
}
