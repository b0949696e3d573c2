#pragma once

#include <QString>
#include <vector>

// One of the Codeboard's two code trees (current codes, history): top-level
// peer nodes keyed by the partner's nick, and under each its code nodes.
// Nodes stand in the order of addition, which is also the order the
// history file is written in. A code is found only under its own peer: the
// same id under two peers is two codes, and a peer can never reach a code
// filed under another (nicks compared exactly, as the peer node's key).
class CodeTree {
public:
    // Every code node's key (a code id) begins with this, case-sensitively.
    static bool IsCodeId(const QString& key) { return key.startsWith(QStringLiteral("id_")); }

    struct Code {
        QString peer;     // key of the parent peer node
        QString id;       // "" for a code of the older command without id
        QString title;    // the node's text
        QString text;     // the code itself
        bool to = false;  // image "codeto" (sent by the own user), else "codefrom"
        bool red = false; // received and not looked at yet
    };

    const std::vector<QString>& Peers() const { return peers_; }
    // In order of addition, across all peers.
    const std::vector<Code>& Codes() const { return codes_; }
    bool HasPeer(const QString& nick) const;
    // Adds the peer node unless it stands already.
    void AddPeer(const QString& nick);
    // The code with that id under that peer; null when there is none. An
    // empty id is never found: each such code is a node of its own.
    Code* Find(const QString& peer, const QString& id);
    const Code* Find(const QString& peer, const QString& id) const;
    // Appended as the last child of its peer, whose node must stand.
    Code& Add(Code code);

private:
    std::vector<QString> peers_;
    std::vector<Code> codes_;
};
