#pragma once

#include <functional>
#include <string>

#include "document/nodes/DocumentRoot.h"
#include "document/observables/ElementNames.h"
#include "document/observables/Serializable.h"
#include "foundation/text/String.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadRole.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace VelmoraTest {

// Runs the function on a new thread of this test instance acting in the
// role (kThreadRoleNone: no role) and waits for it.
void RunInRole(TThreadRole role, const std::function<void()>& function);

// Runs the commands queued for the calling thread's role.
void ProcessCommands();

TByteArray ToBytes(const std::string& text);
std::string FromBytes(const TByteArray& bytes);

// The XML of a node as it saves it.
std::string SavedXml(TDocumentNode& node);

// Notes that it ran.
class TRecordingCommand : public TCommand {
 public:
  explicit TRecordingCommand(bool* delivered) : mpDelivered(delivered) {}
  void Execute() override { *mpDelivered = true; }

 private:
  bool* mpDelivered;
};

}  // namespace VelmoraTest

enum class TTestShape { kCircle, kSquare, kTriangle };
struct TTestShapeNames {
  static void Names(TList<TString>& names);
};
using TObservableTestShape = TObservableEnum<TTestShape, TTestShapeNames>;

// A string value whose text is XML markup embedded under its element.
class TNestedXmlValue : public TObservableBaseType<TString> {
 public:
  using TObservableBaseType<TString>::operator=;
  bool IsNestedXml() const override { return true; }
};

class TTestChild : public TDocumentNode {
 public:
  TTestChild();
  TObservableBaseType<float> mLevel;
  TObservableBaseType<TString> mLabel;
};

// A document with a member of every value kind, an attribute, a comment and
// a child node.
class TTestDocument : public TDocumentRoot {
 public:
  TTestDocument();

  TObservableBaseType<int> mId;
  TObservableBaseType<bool> mFlag;
  TObservableBaseType<char> mChar;
  TObservableBaseType<short> mShort;
  TObservableBaseType<int> mInt;
  TObservableBaseType<unsigned int> mUnsigned;
  TObservableBaseType<float> mFloat;
  TObservableBaseType<double> mDouble;
  TObservableBaseType<TString> mName;
  TObservableTestShape mShape;
  TObservableBaseType<int> mBaseNote;
  TObservableBaseType<int> mReadOnlyFromFile;  // flag 1: read, never written
  TObservableBaseType<int> mUndoOnly;          // flag 4: no XML
  TTestChild mChild;

  // Fills every member with a value that differs from its default.
  void FillWithTestValues();
};

}  // namespace velmora
