// The buddy tree with 1000 members: a login answer applied to the buddy
// model and through its events to the tree and its widget, one member's
// state change there, a refresh with 10 changed and 10 gone, and the tree's
// content alone without a widget.
#include "shell/BuddyTree.h"
#include "tests/shell/ShellMember.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kMembers = 1000;

QString Nick(int i) {
    return QString("member%1").arg(i);
}

// The server's members as the session applies a whole answer: members
// [0, count), those from changedFrom on (ten of them) in another state.
void ApplyAnswer(ShellMember& m, int count = kMembers, int changedFrom = kMembers) {
    for (int i = 0; i < count; ++i) {
        const bool changed = i >= changedFrom && i < changedFrom + 10;
        m.Clients().SetClient(Nick(i), QString("84.%1.%2.7").arg(i / 250).arg(i % 250),
                              1 + (i + (changed ? 1 : 0)) % 7,
                              QString("10.%1.%2.1").arg(i / 250).arg(i % 250), true);
    }
}

struct Member {
    Member() {
        // Friends spread over the list, so that two groups grow.
        QStringList friends;
        for (int i = 0; i < 50; ++i)
            friends << Nick(i * 20);
        m.app.modSettings.WriteSetting("ClientRelationship", "Friends", friends.join(','));
    }
    PrivateHome home;
    ShellMember m;
};

void BM_LoginAnswerToModelAndTree(benchmark::State& state) {
    Member member;
    ShellMember& m = member.m;
    for (auto _ : state) {
        state.PauseTiming();
        m.Clients().ClearClientList();
        m.Form().BuildBuddyTree();
        m.LogInAs("me");
        state.ResumeTiming();
        ApplyAnswer(m);
    }
    state.counters["nodes"] =
        m.Tree().topLevelItem(0)->childCount() + m.Tree().topLevelItem(2)->childCount();
}
BENCHMARK(BM_LoginAnswerToModelAndTree)->Unit(benchmark::kMillisecond);

void BM_OneStateChangeInATreeOfThousand(benchmark::State& state) {
    Member member;
    ShellMember& m = member.m;
    m.LogInAs("me");
    ApplyAnswer(m);
    int flip = 0;
    for (auto _ : state)
        m.Clients().SetClient(Nick(510), {}, 2 + (flip++ & 1), {}, true);
    state.counters["nodes"] = m.Tree().topLevelItem(0)->childCount();
}
BENCHMARK(BM_OneStateChangeInATreeOfThousand)->Unit(benchmark::kMicrosecond);

// A refresh as the session applies it: the seen marks cleared, an answer of
// members 0 to 989 with 500 to 509 in a new state, the unseen 990 to 999
// removed from the model and the tree.
void BM_RefreshTenChangedTenGoneInTree(benchmark::State& state) {
    Member member;
    ShellMember& m = member.m;
    m.LogInAs("me");
    for (auto _ : state) {
        state.PauseTiming();
        ApplyAnswer(m);
        state.ResumeTiming();
        m.Clients().DoLoggedInCheck(true);
        ApplyAnswer(m, kMembers - 10, 500);
        m.Clients().DoLoggedInCheck(false);
    }
    state.counters["nodes"] =
        m.Tree().topLevelItem(0)->childCount() + m.Tree().topLevelItem(2)->childCount();
}
BENCHMARK(BM_RefreshTenChangedTenGoneInTree)->Unit(benchmark::kMillisecond);

void BM_TreeContentOfThousand(benchmark::State& state) {
    BuddyTree tree({[](const QString&) { return 1; }, [] { return QStringLiteral("me"); }});
    for (auto _ : state) {
        tree.BuildGroups();
        for (int i = 0; i < kMembers; ++i)
            tree.NewClient(Nick((i * 7919) % kMembers), "84.0.0.7", i % 8, 0);
    }
    state.counters["nodes"] = tree.ChildCount(0);
}
BENCHMARK(BM_TreeContentOfThousand)->Unit(benchmark::kMillisecond);

} // namespace
