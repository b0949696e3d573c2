/*
 * Turns what the program would show, play or open for a person into events on the stream. Message
 * boxes and questions still get their answers from ScriptedUi; the overrides here only add the
 * report and the answers kept by title. The constructor puts these services together with a
 * movable clock, the pump and the random source.
 */
#include "tests/e2e/member/HarnessServices.h"

#include "tests/e2e/member/EventStream.h"

#include <QFileInfo>

int ReportingUi::MsgBox(const QString& prompt, int style, const QString& title) {
    std::deque<int>& kept = answersFor[title];
    if (!kept.empty()) {
        // An answer kept for this title goes ahead of the answers already in boxAnswers, so it is
        // meant for this box and not for a later one.
        boxAnswers.push_front(kept.front());
        kept.pop_front();
    }
    const int answer = ScriptedUi::MsgBox(prompt, style, title);
    events_.Emit("box", {{"title", title}, {"text", prompt}, {"style", style}, {"answer", answer}});
    return answer;
}

// Callers report before they ask ScriptedUi, so "answered" tells whether textAnswers still held
// something when the question came up.
void ReportingUi::Asked(const char* kind, const QString& prompt, const QString& title) {
    events_.Emit(
        "asked",
        {{"kind", kind}, {"prompt", prompt}, {"title", title}, {"answered", !textAnswers.empty()}});
}

QString ReportingUi::InputBox(const QString& prompt, const QString& title,
                              const QString& defaultText) {
    Asked("input", prompt, title);
    return ScriptedUi::InputBox(prompt, title, defaultText);
}

QString ReportingUi::PasswordBox(const QString& prompt, const QString& title) {
    Asked("password", prompt, title);
    return ScriptedUi::PasswordBox(prompt, title);
}

QString ReportingUi::OpenFileName(const QString& title, const QString& filter,
                                  const QString& initialPath) {
    Asked("open", filter, title);
    return ScriptedUi::OpenFileName(title, filter, initialPath);
}

QString ReportingUi::SaveFileName(const QString& title, const QString& filter,
                                  const QString& initialPath) {
    Asked("save", filter, title);
    return ScriptedUi::SaveFileName(title, filter, initialPath);
}

bool ReportingSound::Play(const QString& file) {
    events_.Emit("sound", {{"file", QFileInfo(file).fileName()}, {"path", file}});
    return true;
}

void ReportingSound::Beep() {
    events_.Emit("beep");
}

bool ReportingDesktop::OpenDocument(const QString& path) {
    events_.Emit("opened", {{"path", path}});
    return true;
}

HarnessServices::HarnessServices(EventStream& events) {
    auto c = std::make_unique<OffsetClock>();
    auto u = std::make_unique<ReportingUi>(events);
    // The plain pointers are taken before the moves below; they go on naming the same objects
    // after Take has handed the services over, for as long as the new owner keeps them.
    clock = c.get();
    ui = u.get();
    services.clock = std::move(c);
    // The pump is built on the clock, so services.clock must be set by now.
    services.pump = std::make_unique<Pump>(*services.clock);
    services.random = std::make_unique<RandomSource>();
    services.ui = std::move(u);
    services.sound = std::make_unique<ReportingSound>(events);
    services.idle = std::make_unique<PresentUser>();
    services.desktop = std::make_unique<ReportingDesktop>(events);
}
