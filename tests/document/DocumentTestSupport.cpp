/*
 * Starts one foundation instance for the whole test program and gives the document tests threads
 * in chosen roles, a way to run queued commands, byte conversions and a sample document. SetUp
 * stores the instance index that RunInRole reads on the threads it starts, so RunInRole needs a
 * running environment. The sample classes register their members while being constructed, and
 * FillWithTestValues then loads them with values that are hard to carry through text.
 */
#include "document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "document/nodes/DocumentNode.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

// Stays -1 until SetUp creates the instance; threads from RunInRole join the instance through it.
int32_t gInstanceIndex = -1;

// One running foundation and document core for the whole test program; the
// main thread is the instance's GUI thread.
class TDocumentEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gInstanceIndex = CreateInstanceGlobals();
    mContext.emplace(gInstanceIndex);
    InitSystem();
    BeginSuppressDialogs();
    RegisterDocumentCoreClasses();
  }
  // Takes SetUp back in reverse order, so the instance context is left before the instance globals
  // are destroyed.
  void TearDown() override {
    UnregisterDocumentCoreClasses();
    EndSuppressDialogs();
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(gInstanceIndex);
  }

 private:
  // Optional because the context can begin only once the index exists and must end inside
  // TearDown, not when the environment object dies.
  std::optional<TScopedInstanceContext> mContext;
};

// GoogleTest owns the environment from here on and deletes it itself.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TDocumentEnvironment);

}  // namespace

namespace VelmoraTest {

void RunInRole(TThreadRole role, const std::function<void()>& function) {
  // Capturing by reference works because join keeps this frame alive until the function has
  // returned. An exception leaving the function would end the program, since std::thread does not
  // hand it to join.
  std::thread thread([&] {
    TScopedInstanceContext context(gInstanceIndex);
    TScopedThreadRole scopedRole(role);
    function();
  });
  thread.join();
}

void ProcessCommands() { TThreadCommunicator::Instance()->ProcessCommands(); }

std::string SavedXml(TDocumentNode& node) {
  TMemoryStream bytes;
  node.SaveToMemory(bytes);
  return FromBytes(bytes);
}

TByteArray ToBytes(const std::string& text) {
  TByteArray bytes;
  bytes.SetSize(int(text.size()));
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[int(i)] = text[i];
  }
  return bytes;
}

std::string FromBytes(const TByteArray& bytes) { return std::string(bytes.Data(), size_t(bytes.Size())); }

}  // namespace VelmoraTest

void TTestShapeNames::Names(TList<TString>& names) {
  names.Append(u"Circle");
  names.Append(u"Square");
  names.Append(u"Triangle");
}

TTestChild::TTestChild() {
  VELMORA_ADD_MEMBER(mLevel, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mLabel, kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TTestDocument::TTestDocument() {
  AddAttribute(&mId, u"id");
  AddXmlComment(u" written by the document tests ");
  VELMORA_ADD_MEMBER(mFlag, kMemberStored);
  VELMORA_ADD_MEMBER(mChar, kMemberStored);
  VELMORA_ADD_MEMBER(mShort, kMemberStored);
  VELMORA_ADD_MEMBER(mInt, kMemberStored);
  VELMORA_ADD_MEMBER(mUnsigned, kMemberStored);
  VELMORA_ADD_MEMBER(mFloat, kMemberStored);
  VELMORA_ADD_MEMBER(mDouble, kMemberStored);
  VELMORA_ADD_MEMBER(mName, kMemberStored);
  VELMORA_ADD_MEMBER(mShape, kMemberStored);
  AddMember(&mBaseNote, u"Base_Note", kMemberStored);
  VELMORA_ADD_MEMBER(mReadOnlyFromFile, kMemberRead);
  VELMORA_ADD_MEMBER(mUndoOnly, kMemberUndoable);
  AddChildNode(&mChild, MemberElementName(u"mChild"), kMemberStored);
  UpdateElementName();
}

void TTestDocument::FillWithTestValues() {
  mId = 7;
  mFlag = true;
  mChar = char(-5);
  mShort = short(-1234);
  // The two integers tell signed from unsigned handling: 4000000000 is above the largest 32-bit
  // int, 2147483647.
  mInt = -2000000000;
  mUnsigned = 4000000000u;
  mFloat = 0.1f;
  mDouble = 1.0 / 3.0;
  TString name(u"a<b>&\"c\"\t\n\u00e9\U0001F3B5");
  // XML 1.0 allows neither of these two characters, not even as a reference.
  name.AppendChar(char16_t(1));
  name.AppendChar(char16_t(0xFFFF));
  mName = name;
  mShape.SetEnumValue(TTestShape::kTriangle);
  mBaseNote = 60;
  mChild.mLevel = -2.5f;
  mChild.mLabel = TString(u"child");
}

}  // namespace velmora
