#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/system/Messages.h"
#include "support/TestText.h"

namespace velmora {

namespace ViewTest {

// Shows the messages of its lifetime to itself ("info: text",
// "warning: text", "error: text") and answers questions from a script.
class TScriptedMessages {
 public:
  TScriptedMessages() {
    sCurrent = this;
    SetStatusViewMessagePresenter(this, &Present);
    SetMessageBoxHook(&Box);
  }
  ~TScriptedMessages() {
    SetMessageBoxHook(nullptr);
    ClearStatusViewMessagePresenter(this, &Present);
    sCurrent = nullptr;
  }
  TScriptedMessages(const TScriptedMessages&) = delete;
  TScriptedMessages& operator=(const TScriptedMessages&) = delete;

  // The messages so far; none are kept.
  std::vector<std::string> Take() { return std::exchange(mMessages, {}); }

  std::vector<std::string> mMessages;
  // Answers in order; none left: "No".
  std::vector<std::string> mAnswers;

 private:
  static constexpr const char* kKinds[] = {"info", "warning", "error"};
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<TScriptedMessages*>(owner)->mMessages.push_back(std::string(kKinds[kind]) + ": " +
                                                                VelmoraTest::Utf8(text));
  }
  static TString Box(TMessageKind kind, const TString& text, const TString& caption,
                     const TStringList& /*buttons*/, const TString& /*icon*/) {
    sCurrent->mMessages.push_back(std::string(kKinds[kind]) + ": " + VelmoraTest::Utf8(caption) +
                                  ": " + VelmoraTest::Utf8(text));
    if (sCurrent->mAnswers.empty()) return TString(u"No");
    const std::string answer = sCurrent->mAnswers.front();
    sCurrent->mAnswers.erase(sCurrent->mAnswers.begin());
    return VelmoraTest::Text(answer);
  }
  static inline TScriptedMessages* sCurrent = nullptr;
};

}  // namespace ViewTest

}  // namespace velmora
